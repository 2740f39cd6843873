/*
 * Exercises ReadComponent, which turns a textual form description into live components under a
 * root. The fixture registers the component classes by name and gives each test a root driven by a
 * manual clock, so timer ticks happen only when a test advances it. Good descriptions are checked
 * through the root's bound fields; bad ones through the complete EReadError text, line number
 * included. The last part uses probe components that log to a shared list, to pin the order of
 * setters and Loaded calls.
 */
#include "platform/rtl/ClassTable.h"
#include "platform/rtl/ExtCtrls.h"
#include "platform/rtl/Streaming.h"
#include "platform/series/Series.h"

#include <gtest/gtest.h>

#include <string>

using namespace vcl;

namespace {

// A minimal chart stand-in so a series has somewhere to live.
class TTestChart : public TComponent {
    VCL_CLASS(TTestChart, TComponent)

    using TComponent::TComponent;
    // Keeps the series pointer in step with insertions and removals. A component that isn't a
    // series fails the cast and is ignored on insert. On removal only the address is compared, so
    // taking out some other component leaves the pointer alone.
    void Notification(TComponent& c, TOperation op) override
    {
        auto* s = dynamic_cast<TChartSeries*>(&c);
        if (op == TOperation::opInsert && s) {
            series = s;
            // The callback captures this chart's address, so it may run only while the chart
            // exists.
            s->SetOnPointsChanged([this] { ++changes; });
        } else if (op == TOperation::opRemove && &c == series) {
            series = nullptr;
        }
    }
    // Not owned: the loading test expects the form to be the series' owner. Notification clears it
    // on removal so that it doesn't dangle.
    TChartSeries* series = nullptr;
    int changes = 0;
    int Width = 0;
};

const ClassInfo& TTestChart::Class()
{
    // Built on the first call and shared by later ones. The setter receives a parsed value; AsInt
    // is where a value that isn't a whole number gets refused, which
    // WholeNumberPropertiesRefuseDecimals relies on.
    static const ClassInfo info = DeclareClass<TTestChart>({
        .name = "TTestChart",
        .properties = {Property<TTestChart>("Width", [](TTestChart& c, const PropValue& v) { c.Width = static_cast<int>(AsInt(v)); })},
    });
    return info;
}

class TRoot : public TComponent {
    VCL_CLASS(TRoot, TComponent)

    TRoot(TOwner owner, Scheduler& clock) : TComponent(owner), clock_(clock) {}
    // Hands timers under this root the test's own clock, so a tick depends on Advance and not on
    // real time.
    Scheduler* TimerScheduler() const override { return &clock_; }

    // Null until the reader binds an object of the same name. The object's class must fit the
    // pointer type, and a declared field left without an object is an error, as the
    // WrongFieldClass and MissingObject cases show.
    TTestChart* Chart1 = nullptr;
    TLineSeries* Series1 = nullptr;
    TTimer* Timer1 = nullptr;
    int ticks = 0;
    void Timer1Timer(TObject*) { ++ticks; }
    // Registered like Timer1Timer but with an extra parameter, so that WrongHandlerKind can name a
    // handler that exists and still doesn't fit OnTimer.
    void KeyHandler(TObject*, TChar&) {}

private:
    // Held by reference, so the scheduler has to outlive the root.
    Scheduler& clock_;
};

const ClassInfo& TRoot::Class()
{
    // The names listed here are what a description can refer to: objects bind to the fields, event
    // properties to the methods. A member left out of the table would be reported as unknown even
    // though the class has it.
    static const ClassInfo info = DeclareClass<TRoot>({
        .name = "TRoot",
        .fields = {VCL_FIELD(Chart1), VCL_FIELD(Series1), VCL_FIELD(Timer1)},
        .methods = {VCL_METHOD(Timer1Timer), VCL_METHOD(KeyHandler)},
    });
    return info;
}

class StreamingTest : public testing::Test {
protected:
    // GoogleTest runs this once per suite, and the parameterized fixtures below inherit it. In a
    // full run the same classes are therefore registered several times, so registration has to
    // tolerate repeats.
    static void SetUpTestSuite()
    {
        RegisterClass<TTestChart>();
        RegisterClass<TLineSeries>();
        RegisterClass<TTimer>();
        // A table made by hand whose objects are of another class: what a
        // class that forgot its own declaration would give.
        static const ClassInfo mislabelled{"TMislabelled", &TComponent::Class(),
                                           [](TComponent& owner) -> TComponent& { return owner.Make<TTimer>(); },
                                           {}, {}, {}, {}};
        // The table is static, so it outlives this call and each repeat passes the same object.
        // ClassMakesAnother uses it: the name says TMislabelled while the factory makes a TTimer.
        RegisterClassInfo(mislabelled);
    }

