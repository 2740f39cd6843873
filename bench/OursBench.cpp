// Our chart: repaint after one append for every case, append cost, and
// memory per point.
#include "BenchSupport.h"
#include "Cases.h"

#include "StoredForm.h"

#include "platform/rtl/System.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace bench {
namespace {

struct OurChart {
    explicit OurChart(std::size_t n)
    {
        vcl::RandSeed = 0;
        for (std::size_t i = 0; i < n; ++i)
            series.Add(NextSample());
    }
    explicit OurChart(const Curve& curve) : next(curve.next)
    {
        for (double v : curve.values)
            series.Add(v);
        count = curve.values.size();
        zoom = curve.zoom;
    }
    void Add(double v)
    {
        series.Add(v);
        ++count;
    }
    void Show(const Case& c)
    {
        view = c.view;
        chart.UndoZoom();
        if (c.zoomed)
            chart.ZoomTo({zoom.xMin, zoom.xMax}, {zoom.yMin, zoom.yMax});
        chart.Widget()->resize(QSize(view.width, view.height) / view.scale);
    }
    // Through the widget's own paint, as the window paints it, into the
    // image at the view's scale.
    void Paint(QImage& image) const
    {
        image.setDevicePixelRatio(view.scale);
        chart.Widget()->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    }
    vcl::Root<curve::test::StoredForm> stored;
    vcl::TChart& chart = *stored.form->Chart1;
    vcl::TLineSeries& series = *stored.form->Series1;
    Source next{Data::Noise};
    std::size_t count = 0;
    Window zoom{};
    View view = Views[0];
};

const bool repaints = [] {
    RegisterRepaints("ours", [](const Case&) { return 100; }, Repaint<OurChart>);
    return true;
}();

struct SeriesInChart {
    void Append(double v) { series.Add(v); }
    vcl::Root<curve::test::StoredForm> stored;
    vcl::TChart& chart = *stored.form->Chart1;
    vcl::TLineSeries& series = *stored.form->Series1;
};

// The same on screen: the chart asks for a repaint and tells screen readers
// once per event-loop turn, however many points arrive in it.
struct SeriesInShownChart : SeriesInChart {
    SeriesInShownChart()
    {
        stored.form->Widget()->show(); // the window, with the chart in it
        QApplication::processEvents();
    }
};

BENCHMARK(AppendMany<vcl::ValueStore>)->Name("Append/ValueStore")->Arg(10'000'000)->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(AppendMany<SeriesInChart>)->Name("Append/TLineSeries")->Arg(10'000'000)->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(AppendMany<SeriesInShownChart>)->Name("Append/shown/TLineSeries")->Arg(10'000'000)->Iterations(3)
    ->Unit(benchmark::kMillisecond);

const bool registered = [] {
    MemoryProbes().push_back({"ours", [](std::size_t n) {
                                  std::unique_ptr<OurChart> c;
                                  QImage image = Canvas();
                                  return BytesPerPoint(n, [&](std::size_t points) {
                                      c = std::make_unique<OurChart>(points);
                                      c->Paint(image);
                                  });
                              }});
    return true;
}();

} // namespace
} // namespace bench
