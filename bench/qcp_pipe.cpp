// A minimal QCustomPlot program reading a pipe: every value read in a turn
// is added, the axes fit the curve, and one queued replot shows them; the
// program's title and chart size, an aliased red line, the library's
// adaptive sampling on.
#include "BenchSupport.h"
#include "PipeLines.h"
#include "QcpPeer.h"

#include <algorithm>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCustomPlot plot;
    QCPGraph* graph = bench::SetUpPeer(plot);
    double count = 0, low = 0, high = 0;
    bench::PipeLines lines(
        [&](double v) {
            graph->addData(count++, v);
            low = std::min(low, v);
            high = std::max(high, v);
        },
        [&] {
            plot.xAxis->setRange(0, std::max(1.0, count - 1));
            plot.yAxis->setRange(low, high > low ? high : low + 1);
            plot.replot(QCustomPlot::rpQueuedReplot);
        });
    plot.resize(bench::Width, bench::Height);
    plot.show();
    return QApplication::exec();
}
