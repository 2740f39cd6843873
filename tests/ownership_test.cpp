#include "platform/rtl/ExtCtrls.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace vcl;

namespace {

using Log = std::vector<std::string>;

// Logs when it goes and when it hears that the one it refers to went.
class TLinked : public TComponent {
public:
    TLinked(TOwner owner, std::string name, Log& log) : TComponent(owner), name_(std::move(name)), log_(log) {}
    ~TLinked() override { log_.push_back(name_ + " freed"); }

    void Refer(TLinked& other)
    {
        ref_ = &other;
        refName_ = other.name_; // not read from `other` once it is going
        FreeNotification(&other);
    }
    TComponent* Ref() const { return ref_; }

    void Notification(TComponent& c, TOperation op) override
    {
        if (op == TOperation::opRemove && &c == ref_) {
            log_.push_back(name_ + " forgets " + refName_);
            ref_ = nullptr;
        }
    }

private:
    std::string name_;
    Log& log_;
    TComponent* ref_ = nullptr;
    std::string refName_;
};

class TTop : public TComponent {
public:
    explicit TTop(TOwner owner) : TComponent(owner) {}
};

struct NoticeCase {
    const char* name;
    // Makes "a" referring to "b" in some arrangement and frees them.
    std::function<void(Log&)> run;
    Log expected;
};

void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.name; }

class FreeNotice : public testing::TestWithParam<NoticeCase> {};

