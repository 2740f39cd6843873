/*
 * Loads forms from their text descriptions and checks what the chart, its series and the Qt
 * widgets make of them. Some tests build the stored form, whole or with one line edited; the
 * others feed short texts to ReadComponent, which fills a small form declared here. Values are
 * then added to the series, or the parent is resized, and the resulting ranges, geometry and
 * accessible texts are compared. Texts with a bad setting must end in an EReadError that names the
 * line and the setting. Chart classes are registered before a short text is read, since those
 * texts name them.
 */
#include "StoredForm.h"

#include "platform/rtl/ClassTable.h"
#include "platform/rtl/Streaming.h"

#include <QAccessible>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace vcl {
namespace {

// The smallest form that can hold a chart: a window with two published fields.
class TTestForm : public TWinControl {
    VCL_CLASS(TTestForm, TWinControl)

    explicit TTestForm(TOwner owner) : TWinControl(owner) { SetWidget(new QWidget); }

    // Both stay null until a description with objects of these names has been read into the form,
    // so a test may use them only after ReadComponent.
    TChart* Chart1 = nullptr;
    TLineSeries* Series1 = nullptr;
};

const ClassInfo& TTestForm::Class()
{
    // Built once, on the first call, and shared from then on. A field has to be listed here as
    // well as declared, because the reader finds it through this table.
    static const ClassInfo info = DeclareClass<TTestForm>({
        .name = "TTestForm",
        .fields = {VCL_FIELD(Chart1), VCL_FIELD(Series1)},
    });
    return info;
}

class LoadTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so registration must tolerate being repeated within
    // one process. The form, in contrast, is new for each test, as googletest constructs the
    // fixture afresh.
    void SetUp() override { RegisterChartClasses(); }
    Root<TTestForm> form;
};

TEST(StoredChartTest, StoredSettingsTakeEffect)
{
    vcl::Root<curve::test::StoredForm> stored;
    TChart& chart = *stored.form->Chart1;
    TLineSeries& series = *stored.form->Series1;

    EXPECT_EQ(chart.Title().Text, (StringList{" 曲线测试"})); // leading space kept
    EXPECT_EQ(chart.BackWall().Brush.Color, clWhite);
    EXPECT_EQ(chart.BackWall().Brush.Style, TBrushStyle::bsClear);
    EXPECT_FALSE(chart.LeftAxis().Automatic);
    EXPECT_FALSE(chart.LeftAxis().AutomaticMinimum);
    EXPECT_TRUE(chart.LeftAxis().AutomaticMaximum); // not reset by Automatic = False
    EXPECT_FALSE(chart.Legend().Visible);
    EXPECT_FALSE(chart.View3D());
    // A control that is no tab stop must also refuse focus in Qt, hence the policy check beside
    // the property check.
    EXPECT_EQ(chart.TabOrder(), 0);
    EXPECT_FALSE(chart.TabStop());
    EXPECT_EQ(chart.Widget()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(chart.Widget()->geometry(), QRect(8, 48, 400, 250));
    EXPECT_EQ(chart.Widget()->parentWidget(), stored.form->Widget());
    EXPECT_EQ(chart.Widget()->accessibleName(), QStringLiteral("曲线测试")); // the title speaks for the chart

    // An assertion that ends the test, since Series(0) below needs a series to exist.
    ASSERT_EQ(chart.SeriesCount(), 1);
    EXPECT_EQ(chart.Series(0), &series);
    EXPECT_EQ(series.ParentChart(), &chart);
    EXPECT_EQ(series.SeriesColor(), clRed);
    EXPECT_EQ(series.Title(), "LineSeries1");
    EXPECT_EQ(series.XValues().Name, "X");
    EXPECT_EQ(series.YValues().Name, "Y");

    // Four values without positions land at 0 to 3, which gives the bottom range. On the left only
    // the maximum follows the data, so 145 is taken from the middle of the list while 100 does not
    // become the minimum.
    for (double v : {100.0, 101.0, 145.0, 108.0})
        series.Add(v);
    EXPECT_EQ(chart.LeftRange(), (AxisRange{0, 145})); // from 0, up to the largest value
    EXPECT_EQ(chart.BottomRange(), (AxisRange{0, 3}));
}

TEST_F(LoadTest, AxisLimitsAndFlagsOfBothAxes)
{
    // The left axis has its limits and flags in both orders, the maximum after its flag and the
    // minimum before, so neither order may lose a limit. Only the bottom axis turns Automatic off.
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
    // Forty equal values take positions 0 to 39, well past the fixed bottom range of 5 to 20.
    // Being flat, they would leave the automatic left range without height, so it becomes 100 to
    // 101.
    for (int i = 0; i < 40; ++i)
        form.Series1->Add(100);
    EXPECT_EQ(chart.Color(), clWhite);
    EXPECT_FALSE(chart.Title().Visible);
    EXPECT_TRUE(chart.LeftAxis().Automatic); // still the default: overrides the stored limits
    EXPECT_EQ(chart.LeftRange(), (AxisRange{100, 101}));
    // The axis is copied, changed and set back. The stored -20 and 300 take effect without a
    // second read, which shows they were kept while Automatic overrode them.
    TChartAxis left = chart.LeftAxis();
    left.Automatic = false;
    chart.SetLeftAxis(left);
    EXPECT_EQ(chart.LeftRange(), (AxisRange{-20, 300}));
    EXPECT_EQ(chart.BottomRange(), (AxisRange{5, 20}));
}

TEST_F(LoadTest, AxisLimitsTakeDecimals)
{
    ReadComponent(R"(object Form1: TTestForm
  object Chart1: TChart
    LeftAxis.Automatic = False
    LeftAxis.AutomaticMinimum = False
    LeftAxis.Minimum = -2.25
    LeftAxis.AutomaticMaximum = False
    LeftAxis.Maximum = 1.5E2
    object Series1: TLineSeries
    end
  end
end
)",
                  form);
    // A single value of 1 could not produce these ends, so both must come from the text; 1.5E2
    // reads as 150.
    form.Series1->Add(1);
    EXPECT_EQ(form.Chart1->LeftRange(), (AxisRange{-2.25, 150}));
}

