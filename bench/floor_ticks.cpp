// The floor under a tick: a bare Qt widget of the program's window size (or
// the screen's) with the same 1 ms precise timer, doing nothing, posting
// one queued call (what a tick that changes no pixel needs at least), or
// asking for a repaint of a widget whose paint draws nothing (what any
// repaint costs Qt and the display server before a pixel is drawn).
//
//   floor_ticks --what timer|post|update [TickArgs]
#include "TickCost.h"

#include "BenchSupport.h"

#include <QPaintEvent>
#include <QWidget>

#include <cstring>
#include <functional>

namespace {

class Bare : public QWidget {
public:
    Bare() { setAttribute(Qt::WA_OpaquePaintEvent); }
    long ticks = 0, paints = 0;

protected:
    void timerEvent(QTimerEvent*) override { tick(); }
    void paintEvent(QPaintEvent*) override { ++paints; }

public:
    std::function<void()> tick;
};

} // namespace

int main(int argc, char** argv)
{
    const bench::TickArgs a = bench::ParseTickArgs(argc, argv);
    const char* what = "timer";
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--what") == 0)
            what = argv[i + 1];
    QApplication qapp(argc, argv);
    Bare w;
    if (std::strcmp(what, "update") == 0)
        w.tick = [&] {
            ++w.ticks;
            w.update();
        };
    else if (std::strcmp(what, "post") == 0)
        w.tick = [&] {
            ++w.ticks;
            QMetaObject::invokeMethod(&w, [] {}, Qt::QueuedConnection);
        };
    else
        w.tick = [&] { ++w.ticks; };
    // The program's window around its chart, or the whole screen.
    w.resize(a.full ? QSize(1920, 1080) : QSize(bench::Width + 32, bench::Height + 79));
    w.show();
    w.startTimer(a.interval, Qt::PreciseTimer);
    bench::MeasureTicks(a, [&] { return w.ticks; }, [&] { return w.paints; });
    return 0;
}