// Whichever goes first, the other is told or not asked again: under the
// sanitizers a notice to a freed component is a use after free.
TEST_P(FreeNotice, TellsTheReferrerOnceAndNeverAFreedOne)
{
    Log log;
    GetParam().run(log);
    EXPECT_EQ(log, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Components, FreeNotice,
    testing::Values(
        NoticeCase{"ReferentFreedFirst",
                   [](Log& log) {
                       Root<TTop> top;
                       auto& b = top.Make<TLinked>("b", log);
                       auto& a = top.Make<TLinked>("a", log);
                       a.Refer(b);
                       b.Free();
                       EXPECT_EQ(a.Ref(), nullptr);
                   },
                   {"a forgets b", "b freed", "a freed"}},
        NoticeCase{"ReferrerFreedFirst",
                   [](Log& log) {
                       Root<TTop> top;
                       auto& b = top.Make<TLinked>("b", log);
                       auto& a = top.Make<TLinked>("a", log);
                       a.Refer(b);
                       a.Free();
                       b.Free();
                   },
                   {"a freed", "b freed"}},
        NoticeCase{"OwnerFreesReferentMadeFirst",
                   [](Log& log) {
                       Root<TTop> top;
                       auto& b = top.Make<TLinked>("b", log);
                       top.Make<TLinked>("a", log).Refer(b);
                   },
                   {"a freed", "b freed"}},
        NoticeCase{"OwnerFreesReferrerMadeFirst",
                   [](Log& log) {
                       Root<TTop> top;
                       auto& a = top.Make<TLinked>("a", log);
                       a.Refer(top.Make<TLinked>("b", log));
                   },
                   {"a forgets b", "b freed", "a freed"}},
        NoticeCase{"ReferentInAnotherTreeGoesFirst",
                   [](Log& log) {
                       Root<TTop> top;
                       auto& a = top.Make<TLinked>("a", log);
                       {
                           Root<TTop> other;
                           a.Refer(other.Make<TLinked>("b", log));
                       }
                       EXPECT_EQ(a.Ref(), nullptr);
                   },
                   {"a forgets b", "b freed", "a freed"}},
        NoticeCase{"OwnerlessReferentOnTheStack",
                   [](Log& log) {
                       Root<TTop> top;
                       auto& a = top.Make<TLinked>("a", log);
                       {
                           TLinked b(nullptr, "b", log);
                           a.Refer(b);
                       }
                       EXPECT_EQ(a.Ref(), nullptr);
                   },
                   {"b freed", "a forgets b", "a freed"}},
        NoticeCase{"NoticeWithdrawn",
                   [](Log& log) {
                       Root<TTop> top;
                       auto& b = top.Make<TLinked>("b", log);
                       auto& a = top.Make<TLinked>("a", log);
                       a.Refer(b);
                       a.RemoveFreeNotification(&b);
                       b.Free();
                   },
                   {"b freed", "a freed"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A clock that records when its countdowns stop and when it goes.
class LoggingClock : public ManualScheduler {
public:
    explicit LoggingClock(Log& log) : log_(log) {}
    ~LoggingClock() override { log_.push_back("clock gone"); }
    void Stop(Id id) override
    {
        log_.push_back("stop " + std::to_string(id));
        ManualScheduler::Stop(id);
    }

private:
    Log& log_;
};

// The owner of a clock: its timers go, last made first, while the clock
// still runs, with no teardown written for it.
class TClocked : public TComponent {
public:
    TClocked(TOwner owner, Log& log) : TComponent(owner), clock(log) {}
    Scheduler* TimerScheduler() const override { return &clock; }
    mutable LoggingClock clock;
};

TEST(Ownership, ChildrenGoLastMadeFirstWhileTheOwnersMembersStillExist)
{
    Log log;
    {
        Root<TClocked> top(log);
        for (int i = 0; i < 3; ++i)
            top.Make<TTimer>().SetOnTimer([](TObject*) {});
        ASSERT_EQ(top.clock.Running(), 3);
    }
    EXPECT_EQ(log, (Log{"stop 3", "stop 2", "stop 1", "clock gone"}));
}

// Logs its BeforeDestruction, with how many it still owns, and when it goes.
class TStopping : public TComponent {
public:
    TStopping(TOwner owner, std::string name, Log& log) : TComponent(owner), name_(std::move(name)), log_(log) {}
    ~TStopping() override { log_.push_back(name_ + " freed"); }

protected:
    void BeforeDestruction() override { log_.push_back(name_ + " stops, owning " + std::to_string(ComponentCount())); }

private:
    std::string name_;
    Log& log_;
};

// A component stops (a reading thread posting to its controls) while all it
// owns is still there, at every level, whether its owner or Free takes it down.
TEST(Ownership, BeforeDestructionRunsBeforeWhatItOwnsGoes)
{
    Log log;
    {
        Root<TStopping> top("top", log);
        auto& child = top.Make<TStopping>("child", log);
        child.Make<TStopping>("leaf", log);
        auto& freed = top.Make<TStopping>("freed", log);
        freed.Make<TStopping>("its leaf", log);
        freed.Free();
        EXPECT_EQ(log, (Log{"freed stops, owning 1", "its leaf stops, owning 0", "its leaf freed", "freed freed"}));
        log.clear();
    }
    EXPECT_EQ(log, (Log{"top stops, owning 1", "child stops, owning 1", "leaf stops, owning 0", "leaf freed",
                        "child freed", "top freed"}));
}

TEST(Ownership, OnlyAMadeComponentOwnsOrFrees)
{
    TTop plain(nullptr);
    plain.SetName("Plain");
    try {
        plain.Make<TTimer>();
        ADD_FAILURE() << "a plain component took an owned one";
    } catch (const EProgrammingError& e) {
        EXPECT_EQ(e.Message(), "component 'Plain' cannot own components: make it with its owner's Make or as a Root");
    }
    EXPECT_EQ(plain.ComponentCount(), 0);
    EXPECT_THROW(plain.Free(), EProgrammingError);
}

// A constructor that throws leaves nothing behind in its owner.
TEST(Ownership, AFailedMakeLeavesTheOwnerAsItWas)
{
    class TFails : public TComponent {
    public:
        explicit TFails(TOwner owner) : TComponent(owner) { throw Exception("no"); }
    };
    Root<TTop> top;
    EXPECT_THROW(top.Make<TFails>(), Exception);
    EXPECT_EQ(top.ComponentCount(), 0);
}

} // namespace
