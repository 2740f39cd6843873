// The window showing a source's values, and keeping what it shows, on Qt's
// offscreen platform.
#include "window/MainForm.h"

#include "platform/chart/CurveColors.h"

#include "source/LineReader.h"
#include "../support/FreePort.h"
#include "platform/rtl/SafeCall.h"
#include "platform/rtl/System.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

using namespace curve;

namespace {

void Append(const QString& path, const std::string& text)
{
    std::ofstream(path.toStdString(), std::ios::app) << text << std::flush;
}

std::string ReadFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll().toStdString();
}

QStringList Entries(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden); }

// A socket listening on `port` of loopback, or -1.
int ListenOn(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    where.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool Accepts(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    where.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
    ::close(fd);
    return ok;
}

// A client connected to `port` on loopback, or -1.
int ConnectTo(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    where.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool Send(int fd, const std::string& text)
{
    return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// A program on the PATH or in sbin, where the broker lives; empty if none.
QString Program(const QString& name)
{
    const QString found = QStandardPaths::findExecutable(name);
    return found.isEmpty() ? QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin"}) : found;
}

} // namespace

class SourceWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<vcl::TApplication> app;
    TForm1* form = nullptr;
    QTemporaryDir dir;
    QString data;
    std::vector<std::string> said;
    QTimer modalCloser;

    // For a box or dialog that runs a loop of its own: once the next modal
    // one of type D shows, hands it to `take` and closes it.
    template <class D>
    void CloseNextModal(std::function<void(D&)> take)
    {
        QObject::disconnect(&modalCloser, nullptr, this, nullptr);
        connect(&modalCloser, &QTimer::timeout, this, [this, take] {
            if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
                modalCloser.stop();
                take(*d);
                d->reject();
            }
        });
        modalCloser.start(10);
    }

    std::size_t Points() const { return form->Series1->Count(); }
    std::vector<double> Curve() const
    {
        std::vector<double> v;
        for (std::size_t i = 0; i < Points(); ++i)
            v.push_back(form->Series1->YValue(i));
        return v;
    }
    void Follow(const std::string& initial, std::uint64_t maxBytes = UINT64_MAX)
    {
        Watching how;
        how.maxBytes = maxBytes;
        Follow(initial, how);
    }
    void Follow(const std::string& initial, const Watching& how)
    {
        Append(data, initial);
        std::string error;
        auto source = source::Source::Open(data.toStdString(), error);
        QVERIFY2(source, error.c_str());
        source->SetMessageSink([this](const std::string& l) { said.push_back(l); }); // read on the main thread only after a wait
        form->Follow(std::move(source), how);
    }
    static std::string Values(int from, int to)
    {
        std::string text;
        for (int i = from; i <= to; ++i)
            text += std::to_string(i) + "\n";
        return text;
    }
    // The menu the chart opens on a right click that does not move.
    QMenu* ChartMenu() const { return form->Chart1->Widget()->findChild<QMenu*>(); }
    // An item of the menu or of its submenus, by its text or by the name
    // screen readers hear ("Vertical axis: logarithmic").
    QAction* MenuAction(const QString& text) const
    {
        for (QAction* a : form->Chart1->AccessibleActions())
            if (a->text() == text || vcl::ActionName(*a) == text)
                return a;
        return nullptr;
    }

private slots:
    void init()
    {
        QVERIFY(dir.isValid());
        data = dir.filePath(QStringLiteral("data.txt"));
        QFile::remove(data);
        said.clear();
        vcl::RandSeed = 0;
        app = std::make_unique<vcl::Root<vcl::TApplication>>();
        app->Initialize();
        vcl::RegisterChartClasses();
        app->CreateForm(form);
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(form->Widget()));
    }

    void cleanup()
    {
        modalCloser.stop();
        app.reset();
        form = nullptr;
    }

    void showsTheSourceInsteadOfTheSamples()
    {
        Follow("5\n-2.5\n# note\n1e2\n");
        QTRY_COMPARE_WITH_TIMEOUT(Points(), std::size_t(3), 20000);
        QCOMPARE(Curve(), (std::vector<double>{5, -2.5, 100}));
        QVERIFY(!form->Timer1->Enabled()); // no samples are added
        QCOMPARE(form->Series1->XValue(2), 2.0);
        Append(data, "7\n");
        QTRY_COMPARE_WITH_TIMEOUT(Points(), std::size_t(4), 20000);
        QCOMPARE(QString::fromStdString(form->Chart1->AccessibleDescription()),
                 QStringLiteral("Line chart, 4 points, last value 7, vertical axis from -2.5 to 100"));
    }

    // Data deserves the screen: the window opens large and centred, and the
    // chart takes everything below the row of controls through every resize.
    void theChartFillsTheWindowBelowTheControls()
    {
        Follow("1\n2\n3\n");
        const QRect area = form->Widget()->screen()->availableGeometry();
        const QRect frame = form->Widget()->frameGeometry();
        QVERIFY2(frame.width() >= area.width() * 3 / 4 && frame.height() >= area.height() * 3 / 4, "too small");
        QVERIFY(area.contains(frame));
        QVERIFY((frame.center() - area.center()).manhattanLength() <= 2);
        const auto fills = [this] {
            const QSize client = form->Widget()->size();
            return QRect(8, 48, client.width() - 16, client.height() - 56);
        };
        QCOMPARE(form->Chart1->Widget()->geometry(), fills());
        for (const QSize to : {QSize(900, 500), QSize(300, 200), QSize(1200, 900)}) {
            form->Widget()->resize(to);
            QCoreApplication::processEvents();
            QCOMPARE(form->Chart1->Widget()->geometry(), fills());
            QCOMPARE(form->BtnClose->Widget()->geometry(), QRect(336, 16, 65, 25)); // the controls stay
        }
        QTRY_COMPARE_WITH_TIMEOUT(Points(), std::size_t(3), 20000);
    }

    // Placed by the user (Qt's -geometry): the window keeps that size, and the chart still fills it.
    void aPlacedWindowKeepsItsSizeAndTheChartFillsIt()
    {
        const QSize before = form->Widget()->size();
        Watching how;
        how.sizeWindow = false;
        Follow("1\n", how);
        QCOMPARE(form->Widget()->size(), before);
        QCOMPARE(form->Chart1->Widget()->geometry(), QRect(8, 48, before.width() - 16, before.height() - 56));
    }

    void theVerticalAxisTakesInEveryValue_data()
    {
        QTest::addColumn<QString>("values");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::newRow("positive: not from 0") << "3\n9\n" << 3.0 << 9.0;
        QTest::newRow("down to negative") << "3\n-4\n9\n" << -4.0 << 9.0;
        QTest::newRow("all negative") << "-3\n-8\n" << -8.0 << -3.0;
        QTest::newRow("fractions") << "0.25\n0.5\n" << 0.25 << 0.5;
    }
    void theVerticalAxisTakesInEveryValue()
    {
        QFETCH(QString, values);
        QFETCH(double, min);
        QFETCH(double, max);
        Follow(values.toStdString());
        QTRY_COMPARE_WITH_TIMEOUT(Points(), std::size_t(values.count('\n')), 20000);
        QCOMPARE(form->Chart1->LeftRange().Min, min);
        QCOMPARE(form->Chart1->LeftRange().Max, max);
        // A zoom shows what it was given, and undoing it goes back to the rule.
        form->Chart1->ZoomTo({0, 1}, {max + 1, max + 2});
        QCOMPARE(form->Chart1->LeftRange().Min, max + 1);
        form->Chart1->UndoZoom();
        QCOMPARE(form->Chart1->LeftRange().Min, min);
    }

    // --last and --y: the newest points shown, a fixed end kept with the
    // other fitting them; every point kept.
    void lastAndFixedEndsShapeTheView()
    {
        Watching how;
        how.last = 3;
        how.yMax = 100;
        Follow("50\n-7\n5\n6\n8\n", how);
        QTRY_COMPARE_WITH_TIMEOUT(Points(), std::size_t(5), 20000);
        QCOMPARE(form->Chart1->BottomRange(), (vcl::AxisRange{2, 4}));
        QCOMPARE(form->Chart1->LeftRange(), (vcl::AxisRange{5, 100})); // -7 is not shown
        Append(data, "-20\n");
        QTRY_COMPARE_WITH_TIMEOUT(Points(), std::size_t(6), 20000);
        QCOMPARE(form->Chart1->BottomRange(), (vcl::AxisRange{3, 5}));
        QCOMPARE(form->Chart1->LeftRange(), (vcl::AxisRange{-20, 100}));
    }

    // Following a source, the chart is a Tab stop with one curve too, so its
    // keys are there: Right reads values, End follows the newest.
    void withOneCurveTabReachesTheChartsKeys()
    {
        Follow("1\n2\n3\n");
        QTRY_COMPARE_WITH_TIMEOUT(Points(), std::size_t(3), 20000);
        QVERIFY(!form->Chart1->Legend().Visible);
        form->Widget()->activateWindow();
        form->Edit1->Widget()->setFocus();
        QTRY_VERIFY(form->Edit1->Widget()->hasFocus());
        QWidget* chart = form->Chart1->Widget();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), chart);
        QTest::keyClick(chart, Qt::Key_Right);
        QVERIFY2(form->Chart1->AccessibleDescription().find("; at x ") != std::string::npos,
                 form->Chart1->AccessibleDescription().c_str());
    }

    // The chart's menu chooses what the view shows: all points or the newest
    // N (a few choices, or a number asked for), and a vertical axis that fits
    // what is shown, takes in every point, or stays fixed; the marks follow.
    void theMenuChoosesWhatTheViewShows()
    {
        Follow("50\n-7\n5\n6\n8\n");
        QTRY_COMPARE_WITH_TIMEOUT(Points(), std::size_t(5), 20000);
        const auto checked = [this] {
            QStringList on;
            for (QAction* a : form->Chart1->AccessibleActions())
                if (a->isChecked())
                    on << vcl::ActionName(*a);
            return on;
        };
        QCOMPARE(checked(), (QStringList{"Horizontal axis: show all points", "Vertical axis: fit what is shown"}));
        QCOMPARE(form->Chart1->LeftRange(), (vcl::AxisRange{-7, 50}));

        MenuAction(QStringLiteral("Show the newest 100 points"))->trigger();
        QCOMPARE(form->Chart1->BottomAxis().LastPoints, std::size_t(100));
        QCOMPARE(checked(), (QStringList{"Horizontal axis: show the newest 100 points", "Vertical axis: fit what is shown"}));

        // A number of one's own, asked for.
        QTimer::singleShot(0, this, [] {
            auto* ask = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            QVERIFY(ask);
            ask->setIntValue(3);
            ask->accept();
        });
        MenuAction(QStringLiteral("Show the newest…"))->trigger();
        QCOMPARE(form->Chart1->BottomAxis().LastPoints, std::size_t(3));
        QCOMPARE(form->Chart1->BottomRange(), (vcl::AxisRange{2, 4}));
        QCOMPARE(form->Chart1->LeftRange(), (vcl::AxisRange{5, 8})); // fits the three shown
        QCOMPARE(checked(), (QStringList{"Horizontal axis: show the newest 3 points…", "Vertical axis: fit what is shown"}));

        MenuAction(QStringLiteral("Vertical axis: every point"))->trigger();
        QCOMPARE(form->Chart1->LeftRange(), (vcl::AxisRange{-7, 50}));
        MenuAction(QStringLiteral("Vertical axis: fit what is shown"))->trigger();
        MenuAction(QStringLiteral("Vertical axis: fixed as it is"))->trigger();
        QCOMPARE(checked(), (QStringList{"Horizontal axis: show the newest 3 points…", "Vertical axis: fixed as it is"}));
        Append(data, "1000\n");
        QTRY_COMPARE_WITH_TIMEOUT(Points(), std::size_t(6), 20000);
        QCOMPARE(form->Chart1->LeftRange(), (vcl::AxisRange{5, 8})); // stays; 1000 is drawn clipped
        QCOMPARE(form->Chart1->BottomRange(), (vcl::AxisRange{3, 5}));

        MenuAction(QStringLiteral("Show all points"))->trigger();
        QCOMPARE(form->Chart1->BottomRange(), (vcl::AxisRange{0, 5}));

        // Logarithmic, on and off again: -7 has no place on it.
        MenuAction(QStringLiteral("Vertical axis: fit what is shown"))->trigger();
        MenuAction(QStringLiteral("Vertical axis: logarithmic"))->trigger();
        QVERIFY(form->Chart1->LeftAxis().Logarithmic);
        QCOMPARE(checked(), (QStringList{"Horizontal axis: show all points", "Vertical axis: fit what is shown",
                                         "Vertical axis: logarithmic"}));
        QVERIFY(qFuzzyCompare(form->Chart1->LeftRange().Min, 5.0));
        QVERIFY(qFuzzyCompare(form->Chart1->LeftRange().Max, 1000.0));
        MenuAction(QStringLiteral("Vertical axis: logarithmic"))->trigger();
        QVERIFY(!form->Chart1->LeftAxis().Logarithmic);
        QCOMPARE(form->Chart1->LeftRange(), (vcl::AxisRange{-7, 1000}));
    }

    // Turned on near the memory limit, where its copy of the points would
    // stop reading for good, it is refused in a box and nothing changes.
    void aLogarithmicAxisThatWouldPassTheMemoryLimitIsRefused()
    {
        Follow(Values(1, 100), 1500); // 850 bytes, and 850 more for the logarithms
        QTRY_COMPARE_WITH_TIMEOUT(Points(), std::size_t(100), 20000);
        QString boxText;
        CloseNextModal<QMessageBox>([&](QMessageBox& box) { boxText = box.text(); });
        MenuAction(QStringLiteral("Vertical axis: logarithmic"))->trigger();
        QCOMPARE(boxText, QStringLiteral("A logarithmic axis needs a second copy of the points (850 bytes), more than "
                                         "the memory limit of 1500 bytes leaves room for."));
        QVERIFY(!form->Chart1->LeftAxis().Logarithmic);
        QVERIFY(!form->Series1->Logarithmic());
        QVERIFY(!form->PausedAtLimit());
    }

    // --log-y: every curve on a logarithmic axis, those made later too.
    void logYPutsEveryCurveOnALogarithmicAxis()
    {
        Watching how;
        how.logY = true;
        Follow("1\n10,20\n100,200\n", how);
        QTRY_COMPARE_WITH_TIMEOUT(Points(), std::size_t(3), 20000);
        QVERIFY(form->Chart1->LeftAxis().Logarithmic);
        QCOMPARE(form->Chart1->SeriesCount(), 2);
        for (int i = 0; i < 2; ++i)
            QVERIFY(form->Chart1->Series(i)->Logarithmic());
        QVERIFY(qFuzzyCompare(form->Chart1->LeftRange().Max, 200.0));
    }

    // --stats: the line shown from the start, its figures those of the
    // newest points as they come, a curve's gap left out.
    void statisticsFollowTheShownPoints()
    {
        Watching how;
        how.last = 2;
        how.statistics = true;
        Follow("a,b\n1,2\n3,4\n5,\n", how);
        QTRY_COMPARE_WITH_TIMEOUT(Points(), std::size_t(3), 20000);
        QVERIFY(form->Chart1->Statistics());
        const auto says = [this](const std::string& words) {
            return form->Chart1->AccessibleDescription().find(words) != std::string::npos;
        };
        QVERIFY2(says("a: 3 points, last value 5, shown: min 3, max 5, mean 4, last 5; "),
                 form->Chart1->AccessibleDescription().c_str());
        QVERIFY2(says("b: 2 points, last value 4, shown: min 4, max 4, mean 4, last 4; "),
                 form->Chart1->AccessibleDescription().c_str());
        Append(data, "7,8\n");
        QTRY_COMPARE_WITH_TIMEOUT(Points(), std::size_t(4), 20000);
        QVERIFY(says("a: 4 points, last value 7, shown: min 5, max 7, mean 6, last 7; "));
        QVERIFY(says("b: 3 points, last value 8, shown: min 8, max 8, mean 8, last 8; "));
    }

    // A time column of date-times turns the bottom axis to times, and a
    // --last in seconds then shows the newest seconds of X; seconds since a
    // start stay plain numbers, and --last in seconds waits for a time.
    void aTimeColumnShowsTimesAndLastSecondsFollowsThem()
    {
        Watching how;
        how.lastSeconds = 2;
        Follow("time,temp\n2026-12-16T18:37:20Z,1\n2026-12-16T18:37:21Z,2\n2026-12-16T18:37:23.5Z,3\n", how);
        QTRY_COMPARE_WITH_TIMEOUT(Points(), std::size_t(3), 20000);
        QVERIFY(form->Chart1->BottomAxis().DateTime);
        QCOMPARE(form->Chart1->BottomRange(), (vcl::AxisRange{1797446241.5, 1797446243.5}));
        QVERIFY2(form->Chart1->AccessibleDescription().find("last value 3 at 2026-12-16T18:37:23.5Z") !=
                     std::string::npos,
                 form->Chart1->AccessibleDescription().c_str());
    }
    // --last in seconds is a choice of its own in the menu: marked while it
    // holds, and a count of points or all chosen instead is all that holds.
    void lastSecondsIsAChoiceAmongTheCountsOfPoints()
    {
        Watching how;
        how.lastSeconds = 30;
        std::string text = "time,temp\n";
        for (int i = 0; i < 200; ++i)
            text += std::to_string(1797446000 + i) + "," + std::to_string(i) + "\n";
        Follow(text, how);
        QTRY_COMPARE_WITH_TIMEOUT(Points(), std::size_t(200), 20000);
        QVERIFY(form->Chart1->BottomAxis().DateTime);
        const auto checked = [this] {
            QStringList on;
            for (QAction* a : form->Chart1->AccessibleActions())
                if (a->isChecked() && a->text().startsWith(QStringLiteral("Show")))
                    on << a->text();
            return on;
        };
        const vcl::AxisRange newest30{1797446169, 1797446199};
        QCOMPARE(checked(), QStringList{"Show the newest 30 seconds"});
        QCOMPARE(form->Chart1->BottomRange(), newest30);

        MenuAction(QStringLiteral("Show all points"))->trigger();
        QCOMPARE(checked(), QStringList{"Show all points"});
        QCOMPARE(form->Chart1->BottomRange(), (vcl::AxisRange{1797446000, 1797446199}));

        MenuAction(QStringLiteral("Show the newest 100 points"))->trigger();
        QCOMPARE(checked(), QStringList{"Show the newest 100 points"});
        QCOMPARE(form->Chart1->BottomRange(), (vcl::AxisRange{1797446100, 1797446199}));

        MenuAction(QStringLiteral("Show the newest 30 seconds"))->trigger();
        QCOMPARE(checked(), QStringList{"Show the newest 30 seconds"});
        QCOMPARE(form->Chart1->BottomRange(), newest30);
    }
    void smallTimesStayPlainNumbers()
    {
        Watching how;
        how.lastSeconds = 2;
        Follow("time,temp\n0.5,1\n1,2\n3.5,3\n", how);
        QTRY_COMPARE_WITH_TIMEOUT(Points(), std::size_t(3), 20000);
        QVERIFY(!form->Chart1->BottomAxis().DateTime);
        QCOMPARE(form->Chart1->BottomRange(), (vcl::AxisRange{0.5, 3.5}));
    }
    // --time: every row's X is when it came, never going back.
    void arrivalTimesAreX()
    {
        Append(data, "1\n2\n");
        std::string error;
        auto source = source::Source::Open(data.toStdString(), error);
        QVERIFY2(source, error.c_str());
        source->SetArrivalClock([] { return 1797446243.0; });
        Watching how;
        how.time = true;
        form->Follow(std::move(source), how);
        QVERIFY(form->Chart1->BottomAxis().DateTime); // from the start
        QTRY_COMPARE_WITH_TIMEOUT(Points(), std::size_t(2), 20000);
        QCOMPARE(form->Series1->XValue(1), 1797446243.0);
    }

    // A zoom holds the view while points come, and the chart says how many
    // came; End on the chart (not in the entry box) or the menu follows again.
    void aHeldViewSaysSoAndEndFollowsAgain()
    {
        Watching how;
        how.last = 2;
        Follow("1\n2\n3\n", how);
        QTRY_COMPARE_WITH_TIMEOUT(Points(), std::size_t(3), 20000);
        const auto title = form->Chart1->Title().Text;
        QAction* follow = MenuAction(QStringLiteral("Follow the newest"));
        QVERIFY(follow && !follow->isEnabled());

        form->Chart1->ZoomTo({0, 1}, {0, 5});
        QVERIFY(follow->isEnabled());
        QCOMPARE(form->Chart1->Title().Text.back(), "Not following: 0 new points (End follows again)");
        Append(data, "4\n5\n");
        QTRY_COMPARE_WITH_TIMEOUT(Points(), std::size_t(5), 20000);
        QCOMPARE(form->Chart1->Title().Text.back(), "Not following: 2 new points (End follows again)");
        QCOMPARE(form->Chart1->BottomRange(), (vcl::AxisRange{0, 1})); // held where it was put

        form->Edit1->Widget()->setFocus();
        QTest::keyClick(form->Edit1->Widget(), Qt::Key_End);
        QVERIFY(form->Chart1->Zoomed()); // the entry box keeps its End
        form->Chart1->Widget()->setFocus();
        QTest::keyClick(form->Chart1->Widget(), Qt::Key_End);
        QVERIFY(!form->Chart1->Zoomed());
        QCOMPARE(form->Chart1->Title().Text, title);
        QCOMPARE(form->Chart1->BottomRange(), (vcl::AxisRange{3, 4}));
        QVERIFY(!follow->isEnabled());

        form->Chart1->ZoomTo({0, 1}, {0, 5});
        follow->trigger();
        QCOMPARE(form->Chart1->BottomRange(), (vcl::AxisRange{3, 4}));
    }

    // What came while held counts on every curve: the first one may be
    // quiet while another takes values. A row is a new point (one X), so
    // the count does not grow with the number of curves.
    void aHeldViewCountsTheRowsOfEveryCurve()
    {
        Follow("a:1,b:1\n");
        QTRY_COMPARE_WITH_TIMEOUT(Points(), std::size_t(1), 20000);
        vcl::TChartSeries& b = *form->Chart1->Series(1);
        form->Chart1->ZoomTo({0, 1}, {0, 5});
        Append(data, "b:2\n");
        QTRY_COMPARE_WITH_TIMEOUT(b.Count(), std::size_t(2), 20000);
        QCOMPARE(form->Chart1->Title().Text.back(), "Not following: 1 new point (End follows again)");
        Append(data, "b:3\na:3,b:4\n");
        QTRY_COMPARE_WITH_TIMEOUT(b.Count(), std::size_t(4), 20000);
        QCOMPARE(form->Chart1->Title().Text.back(), "Not following: 3 new points (End follows again)");

        // A count of one's own is worded as one too.
        QTimer::singleShot(0, this, [] {
            auto* ask = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            QVERIFY(ask);
            ask->setIntValue(1);
            ask->accept();
        });
        MenuAction(QStringLiteral("Show the newest…"))->trigger();
        QVERIFY(MenuAction(QStringLiteral("Show the newest 1 point…")));
    }

    void stoppedHoldsAndStartAddsEveryValueInOrder()
    {
        Follow("1\n2\n");
        QTRY_COMPARE_WITH_TIMEOUT(Points(), std::size_t(2), 20000);
        QTest::mouseClick(form->run_stop->Widget(), Qt::LeftButton);
        QVERIFY(!form->Following()->Running());
        std::string burst;
        for (int i = 3; i <= 2000; ++i)
            burst += std::to_string(i) + "\n";
        Append(data, burst);
        QTRY_COMPARE_WITH_TIMEOUT(form->Following()->Held(), std::size_t(1998), 20000); // read, and held back
        QCOMPARE(Points(), std::size_t(2));
        QTest::mouseClick(form->run_stop->Widget(), Qt::LeftButton);
        QCOMPARE(Points(), std::size_t(2000));
        for (std::size_t i = 0; i < Points(); ++i)
            QCOMPARE(form->Series1->YValue(i), double(i + 1));
        // A click on the bare surface stops, and never starts.
        QTest::mouseClick(form->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!form->Following()->Running());
        QTest::mouseClick(form->Widget(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!form->Following()->Running());
    }

    // With --keep, a stop under a fast producer holds only the newest, well
    // inside a limit the whole hold would pass; started, the chart moves on.
    void stoppedWithKeepHoldsTheNewestUnderTheLimit()
    {
        Watching how;
        how.keep = 100;
        how.maxBytes = 20000; // 5000 held values of 8 bytes would pass it
        Follow(Values(1, 100), how);
        QTRY_COMPARE_WITH_TIMEOUT(Points(), std::size_t(100), 20000);
        QTest::mouseClick(form->run_stop->Widget(), Qt::LeftButton);
        Append(data, Values(101, 5100));
        QTRY_COMPARE_WITH_TIMEOUT(form->Following()->Held(), std::size_t(5000), 20000);
        QVERIFY(!form->PausedAtLimit());
        QTest::mouseClick(form->run_stop->Widget(), Qt::LeftButton);
        QCOMPARE(Points(), std::size_t(100));
        QCOMPARE(form->Series1->YValue(0), 5001.0);
        Append(data, Values(5101, 5110));
        QTRY_COMPARE_WITH_TIMEOUT(form->Series1->YValue(99), 5110.0, 20000);
        QVERIFY(!form->PausedAtLimit());
    }

    // Several columns: a curve each, through following, a truncation,
    // Start/Stop, a typed value and Save data, as one curve goes.
    void severalColumnsAreCurvesThroughEverythingOneCurveDoes()
    {
        Follow("a,b\n1,2\n");
        QTRY_COMPARE_WITH_TIMEOUT(Points(), std::size_t(1), 20000);
        QCOMPARE(form->Chart1->SeriesCount(), 2);
        vcl::TChartSeries& b = *form->Chart1->Series(1);
        QCOMPARE(form->Series1->Title(), std::string("a"));
        QCOMPARE(b.Title(), std::string("b"));
        QCOMPARE(form->Series1->SeriesColor(), vcl::clRed);
        QCOMPARE(b.SeriesColor(), vcl::CurveColor(1));
        QVERIFY(form->Chart1->Legend().Visible); // two curves: a legend
        Append(data, "3,4\n");
        QTRY_COMPARE_WITH_TIMEOUT(b.Count(), std::size_t(2), 20000);
        {
            std::ofstream(data.toStdString(), std::ios::trunc) << "a,b\n5,6\n" << std::flush; // read again from its start
        }
        QTRY_COMPARE_WITH_TIMEOUT(b.Count(), std::size_t(3), 20000);
        QCOMPARE(form->Chart1->SeriesCount(), 2); // the header maps onto the same curves
        QTest::mouseClick(form->run_stop->Widget(), Qt::LeftButton);
        Append(data, "7,nan\n,8\n"); // b: a gap, then a point; a: none on the second row
        QTRY_COMPARE_WITH_TIMEOUT(form->Following()->Held(), std::size_t(2), 20000);
        QCOMPARE(b.Count(), std::size_t(3));
        QTest::mouseClick(form->run_stop->Widget(), Qt::LeftButton);
        QCOMPARE(b.Count(), std::size_t(5));
        QCOMPARE(form->Series1->Count(), std::size_t(4));
        auto* edit = qobject_cast<QLineEdit*>(form->Edit1->Widget());
        edit->setText(QStringLiteral("9"));
        QTest::mouseClick(form->BtnInput->Widget(), Qt::LeftButton);
        const QString csv = dir.filePath(QStringLiteral("two.csv"));
        form->Chart1->SaveData(csv.toStdString());
        QCOMPARE(ReadFile(csv), std::string("x,a,b\n0,1,2\n1,3,4\n2,5,6\n3,7,nan\n4,,8\n5,9,\n"));
        QCOMPARE(QString::fromStdString(form->Chart1->AccessibleDescription()),
                 QStringLiteral("Line chart, 2 curves; a: 5 points, last value 9; b: 4 points, last value 8; "
                                "vertical axis from 1 to 9"));
    }

    void badLinesAreSkippedWithoutABox()
    {
        bool boxSeen = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] { boxSeen |= QApplication::activeModalWidget() != nullptr; });
        watch.start(1);
        Follow("1\nnot a number\n2\n\xff\xfe\n3\n");
        QTRY_COMPARE_WITH_TIMEOUT(Points(), std::size_t(3), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(said.size(), std::size_t(2), 20000);
        QVERIFY(!boxSeen);
        QCOMPARE(QString::fromStdString(said[0]), QStringLiteral("curve: ") + data + QStringLiteral(":2: skipped, not a number: \"not a number\""));
        QCOMPARE(QString::fromStdString(said[1]), QStringLiteral("curve: ") + data + QStringLiteral(":4: skipped, not a number: \"\\xFF\\xFE\""));
    }

    // At the memory limit reading pauses for good: the chart says so, what
    // was read stays and can be saved, and nothing more is taken.
    void theMemoryLimitPausesReadingAndKeepsWhatWasRead()
    {
        Follow(Values(1, 100), 1000); // 8.5 bytes a point: a hundred fit, two hundred do not
        QTRY_COMPARE_WITH_TIMEOUT(Points(), std::size_t(100), 20000);
        QVERIFY(!form->PausedAtLimit());
        Append(data, Values(101, 200));
        QTRY_VERIFY_WITH_TIMEOUT(form->PausedAtLimit(), 20000);
        QCOMPARE(Points(), std::size_t(200));
        QCOMPARE(form->Chart1->Title().Text.back(), std::string("Input paused at the memory limit (1000 bytes)"));
        Append(data, Values(201, 300));
        QTest::qWait(300); // a follow turn finds the appended lines within 50 ms
        QCOMPARE(Points(), std::size_t(200));
        const QString csv = dir.filePath(QStringLiteral("kept.csv"));
        form->Chart1->SaveData(csv.toStdString());
        QCOMPARE(ReadFile(csv), "x,y\n" + [] {
            std::string rows;
            for (int i = 0; i < 200; ++i)
                rows += std::to_string(i) + "," + std::to_string(i + 1) + "\n";
            return rows;
        }());
    }

    void savedDataReadsBackPointForPoint()
    {
        const std::vector<double> values{100,   0.1, -2.5, 1e-300, 123456789.123, -0.0, 1.7976931348623157e308,
                                         1e5,   -9007199254740992.0, 1e20};
        form->Series1->Clear();
        for (double v : values)
            form->Series1->Add(v);
        const QString csv = dir.filePath(QStringLiteral("saved.csv"));
        form->Chart1->SaveData(csv.toStdString());
        const std::string text = ReadFile(csv);
        // Shortest forms that read back exactly, in the C locale; whole numbers
        // as such while a double holds every one of them.
        QCOMPARE(text, std::string("x,y\n0,100\n1,0.1\n2,-2.5\n3,1e-300\n4,123456789.123\n5,-0\n6,1.7976931348623157e+308\n"
                                   "7,100000\n8,-9007199254740992\n9,1e+20\n"));
        source::Rows rows;
        source::LineReader reader(nullptr);
        reader.Feed(text, rows);
        reader.End(rows);
        QCOMPARE(rows.columns.size(), std::size_t(1));
        const std::vector<double>& back = rows.columns.front();
        QCOMPARE(back.size(), Points());
        for (std::size_t i = 0; i < back.size(); ++i) {
            QCOMPARE(back[i], form->Series1->YValue(i));
            QCOMPARE(std::signbit(back[i]), std::signbit(form->Series1->YValue(i)));
        }
    }

    void savedPictureIsWhatTheChartShows()
    {
        const QString png = dir.filePath(QStringLiteral("chart.png"));
        form->Chart1->SavePicture(png.toStdString());
        QImage saved(png);
        QWidget* w = form->Chart1->Widget();
        const double dpr = w->devicePixelRatioF();
        QImage own(QSize(qRound(w->width() * dpr), qRound(w->height() * dpr)), QImage::Format_RGB32);
        {
            QPainter p(&own);
            form->Chart1->PaintTo(p, own.rect(), dpr);
        }
        QCOMPARE(saved.size(), own.size());
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), own);
        // And what the window itself draws.
        QCOMPARE(w->grab().toImage().convertToFormat(QImage::Format_RGB32), own);

        form->Chart1->CopyPicture();
        QCOMPARE(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), own);
    }

    void aFailedSaveSaysWhyAndLeavesTheOldFile_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("Is a directory");
        QTest::newRow("no such folder") << QStringLiteral("nowhere/x.csv") << QStringLiteral("No such file or directory");
    }
    void aFailedSaveSaysWhyAndLeavesTheOldFile()
    {
        QFETCH(QString, target);
        QFETCH(QString, reason);
        QDir(dir.path()).mkpath(QStringLiteral("folder"));
        const QString path = dir.filePath(target);
        try {
            form->Chart1->SaveData(path.toStdString());
            QFAIL("saved");
        } catch (const vcl::EFCreateError& e) {
            QCOMPARE(QString::fromStdString(e.Message()), QStringLiteral("Cannot save \"%1\": ").arg(path) + reason);
            QCOMPARE(e.Message().substr(e.QuoteStart(), e.QuoteLength()), path.toStdString());
        }
    }

    // A disk that fills up halfway: the write fails, the old file stays whole
    // and no temporary file is left. A file size limit does it even as root.
    void aSaveThatFailsHalfwayLeavesTheOldFileWhole()
    {
        QTemporaryDir own;
        const QString path = own.filePath(QStringLiteral("keep.csv"));
        Append(path, "x,y\n0,1\n");
        for (int i = 0; i < 100000; ++i)
            form->Series1->Add(i);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString message;
        try {
            form->Chart1->SaveData(path.toStdString());
        } catch (const vcl::EFCreateError& e) {
            message = QString::fromStdString(e.Message());
        }
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        // The system's own reason, not Qt's "Unknown error".
        QCOMPARE(message, QStringLiteral("Cannot save \"%1\": File too large").arg(path));
        QCOMPARE(ReadFile(path), std::string("x,y\n0,1\n"));
        QCOMPARE(Entries(own.path()), QStringList{QStringLiteral("keep.csv")});
    }

    void aFailingMenuActionShowsItsErrorInABox()
    {
        // The action runs at the layer's edge: the error becomes a box and the window carries on.
        QString boxText;
        CloseNextModal<QMessageBox>([&](QMessageBox& box) { boxText = box.text(); });
        vcl::SafeCall([&] { form->Chart1->SaveData(dir.path().toStdString()); });
        QVERIFY2(boxText.contains(QStringLiteral("Is a directory")), qPrintable(boxText));
    }

    void aRightClickThatDoesNotMoveOpensTheMenu()
    {
        QWidget* chart = form->Chart1->Widget();
        QVERIFY(ChartMenu());
        QStringList texts;
        for (QAction* a : ChartMenu()->actions())
            texts << a->text() + QStringLiteral(" ") + a->shortcut().toString();
        QCOMPARE(texts, (QStringList{QStringLiteral("Copy picture Ctrl+Shift+C"), QStringLiteral("Save picture… Ctrl+Shift+S"),
                                     QStringLiteral("Save data… Ctrl+S"), QStringLiteral("Statistics ")}));

        // A right drag scrolls, as before, and opens nothing.
        const auto view = form->Chart1->View();
        QTest::mousePress(chart, Qt::RightButton, {}, QPoint(200, 120));
        QMouseEvent move(QEvent::MouseMove, QPointF(220, 140), chart->mapToGlobal(QPointF(220, 140)), Qt::NoButton,
                         Qt::RightButton, {});
        QApplication::sendEvent(chart, &move);
        QTest::mouseRelease(chart, Qt::RightButton, {}, QPoint(220, 140));
        QVERIFY(!ChartMenu()->isVisible());
        QVERIFY(!(form->Chart1->View() == view));
        form->Chart1->SetView(view);

        const auto before = form->Chart1->View();
        QTest::mouseClick(chart, Qt::RightButton, {}, QPoint(200, 120));
        QTRY_VERIFY(ChartMenu()->isVisible());
        QVERIFY(form->Chart1->View() == before); // a click does not scroll
        ChartMenu()->hide();
    }

    void theMenuKeyOpensTheChartMenuFromAnywhereInTheWindow_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        for (const char* focus : {"Edit1", "BtnInput", "Chart1", "BtnClose"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, menu key").arg(focus))) << focus << int(Qt::Key_Menu) << 0;
            QTest::newRow(qPrintable(QStringLiteral("%1, Shift+F10").arg(focus)))
                << focus << int(Qt::Key_F10) << int(Qt::ShiftModifier);
        }
    }
    void theMenuKeyOpensTheChartMenuFromAnywhereInTheWindow()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        form->Widget()->activateWindow();
        QWidget* target = focus == "Edit1"      ? form->Edit1->Widget()
                          : focus == "BtnInput" ? form->BtnInput->Widget()
                          : focus == "Chart1"   ? form->Chart1->Widget()
                                                : form->BtnClose->Widget();
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(ChartMenu()->isVisible());
        QCOMPARE(ChartMenu()->actions().size(), 4);
        QTest::keyClick(ChartMenu(), Qt::Key_Escape);
        QTRY_VERIFY(!ChartMenu()->isVisible());
        QTRY_VERIFY(target->hasFocus()); // the keys go back where they were
    }

    // A screen reader runs the menu's items on the chart itself, each doing
    // what the item does: the picture to the clipboard, the save dialogs.
    void theChartOffersItsMenuToAssistiveTools()
    {
        QAccessibleInterface* chart = QAccessible::queryAccessibleInterface(form->Chart1->Widget());
        QVERIFY(chart);
        QAccessibleActionInterface* actions = chart->actionInterface();
        QVERIFY(actions);
        const QStringList menu{QStringLiteral("Copy picture"), QStringLiteral("Save picture…"),
                               QStringLiteral("Save data…")};
        for (const QString& name : menu) {
            QVERIFY2(actions->actionNames().contains(name), qPrintable(name));
            QVERIFY(!actions->localizedActionDescription(name).isEmpty());
            QCOMPARE(actions->keyBindingsForAction(name), QStringList{MenuAction(name)->shortcut().toString()});
        }
        QCOMPARE(actions->keyBindingsForAction(QStringLiteral("Save data…")), QStringList{QStringLiteral("Ctrl+S")});

        QApplication::clipboard()->clear();
        actions->doAction(QStringLiteral("Copy picture"));
        QTRY_VERIFY(!QApplication::clipboard()->image().isNull());
        QCOMPARE(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
                 form->Chart1->Picture().convertToFormat(QImage::Format_RGB32));

        const struct {
            QString action, title;
        } saves[] = {{QStringLiteral("Save picture…"), QStringLiteral("Save picture")},
                     {QStringLiteral("Save data…"), QStringLiteral("Save data")}};
        const QStringList files = Entries(dir.path());
        for (const auto& save : saves) {
            // The dialog runs its own loop: a timer looks for it and cancels it.
            QString title;
            CloseNextModal<QFileDialog>([&](QFileDialog& dialog) { title = dialog.windowTitle(); });
            actions->doAction(save.action);
            QVERIFY(title.isEmpty()); // the reader is answered first; the dialog opens on the next turn
            QTRY_COMPARE(title, save.title);
            QTRY_VERIFY(!QApplication::activeModalWidget());
        }
        QCOMPARE(Entries(dir.path()), files); // cancelled: nothing saved
    }

    // A serial port (a pseudo-terminal's far end) adds Release and Reconnect
    // to the chart's menu, for screen readers too, each offered when it
    // applies; the chart's title says when the port is released or gone.
    void aSerialPortIsReleasedAndTakenBackFromTheChartsMenu()
    {
        const int board = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(board >= 0 && ::grantpt(board) == 0 && ::unlockpt(board) == 0);
        const std::string port = ::ptsname(board);
        std::string error;
        auto source = source::Source::Open(port, error);
        QVERIFY2(source, error.c_str());
        source->SetMessageSink([](const std::string&) {});
        const auto title = form->Chart1->Title().Text;
        form->Follow(std::move(source));
        // The chart's four, a separator, following, the port's two, the view's two submenus of five and four.
        QCOMPARE(ChartMenu()->actions().size(), 10);
        QCOMPARE(form->Chart1->AccessibleActions().size(), 4 + 1 + 2 + 5 + 4);
        QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(form->Chart1->Widget())->actionInterface();
        QVERIFY(actions->actionNames().contains(QStringLiteral("Release the port")));
        QVERIFY(MenuAction(QStringLiteral("Release the port"))->isEnabled());
        QVERIFY(!MenuAction(QStringLiteral("Reconnect"))->isEnabled());
        QVERIFY(::write(board, "1\n", 2) == 2);
        QTRY_COMPARE(Curve(), std::vector<double>{1});

        actions->doAction(QStringLiteral("Release the port"));
        QTRY_VERIFY(MenuAction(QStringLiteral("Reconnect"))->isEnabled());
        QVERIFY(!MenuAction(QStringLiteral("Release the port"))->isEnabled());
        QCOMPARE(form->Chart1->Title().Text.size(), title.size() + 1);
        QCOMPARE(form->Chart1->Title().Text.back(), port + " released: Reconnect in the chart's menu takes it back");

        MenuAction(QStringLiteral("Reconnect"))->trigger();
        QTRY_VERIFY(MenuAction(QStringLiteral("Release the port"))->isEnabled());
        QCOMPARE(form->Chart1->Title().Text, title);
        QVERIFY(::write(board, "2\n", 2) == 2);
        QTRY_COMPARE(Curve(), (std::vector<double>{1, 2}));

        ::close(board);
        QTRY_COMPARE(form->Chart1->Title().Text.back(), port + " disconnected: waiting for it to come back");
        QCOMPARE(Curve(), (std::vector<double>{1, 2})); // the curve stays
    }

    // What a listened source holds of its clients' unfinished lines counts
    // against the memory limit as the points do, and a quarter of the limit
    // is all they may hold: a client past it is closed, not everyone paused.
    void clientsUnfinishedLinesCountAgainstTheMemoryLimit()
    {
        const std::uint16_t port = curve::test::FreeTcpPort();
        const std::string name = "tcp-listen://127.0.0.1:" + std::to_string(port);
        std::string error;
        auto source = source::Source::Open(name, error);
        QVERIFY2(source, error.c_str());
        source->SetMessageSink([this](const std::string& l) { said.push_back(l); });
        Watching how;
        how.maxBytes = 4000; // clients' lines: 1000 bytes
        form->Follow(std::move(source), how);
        const int holding = ConnectTo(port), greedy = ConnectTo(port), values = ConnectTo(port);
        QVERIFY(holding >= 0 && greedy >= 0 && values >= 0);
        QVERIFY(Send(holding, std::string(900, ' ')));
        QTest::qWait(100);
        QVERIFY(Send(greedy, std::string(101, ' ')));
        QTRY_COMPARE_WITH_TIMEOUT(said.size(), std::size_t(1), 20000);
        QVERIFY2(said[0].find(" closed: its unfinished line would take what is held for clients' lines past 1000 bytes") !=
                     std::string::npos,
                 said[0].c_str());
        // 400 points, 3400 bytes, and the 900 held: past the limit.
        QVERIFY(Send(values, Values(1, 400)));
        QTRY_VERIFY_WITH_TIMEOUT(form->PausedAtLimit(), 20000);
        for (int fd : {holding, greedy, values})
            ::close(fd);
    }

    // What a network input tells on standard error (refused, connected)
    // shows under the title as it changes, and screen readers hear it at the
    // end of the chart's description.
    void aConnectionsStateShowsUnderTheTitle()
    {
        const std::uint16_t port = curve::test::FreeTcpPort();
        const std::string name = "tcp://127.0.0.1:" + std::to_string(port);
        std::string error;
        auto source = source::Source::Open(name, error);
        QVERIFY2(source, error.c_str());
        source->SetMessageSink([this](const std::string& l) { said.push_back(l); });
        const auto title = form->Chart1->Title().Text;
        form->Follow(std::move(source));
        const std::string refused = name + ": connection refused; trying again";
        QTRY_COMPARE_WITH_TIMEOUT(form->Chart1->Title().Text.back(), refused, 20000);
        QCOMPARE(form->Chart1->Title().Text.size(), title.size() + 1);
        QVERIFY2(form->Chart1->AccessibleDescription().ends_with("; " + refused),
                 form->Chart1->AccessibleDescription().c_str());

        const int server = ListenOn(port);
        QVERIFY(server >= 0);
        QTRY_COMPARE_WITH_TIMEOUT(form->Chart1->Title().Text.back(), name + ": connected", 20000);
        QCOMPARE(form->Chart1->Title().Text.size(), title.size() + 1);
        QVERIFY2(form->Chart1->AccessibleDescription().ends_with("; " + name + ": connected"),
                 form->Chart1->AccessibleDescription().c_str());
        const int connection = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        QVERIFY(connection >= 0 && ::write(connection, "1\n", 2) == 2);
        QTRY_COMPARE_WITH_TIMEOUT(Curve(), std::vector<double>{1}, 20000);
        ::close(connection);
        ::close(server);
        QTRY_COMPARE_WITH_TIMEOUT(form->Chart1->Title().Text.back(), refused, 20000);
    }

    // A broker refusing a wrong password: the chart says so, with the
    // broker's reason, rather than staying empty without a word.
    void aBrokerRefusingThePasswordSaysWhyUnderTheTitle()
    {
        const QString broker = Program(QStringLiteral("mosquitto")), passwd = Program(QStringLiteral("mosquitto_passwd"));
        if (broker.isEmpty() || passwd.isEmpty())
            QSKIP("needs mosquitto and mosquitto_passwd (Debian: mosquitto)");
        // Read by the broker, which may run as a user of its own.
        const auto where = std::filesystem::temp_directory_path() / ("curve-window-mqtt-" + std::to_string(::getpid()));
        std::filesystem::create_directories(where);
        const std::string passwords = (where / "passwords").string(), conf = (where / "broker.conf").string();
        QCOMPARE(QProcess::execute(passwd, {"-c", "-b", QString::fromStdString(passwords), "me", "s3cret"}), 0);
        const std::uint16_t port = curve::test::FreeTcpPort();
        std::ofstream(conf) << "listener " << port << " 127.0.0.1\nlog_dest none\nallow_anonymous false\n"
                            << "password_file " << passwords << "\n";
        QProcess running;
        running.start(broker, {"-c", QString::fromStdString(conf)});
        QVERIFY(running.waitForStarted());
        const auto stop = qScopeGuard([&] {
            running.terminate();
            running.waitForFinished();
            std::filesystem::remove_all(where);
        });
        QTRY_VERIFY_WITH_TIMEOUT(Accepts(port), 20000);

        const std::string name = "mqtt://me@127.0.0.1:" + std::to_string(port) + "/#";
        std::string error;
        auto source = source::Source::Open(name, error);
        QVERIFY2(source, error.c_str());
        source->SetPassword("wrong");
        source->SetMessageSink([this](const std::string& l) { said.push_back(l); });
        form->Follow(std::move(source));
        const std::string refused = name + ": broker refused us (";
        QTRY_VERIFY_WITH_TIMEOUT(form->Chart1->Title().Text.back().starts_with(refused), 20000);
        const std::string line = form->Chart1->Title().Text.back();
        QVERIFY2(line.ends_with("); trying again") && line.size() > refused.size() + 15, line.c_str());
        QVERIFY2(form->Chart1->AccessibleDescription().ends_with("; " + line),
                 form->Chart1->AccessibleDescription().c_str());
        QCOMPARE(said, std::vector<std::string>{"curve: " + line});
    }

    void theShortcutsLeaveTheEntryBoxItsKeys()
    {
        QApplication::clipboard()->clear();
        form->Widget()->activateWindow();
        QWidget* edit = form->Edit1->Widget();
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QTest::keyClicks(edit, QStringLiteral("123"));
        auto* line = qobject_cast<QLineEdit*>(edit);
        QVERIFY(line);
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(!QApplication::clipboard()->image().isNull()); // Ctrl+Shift+C copies the picture
        QCOMPARE(QApplication::clipboard()->image().size(), form->Chart1->Picture().size());
        QCOMPARE(line->text(), QStringLiteral("123"));
        QCOMPARE(line->cursorPosition(), 3);
        // The entry still types and erases as before.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QStringLiteral("45"));
        QCOMPARE(line->text(), QStringLiteral("1245"));
    }
};

QTEST_MAIN(SourceWindowTest)
#include "source_window_test.moc"
