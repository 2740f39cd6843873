// The main window as a user meets it, on Qt's offscreen platform.
#include "window/MainForm.h"

#include "platform/rtl/SafeCall.h"
#include "platform/rtl/Streaming.h"
#include "platform/rtl/System.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QContextMenuEvent>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <functional>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// Declared by hand, so the name and the C linkage must match the symbol in the sanitizer's runtime
// exactly.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes(); // the sanitizer's own heap count
#endif
#include <memory>
#include <vector>

using namespace curve;

namespace {

// The conversion error as a box reports it.
QString NotAnInteger(const QString& value) { return QStringLiteral("'%1' is not a valid integer value.").arg(value); }

// Outside text that could turn the sentence round is kept apart by directional isolates.
QString Isolated(const QString& value) { return QStringLiteral("\u2068") + value + QStringLiteral("\u2069"); }

// The sanitizer puts its own allocator in place of malloc, so the C library's figures would miss
// what the program allocates; either build asks the allocator it really runs on. One reading means
// little by itself: the caller takes the difference of two.
std::size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    // The fields of mallinfo2 are size_t, while those of the older mallinfo are int and wrap on a
    // large heap.
    return mallinfo2().uordblks;
#endif
}

// The box's text without the invisible break points long runs get.
QString Visible(QString text) { return text.remove(QChar(0x200B)); }

// CloseNextBox fills this in two steps, on seeing the box and on closing it. The QPointer turns
// null if the box is deleted, which lets a test tell a reused box from a new one. Both counts
// start at -1, so if no box was ever seen, a check that the second is greater than the first
// fails.
struct BoxSeen {
    QPointer<QMessageBox> box;
    QString title, text;
    QString raw;     // the text with any invisible break points
    QString spoken;  // what a screen reader gets for it
    QString copied;  // the text selected in the box, as a user copies it
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int pointsWhenOpened = -1, pointsWhenClosed = -1;
    bool escapeCloses = false;
};

} // namespace

// Qt Test runs init() before and cleanup() after every test slot, so each test gets a fresh
// application and form. Process-wide state such as the clipboard is not reset, so tests that need
// it set it themselves.
class WindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<vcl::TApplication> app;
    // Borrowed: CreateForm sets it and no test deletes it. It is valid only between init() and
    // cleanup().
    TForm1* form = nullptr;

    // The cast to int lets QCOMPARE, which wants the same type on both sides, take plain numbers.
    int Points() const { return static_cast<int>(form->Series1->Count()); }

    // Waits for the next modal box, notes what it shows, lets `during` run
    // while it is open, then closes it with Escape.
    void CloseNextBox(BoxSeen& seen, int openMs = 0)
    {
        // Must be armed before the click that opens the box, because that click does not return
        // until the box is closed; the timer then fires inside the box's own event loop. `seen` is
        // held by reference and has to outlive the box.
        QTimer::singleShot(0, this, [this, &seen, openMs] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                // Posts itself again until a modal box is up, so call this only when a box is sure
                // to follow.
                CloseNextBox(seen, openMs); // not up yet
                return;
            }
            seen.title = box->windowTitle();
            seen.box = box;
            seen.raw = box->text();
            seen.text = Visible(seen.raw);
            // This is the object name Qt gives the text label inside a QMessageBox. If no such
            // label is found, `spoken` and `copied` stay as they were and a comparison with the
            // message shows it.
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(label))
                    seen.spoken = a->text(QAccessible::Name);
                // The length is taken from the label's whole text, so an invisible character added
                // to it would turn up in `copied` as well.
                label->setSelection(0, int(label->text().size())); // as the mouse selects it all
                seen.copied = label->selectedText();
            }
            seen.icon = box->icon();
            seen.pointsWhenOpened = Points();
            // With the box as context object, the timer is dropped if the box goes first. The
            // points are counted before Escape is sent; comparing them with the count at opening
            // shows whether ticks ran while the box was up.
            QTimer::singleShot(openMs, box, [this, box, &seen] {
                seen.pointsWhenClosed = Points();
                QTest::keyClick(box, Qt::Key_Escape);
                // keyClick delivers the key before it returns, so visibility at this point tells
                // whether Escape alone closed the box. If it did not, done(0) below ends it
                // anyway: the test then fails on `escapeCloses` instead of hanging in the click.
                seen.escapeCloses = !box->isVisible();
                if (box->isVisible())
                    box->done(0);
            });
        });
    }

