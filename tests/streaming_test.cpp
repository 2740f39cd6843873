#include "platform/rtl/ExtCtrls.h"
#include "platform/rtl/Streaming.h"
#include "platform/series/Series.h"

#include <gtest/gtest.h>

#include <string>

using namespace vcl;

namespace {

// A minimal chart stand-in so a series has somewhere to live.
class TTestChart : public TComponent, public ISeriesOwner {
public:
    using TComponent::TComponent;
    void SeriesChanged(TChartSeries&) override { ++changes; }
    void AddSeries(TChartSeries& s) override { series = &s; }
    void RemoveSeries(TChartSeries&) override { series = nullptr; }
    TChartSeries* series = nullptr;
    int changes = 0;
    int Width = 0;

    static const ClassInfo& Class()
    {
        static const ClassInfo info{
            "TTestChart",
            nullptr,
            [](TComponent* owner) -> TComponent* { return new TTestChart(owner); },
            {{"Width", [](TComponent& c, const PropValue& v) { static_cast<TTestChart&>(c).Width = static_cast<int>(AsInt(v)); }}},
            {},
        };
        return info;
    }
    const ClassInfo* ClassType() const override { return &Class(); }
};

class TRoot : public TComponent {
public:
    TRoot() : TComponent(nullptr) {}
    TTestChart* Chart1 = nullptr;
    TLineSeries* Series1 = nullptr;
    TTimer* Timer1 = nullptr;
    int ticks = 0;
    void Timer1Timer(TObject*) { ++ticks; }

    static const ClassInfo& Class()
    {
        static const ClassInfo info{
            "TRoot",
            nullptr,
            nullptr,
            {},
            {},
            {
                {"Chart1", [](TComponent& r, TComponent* v) { return (static_cast<TRoot&>(r).Chart1 = dynamic_cast<TTestChart*>(v)) != nullptr; }},
                {"Series1", [](TComponent& r, TComponent* v) { return (static_cast<TRoot&>(r).Series1 = dynamic_cast<TLineSeries*>(v)) != nullptr; }},
                {"Timer1", [](TComponent& r, TComponent* v) { return (static_cast<TRoot&>(r).Timer1 = dynamic_cast<TTimer*>(v)) != nullptr; }},
            },
            {
                {"Timer1Timer", [](TComponent& r) -> MethodValue {
                     auto* root = &static_cast<TRoot&>(r);
                     return TNotifyEvent([root](TObject* s) { root->Timer1Timer(s); });
                 }},
                {"KeyHandler", [](TComponent&) -> MethodValue { return TKeyPressEvent([](TObject*, TChar&) {}); }},
            },
        };
        return info;
    }
    const ClassInfo* ClassType() const override { return &Class(); }
};

class StreamingTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        RegisterClass(TTestChart::Class());
        RegisterClass(TLineSeries::Class());
        RegisterClass(TTimer::Class());
    }
    void SetUp() override { SetDefaultScheduler(&clock); }
    void TearDown() override { SetDefaultScheduler(nullptr); }

    ManualScheduler clock;
};

const char* kGood = R"(object Root1: TRoot
  object Chart1: TTestChart
    Width = 400
    object Series1: TLineSeries
      SeriesColor = clRed
      Title = 'Line''s '#26354#32447
      Pointer.Visible = False
      Pointer.Style = psRectangle
      XValues.Order = loAscending
      YValues.Multiplier = 1
    end
  end
  object Timer1: TTimer
    OnTimer = Timer1Timer
  end
end
)";

} // namespace

