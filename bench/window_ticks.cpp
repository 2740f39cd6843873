// The program's window, ticking: built from the same window code, with the
// timer's interval and a starting curve set here, where only the benchmark
// can reach them. Prints the process's and the display server's CPU per
// tick (TickCost.h), then what the chart's own paint costs at that size.
#include "PaintCounter.h"
#include "ProgramWindow.h"
#include "TickCost.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <sys/resource.h>

#include <cmath>

namespace {

using curve::test::PaintCounter;

double ThreadCpuNs()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec)) *
           1e3;
}

} // namespace

int main(int argc, char** argv)
{
    const bench::TickArgs a = bench::ParseTickArgs(argc, argv);
    QApplication qapp(argc, argv);
    vcl::Root<vcl::TApplication> app;
    curve::TForm1* form = bench::CreateProgramWindow(app, a.points);
    vcl::TLineSeries& series = *form->Series1;
    QWidget* window = form->Widget();
    QWidget* chart = form->Chart1->Widget();
    if (a.full)
        form->SetBounds(0, 0, 1920, 1080); // the whole screen, frame included
    PaintCounter counter;
    chart->installEventFilter(&counter);
    form->Timer1->SetInterval(static_cast<std::uint32_t>(a.interval));
    form->Timer1->SetEnabled(true);
    form->Show();
    if (a.full) {
        // The chart fills the window once the window manager has framed and sized it.
        QElapsedTimer waited;
        waited.start();
        while (window->height() < 1000 && waited.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        form->Chart1->SetBounds(0, 0, window->width(), window->height());
    }
    std::fprintf(stderr, "chart %dx%d in a window of %dx%d\n", chart->width(), chart->height(), window->width(),
                 window->height());
    const long start = static_cast<long>(series.Count());
    bench::MeasureTicks(
        a, [&] { return static_cast<long>(series.Count()) - start; }, [&] { return counter.paints; });

    // The chart's own paint at the same size, into an image, after each new point.
    form->Timer1->SetEnabled(false);
    const double dpr = chart->devicePixelRatioF();
    QImage image(static_cast<int>(std::lround(chart->width() * dpr)), static_cast<int>(std::lround(chart->height() * dpr)),
                 QImage::Format_RGB32);
    for (int i = 0; i < 10; ++i) { // the image's first touch, caches at this size
        QPainter p(&image);
        form->Chart1->PaintTo(p, image.rect(), dpr);
    }
    constexpr int Paints = 200;
    const double before = ThreadCpuNs();
    for (int i = 0; i < Paints; ++i) {
        series.Add(curve::feed::NextSample());
        QPainter p(&image);
        form->Chart1->PaintTo(p, image.rect(), dpr);
    }
    std::printf("paint_us %.2f\n", (ThreadCpuNs() - before) / 1e3 / Paints);
    return 0;
}
