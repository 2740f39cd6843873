// The same repaint and memory measurements for two other Qt plotting
// libraries, each set up as close to our chart as it allows: same data,
// same size, title, no legend, aliased red line, axes from 0 to the largest
// value kept up to date incrementally (no full rescan per point).
#include "BenchSupport.h"

#include "platform/rtl/System.h"

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#ifdef CURVE_BENCH_QCUSTOMPLOT
#include <qcustomplot.h>
#endif
#ifdef CURVE_BENCH_QTCHARTS
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QValueAxis>
#endif

namespace bench {
namespace {

#ifdef CURVE_BENCH_QCUSTOMPLOT
// Adaptive sampling is the library's own answer to long curves (on by default).
struct QcpChart {
    explicit QcpChart(std::size_t n, bool appendOneByOne = false)
    {
        plot.resize(Width, Height);
        plot.setNotAntialiasedElements(QCP::aeAll);
        plot.plotLayout()->insertRow(0);
        plot.plotLayout()->addElement(0, 0, new QCPTextElement(&plot, Title));
        graph = plot.addGraph();
        graph->setPen(QPen(Qt::red));
        graph->setAdaptiveSampling(true);
        const auto samples = appendOneByOne ? std::vector<double>{} : Samples(n);
        if (appendOneByOne) {
            vcl::RandSeed = 0;
            for (std::size_t i = 0; i < n; ++i)
                Add(NextSample());
        } else {
            QVector<double> keys(static_cast<qsizetype>(n)), values(samples.begin(), samples.end());
            for (std::size_t i = 0; i < n; ++i)
                keys[static_cast<qsizetype>(i)] = static_cast<double>(i);
            graph->setData(keys, values, true);
            count = n;
            max = *std::max_element(samples.begin(), samples.end());
        }
    }
    void Add(double v)
    {
        graph->addData(static_cast<double>(count++), v);
        max = std::max(max, v);
    }
    void Paint(QImage& image)
    {
        plot.xAxis->setRange(0, static_cast<double>(count - 1));
        plot.yAxis->setRange(0, max);
        QCPPainter p(&image);
        plot.toPainter(&p, Width, Height);
    }
    QCustomPlot plot;
    QCPGraph* graph = nullptr;
    std::size_t count = 0;
    double max = 0;
};

void RepaintQcp(benchmark::State& state)
{
    QcpChart c(static_cast<std::size_t>(state.range(0)));
    QImage image = Canvas();
    for (auto _ : state) {
        c.Add(NextSample());
        c.Paint(image);
    }
}
BENCHMARK(RepaintQcp)->Name("Repaint/qcustomplot")->Arg(1'000)->Arg(100'000)->Arg(1'000'000)->Arg(10'000'000)
    ->Iterations(20)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
#endif

#ifdef CURVE_BENCH_QTCHARTS
struct QtChart {
    explicit QtChart(std::size_t n)
    {
        // Filled before it joins the chart: appends to a shown series redo
        // its whole geometry each time.
        vcl::RandSeed = 0;
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(n));
        for (std::size_t i = 0; i < n; ++i) {
            const double v = NextSample();
            points.append(QPointF(static_cast<double>(i), v));
            max = std::max(max, v);
        }
        series->replace(points);
        count = n;
        Attach();
    }
    QtChart(std::size_t n, bool /*appendOneByOne*/)
    {
        vcl::RandSeed = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double v = NextSample();
            series->append(static_cast<double>(i), v);
            max = std::max(max, v);
        }
        count = n;
        Attach();
    }
    void Attach()
    {
        series->setPen(QPen(Qt::red, 1));
        chart->addSeries(series);
        chart->setTitle(Title);
        chart->legend()->hide();
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        series->attachAxis(x);
        series->attachAxis(y);
        view.setRenderHint(QPainter::Antialiasing, false);
        view.resize(Width, Height);
        // Shown once so the chart takes the view's size, then hidden so only
        // our render() paints it.
        view.show();
        QApplication::processEvents();
        view.hide();
    }
    void Add(double v)
    {
        series->append(static_cast<double>(count++), v);
        max = std::max(max, v);
    }
    void Paint(QImage& image)
    {
        x->setRange(0, static_cast<double>(count - 1));
        y->setRange(0, max);
        QApplication::processEvents();
        QPainter p(&image);
        view.render(&p);
    }
    QChart* chart = new QChart; // owned by the view
    QLineSeries* series = new QLineSeries;
    QValueAxis* x = new QValueAxis;
    QValueAxis* y = new QValueAxis;
    QChartView view{chart};
    std::size_t count = 0;
    double max = 0;
};

void RepaintQtCharts(benchmark::State& state)
{
    QtChart c(static_cast<std::size_t>(state.range(0)));
    QImage image = Canvas();
    for (auto _ : state) {
        c.Add(NextSample());
        c.Paint(image);
    }
}
// Seconds per repaint from 10^6 points on: few iterations there.
BENCHMARK(RepaintQtCharts)->Name("Repaint/qtcharts")->Arg(1'000)->Arg(100'000)
    ->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(RepaintQtCharts)->Name("Repaint/qtcharts")->Arg(1'000'000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(RepaintQtCharts)->Name("Repaint/qtcharts")->Arg(10'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

const bool registered = [] {
#ifdef CURVE_BENCH_QCUSTOMPLOT
    MemoryProbes().push_back({"qcustomplot", [](std::size_t n) {
                                  std::unique_ptr<QcpChart> c;
                                  QImage image = Canvas();
                                  return BytesPerPoint(n, [&](std::size_t points) {
                                      c = std::make_unique<QcpChart>(points, true);
                                      c->Paint(image);
                                  });
                              }});
#endif
#ifdef CURVE_BENCH_QTCHARTS
    MemoryProbes().push_back({"qtcharts", [](std::size_t n) {
                                  std::unique_ptr<QtChart> c;
                                  QImage image = Canvas();
                                  return BytesPerPoint(n, [&](std::size_t points) {
                                      c = std::make_unique<QtChart>(points, true);
                                      c->Paint(image);
                                  });
                              }});
#endif
    return true;
}();

} // namespace
} // namespace bench