TEST_F(LoadTest, BadChartSettingsFailWithTheirLine)
{
    struct Case {
        const char* line;
        const char* mentions;
    };
    // In turn: an unknown property, an unknown brush style, an unknown colour, a string where a
    // flag belongs, and a flag where a number belongs.
    const Case cases[] = {
        {"LeftAxis.Bogus = 1", "LeftAxis.Bogus"},
        {"BackWall.Brush.Style = bsDiagonal", "bsDiagonal"},
        {"BackWall.Brush.Color = clPuce", "clPuce"},
        {"View3D = 'yes'", "View3D"},
        {"LeftAxis.Minimum = True", "LeftAxis.Minimum"},
    };
    for (const auto& c : cases) {
        // A new form for each case, so nothing left by a failed read reaches the next one.
        Root<TTestForm> fresh;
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

TEST(StoredChartTest, EachControlHasItsOwnAccessibleRole)
{
    // Comes before the first query, because Qt keeps the interface it has made for an object and
    // goes on returning it.
    InstallAccessibility();
    vcl::Root<curve::test::StoredForm> stored;
    stored.form->Series1->Add(7);
    struct Case {
        const TControl* control;
        QAccessible::Role role;
    };
    const Case cases[] = {
        {stored.form, QAccessible::Window},
        {stored.form->Chart1, QAccessible::Chart},
        {stored.form->BtnInput, QAccessible::Button},
        {stored.form->run_stop, QAccessible::Button},
        {stored.form->Edit1, QAccessible::EditableText},
    };
    for (const auto& c : cases) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c.control->Widget());
        ASSERT_NE(a, nullptr) << c.control->Name();
        EXPECT_EQ(a->role(), c.role) << c.control->Name();
    }
    // Used without a null check because the loop above has already asserted that the chart has an
    // interface.
    const QString description =
        QAccessible::queryAccessibleInterface(stored.form->Chart1->Widget())->text(QAccessible::Description);
    EXPECT_TRUE(description.startsWith(QStringLiteral("Line chart, 1 point, last value 7"))) << description.toStdString();
}

