// The same repaint, append and memory measurements for two other Qt plotting
// libraries, each set up as close to our chart as it allows: same data,
// same size, title, no legend, aliased red line, axes from 0 to the largest
// value kept up to date incrementally (no full rescan per point), the same
// zoomed window. They draw at scale 1 whatever the size.
#include "BenchSupport.h"
#include "Cases.h"

#include "platform/rtl/System.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>

#include <benchmark/benchmark.h>

#include <qcustomplot.h>

#include <algorithm>
#include <memory>

namespace bench {
namespace {

// Adaptive sampling is the library's own answer to long curves (on by default).
struct QcpChart {
    QcpChart()
    {
        plot.resize(Width, Height);
        plot.setNotAntialiasedElements(QCP::aeAll);
        plot.plotLayout()->insertRow(0);
        plot.plotLayout()->addElement(0, 0, new QCPTextElement(&plot, Title));
        graph = plot.addGraph();
        graph->setPen(QPen(Qt::red));
        graph->setAdaptiveSampling(true);
    }
    // Point by point, as a live curve grows.
    explicit QcpChart(std::size_t n) : QcpChart()
    {
        vcl::RandSeed = 0;
        for (std::size_t i = 0; i < n; ++i)
            Add(NextSample());
    }
    // In one go, the library's fastest way in.
    explicit QcpChart(const Curve& curve) : QcpChart()
    {
        const auto n = static_cast<qsizetype>(curve.values.size());
        QVector<double> keys(n), values(curve.values.begin(), curve.values.end());
        for (qsizetype i = 0; i < n; ++i)
            keys[i] = static_cast<double>(i);
        graph->setData(keys, values, true);
        count = curve.values.size();
        max = *std::max_element(curve.values.begin(), curve.values.end());
        next = curve.next;
        zoom = curve.zoom;
    }
    void Add(double v)
    {
        graph->addData(static_cast<double>(count++), v);
        max = std::max(max, v);
    }
    void Append(double v) { Add(v); }
    void Show(const Case& c)
    {
        view = c.view;
        zoomed = c.zoomed;
        plot.resize(view.width, view.height);
    }
    void Paint(QImage& image)
    {
        if (zoomed) {
            plot.xAxis->setRange(zoom.xMin, zoom.xMax);
            plot.yAxis->setRange(zoom.yMin, zoom.yMax);
        } else {
            plot.xAxis->setRange(0, static_cast<double>(count - 1));
            plot.yAxis->setRange(0, max);
        }
        QCPPainter p(&image);
        plot.toPainter(&p, image.width(), image.height());
    }
    QCustomPlot plot;
    QCPGraph* graph = nullptr;
    std::size_t count = 0;
    double max = 0;
    Source next{Data::Noise};
    Window zoom{};
    View view = Views[0];
    bool zoomed = false;
};

const bool qcpRepaints = [] {
    RegisterRepaints(
        "qcustomplot", [](const Case& c) { return c.n >= 1'000'000 ? 10 : 50; }, Repaint<QcpChart>);
    return true;
}();

// On screen, appending does not repaint it: that waits until it is told.
struct ShownQcpChart : QcpChart {
    ShownQcpChart()
    {
        plot.show();
        QApplication::processEvents();
    }
};
BENCHMARK(AppendMany<ShownQcpChart>)->Name("Append/shown/QCustomPlot")->Arg(10'000'000)->Iterations(3)
    ->Unit(benchmark::kMillisecond);

struct QtChart {
    // Filled before it joins the chart: appends to a shown series redo its
    // whole geometry each time.
    explicit QtChart(const Curve& curve) : next(curve.next), zoom(curve.zoom)
    {
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(curve.values.size()));
        for (std::size_t i = 0; i < curve.values.size(); ++i)
            points.append(QPointF(static_cast<double>(i), curve.values[i]));
        series->replace(points);
        count = curve.values.size();
        max = *std::max_element(curve.values.begin(), curve.values.end());
        Attach();
    }
    explicit QtChart(std::size_t n)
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
        Show(Case{Views[0], Data::Noise, false, 0});
    }
    void Add(double v)
    {
        series->append(static_cast<double>(count++), v);
        max = std::max(max, v);
    }
    void Show(const Case& c)
    {
        zoomed = c.zoomed;
        // Shown once so the chart takes the view's size, then hidden so only
        // our render() paints it.
        view.resize(c.view.width, c.view.height);
        view.show();
        QApplication::processEvents();
        view.hide();
    }
    void Paint(QImage& image)
    {
        if (zoomed) {
            x->setRange(zoom.xMin, zoom.xMax);
            y->setRange(zoom.yMin, zoom.yMax);
        } else {
            x->setRange(0, static_cast<double>(count - 1));
            y->setRange(0, max);
        }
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
    Source next{Data::Noise};
    Window zoom{};
    bool zoomed = false;
};

// Its repaint grows with the points, to seconds from 10^6 on: measured up to
// 10^5 everywhere, at 10^6 once on the program's own case, not at 10^7.
const bool qtChartsRepaints = [] {
    RegisterRepaints(
        "qtcharts",
        [](const Case& c) {
            if (c.n <= 10'000)
                return 10;
            if (c.n <= 100'000)
                return 3;
            const bool programsOwn = c.view.scale == 1 && c.view.width == Width && c.data == Data::Noise && !c.zoomed;
            return c.n <= 1'000'000 && programsOwn ? 1 : 0;
        },
        Repaint<QtChart>);
    return true;
}();

const bool registered = [] {
    MemoryProbes().push_back({"qcustomplot", [](std::size_t n) {
                                  std::unique_ptr<QcpChart> c;
                                  QImage image = Canvas();
                                  return BytesPerPoint(n, [&](std::size_t points) {
                                      c = std::make_unique<QcpChart>(points);
                                      c->Paint(image);
                                  });
                              }});
    // Hundreds of bytes a point: 10^7 would take gigabytes and minutes to paint once.
    MemoryProbes().push_back({"qtcharts",
                              [](std::size_t n) {
                                  std::unique_ptr<QtChart> c;
                                  QImage image = Canvas();
                                  return BytesPerPoint(n, [&](std::size_t points) {
                                      c = std::make_unique<QtChart>(points);
                                      c->Paint(image);
                                  });
                              },
                              1'000'000});
    return true;
}();

} // namespace
} // namespace bench
