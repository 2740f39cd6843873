// The application's error report and the entry box's key filter, offscreen.
#include "platform/chart/Chart.h"
#include "platform/forms/Forms.h"
#include "platform/forms/MainThread.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/ClassTable.h"
#include "platform/rtl/SafeCall.h"
#include "platform/rtl/Scheduler.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vcl {
namespace {

// A full stop goes after any last character whose code is above that of '.'.
TEST(ErrorReport, FullStopFollowsTheLastCharactersCode)
{
    struct Case {
        const char* message;
        const char* shown;
    };
    const Case cases[] = {
        {"boom", "boom."},
        {"'x' is not a valid integer value", "'x' is not a valid integer value."},
        {"ends in 9", "ends in 9."},   // '9' is 57
        {"ends in /", "ends in /."},   // '/' is 47, the first code that gets one
        {"done.", "done."},            // '.' itself is 46
        {"dash -", "dash -"},          // 45
        {"shout!", "shout!"},          // 33
        {"(aside)", "(aside)"},        // 41
        {"trailing ", "trailing "},    // 32
        {"曲线", "曲线."},              // UTF-8 bytes are all above 127
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TApplication::ExceptionText(c.message), c.shown) << c.message;
}

int OpenBoxes()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += qobject_cast<QMessageBox*>(w) && w->isVisible();
    return n;
}

void CloseBoxes()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w))
            box->done(0);
}

// Each report's box runs its own loop, in which another failure opens
// another box; four deep, further reports go to the error stream instead.
TEST(ErrorReport, BoxesOpenedFromBoxesStopAtFour)
{
    Root<TApplication> app;
    QTimer failsafe; // a fifth box would wait for a click forever
    QObject::connect(&failsafe, &QTimer::timeout, CloseBoxes);
    failsafe.start(5000);

    std::vector<int> open; // boxes up, seen from inside the newest one
    std::function<void()> inBox = [&] {
        open.push_back(OpenBoxes());
        if (open.size() < 4) {
            QTimer::singleShot(0, inBox);
            app.ShowException(Exception("again")); // returns when its box is closed
            return;
        }
        app.ShowException(Exception("one too many"));
        open.push_back(OpenBoxes());
        CloseBoxes();
    };
    QTimer::singleShot(0, inBox);
    app.ShowException(Exception("first"));
    EXPECT_EQ(open, (std::vector<int>{1, 2, 3, 4, 4}));
    EXPECT_EQ(OpenBoxes(), 0);
}

// A host of its own: boxes need no application.
class BoxFixture : public testing::Test, public BoxHost {
protected:
    String BoxTitle() const override { return "host title"; }
    QWidget* MainWindow() const override { return main_.get(); }
    BoxStack& Boxes() override { return boxes_; }

    // What the open box shows, read from inside its own loop.
    struct Seen {
        QString title, text;
        QWidget* parent = nullptr;
        int depth = 0;
    };
    Seen ShowAndRead(const String& text)
    {
        Seen seen;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen = {box->windowTitle(), box->text(), box->parentWidget(), boxes_.Depth()};
            box->done(0);
        });
        ShowMessage(*this, text);
        return seen;
    }

    std::unique_ptr<QWidget> main_ = std::make_unique<QWidget>();
    BoxStack boxes_;
};

TEST_F(BoxFixture, ANoticeIsCaptionedAndOwnedByItsHost)
{
    main_->show();
    const Seen seen = ShowAndRead("hello");
    EXPECT_EQ(seen.title, QStringLiteral("host title"));
    EXPECT_EQ(seen.text, QStringLiteral("hello"));
    EXPECT_EQ(seen.parent, main_.get());
    EXPECT_EQ(seen.depth, 1);
    EXPECT_EQ(boxes_.Depth(), 0);
}

TEST_F(BoxFixture, AHiddenMainWindowOwnsNothing)
{
    main_->hide();
    const Seen seen = ShowAndRead("alone");
    EXPECT_EQ(seen.text, QStringLiteral("alone"));
    EXPECT_EQ(seen.parent, nullptr);
}

// Every class a stored form can name: its tables pass the checks a
// declaration gets, and each property that can be read back reads what its
// setter wrote.
TEST(ClassTables, EveryRegisteredClassReadsBackWhatItWrote)
{
    RegisterStandardClasses();
    RegisterChartClasses();
    class Clocked : public TComponent {
    public:
        explicit Clocked(TOwner owner) : TComponent(owner) {}
        Scheduler* TimerScheduler() const override { return &clock; }
        mutable ManualScheduler clock;
    };
    int checked = 0;
    for (const ClassInfo* cls : RegisteredClasses()) {
        if (!cls->create)
            continue;
        Root<Clocked> owner;
        TComponent* obj = &cls->create(owner);
        for (const ClassInfo* c = cls; c; c = c->parent) {
            try {
                CheckClassInfo(*c);
                CheckReadBack(*c, *obj);
            } catch (const Exception& e) {
                ADD_FAILURE() << e.Message();
            }
        }
        ++checked;
    }
    EXPECT_GE(checked, 6); // the standard controls, the timer, the chart and its series
}

// A key handler that fails has not accepted the key: it is reported and not typed.
TEST(EditKeys, AFailingHandlerRejectsTheKey)
{
    std::vector<std::string> reports;
    auto previous = SetExceptionReporter([&](const std::exception& e) { reports.emplace_back(e.what()); });
    TEdit edit(nullptr);
    bool fail = true;
    edit.SetOnKeyPress([&](TObject*, TChar&) {
        if (fail)
            throw Exception("no");
    });
    const auto type = [&](Qt::Key key, const char* text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text));
        QApplication::sendEvent(edit.Widget(), &press);
    };
    type(Qt::Key_5, "5");
    EXPECT_EQ(edit.Text(), "");
    EXPECT_EQ(reports, (std::vector<std::string>{"no"}));
    fail = false;
    type(Qt::Key_6, "6");
    EXPECT_EQ(edit.Text(), "6");
    SetExceptionReporter(previous);
}

// A reading thread's wake-up runs on the next turn while the control's widget
// exists; posted before the widget went or after, it does nothing, through a
// copy of the queue made while it lived too.
TEST(MainThreadQueue, PostsReachOnlyALiveWidget)
{
    int runs = 0;
    const auto postFromAThread = [&runs](const TMainThreadQueue& queue) {
        std::thread([&] { queue.Post([&runs] { ++runs; }); }).join();
    };
    auto button = std::make_unique<Root<TButton>>();
    const TMainThreadQueue queue(*button);
    const TMainThreadQueue copy = queue;
    postFromAThread(queue);
    EXPECT_EQ(runs, 0); // not on the posting thread
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(runs, 1);

    postFromAThread(queue);
    button.reset();
    postFromAThread(queue);
    postFromAThread(copy);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(runs, 1);
}

// A thread that keeps posting while the widget goes: nothing it posted runs,
// and nothing touches the gone widget (a sanitizer build reports it if so).
TEST(MainThreadQueue, APosterRacingTheWidgetsEndIsHarmless)
{
    std::atomic<int> posted = 0;
    std::atomic<bool> stop = false;
    int runs = 0;
    auto button = std::make_unique<Root<TButton>>();
    const TMainThreadQueue queue(*button);
    std::thread poster([&] {
        while (!stop) {
            queue.Post([&runs] { ++runs; });
            ++posted;
        }
    });
    while (posted < 1000)
        std::this_thread::yield();
    button.reset();
    const int atEnd = posted;
    while (posted < atEnd + 1000)
        std::this_thread::yield();
    stop = true;
    poster.join();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(runs, 0);
}

} // namespace
} // namespace vcl