// One stored line changed: settings the window cannot show are refused with
// their line, never taken and ignored.
TEST(StoredChartTest, SettingsNothingShowsAreRefusedWhenChanged)
{
    struct Case {
        const char* stored;
        const char* changed;
        const char* error;
    };
    // The messages are compared whole, including the lists of accepted names and their order, so
    // supporting another charset, font style or brush style means updating the text here.
    const Case cases[] = {
        {"OldCreateOrder = False", "OldCreateOrder = True", "OldCreateOrder: only False is supported"},
        {"PixelsPerInch = 96", "PixelsPerInch = 120", "PixelsPerInch: only 96 is supported"},
        {"TextHeight = 13", "TextHeight = 16", "TextHeight: only 13 is supported"},
        {"Font.Charset = DEFAULT_CHARSET", "Font.Charset = KLINGON_CHARSET",
         "Font.Charset: unknown charset KLINGON_CHARSET (one of ANSI_CHARSET, DEFAULT_CHARSET, SYMBOL_CHARSET, "
         "MAC_CHARSET, SHIFTJIS_CHARSET, HANGEUL_CHARSET, JOHAB_CHARSET, GB2312_CHARSET, CHINESEBIG5_CHARSET, "
         "GREEK_CHARSET, TURKISH_CHARSET, VIETNAMESE_CHARSET, HEBREW_CHARSET, ARABIC_CHARSET, BALTIC_CHARSET, "
         "RUSSIAN_CHARSET, THAI_CHARSET, EASTEUROPE_CHARSET, OEM_CHARSET)"},
        {"Font.Style = []", "Font.Style = [fsBold, fsBlink]", "Font.Style: unknown font style fsBlink (one of fsBold, fsItalic, fsUnderline, fsStrikeOut)"},
        {"Pointer.Visible = False", "Pointer.Visible = True", "Pointer.Visible: only False is supported"},
        {"Marks.Visible = False", "Marks.Visible = True", "Marks.Visible: only False is supported"},
        {"BackWall.Brush.Style = bsClear", "BackWall.Brush.Style = bsCross", "BackWall.Brush.Style: unknown brush style bsCross (one of bsSolid, bsClear)"},
        {"Legend.Visible = False", "Legend.Vsible = False", "TChart has no property 'Legend.Vsible'"},
    };
    const std::string text = curve::test::StoredForm::Text();
    for (const auto& c : cases) {
        // Finds the first occurrence only; if a setting is stored for several objects, the first
        // of them is the one changed and the one whose line is expected.
        const auto at = text.find(c.stored);
        ASSERT_NE(at, std::string::npos) << c.stored;
        const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
        // No replacement contains a line break, so the lines keep their numbers after the edit.
        const std::string edited = text.substr(0, at) + c.changed + text.substr(at + std::strlen(c.stored));
        try {
            vcl::Root<curve::test::StoredForm> form(edited);
            ADD_FAILURE() << c.changed << " was accepted";
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message(), "Form1.form line " + std::to_string(line) + ": " + c.error);
        }
    }
}

} // namespace
// A control keeps its distance to the edges it is anchored to as its parent
// is resized, from the bounds it was given; the description stores them.
TEST(Anchors, ReadFromTheDescriptionAndKeptAsTheParentResizes)
{
    RegisterChartClasses();
    struct Case {
        const char* anchors;
        QRect grown;  // the parent from 400 x 300 to 600 x 450
        QRect shrunk; // then to 200 x 100
    };
    // Growing adds 200 x 150 and shrinking takes 200 x 200 from the original parent. Anchored left
    // and right, the width goes from 100 to 300, then stops at 0 instead of -100. Anchored to
    // neither, the centre at 60 of 400 moves to 90 of 600, so Left is 40; vertically 45 of 300
    // becomes 67.5 of 450, and a top of 42.5 rounds to 43.
    const Case cases[] = {
        {"[akLeft, akTop]", {10, 20, 100, 50}, {10, 20, 100, 50}},
        {"[akLeft, akTop, akRight]", {10, 20, 300, 50}, {10, 20, 0, 50}},
        {"[akLeft, akTop, akRight, akBottom]", {10, 20, 300, 200}, {10, 20, 0, 0}},
        {"[akRight, akBottom]", {210, 170, 100, 50}, {-190, -180, 100, 50}},
        // Neither side: the centre stays at the same share of the parent.
        {"[]", {40, 43, 100, 50}, {-20, -10, 100, 50}},
        {"[akTop, akBottom]", {40, 20, 100, 200}, {-20, 20, 100, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.anchors);
        Root<TTestForm> form;
        // Sized before reading, because the distances to the right and bottom edges are measured
        // against the parent's size when the bounds are given.
        form.Widget()->resize(400, 300);
        ReadComponent(std::string("object Form1: TTestForm\n  object Chart1: TChart\n    Left = 10\n    Top = 20\n"
                                  "    Width = 100\n    Height = 50\n    Anchors = ") +
                          c.anchors + "\n    object Series1: TLineSeries\n    end\n  end\nend\n",
                      form);
        QWidget& chart = *form.Chart1->Widget();
        // Qt holds back the resize event of a widget not yet shown, so the form is told its new
        // client size directly.
        const auto resize = [&](int width, int height) {
            form.Widget()->resize(width, height);
            form.ClientResized({width, height});
        };
        resize(600, 450);
        EXPECT_EQ(chart.geometry(), c.grown);
        // The control's own bounds must follow the widget's, or later code reading Left or Width
        // would see the old place.
        EXPECT_EQ(QRect(form.Chart1->Left(), form.Chart1->Top(), form.Chart1->Width(), form.Chart1->Height()),
                  c.grown);
        resize(200, 100);
        EXPECT_EQ(chart.geometry(), c.shrunk);
        // The case that needs the original bounds: a width cut to 0 and then grown by 200 would
        // come back as 200, not 100.
        resize(400, 300); // back where it started, nothing drifted
        EXPECT_EQ(chart.geometry(), QRect(10, 20, 100, 50));
    }
}

TEST(Anchors, BoundsSetAfterAResizeAreWhereAnchorsStartAgain)
{
    RegisterChartClasses();
    Root<TTestForm> form;
    form.Widget()->resize(400, 300);
    ReadComponent("object Form1: TTestForm\n  object Chart1: TChart\n    Left = 10\n    Top = 20\n    Width = 100\n"
                  "    Height = 50\n    Anchors = [akLeft, akTop, akRight, akBottom]\n    object Series1: TLineSeries\n    end\n"
                  "  end\nend\n",
                  form);
    form.Widget()->resize(500, 400);
    form.ClientResized({500, 400});
    // New bounds replace the stored ones as the starting point, together with the parent's current
    // size. The next step adds 20 x 10, so 50 x 60 becomes 70 x 70; counted from the description,
    // the width would be 100 + 120 = 220.
    form.Chart1->SetBounds(0, 0, 50, 60); // from here, at 500 x 400
    form.Widget()->resize(520, 410);
    form.ClientResized({520, 410});
    EXPECT_EQ(form.Chart1->Widget()->geometry(), QRect(0, 0, 70, 70));
    // Setting bounds moves the starting point but leaves the set of anchors alone.
    EXPECT_EQ(form.Chart1->Anchors(), (TAnchors{TAnchorKind::akLeft, TAnchorKind::akTop, TAnchorKind::akRight,
                                                 TAnchorKind::akBottom}));
}

TEST(Anchors, AnUnknownAnchorFailsWithItsLine)
{
    RegisterChartClasses();
    Root<TTestForm> form;
    try {
        ReadComponent("object Form1: TTestForm\n  object Chart1: TChart\n    Anchors = [akLeft, akMiddle]\n  end\nend\n",
                      form);
        ADD_FAILURE() << "akMiddle was accepted";
    } catch (const EReadError& e) {
        EXPECT_NE(e.Message().find("line 3"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("akMiddle"), std::string::npos) << e.Message();
    }
}

} // namespace vcl