    // Declared before root because members are built in order and destroyed in reverse: root keeps
    // a reference to the clock for its whole life.
    ManualScheduler clock;
    Root<TRoot> root{clock};
};

// A complete description that fills all three fields of TRoot. In the title, a doubled quote
// stands for one quote and #26354#32447 are decimal character codes for the two Chinese characters
// the test expects. The series is nested in the chart, since one placed directly under the root is
// refused.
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
    ReadComponent(kGood, root);
    EXPECT_EQ(root.Name(), "Root1");
    // ASSERT stops the test at a null field, before the checks below dereference it.
    ASSERT_NE(root.Chart1, nullptr);
    ASSERT_NE(root.Series1, nullptr);
    ASSERT_NE(root.Timer1, nullptr);
    EXPECT_EQ(root.Chart1->Width, 400);
    EXPECT_EQ(root.Chart1->series, root.Series1);
    EXPECT_EQ(root.Series1->Owner(), &root); // the form owns it; the chart only draws it
    EXPECT_EQ(root.Series1->SeriesColor(), clRed);
    EXPECT_EQ(root.Series1->Title(), "Line's 曲线");
    EXPECT_EQ(root.Series1->XValues().Order, TChartListOrder::loAscending);
    // Wiring the tick handler started the first countdown.
    EXPECT_TRUE(root.Timer1->Counting());
    // The description sets no Interval, so this runs on the timer's default: 1000 units must give
    // exactly one tick.
    clock.Advance(1000);
    EXPECT_EQ(root.ticks, 1);
}

// The name also becomes the generated test's name, so it must be unique and made of characters
// valid in an identifier.
struct BadCase {
    const char* name;
    std::string text;
    std::string message; // the whole error
};

// Failures name the case, not its bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class StreamingErrors : public StreamingTest, public testing::WithParamInterface<BadCase> {};

