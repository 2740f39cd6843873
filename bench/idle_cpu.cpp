// The running program's cost when nobody touches it: a curve of a million
// points, the feed adding one a second and the chart repainting each time.
// Prints the process's CPU use over the measured span as a share of one core.
#include "ProgramWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 30;
    long points = 1'000'000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--points"))
            points = std::atol(argv[i + 1]);
    }

    QApplication qapp(argc, argv);
    vcl::Root<vcl::TApplication> app;
    curve::TForm1* form = bench::CreateProgramWindow(app, points);
    form->Show();

    // Let start-up settle before measuring.
    QElapsedTimer wall;
    double cpuStart = 0;
    std::size_t startPoints = 0;
    QTimer::singleShot(2000, [&] {
        startPoints = form->Series1->Count();
        cpuStart = CpuSeconds();
        wall.start();
        QTimer::singleShot(seconds * 1000, [] { QCoreApplication::quit(); });
    });
    QApplication::exec();

    const double cpu = CpuSeconds() - cpuStart;
    const double span = double(wall.elapsed()) / 1000;
    std::printf("idle: %zu points, %zu ticks in %.1f s, CPU %.3f s = %.3f%% of one core (target < 0.5%%)\n",
                form->Series1->Count(), form->Series1->Count() - startPoints, span, cpu, 100 * cpu / span);
    return 0;
}
