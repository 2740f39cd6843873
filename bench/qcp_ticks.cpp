// The same tick in a minimal QCustomPlot program: a timer adds a point of the
// same data, sets the axes to the curve and replots; the same title and size,
// aliased red line, the library's adaptive sampling on.
#include "TickCost.h"

#include "BenchSupport.h"
#include "QcpPeer.h"

#include "platform/rtl/System.h"

#include <algorithm>

int main(int argc, char** argv)
{
    const bench::TickArgs a = bench::ParseTickArgs(argc, argv);
    QApplication qapp(argc, argv);
    QCustomPlot plot;
    QCPGraph* graph = bench::SetUpPeer(plot);
    long count = 0;
    double max = 0;
    const auto add = [&] {
        const double v = vcl::Random(50) + 100;
        graph->addData(static_cast<double>(count++), v);
        max = std::max(max, v);
    };
    for (long i = 0; i < a.points; ++i)
        add();
    plot.resize(a.full ? QSize(1920, 1080) : QSize(bench::Width, bench::Height));
    long paints = 0;
    QTimer timer;
    timer.setInterval(a.interval);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        add();
        plot.xAxis->setRange(0, static_cast<double>(count - 1));
        plot.yAxis->setRange(0, max);
        plot.replot();
        ++paints;
    });
    plot.show();
    timer.start();
    const long start = count;
    bench::MeasureTicks(a, [&] { return count - start; }, [&] { return paints; });
    return 0;
}