TEST_P(StreamingErrors, NameTheLineAndTheName)
{
    try {
        ReadComponent(GetParam().text, root, "Root.form");
        // Reached only if the bad description loads without an error; without it such a case would
        // pass unnoticed.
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
                "Root.form line 3: Enabled: unknown boolean Yes (one of False, True)"},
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
        BadCase{"StrayByte", "object Root1: TRoot\n  @\nend\n", "Root.form line 2: unexpected character '@'"},
        BadCase{"MissingObject", "object Root1: TRoot\n  object Timer1: TTimer\n  end\nend\n",
                "Root.form line 4: no object for the form's field 'Chart1'"},
        BadCase{"ClassMakesAnother", "object Root1: TRoot\n  object Timer1:\n    TMislabelled\n  end\nend\n",
                "Root.form line 3: class 'TMislabelled' creates objects of class 'TTimer'"},
        BadCase{"SubObjectWithoutProperty", "object Root1: TRoot\n  object Chart1: TTestChart\n    object Series1: TLineSeries\n      XValues = 1\n",
                "Root.form line 4: TLineSeries has no property 'XValues'"},
        BadCase{"UnknownSubProperty", "object Root1: TRoot\n  object Chart1: TTestChart\n    object Series1: TLineSeries\n      XValues.Bogus = 1\n",
                "Root.form line 4: TLineSeries has no property 'XValues.Bogus'"},
        BadCase{"DotAfterPlainProperty", "object Root1: TRoot\n  object Timer1: TTimer\n    Enabled.Value = True\n",
                "Root.form line 3: TTimer has no property 'Enabled.Value'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Numbers as stored forms write them: whole, decimal, with an exponent.
struct NumberCase {
    const char* value;
    // Compared only when message is null; rejected cases just carry 0.
    double multiplier;   // what YValues.Multiplier becomes
    const char* message; // null: accepted
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.value; }

class Numbers : public StreamingTest, public testing::WithParamInterface<NumberCase> {};

TEST_P(Numbers, ReadAsWrittenOrNamedWithTheirLine)
{
    const std::string text = std::string("object Root1: TRoot\n  object Chart1: TTestChart\n    object Series1: TLineSeries\n"
                                         "      YValues.Multiplier = ") +
                             GetParam().value + "\n    end\n  end\n  object Timer1: TTimer\n  end\nend\n";
    try {
        ReadComponent(text, root, "Root.form");
        ASSERT_EQ(GetParam().message, nullptr) << GetParam().value << " was accepted";
        // Exact comparison is sound here because the expected values, such as 0.125 and -2.25,
        // have exact binary forms.
        EXPECT_EQ(root.Series1->YValues().Multiplier, GetParam().multiplier);
    } catch (const EReadError& e) {
        // Guards the line below, which would otherwise build a string from a null pointer when a
        // good value is refused.
        ASSERT_NE(GetParam().message, nullptr) << e.Message();
        EXPECT_EQ(e.Message(), std::string("Root.form line 4: ") + GetParam().message);
    }
}

// Malformed numbers fail while being scanned, so their messages carry no property name. The quoted
// '1.5' is a well-formed string that fails only when the property wants a number, hence the
// YValues.Multiplier prefix. In 1.5.2 the number ends after 1.5 and the second point is the
// unexpected character.
INSTANTIATE_TEST_SUITE_P(
    Stored, Numbers,
    testing::Values(NumberCase{"2", 2, nullptr}, NumberCase{"1.5", 1.5, nullptr}, NumberCase{"-2.25", -2.25, nullptr},
                    NumberCase{"+0.125", 0.125, nullptr}, NumberCase{"1E3", 1000, nullptr},
                    NumberCase{"2.5e-1", 0.25, nullptr}, NumberCase{"1.000000000000000000E+003", 1000, nullptr},
                    NumberCase{"-7E+0", -7, nullptr}, NumberCase{"1.", 0, "bad number: 1."},
                    NumberCase{"1E", 0, "bad number: 1E"}, NumberCase{"1E-", 0, "bad number: 1E-"},
                    NumberCase{"1E999", 0, "number out of range: 1E999"},
                    NumberCase{"1.5.2", 0, "unexpected character '.'"},
                    NumberCase{"'1.5'", 0, "YValues.Multiplier: a number is expected"}));

TEST_F(StreamingTest, WholeNumberPropertiesRefuseDecimals)
{
    // The last two equal 400 exactly and are still refused: the way a number is written decides,
    // not its value.
    const char* values[] = {"1.5", "4E2", "400.0"};
    for (const char* value : values) {
        // A new root for each value, so whatever a failed load leaves behind can't affect the next
        // one.
        Root<TRoot> fresh(clock);
        try {
            ReadComponent(std::string("object Root1: TRoot\n  object Chart1: TTestChart\n    Width = ") + value + "\n", fresh,
                          "Root.form");
            ADD_FAILURE() << value << " was accepted";
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message(), "Root.form line 3: Width: an integer is expected") << value;
        }
    }
}

// Settings nothing draws are accepted at the value the curve is drawn as, and
// refused, with their line, at any other: never taken and ignored.
struct UndrawnCase {
    const char* line;
    const char* message; // null: accepted
};

void PrintTo(const UndrawnCase& c, std::ostream* os) { *os << c.line; }

class UndrawnSettings : public StreamingTest, public testing::WithParamInterface<UndrawnCase> {};

TEST_P(UndrawnSettings, AreCheckedAgainstWhatIsDrawn)
{
    const std::string text = std::string("object Root1: TRoot\n  object Chart1: TTestChart\n    object Series1: TLineSeries\n      ") +
                              GetParam().line + "\n    end\n  end\n  object Timer1: TTimer\n  end\nend\n";
    try {
        ReadComponent(text, root, "Root.form");
        EXPECT_EQ(GetParam().message, nullptr) << GetParam().line << " was accepted";
    } catch (const EReadError& e) {
        ASSERT_NE(GetParam().message, nullptr) << e.Message();
        EXPECT_EQ(e.Message(), std::string("Root.form line 4: ") + GetParam().message);
    }
}

// The two value lists differ in the Order they accept: loAscending for XValues, loNone for
// YValues.
INSTANTIATE_TEST_SUITE_P(
    Series, UndrawnSettings,
    testing::Values(UndrawnCase{"Pointer.Visible = False", nullptr},
                    UndrawnCase{"Pointer.Visible = True", "Pointer.Visible: only False is supported"},
                    UndrawnCase{"Pointer.Style = psRectangle", nullptr},
                    UndrawnCase{"Pointer.Style = psCircle", "Pointer.Style: only psRectangle is supported"},
                    UndrawnCase{"Pointer.InflateMargins = False", "Pointer.InflateMargins: only True is supported"},
                    UndrawnCase{"Marks.Visible = True", "Marks.Visible: only False is supported"},
                    UndrawnCase{"Marks.ArrowLength = 8", nullptr},
                    UndrawnCase{"Marks.ArrowLength = 12", "Marks.ArrowLength: only 8 is supported"},
                    UndrawnCase{"XValues.DateTime = True", "XValues.DateTime: only False is supported"},
                    UndrawnCase{"XValues.Order = loAscending", nullptr},
                    UndrawnCase{"XValues.Order = loNone", "XValues.Order: only loAscending is supported"},
                    UndrawnCase{"YValues.Order = loNone", nullptr},
                    UndrawnCase{"YValues.Order = loAscending", "YValues.Order: only loNone is supported"}));

TEST_F(StreamingTest, TimerStartsOnceEverythingIsRead)
{
    struct Case {
        const char* settings;
        int started;          // countdowns started while loading
        std::uint64_t firstTick; // 0: none
    };
    // The first and third cases swap the order of Interval and OnTimer, yet both expect one
    // countdown. A timer that started as soon as its handler was set would count a second start,
    // or use the wrong interval, when Interval came later.
    const Case cases[] = {
        {"OnTimer = Timer1Timer\n    Interval = 500", 1, 500},
        {"OnTimer = Timer1Timer\n    Enabled = False", 0, 0},
        {"Interval = 250\n    OnTimer = Timer1Timer", 1, 250},
    };
    for (const auto& c : cases) {
        // Each case has its own scheduler, so Started() counts from zero.
        ManualScheduler fresh;
        Root<TRoot> r(fresh);
        ReadComponent(std::string("object Root1: TRoot\n  object Chart1: TTestChart\n    object Series1: TLineSeries\n"
                                  "    end\n  end\n  object Timer1: TTimer\n    ") +
                          c.settings + "\n  end\nend\n",
                      r);
        EXPECT_EQ(fresh.Started(), c.started) << c.settings;
        // Stops one unit short of the expected tick: for 500 it advances 499 and sees none, then 1
        // more and sees the first. A disabled timer gets 5000 units to prove it stays silent.
        fresh.Advance(c.firstTick ? c.firstTick - 1 : 5000);
        EXPECT_EQ(r.ticks, 0) << c.settings;
        if (c.firstTick) {
            fresh.Advance(1);
            EXPECT_EQ(r.ticks, 1) << c.settings;
        }
    }
}

namespace {

// What the probes saw, in the order they saw it.
std::vector<String>& ProbeLog()
{
    // Shared by all probes and kept for the life of the process, so a test must clear it before
    // loading.
    static std::vector<String> log;
    return log;
}

// Notes what it sees while loading.
class TProbe : public TComponent {
    VCL_CLASS(TProbe, TComponent)

    using TComponent::TComponent;
    int Value = 0;

protected:
    // Looks up the sibling by name through the owner and reads it without a null check, so a probe
    // can only be loaded in a form that has both Probe1 and Probe2.
    void Loaded() override
    {
        // Every object's settings are in by now, the later objects' too.
        const auto* other = static_cast<const TProbe*>(Owner()->FindComponent(Name() == "Probe1" ? "Probe2" : "Probe1"));
        ProbeLog().push_back(Name() + " loaded, sees " + std::to_string(other->Value) + (Loading() ? ", loading" : ""));
    }
};

const ClassInfo& TProbe::Class()
{
    static const ClassInfo info = DeclareClass<TProbe>({
        .name = "TProbe",
        .properties = {Property<TProbe>("Value",
                                    [](TProbe& p, const PropValue& v) {
                                        p.Value = static_cast<int>(AsInt(v));
                                        // Logs the name too, which shows that an object is named
                                        // before its properties are set.
                                        ProbeLog().push_back(p.Name() + " set" + (p.Loading() ? ", loading" : ""));
                                    })},
    });
    return info;
}

class TProbeRoot : public TComponent {
    VCL_CLASS(TProbeRoot, TComponent)

    explicit TProbeRoot(TOwner owner) : TComponent(owner) {}
    TProbe* Probe1 = nullptr;
    TProbe* Probe2 = nullptr;

protected:
    void Loaded() override { ProbeLog().push_back("root loaded"); }
};

const ClassInfo& TProbeRoot::Class()
{
    static const ClassInfo info = DeclareClass<TProbeRoot>({
        .name = "TProbeRoot",
        .fields = {VCL_FIELD(Probe1), VCL_FIELD(Probe2)},
    });
    return info;
}

} // namespace

// The log fixes three rules: setters run in text order with Loading() true; Loaded starts only
// after the last setter, so Probe1 already sees Probe2's 2; and the root's Loaded comes first, as
// the root exists before its children. The Loaded entries lack the loading suffix, so the flag
// must be cleared before a probe's Loaded runs.
TEST(Loading, SettersRecordAndLoadedRunsOncePerObjectInCreationOrder)
{
    RegisterClass<TProbe>();
    ProbeLog().clear();
    Root<TProbeRoot> root;
    ReadComponent("object Root: TProbeRoot\n  object Probe1: TProbe\n    Value = 1\n  end\n"
                  "  object Probe2: TProbe\n    Value = 2\n  end\nend\n",
                  root);
    EXPECT_EQ(ProbeLog(), (std::vector<String>{"Probe1 set, loading", "Probe2 set, loading", "root loaded",
                                               "Probe1 loaded, sees 2", "Probe2 loaded, sees 1"}));
}
