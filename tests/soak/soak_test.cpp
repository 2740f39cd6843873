// A month and a half of ticks through the real window's tick handler, on a
// hand-driven clock, with the chart repainted along the way.
#include "window/MainForm.h"

#include "platform/rtl/System.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <vector>

using namespace curve;

class SoakTest : public QObject {
    Q_OBJECT

private slots:
    void millionTicksKeepEveryPointInOrder()
    {
        constexpr int ticks = 1'000'000;
        vcl::RandSeed = 0;
        vcl::ManualScheduler clock; // outlives the form and its timer
        vcl::Root<vcl::TApplication> app;
        app.Initialize();
        vcl::RegisterChartClasses();
        app.SetTimerScheduler(&clock); // the form's timer counts on our clock
        TForm1* form = nullptr;
        app.CreateForm(form);
        form->Show();

        for (int done = 0; done < ticks; done += 50'000) {
            clock.Advance(50'000 * 1000ull);
            form->Chart1->Widget()->repaint();
        }
        QVERIFY(form->Timer1->Enabled());

        // The same draws again, from a fresh generator, must be the curve.
        const auto& curve = *form->Series1;
        QCOMPARE(curve.Count(), std::size_t{ticks + 25});
        vcl::RandSeed = 0;
        for (std::size_t i = 0; i < curve.Count(); ++i) {
            const double expected = vcl::Random(50) + 100;
            if (curve.XValue(i) != double(i) || curve.YValue(i) != expected)
                QFAIL(qPrintable(QStringLiteral("point %1 is (%2, %3), expected (%1, %4)")
                                     .arg(i).arg(curve.XValue(i)).arg(curve.YValue(i)).arg(expected)));
        }
    }
};

QTEST_MAIN(SoakTest)
#include "soak_test.moc"