private slots:
    void init()
    {
        // Has to come before the form is made, since the series is filled from this generator
        // while the form loads. The same seed gives the same samples in each test, so exact values
        // can be compared.
        vcl::RandSeed = 0;
        app = std::make_unique<vcl::Root<vcl::TApplication>>();
        app->Initialize();
        // Comes before CreateForm, as the form made there holds a chart and a series.
        vcl::RegisterChartClasses();
        app->CreateForm(form);
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(form->Widget()));
    }

    void cleanup()
    {
        // The form goes with the application, so the pointer is cleared right after and cannot
        // carry over into the next test.
        app.reset();
        form = nullptr;
    }

    void loadsTheStoredLayout()
    {
        QWidget* w = form->Widget();
        QCOMPARE(w->windowTitle(), QStringLiteral("曲线"));
        QCOMPARE(w->frameGeometry(), QRect(192, 108, 432, 329)); // no frame offscreen: outer == client
        struct Expect {
            vcl::TControl* control;
            QRect geometry;
            QString caption;
        };
        const Expect expected[] = {
            {form->Edit1, {24, 16, 121, 21}, {}},
            {form->BtnInput, {152, 16, 75, 25}, QStringLiteral("BtnInput")},
            {form->run_stop, {232, 16, 65, 25}, QStringLiteral("Start/Stop")},
            {form->BtnClose, {336, 16, 65, 25}, QStringLiteral("关闭")},
            {form->Chart1, {8, 48, 400, 250}, {}},
        };
        // A widget's geometry is relative to its parent, so the parent is checked first. Captions
        // are compared for push buttons only; the empty ones of the entry box and the chart are
        // placeholders that are never read.
        for (const auto& e : expected) {
            QCOMPARE(e.control->Widget()->parentWidget(), w);
            QCOMPARE(e.control->Widget()->geometry(), e.geometry);
            if (auto* b = qobject_cast<QPushButton*>(e.control->Widget()))
                QCOMPARE(b->text(), e.caption);
        }
        // Without a default button, Return in the entry box presses nothing;
        // enterPressesOnlyTheFocusedButton checks the effect.
        QVERIFY(!static_cast<QPushButton*>(form->BtnInput->Widget())->isDefault());
        QVERIFY(!static_cast<QPushButton*>(form->BtnClose->Widget())->autoDefault());
        // A control without a focus policy is passed over by Tab, which is why run_stop is missing
        // from the Tab orders tested below.
        QCOMPARE(form->run_stop->Widget()->focusPolicy(), Qt::NoFocus);
        QCOMPARE(form->Chart1->Widget()->focusPolicy(), Qt::NoFocus);
        QCOMPARE(form->Edit1->Text(), std::string());
        QCOMPARE(form->Edit1->Widget()->accessibleName(), QStringLiteral("Value to add"));
        QCOMPARE(form->BtnClose->Widget()->accessibleName(), QStringLiteral("关闭"));
        QCOMPARE(w->font().pixelSize(), 11);

        QVERIFY(form->Timer1->Enabled());
        QVERIFY(form->Timer1->Counting());
        QCOMPARE(form->Timer1->Interval(), 1000u);
        QCOMPARE(Points(), 25);
        // Samples are Random(50) + 100 in draw order, so index 16 is the seventeenth draw from
        // seed 0: 45 + 100 = 145.
        QCOMPARE(form->Series1->YValue(16), 145.0);
        QCOMPARE(form->Chart1->ComponentCount(), 0); // the form owns the series
        QCOMPARE(form->Series1->Owner(), form);
    }

    void resizingMovesNothing()
    {
        form->Widget()->resize(800, 600);
        // Lets any layout work caused by the new size run before the controls are measured.
        QCoreApplication::processEvents();
        QCOMPARE(form->Widget()->size(), QSize(800, 600)); // the user's size stays
        QCOMPARE(form->Chart1->Widget()->geometry(), QRect(8, 48, 400, 250));
        QCOMPARE(form->BtnClose->Widget()->geometry(), QRect(336, 16, 65, 25));
    }

    void windowIsKeptOnItsScreen()
    {
        const QRect a = form->Widget()->screen()->availableGeometry();
        struct Case {
            QRect stored;
            QPoint placed;
        };
        // QRect::right() and bottom() name the last pixel inside, hence the + 1. On a screen 800
        // wide starting at 0, right() is 799: a window stored at x = 699 would end at 1131, so it
        // is pushed back to 799 + 1 - 432 = 368.
        const Case cases[] = {
            {{192, 108, 432, 329}, {192, 108}}, // fits: where stored
            {{a.right() - 100, a.bottom() - 50, 432, 329}, {a.right() + 1 - 432, a.bottom() + 1 - 329}},
            {{a.left() - 40, a.top() - 30, 432, 329}, a.topLeft()},
            // Larger than the screen: the title bar and the first controls stay on it.
            {{a.left() + 150, a.top() + 120, a.width() + 300, a.height() + 200}, a.topLeft()},
        };
        for (const auto& c : cases) {
            form->SetBounds(c.stored.x(), c.stored.y(), c.stored.width(), c.stored.height());
            QCoreApplication::processEvents();
            // The stored size is expected in all four cases, even when it exceeds the screen: the
            // window is moved but never shrunk.
            QCOMPARE(form->Widget()->frameGeometry(), QRect(c.placed, c.stored.size()));
        }
    }

    void tabCyclesThroughTheTabStops()
    {
        form->Widget()->activateWindow();
        form->BtnClose->Widget()->setFocus();
        // The stored order is chart, BtnClose, BtnInput, Edit1. The chart is no Tab stop without a
        // listed curve, so three stops remain, and starting from BtnClose the third Tab wraps
        // round to it again.
        QWidget* const order[] = {form->BtnInput->Widget(), form->Edit1->Widget(), form->BtnClose->Widget()};
        for (QWidget* next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    // A tab order set in code after loading takes effect at once.
    void tabOrderSetInCodeChainsAgain()
    {
        // The other stops keep their places, so only the two after BtnClose change sides.
        form->BtnInput->SetTabOrder(5); // after the entry box now
        form->Widget()->activateWindow();
        form->BtnClose->Widget()->setFocus();
        QWidget* const order[] = {form->Edit1->Widget(), form->BtnInput->Widget(), form->BtnClose->Widget()};
        for (QWidget* next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    // With its legend listing curves the chart is a Tab stop at its stored
    // place (first), and its keys show and hide them; without, Tab passes it.
    void tabReachesTheChartWhileItsLegendShowsCurves()
    {
        // A second curve with a title gives the legend another entry, so the test can tell which
        // of the two the keys act on.
        auto& second = form->Make<vcl::TLineSeries>();
        second.SetParentChart(form->Chart1);
        second.SetTitle("second");
        second.Add(1);
        form->Chart1->SetLegend({.Visible = true});
        form->Widget()->activateWindow();
        form->Edit1->Widget()->setFocus();
        // Activating a window may take a few events, so this waits for the focus; the key below
        // goes to whichever widget has it.
        QTRY_VERIFY(form->Edit1->Widget()->hasFocus());
        QWidget* chart = form->Chart1->Widget();
        // Edit1 is the last stop, so Tab wraps to the first one, now the chart.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), chart);
        // Down moves to the second legend entry and Space toggles it: the second curve is hidden
        // while Series1 stays visible.
        QTest::keyClick(chart, Qt::Key_Down);
        QTest::keyClick(chart, Qt::Key_Space);
        QVERIFY(!second.Visible());
        QVERIFY(form->Series1->Visible());
        QTest::keyClick(chart, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->BtnClose->Widget());

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), chart);
        // The chart holds the focus at this moment and stops being a Tab stop, so the focus must
        // not stay on it. It goes to BtnClose, the next stop after the chart.
        form->Chart1->SetLegend({.Visible = false}); // the focus moves on with Tab's order
        QCOMPARE(QApplication::focusWidget(), form->BtnClose->Widget());
        form->Edit1->Widget()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->BtnClose->Widget());
    }

    void onlyTheBareSurfaceStopsTheFeed()
    {
        QTest::mouseClick(form->Edit1->Widget(), Qt::LeftButton);
        QTest::mouseClick(form->Chart1->Widget(), Qt::LeftButton, {}, QPoint(200, 120));
        // The chart's own corner, outside the plotted area, still belongs to the chart and not to
        // the bare surface.
        QTest::mouseClick(form->Chart1->Widget(), Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(form->Timer1->Enabled());

        // The controls start at x = 8 and y = 16, so (4, 4) is bare surface. So is (420, 310)
        // below, since the chart, the control reaching furthest, ends at 8 + 400 = 408 and 48 +
        // 250 = 298.
        QTest::mouseClick(form->Widget(), Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(!form->Timer1->Enabled());
        QTest::mouseClick(form->Widget(), Qt::LeftButton, {}, QPoint(420, 310));
        QVERIFY(!form->Timer1->Enabled()); // never starts it

        // Pressed on the bare surface but let go outside the window: not a click.
        form->Timer1->SetEnabled(true);
        // One point beyond each edge of the 432 by 329 window: left, top, right and bottom. The
        // press is on the bare surface every time, so only the place of the release can keep the
        // feed running.
        for (const QPoint outside : {QPoint(-5, 4), QPoint(4, -5), QPoint(500, 100), QPoint(100, 400)}) {
            QTest::mousePress(form->Widget(), Qt::LeftButton, {}, QPoint(4, 4));
            QTest::mouseRelease(form->Widget(), Qt::LeftButton, {}, outside);
            QVERIFY2(form->Timer1->Enabled(), qPrintable(QStringLiteral("released at %1,%2").arg(outside.x()).arg(outside.y())));
        }
        // Start/Stop toggles, so the clicks below need a known state: the first must start the
        // feed and the second stop it.
        form->Timer1->SetEnabled(false);

        QTest::mouseClick(form->run_stop->Widget(), Qt::LeftButton);
        QVERIFY(form->Timer1->Enabled());
        QVERIFY(form->Timer1->Counting());
        QTest::mouseClick(form->run_stop->Widget(), Qt::LeftButton);
        QVERIFY(!form->Timer1->Enabled());
    }

    void typingKeepsOnlyDigits()
    {
        auto* edit = static_cast<QLineEdit*>(form->Edit1->Widget());
        edit->setFocus();
        // Seven keys, of which only 4 and 2 pass the filter.
        QTest::keyClicks(edit, "a-4 +2.");
        QCOMPARE(edit->text(), QStringLiteral("42"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QStringLiteral("4"));
        QTest::keyClick(edit, Qt::Key_Left); // moving is not typing
        QTest::keyClick(edit, Qt::Key_7);
        QCOMPARE(edit->text(), QStringLiteral("74"));

        // Ctrl+V types a control character, which the filter swallows.
        QGuiApplication::clipboard()->setText(QStringLiteral("-5"));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("74"));

        // Input methods commit through the same filter.
        QInputMethodEvent commit;
        // The cursor stands between 7 and 4 after the steps above. The filter leaves "12" of the
        // committed text, which makes "7" + "12" + "4" = "7124".
        commit.setCommitString(QStringLiteral("1曲线2"));
        QApplication::sendEvent(edit, &commit);
        QCOMPARE(edit->text(), QStringLiteral("7124"));

        // Pasting from the context menu is not typing.
        edit->clear();
        // paste() puts in the clipboard text directly, so the minus sign that typing refuses gets
        // through.
        edit->paste();
        QCOMPARE(edit->text(), QStringLiteral("-5"));
    }

    // Alt and Super make shortcuts: whatever the key, nothing is typed.
    void keysWithAltOrSuperTypeNothing()
    {
        auto* edit = static_cast<QLineEdit*>(form->Edit1->Widget());
        edit->setFocus();
        struct Key {
            Qt::Key key;
            Qt::KeyboardModifiers mods;
            QString text;
        };
        // The key events are built by hand so that each carries text along with its modifier,
        // which is what a line edit could insert. Alt+Backspace is in the list because it must not
        // delete either.
        const Key keys[] = {
            {Qt::Key_A, Qt::AltModifier, QStringLiteral("a")},
            {Qt::Key_Minus, Qt::AltModifier, QStringLiteral("-")},
            {Qt::Key_5, Qt::AltModifier, QStringLiteral("5")},
            {Qt::Key_X, Qt::MetaModifier, QStringLiteral("x")},
            {Qt::Key_7, Qt::MetaModifier, QStringLiteral("7")},
            {Qt::Key_Backspace, Qt::AltModifier, QStringLiteral("\b")},
            {Qt::Key_8, Qt::AltModifier | Qt::ShiftModifier, QStringLiteral("*")},
        };
        // Typed once for the whole loop: whatever a key adds or removes would show in the
        // comparison after it.
        QTest::keyClicks(edit, "12");
        for (const Key& k : keys) {
            QKeyEvent press(QEvent::KeyPress, k.key, k.mods, k.text);
            QApplication::sendEvent(edit, &press);
            QKeyEvent release(QEvent::KeyRelease, k.key, k.mods, k.text);
            QApplication::sendEvent(edit, &release);
            QVERIFY2(edit->text() == QStringLiteral("12"), qPrintable(k.text + QStringLiteral(" typed: ") + edit->text()));
        }
        // The plain key still types.
        QTest::keyClick(edit, Qt::Key_5);
        QCOMPARE(edit->text(), QStringLiteral("125"));
    }

    void buttonAddsTheTypedNumberEachPress()
    {
        QTest::keyClicks(form->Edit1->Widget(), "42");
        // The count is also the index of the next point. With 25 points stored, the click adds
        // index 25 and the Space key index 26, and the x value of a point equals its index.
        const int n = Points();
        QTest::mouseClick(form->BtnInput->Widget(), Qt::LeftButton);
        form->BtnInput->Widget()->setFocus();
        QTest::keyClick(form->BtnInput->Widget(), Qt::Key_Space);
        QCOMPARE(Points(), n + 2);
        QCOMPARE(form->Series1->XValue(static_cast<std::size_t>(n + 1)), double(n + 1));
        QCOMPARE(form->Series1->YValue(static_cast<std::size_t>(n)), 42.0);
        QCOMPARE(form->Series1->YValue(static_cast<std::size_t>(n + 1)), 42.0);
        QCOMPARE(form->Edit1->Text(), std::string("42"));
        QVERIFY(form->Timer1->Enabled());
    }

    void enterPressesOnlyTheFocusedButton()
    {
        auto* edit = form->Edit1->Widget();
        edit->setFocus();
        QTest::keyClicks(edit, "42");
        const int n = Points();
        QTest::keyClick(edit, Qt::Key_Return); // no default button
        QCOMPARE(Points(), n);

        form->BtnInput->Widget()->setFocus();
        QTest::keyClick(form->BtnInput->Widget(), Qt::Key_Return);
        QCOMPARE(Points(), n + 1);
        // The keypad's Enter is a different key code from Return, so it is tried separately.
        QTest::keyClick(form->BtnInput->Widget(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(Points(), n + 2);
        QCOMPARE(form->Series1->YValue(static_cast<std::size_t>(n + 1)), 42.0);
    }

    void contextMenuOffersNoShortcutsThatCannotWork()
    {
        auto* edit = static_cast<QLineEdit*>(form->Edit1->Widget());
        // The blanks show that the menu's Paste bypasses the typing filter, which would have
        // dropped them.
        QGuiApplication::clipboard()->setText(QStringLiteral(" 12 "));
        QStringList texts;
        bool menuSeen = false;
        // Armed before the event is sent, so it works whether or not opening the menu blocks. It
        // writes to locals by reference, so the test must wait for it below before it goes on.
        QTimer::singleShot(0, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            menuSeen = menu != nullptr;
            if (!menu)
                return;
            for (QAction* a : menu->actions()) {
                texts << a->text();
                // Menu texts mark the access key with '&', as in "&Paste", so the mark is removed
                // before comparing.
                if (a->text().remove(QLatin1Char('&')).startsWith(QStringLiteral("Paste")))
                    a->trigger();
            }
            menu->close();
        });
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(edit, &e);
        QTRY_VERIFY(menuSeen);
        // In a menu text, Qt separates the shortcut from the label with a tab, so no tab means no
        // shortcut is shown.
        QVERIFY2(!texts.join(QString()).contains(QLatin1Char('\t')), qPrintable(texts.join(QLatin1Char('|'))));
        QCOMPARE(edit->text(), QStringLiteral(" 12 ")); // the menu's own entries still work
    }

    void emptyBoxShowsANoticeWhileTicksGoOn()
    {
        form->Timer1->SetInterval(20); // ticks within the test's patience
        BoxSeen seen;
        // 300 ms at 20 ms per tick leaves room for about 15 ticks, and one is enough for the check
        // below.
        CloseNextBox(seen, 300);
        QTest::mouseClick(form->BtnInput->Widget(), Qt::LeftButton);
        QCOMPARE(seen.text, QStringLiteral("no data input"));
        QCOMPARE(seen.icon, QMessageBox::NoIcon);
        QCOMPARE(seen.title, QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
        QVERIFY(seen.escapeCloses);
        QVERIFY2(seen.pointsWhenClosed > seen.pointsWhenOpened, "no tick while the box was open");
        QVERIFY(form->Timer1->Enabled());
    }

    void badNumberIsReportedAndTheProgramGoesOn()
    {
        auto* edit = static_cast<QLineEdit*>(form->Edit1->Widget());
        // One more than the largest 32-bit int, 2147483647: only digits, yet out of range. It is
        // set by code, so the typing filter plays no part.
        edit->setText(QStringLiteral("2147483648"));
        const int n = Points();
        BoxSeen seen;
        CloseNextBox(seen);
        QTest::mouseClick(form->BtnInput->Widget(), Qt::LeftButton);
        // Exactly the message: nothing invisible added, on screen, to a screen reader or when copied.
        const QString message = QStringLiteral("'2147483648' is not a valid integer value.");
        QCOMPARE(seen.raw, message);
        QCOMPARE(seen.spoken, message);
        QCOMPARE(seen.copied, message);
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.title, QString::fromStdString(app->Title()));
        // The conversion fails before a point is added, and the rejected text stays in the box for
        // correction.
        QCOMPARE(Points(), n);
        QCOMPARE(edit->text(), QStringLiteral("2147483648"));

        // Blanks around the number and a leading minus are accepted by the conversion, although
        // neither can be typed.
        edit->setText(QStringLiteral(" -5 "));
        QTest::mouseClick(form->BtnInput->Widget(), Qt::LeftButton);
        QCOMPARE(Points(), n + 1);
        QCOMPARE(form->Series1->YValue(static_cast<std::size_t>(n)), -5.0);
    }

    void hugePastedTextIsKeptWholeAndQuotedShort()
    {
        auto* edit = static_cast<QLineEdit*>(form->Edit1->Widget());
        // 40000 characters, more than the 32767 a QLineEdit takes by default, so the text would be
        // cut without a higher limit. The ending differs from the run of nines to prove that the
        // quote in the box keeps the real tail.
        const QString pasted = QString(39995, QLatin1Char('9')) + QStringLiteral("12345");
        QGuiApplication::clipboard()->setText(pasted);
        edit->paste();
        QCOMPARE(edit->text().size(), pasted.size());
        QCOMPARE(form->Edit1->Text(), pasted.toStdString());

        BoxSeen seen;
        CloseNextBox(seen);
        QTest::mouseClick(form->BtnInput->Widget(), Qt::LeftButton);
        QVERIFY(seen.text.size() < 400);
        QVERIFY(seen.text.startsWith(QStringLiteral("'999")));
        QVERIFY(seen.text.endsWith(QStringLiteral("99912345' is not a valid integer value.")));
        QVERIFY(seen.text.contains(QStringLiteral("…")));
        // The long run wraps at invisible break points; a value that fits on a line has none.
        QVERIFY(seen.raw.contains(QChar(0x200B)));
        edit->setText(QStringLiteral("12345678901234567890"));
        CloseNextBox(seen);
        QTest::mouseClick(form->BtnInput->Widget(), Qt::LeftButton);
        QCOMPARE(seen.raw, NotAnInteger(QStringLiteral("12345678901234567890")));
    }

    // Right-to-left text pasted into the box must not turn the sentence round
    // it; other text is quoted as it is.
    void onlyAQuoteThatCanReorderIsIsolated()
    {
        struct Case {
            QString value;
            bool isolated;
        };
        const Case cases[] = {
            {QStringLiteral("\u202E123"), true},            // right-to-left override
            {QStringLiteral("\u05E9\u05DC\u05D5\u05DD"), true}, // Hebrew
            {QStringLiteral("\u0627\u0644"), true},         // Arabic
            {QStringLiteral("5\u200F"), true},               // right-to-left mark
            {QStringLiteral("\u20665"), true},               // left-to-right isolate
            {QStringLiteral("x"), false},
            {QStringLiteral("+-12a"), false},
            {QStringLiteral("曲线"), false},
        };
        // The characters are read from `raw`, so a missing or an unwanted isolate makes the
        // comparison fail.
        for (const Case& c : cases) {
            static_cast<QLineEdit*>(form->Edit1->Widget())->setText(c.value);
            BoxSeen seen;
            CloseNextBox(seen);
            QTest::mouseClick(form->BtnInput->Widget(), Qt::LeftButton);
            QCOMPARE(seen.raw, NotAnInteger(c.isolated ? Isolated(c.value) : c.value));
        }
        const QString rtl = QStringLiteral("\u202E123");
        static_cast<QLineEdit*>(form->Edit1->Widget())->setText(rtl);
        try {
            // Called directly rather than by a click, so the exception reaches this test instead
            // of being turned into a box.
            form->BtnInputClick(nullptr);
            QFAIL("converted");
        } catch (const vcl::EConvertError& e) { // the message itself is left as it is
            // Neither the isolates nor the closing full stop is in the exception's message; both
            // belong to the text of the box only.
            QCOMPARE(QString::fromStdString(e.Message()), QStringLiteral("'\u202E123' is not a valid integer value"));
        }
    }

    // Wherever the cut falls, both halves keep whole characters as shown.
    void shorteningNeverSplitsACharacter()
    {
        const QString units[] = {
            QStringLiteral("\U0001F600"),     // a surrogate pair
            QStringLiteral("e\u0301"),        // a letter and its combining mark
            QStringLiteral("a\u0308\u0323"), // two marks
            QStringLiteral("\U0001D400\u0301"),
        };
        const QString cut = QStringLiteral(" … ");
        // Zero to two leading letters combined with eight limits shift the cut step by step, so it
        // is tried at different offsets inside units of two and three UTF-16 code units.
        for (const QString& unit : units)
            for (int lead = 0; lead < 3; ++lead)
                for (std::size_t max = 8; max < 16; ++max) {
                    const QString text = QString(lead, QLatin1Char('x')) + unit.repeated(20) + QString(lead, QLatin1Char('x'));
                    const QString shown = QString::fromStdString(vcl::ElideForBox(text.toStdString(), max));
                    const qsizetype at = shown.indexOf(cut);
                    QVERIFY2(at >= 0, qPrintable(shown));
                    for (QString part : {shown.left(at), shown.mid(at + cut.size())}) {
                        part.remove(QLatin1Char('x'));
                        // With the padding removed, each half must be whole units. The size alone
                        // is not enough: for "e" plus its mark, a half that starts with the mark
                        // and ends with "e" has an even size too, and only the comparison with the
                        // repeated unit catches it.
                        QVERIFY2(part.size() % unit.size() == 0 && part == unit.repeated(part.size() / unit.size()),
                                 qPrintable(QStringLiteral("%1 at most %2: %3").arg(unit).arg(max).arg(shown)));
                    }
                }
    }

    void errorInsideAnErrorBoxLeavesEverythingWorking()
    {
        form->Timer1->SetInterval(20);
        static_cast<QLineEdit*>(form->Edit1->Widget())->setText(QStringLiteral("x"));
        BoxSeen outer, inner;
        // Done by hand instead of through CloseNextBox, because the second failure has to happen
        // while this box is open.
        QTimer::singleShot(0, this, [&] {
            auto* box = QApplication::activeModalWidget();
            QVERIFY(box);
            outer.text = static_cast<QMessageBox*>(box)->text();
            // A second failure while the first box is still open.
            CloseNextBox(inner, 100);
            static_cast<QLineEdit*>(form->Edit1->Widget())->setText(QStringLiteral("y"));
            // SafeCall reports the error in a box and returns only when that box is closed, so the
            // timer that closes the outer box is not started until the inner one has gone.
            vcl::SafeCall([&] { form->BtnInputClick(nullptr); });
            QTimer::singleShot(100, box, [box] { QTest::keyClick(box, Qt::Key_Escape); });
        });
        QTest::mouseClick(form->BtnInput->Widget(), Qt::LeftButton);
        QCOMPARE(outer.text, NotAnInteger(QStringLiteral("x")));
        QCOMPARE(inner.text, NotAnInteger(QStringLiteral("y")));
        QVERIFY2(inner.pointsWhenClosed > inner.pointsWhenOpened, "no tick inside the nested box");
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(form->Timer1->Enabled());

        // Every point is where the feed put it: samples in draw order, nothing lost.
        vcl::RandSeed = 0;
        for (std::size_t i = 0; i < form->Series1->Count(); ++i) {
            QCOMPARE(form->Series1->XValue(i), double(i));
            QCOMPARE(form->Series1->YValue(i), double(vcl::Random(50) + 100));
        }
    }

    void boxesBelongToTheWindowTheyOpenFromAndComeBack()
    {
        QWidget* main = form->Widget();
        main->activateWindow();
        QWidget *notice = nullptr, *noticeOwner = nullptr, *errorOwner = nullptr;
        Qt::WindowFlags noticeFlags;
        bool errorBackAfterMinimize = false;
        QTimer::singleShot(0, this, [&] {
            notice = QApplication::activeModalWidget();
            if (!notice)
                return;
            noticeOwner = notice->parentWidget();
            noticeFlags = notice->windowFlags();
            // An error while the notice is open belongs to the notice.
            QTimer::singleShot(0, this, [&] {
                QWidget* error = QApplication::activeModalWidget();
                errorOwner = error->parentWidget();
                // Minimized on its own, it comes back with the main window.
                error->setWindowState(Qt::WindowMinimized);
                // The activation is sent by hand to both windows, so the result does not depend on
                // a window manager.
                QEvent activate(QEvent::WindowActivate);
                QApplication::sendEvent(main, &activate);
                QApplication::sendEvent(notice, &activate);
                errorBackAfterMinimize = error->isVisible() && !error->isMinimized();
                static_cast<QDialog*>(error)->done(0);
            });
            // Blocks until the error box is closed, which is why the timer that inspects it is set
            // up first. Only then is the notice closed, so the boxes end from the inside out.
            vcl::SafeCall([] { throw vcl::EConvertError("inner"); });
            static_cast<QDialog*>(notice)->done(0);
        });
        QTest::mouseClick(form->BtnInput->Widget(), Qt::LeftButton);
        QVERIFY(notice);
        QCOMPARE(noticeOwner, main);
        QVERIFY(noticeFlags.testFlag(Qt::Dialog));
        QVERIFY(!noticeFlags.testFlag(Qt::WindowMinimizeButtonHint));
        QCOMPARE(errorOwner, notice);
        QVERIFY(errorBackAfterMinimize);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    // One box per nesting level, set up once: the next message reuses it. A
    // closed box lets its native window go (assistive tools list windows).
    void closedBoxIsReusedWithoutItsWindow()
    {
        // The baseline is taken before any box opens; both later counts must come back to it.
        const int windows = int(QGuiApplication::allWindows().size());
        BoxSeen first, second;
        CloseNextBox(first);
        QTest::mouseClick(form->BtnInput->Widget(), Qt::LeftButton);
        QVERIFY(first.box);
        QVERIFY(!first.box->windowHandle());
        QCOMPARE(int(QGuiApplication::allWindows().size()), windows);
        CloseNextBox(second);
        QTest::mouseClick(form->BtnInput->Widget(), Qt::LeftButton);
        QVERIFY2(first.box, "the first box was deleted");
        // The same address alone could be a new box in freed memory; the QPointer, still set,
        // rules that out.
        QCOMPARE(second.box.data(), first.box.data());
        QVERIFY(!second.box->windowHandle());
        QCOMPARE(int(QGuiApplication::allWindows().size()), windows);
    }

    // On the real clock, a tick never comes before its interval is up: the
    // k-th tick at least k intervals after the timer was enabled.
    void timerNeverFiresEarly()
    {
        // Keeps the form's own ticks out of the loop that is being timed.
        form->Timer1->SetEnabled(false);
        constexpr int interval = 60, ticks = 8;
        auto& timer = app->Make<vcl::TTimer>(); // the application frees it
        QElapsedTimer clock;
        std::vector<qint64> at;
        QEventLoop loop;
        timer.SetInterval(interval);
        timer.SetOnTimer([&](vcl::TObject*) {
            at.push_back(clock.nsecsElapsed());
            if (at.size() == ticks)
                loop.quit();
        });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit); // a generous deadline
        // The clock starts before the timer is enabled, so the measured times can only come out
        // slightly long and a punctual tick never looks early.
        clock.start();
        timer.SetEnabled(true);
        loop.exec();
        // The timer lives as long as the application, but its handler refers to locals of this
        // test, so it must be stopped before they go.
        timer.SetEnabled(false);
        QCOMPARE(int(at.size()), ticks);
        // Times are in nanoseconds. The third tick, k = 2, must not come before 3 * 60 * 1000000,
        // that is 180 ms. Late ticks are allowed.
        for (int k = 0; k < ticks; ++k)
            QVERIFY2(at[std::size_t(k)] >= qint64(k + 1) * interval * 1000000,
                     qPrintable(QStringLiteral("tick %1 at %2 ms").arg(k + 1).arg(double(at[std::size_t(k)]) / 1e6)));
    }

    // Opening and closing boxes, nested ones too, must not cost memory each
    // time. The growth shows only with a real window system, so this runs
    // under X (tests/e2e runs it there).
    void boxesAgainAndAgainDoNotGrowTheHeap()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("needs a window system; tests/e2e runs it under X");
        form->Timer1->SetEnabled(false); // nothing else allocates meanwhile
        // A round opens a notice and, inside it, an error box. Both ShowMessage and SafeCall wait
        // for their box, so each timer is posted before the call that blocks; the error closes
        // first, then the notice, and the round ends.
        const auto openBoxes = [this](int rounds) {
            for (int i = 0; i < rounds; ++i) {
                QTimer::singleShot(0, this, [] {
                    auto* notice = static_cast<QDialog*>(QApplication::activeModalWidget());
                    (void)QTest::qWaitForWindowExposed(notice);
                    QTimer::singleShot(0, [] {
                        auto* error = static_cast<QDialog*>(QApplication::activeModalWidget());
                        (void)QTest::qWaitForWindowExposed(error);
                        error->done(0);
                    });
                    vcl::SafeCall([] { throw vcl::EConvertError("'x' is not a valid integer value", 1, 1); });
                    notice->done(0);
                });
                vcl::ShowMessage(*app, "no data input");
            }
        };
        openBoxes(100); // Qt's lazily built state, its caches and our boxes come into being
        constexpr int rounds = 250;
        const auto before = HeapInUse();
        openBoxes(rounds);
        const auto after = HeapInUse();
        // Converted before subtracting, as the heap may have shrunk and an unsigned difference
        // would wrap. Two boxes per round make 500, so the limit of 200 bytes each allows less
        // than 100000 bytes in total.
        const double perBox = (double(after) - double(before)) / (2 * rounds);
        QVERIFY2(perBox < 200, qPrintable(QStringLiteral("%1 bytes per box").arg(perBox)));
    }

    void closeButtonEndsTheLoop()
    {
        // Queued before Run(), since nothing after that call executes until the loop has ended.
        QTimer::singleShot(0, form->BtnClose->Widget(),
                           [this] { QTest::mouseClick(form->BtnClose->Widget(), Qt::LeftButton); });
        // Ends the loop after five seconds if the button does not, so a failure is reported
        // instead of a hang. The flag is needed because quitting this way also lets Run() return.
        QTimer failsafe;
        failsafe.setSingleShot(true);
        bool timedOut = false;
        connect(&failsafe, &QTimer::timeout, [&] {
            timedOut = true;
            QCoreApplication::quit();
        });
        failsafe.start(5000);
        QCOMPARE(app->Run(), 0);
        QVERIFY(!timedOut);
        QVERIFY(!form->Widget()->isVisible());
    }

    void brokenDescriptionNamesLineAndName()
    {
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write("object Form1: TForm1\n  object BtnClose: TButton\n    Caption = 'x'\n    Flat = True\n  end\nend\n");
        // Closing writes the text out before the form reads it by name; the file itself stays
        // until `file` is destroyed.
        file.close();
        auto* broken = &app->Make<TForm1>(); // the application frees it
        try {
            // QFAIL leaves the test if loading succeeds. The message is expected to begin with the
            // bare file name, without its directory.
            broken->LoadFrom(file.fileName());
            QFAIL("loaded");
        } catch (const vcl::EReadError& e) {
            QCOMPARE(QString::fromStdString(e.Message()),
                     QFileInfo(file.fileName()).fileName() + QStringLiteral(" line 4: TButton has no property 'Flat'"));
        }
    }
};

// Creates the QApplication that widgets need and then runs the test slots. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