TEST_F(StreamingTest, CreatesBindsAppliesAndWires)
{
    TRoot root;
    ReadComponent(kGood, root);
    EXPECT_EQ(root.Name(), "Root1");
    ASSERT_NE(root.Chart1, nullptr);
    ASSERT_NE(root.Series1, nullptr);
    ASSERT_NE(root.Timer1, nullptr);
    EXPECT_EQ(root.Chart1->Width, 400);
    EXPECT_EQ(root.Chart1->series, root.Series1);
    EXPECT_EQ(root.Series1->Owner(), &root); // the form owns it; the chart only draws it
    EXPECT_EQ(root.Series1->SeriesColor, clRed);
    EXPECT_EQ(root.Series1->Title, "Line's 曲线");
    EXPECT_EQ(root.Series1->XValues.Order, TChartListOrder::loAscending);
    // Wiring the tick handler started the first countdown.
    EXPECT_TRUE(root.Timer1->Counting());
    clock.Advance(1000);
    EXPECT_EQ(root.ticks, 1);
}

struct BadCase {
    const char* name;
    std::string text;
    std::string message; // the whole error
};

class StreamingErrors : public StreamingTest, public testing::WithParamInterface<BadCase> {};

TEST_P(StreamingErrors, NameTheLineAndTheName)
{
    TRoot root;
    try {
        ReadComponent(GetParam().text, root, "Root.form");
        FAIL() << "loaded";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Descriptions, StreamingErrors,
    testing::Values(
        BadCase{"UnknownClass", "object Root1: TRoot\n  object Timer1: TTimerX\n  end\nend\n",
                "Root.form line 2: unknown class 'TTimerX'"},
        BadCase{"UnknownProperty", "object Root1: TRoot\n  object Timer1: TTimer\n    Enable = True\n  end\nend\n",
                "Root.form line 3: TTimer has no property 'Enable'"},
        BadCase{"BadValue", "object Root1: TRoot\n  object Timer1: TTimer\n    Enabled = Yes\n  end\nend\n",
                "Root.form line 3: Enabled: True or False is expected"},
        BadCase{"UnknownField", "object Root1: TRoot\n  object Timer2: TTimer\n  end\nend\n",
                "Root.form line 2: the form has no field named 'Timer2'"},
        BadCase{"WrongFieldClass", "object Root1: TRoot\n  object Chart1: TTimer\n  end\nend\n",
                "Root.form line 2: field 'Chart1' has another class than 'TTimer'"},
        BadCase{"UnknownHandler", "object Root1: TRoot\n  object Timer1: TTimer\n    OnTimer = Tick\n  end\nend\n",
                "Root.form line 3: the form has no handler named 'Tick'"},
        BadCase{"WrongHandlerKind", "object Root1: TRoot\n  object Timer1: TTimer\n    OnTimer = KeyHandler\n  end\nend\n",
                "Root.form line 3: OnTimer: the handler takes the wrong parameters for this event"},
        BadCase{"WrongRoot", "object Root1: TOther\nend\n",
                "Root.form line 1: the description is for class 'TOther', not for this form"},
        BadCase{"SeriesOutsideChart", "object Root1: TRoot\n  object Series1: TLineSeries\n  end\nend\n",
                "Root.form line 2: a series must be placed inside a chart"},
        BadCase{"MissingEnd", "object Root1: TRoot\n  object Timer1: TTimer\n  end\n",
                "Root.form line 4: missing 'end' for 'Root1'"},
        BadCase{"UnterminatedString", "object Root1: TRoot\n  object Chart1: TTestChart\n    object Series1: TLineSeries\n      Title = 'abc\n",
                "Root.form line 4: unterminated string"},
        BadCase{"HugeNumber", "object Root1: TRoot\n  object Chart1: TTestChart\n    Width = 99999999999999999999\n",
                "Root.form line 3: number out of range: 99999999999999999999"},
        BadCase{"TrailingText", "object Root1: TRoot\nend\nend\n", "Root.form line 3: text after the final 'end'"},
        BadCase{"Duplicate", "object Root1: TRoot\n  object Timer1: TTimer\n  end\n  object Timer1: TTimer\n  end\nend\n",
                "Root.form line 4: duplicate component name 'Timer1'"},
        BadCase{"StrayByte", "object Root1: TRoot\n  @\nend\n", "Root.form line 2: unexpected character '@'"}),
    [](const auto& info) { return std::string(info.param.name); });
