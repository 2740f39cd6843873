// Mistakes in declaring a class or wiring it that used to pass silently, each
// now refused with a message naming the class, the name or the line.
#include "platform/rtl/ClassTable.h"
#include "platform/rtl/ExtCtrls.h"
#include "platform/rtl/Streaming.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

using namespace vcl;

namespace {

// Has two properties of the same type, so that a table can pair the getter of one with the setter
// of the other and still compile.
class TPlain : public TComponent {
    VCL_CLASS(TPlain, TComponent)

    using TComponent::TComponent;
    int Width() const { return width_; }
    void SetWidth(int w) { width_ = w; }
    int Height() const { return height_; }
    void SetHeight(int h) { height_ = h; }

private:
    int width_ = 0, height_ = 0;
};

// Its registered table: a setter that fails with something other than a
// reader error.
const ClassInfo& TPlain::Class()
{
    // "Fails" has a setter but no getter. The read-back check is expected to pass on this table,
    // so it must not call that setter.
    static const ClassInfo info = DeclareClass<TPlain>({
        .properties = {Property("Width", &TPlain::Width, &TPlain::SetWidth, 0),
                       Property<TPlain>("Fails", [](TPlain&, const PropValue&) { throw std::runtime_error("disk on fire"); })},
    });
    return info;
}

// A sub-object table that names one entry twice.
const PropTable<TPlain>& SizeTwice()
{
    // The second entry reads and writes Height under the name "Width", so only the name clashes.
    // The error must give the path through the enclosing property, "Size.Width".
    static const PropTable<TPlain> table{Property("Width", &TPlain::Width, &TPlain::SetWidth, 0),
                                         Property("Width", &TPlain::Height, &TPlain::SetHeight, 0)};
    return table;
}

// Throws the library's own Exception from its constructor, so the reader has to add the form name
// and line to a message it did not write.
class TThrowsOnCreate : public TComponent {
    VCL_CLASS(TThrowsOnCreate, TComponent)

    explicit TThrowsOnCreate(TOwner owner) : TComponent(owner) { throw Exception("no room for it"); }
};

const ClassInfo& TThrowsOnCreate::Class()
{
    static const ClassInfo info = DeclareClass<TThrowsOnCreate>({});
    return info;
}

// Adds nothing to TTimer. It gives the cases a class whose inherited properties, such as Enabled
// and OnTimer, can be hidden or have their defaults restated.
class TTimerPlus : public TTimer {
    VCL_CLASS(TTimerPlus, TTimer)

    using TTimer::TTimer;
};

const ClassInfo& TTimerPlus::Class()
{
    static const ClassInfo info = DeclareClass<TTimerPlus>({});
    return info;
}

// The root for the forms read below. Its fields carry the names of the objects in those forms, and
// Tick is there to be named as a handler.
class TCheckRoot : public TComponent {
    VCL_CLASS(TCheckRoot, TComponent)

