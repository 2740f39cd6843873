#include "platform/chart/Chart.h"
#include "platform/rtl/Streaming.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace vcl {
namespace {

// The smallest form that can hold a chart: a window with two published fields.
class TTestForm : public TWinControl {
public:
    explicit TTestForm() : TWinControl(nullptr) { SetWidget(new QWidget); }
    ~TTestForm() override { DestroyComponents(); }

    TChart* Chart1 = nullptr;
    TLineSeries* Series1 = nullptr;

    static const ClassInfo& Class()
    {
        static const ClassInfo info{
            "TTestForm",
            &TWinControl::Class(),
            nullptr,
            {},
            {},
            {
                {"Chart1", [](TComponent& root, TComponent* c) {
                     auto* chart = dynamic_cast<TChart*>(c);
                     static_cast<TTestForm&>(root).Chart1 = chart;
                     return chart != nullptr;
                 }},
                {"Series1", [](TComponent& root, TComponent* c) {
                     auto* series = dynamic_cast<TLineSeries*>(c);
                     static_cast<TTestForm&>(root).Series1 = series;
                     return series != nullptr;
                 }},
            },
        };
        return info;
    }
    const ClassInfo* ClassType() const override { return &Class(); }
};

// The chart as the program stores it.
constexpr const char* Stored = R"(object Form1: TTestForm
  object Chart1: TChart
    Left = 8
    Top = 48
    Width = 400
    Height = 250
    BackWall.Brush.Color = clWhite
    BackWall.Brush.Style = bsClear
    Title.Text.Strings = (
      ' 曲线测试')
    LeftAxis.Automatic = False
    LeftAxis.AutomaticMinimum = False
    Legend.Visible = False
    View3D = False
    TabOrder = 0
    object Series1: TLineSeries
      Marks.ArrowLength = 8
      Marks.Visible = False
      SeriesColor = clRed
      Title = 'LineSeries1'
      Pointer.InflateMargins = True
      Pointer.Style = psRectangle
      Pointer.Visible = False
      XValues.DateTime = False
      XValues.Name = 'X'
      XValues.Multiplier = 1
      XValues.Order = loAscending
      YValues.DateTime = False
      YValues.Name = 'Y'
      YValues.Multiplier = 1
      YValues.Order = loNone
    end
  end
end
)";

class LoadTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterChartClasses(); }
    TTestForm form;
};

TEST_F(LoadTest, StoredSettingsTakeEffect)
{
    ReadComponent(Stored, form);
    ASSERT_NE(form.Chart1, nullptr);
    ASSERT_NE(form.Series1, nullptr);
    TChart& chart = *form.Chart1;

    EXPECT_EQ(chart.Title.Text, (StringList{" 曲线测试"})); // leading space kept
    EXPECT_EQ(chart.BackWall.Brush.Color, clWhite);
    EXPECT_EQ(chart.BackWall.Brush.Style, TBrushStyle::bsClear);
    EXPECT_FALSE(chart.LeftAxis.Automatic);
    EXPECT_FALSE(chart.LeftAxis.AutomaticMinimum);
    EXPECT_TRUE(chart.LeftAxis.AutomaticMaximum); // not reset by Automatic = False
    EXPECT_FALSE(chart.Legend.Visible);
    EXPECT_FALSE(chart.View3D);
    EXPECT_EQ(chart.TabOrder(), 0);
    EXPECT_FALSE(chart.TabStop());
    EXPECT_EQ(chart.Widget()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(chart.Widget()->geometry(), QRect(8, 48, 400, 250));
    EXPECT_EQ(chart.Widget()->parentWidget(), form.Widget());

    ASSERT_EQ(chart.SeriesCount(), 1);
    EXPECT_EQ(chart.Series(0), form.Series1);
    EXPECT_EQ(form.Series1->ParentChart(), &chart);

    for (double v : {100.0, 101.0, 145.0, 108.0})
        form.Series1->Add(v);
    EXPECT_EQ(chart.LeftRange(), (AxisRange{0, 145})); // from 0, up to the largest value
    EXPECT_EQ(chart.BottomRange(), (AxisRange{0, 3}));
}

TEST_F(LoadTest, AxisLimitsAndFlagsOfBothAxes)
{
    ReadComponent(R"(object Form1: TTestForm
  object Chart1: TChart
    Color = clWhite
    Title.Visible = False
    LeftAxis.AutomaticMaximum = False
    LeftAxis.Maximum = 300
    LeftAxis.Minimum = -20
    LeftAxis.AutomaticMinimum = False
    BottomAxis.Automatic = False
    BottomAxis.AutomaticMinimum = False
    BottomAxis.Minimum = 5
    BottomAxis.AutomaticMaximum = False
    BottomAxis.Maximum = 20
    object Series1: TLineSeries
    end
  end
end
)",
                  form);
    TChart& chart = *form.Chart1;
    for (int i = 0; i < 40; ++i)
        form.Series1->Add(100);
    EXPECT_EQ(chart.Color, clWhite);
    EXPECT_FALSE(chart.Title.Visible);
    EXPECT_TRUE(chart.LeftAxis.Automatic); // still the default: overrides the stored limits
    EXPECT_EQ(chart.LeftRange(), (AxisRange{100, 101}));
    chart.LeftAxis.Automatic = false;
    EXPECT_EQ(chart.LeftRange(), (AxisRange{-20, 300}));
    EXPECT_EQ(chart.BottomRange(), (AxisRange{5, 20}));
}

TEST_F(LoadTest, BadChartSettingsFailWithTheirLine)
{
    struct Case {
        const char* line;
        const char* mentions;
    };
    const Case cases[] = {
        {"LeftAxis.Bogus = 1", "LeftAxis.Bogus"},
        {"BackWall.Brush.Style = bsDiagonal", "bsDiagonal"},
        {"BackWall.Brush.Color = clPuce", "clPuce"},
        {"View3D = 'yes'", "View3D"},
        {"LeftAxis.Minimum = True", "LeftAxis.Minimum"},
    };
    for (const auto& c : cases) {
        TTestForm fresh;
        const std::string text = std::string("object Form1: TTestForm\n  object Chart1: TChart\n    Left = 8\n    ") +
                                 c.line + "\n  end\nend\n";
        try {
            ReadComponent(text, fresh);
            ADD_FAILURE() << c.line << " was accepted";
        } catch (const EReadError& e) {
            EXPECT_NE(e.Message().find("line 4"), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find(c.mentions), std::string::npos) << e.Message();
        }
    }
}

} // namespace
} // namespace vcl
