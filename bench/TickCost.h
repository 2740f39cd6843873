#pragma once
// CPU per tick of a running window and of the display server, for the
// whole-process benchmark: both programs (ours and the QCustomPlot one) run
// their timer, this measures them alike and prints one line the driver reads.
#include "ProcCpu.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace bench {

struct TickArgs {
    long points = 1'000'000;
    int interval = 1;   // ms
    double seconds = 3; // measured, after a second to settle
    bool full = false;  // the chart filling a window the size of the 1920x1080 screen, else the program's own window
    long xpid = 0;      // the display server, 0 when not known
};

inline TickArgs ParseTickArgs(int argc, char** argv)
{
    TickArgs a;
    for (int i = 1; i < argc; ++i) {
        const auto is = [&](const char* name) { return std::strcmp(argv[i], name) == 0 && i + 1 < argc; };
        if (is("--points"))
            a.points = std::atol(argv[++i]);
        else if (is("--interval"))
            a.interval = std::atoi(argv[++i]);
        else if (is("--seconds"))
            a.seconds = std::atof(argv[++i]);
        else if (is("--xpid"))
            a.xpid = std::atol(argv[++i]);
        else if (std::strcmp(argv[i], "--full") == 0)
            a.full = true;
    }
    return a;
}

// Runs the event loop: a second to settle, then `seconds` measured, then
// prints "ticks T paints P proc_us A x_us B" per tick and quits.
// `ticks` and `paints` count what happened so far.
inline void MeasureTicks(const TickArgs& a, const std::function<long()>& ticks, const std::function<long()>& paints)
{
    struct Start {
        long ticks = 0, paints = 0;
        double proc = 0, x = 0;
    };
    static Start s;
    QTimer::singleShot(1000, [=] {
        s = {ticks(), paints(), CpuNs(0), a.xpid ? CpuNs(a.xpid) : 0};
        QTimer::singleShot(static_cast<int>(a.seconds * 1000), [=] {
            const double proc = CpuNs(0) - s.proc;
            const double x = a.xpid ? CpuNs(a.xpid) - s.x : 0;
            const long n = ticks() - s.ticks;
            std::printf("ticks %ld paints %ld proc_us %.2f x_us %.2f\n", n, paints() - s.paints,
                        n ? proc / 1e3 / double(n) : 0, n ? x / 1e3 / double(n) : 0);
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    });
    QApplication::exec();
}

} // namespace bench