    explicit TCheckRoot(TOwner owner) : TComponent(owner) {}
    TPlain* Plain1 = nullptr;
    TTimer* Timer1 = nullptr;
    void Tick(TObject*) {}
};

const ClassInfo& TCheckRoot::Class()
{
    static const ClassInfo info = DeclareClass<TCheckRoot>({
        .fields = {VCL_FIELD(Plain1), VCL_FIELD(Timer1)},
        .methods = {VCL_METHOD(Tick)},
    });
    return info;
}

// One case: make runs the faulty declaration or wiring and must throw, and message is compared in
// full, so rewording an error means changing it here too.
struct Mistake {
    const char* name;
    std::function<void()> make;
    std::string message; // the whole error
};

void PrintTo(const Mistake& m, std::ostream* os) { *os << m.name; }

class SilentMistakes : public testing::TestWithParam<Mistake> {
protected:
    // Runs once before the cases. The forms name these classes as text, so they must be registered
    // before anything is read, and the clash over the name 'TTimer' needs the real TTimer
    // registered first.
    static void SetUpTestSuite()
    {
        RegisterClass<TPlain>();
        RegisterClass<TTimer>();
        RegisterClass<TThrowsOnCreate>();
        // A class without a constructor taking its owner; RegisterClass does
        // not compile for it, a table made by hand gets this far.
        static const ClassInfo ownerless{"TOwnerless", &TComponent::Class(), nullptr, {}, {}, {}, {}};
        RegisterClassInfo(ownerless);
    }
};

void Read(const std::string& body)
{
    // The root is given no clock, which the last case relies on: a timer in this form finds none
    // among its owners.
    Root<TCheckRoot> root;
    ReadComponent("object Root: TCheckRoot\n" + body + "end\n", root, "Root.form");
}

TEST_P(SilentMistakes, AreNamed)
{
    // Only the library's Exception is caught. A std::runtime_error, such as the one "Fails"
    // throws, would escape and fail the test, so the reader has to turn it into an Exception that
    // carries the position.
    try {
        GetParam().make();
        FAIL() << "accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Declarations, SilentMistakes,
    testing::Values(
        Mistake{"NamePastedFromAnotherClass",
                [] { DeclareClass<TPlain>({.name = "TButton"}); },
                "class 'TPlain' is declared under the name 'TButton'"},
        Mistake{"NameTakenByAnotherTable",
                [] {
                    // A second table under a name already registered. It is static because a
                    // registry may keep the address of what it is given.
                    static const ClassInfo other{"TTimer", &TComponent::Class(), nullptr, {}, {}, {}, {}};
                    RegisterClassInfo(other);
                },
                "class name 'TTimer' is taken: two classes would be read by it"},
        Mistake{"PropertyTwice",
                [] {
                    // The two entries use different accessors, which shows that a duplicate is
                    // judged by its name and not by what it reads or writes.
                    DeclareClass<TPlain>({.properties = {Property("Width", &TPlain::Width, &TPlain::SetWidth, 0),
                                                         Property("Width", &TPlain::Height, &TPlain::SetHeight, 0)}});
                },
                "class 'TPlain' declares twice the property 'Width'"},
        Mistake{"PropertyNamedLikeAnEvent",
                [] {
                    // OnTimer is an event of TTimer, yet a plain property of that name is refused:
                    // events and properties share one set of names.
                    DeclareClass<TTimerPlus>({.properties = {Property<TTimerPlus>("OnTimer", [](TTimerPlus&, const PropValue&) {})}});
                },
                "class 'TTimerPlus' hides the inherited property 'OnTimer'"},
        Mistake{"PropertyHidingAnInheritedOne",
                [] {
                    DeclareClass<TTimerPlus>({.properties = {Property<TTimerPlus>("Enabled", [](TTimerPlus&, const PropValue&) {})}});
                },
                "class 'TTimerPlus' hides the inherited property 'Enabled'"},
        Mistake{"PropertyTwiceInASubObject",
                [] { DeclareClass<TPlain>({.properties = {Nested("Size", SizeTwice)}}); },
                "class 'TPlain' declares twice the property 'Size.Width'"},
        Mistake{"DefaultRestatedForNoInheritedProperty",
                [] { DeclareClass<TTimerPlus>({.defaults = {{"Intervall", std::int64_t{500}}}}); },
                "class 'TTimerPlus' restates the default of an unknown property 'Intervall'"},
        Mistake{"FieldTwice",
                [] { DeclareClass<TCheckRoot>({.fields = {Field<&TCheckRoot::Plain1>("Plain1"), Field<&TCheckRoot::Plain1>("Plain1")}}); },
                "class 'TCheckRoot' declares twice the field 'Plain1'"},
        Mistake{"HandlerTwice",
                [] {
                    DeclareClass<TCheckRoot>({.methods = {Method<TCheckRoot>("Tick", &TCheckRoot::Tick),
                                                          Method<TCheckRoot>("Tick", &TCheckRoot::Tick)}});
                },
                "class 'TCheckRoot' declares twice the handler 'Tick'"},
        Mistake{"GetterOfAnotherProperty",
                [] {
                    // Declaring this table succeeds, since the mismatch shows only when the
                    // accessors run on an object. Both members start at 0, so the default agrees;
                    // then a write to Width leaves Height at 0 and the value read back differs.
                    const ClassInfo info =
                        DeclareClass<TPlain>({.properties = {Property("Width", &TPlain::Height, &TPlain::SetWidth, 0)}});
                    TPlain plain(nullptr);
                    CheckReadBack(info, plain);
                },
                "class 'TPlain': the getter of 'Width' does not read what its setter wrote"},
        Mistake{"DefaultThatIsNotTheStartingValue",
                [] {
                    // Getter and setter agree here, so the default is the one thing wrong: the
                    // table says 7, but a new TPlain has a width of 0.
                    const ClassInfo info =
                        DeclareClass<TPlain>({.properties = {Property("Width", &TPlain::Width, &TPlain::SetWidth, 7)}});
                    TPlain plain(nullptr);
                    CheckReadBack(info, plain);
                },
                "class 'TPlain': 'Width' does not start at its declared default"},
        Mistake{"SetterThrowsSomethingElse",
                [] { Read("  object Plain1: TPlain\n    Fails = 1\n  end\n"); },
                "Root.form line 3: Fails: disk on fire"},
        Mistake{"ConstructorThrows",
                [] { Read("  object Odd1:\n    TThrowsOnCreate\n  end\n"); },
                "Root.form line 3: no room for it"},
        Mistake{"NoOwnerConstructor",
                [] { Read("  object Odd1: TOwnerless\n  end\n"); },
                "Root.form line 2: class 'TOwnerless' cannot be created by name: it needs a constructor taking its "
                "owner (TOwner)"},
        Mistake{"TimerWithoutAClock",
                [] { Read("  object Plain1: TPlain\n  end\n  object Timer1: TTimer\n    OnTimer = Tick\n  end\n"); },
                "Root.form line 4: timer 'Timer1' has no clock: neither it nor any of its owners provides one"}),
    [](const auto& info) { return std::string(info.param.name); });

// Tables whose entries read back what they wrote pass the same check.
TEST(PropertyTables, ReadBackPassesTablesThatAgree)
{
    // The check writes to the object it is given and leaves it changed, so it gets a throwaway
    // component here and not one in use.
    TPlain plain(nullptr);
    EXPECT_NO_THROW(CheckReadBack(TPlain::Class(), plain));
    TTimer timer(nullptr);
    EXPECT_NO_THROW(CheckReadBack(TTimer::Class(), timer));
    EXPECT_FALSE(timer.Enabled()); // it did write
}

// Running out of timers is still that, and says so.
TEST(PropertyTables, ExhaustedClockStaysOutOfTimers)
{
    // Declared before the timer, so it is destroyed after it. Passing a clock explicitly rules out
    // the "has no clock" error, leaving exhaustion as the reason why setting a handler fails.
    ManualScheduler clock;
    clock.SetExhausted(true);
    TTimer timer(nullptr, clock);
    EXPECT_THROW(timer.SetOnTimer([](TObject*) {}), EOutOfResources);
}

} // namespace
