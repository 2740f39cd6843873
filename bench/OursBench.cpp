// Our chart: repaint after one append for every case, append cost, and
// memory per point.
#include "BenchSupport.h"
#include "Cases.h"
#include "PaintCounter.h"

#include "StoredForm.h"

#include "platform/chart/CurvePath.h"
#include "platform/rtl/System.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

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

using curve::test::PaintCounter;

// One tick of the program with a long curve: a point appended, and the
// event loop's turn that follows (the chart's look at its picture, and a
// repaint when that changed), on the chart shown in its window. Nearly
// every such tick changes no pixel; "paints" counts those that did.
void Tick(benchmark::State& state, int width, int height)
{
    SeriesInShownChart c;
    c.stored.form->Widget()->resize(width + 20, height + 50);
    c.chart.Widget()->resize(width, height);
    vcl::RandSeed = 0;
    for (long i = 0; i < state.range(0); ++i)
        c.series.Add(NextSample());
    QApplication::processEvents();
    PaintCounter counter;
    c.chart.Widget()->installEventFilter(&counter);
    for (auto _ : state) {
        c.series.Add(NextSample());
        QApplication::processEvents();
    }
    state.counters["paints"] = benchmark::Counter(static_cast<double>(counter.paints), benchmark::Counter::kAvgIterations);
}

// The curve's per-column spans alone, worked out again after each new
// point as the X axis moves: from scratch, and from what the last path
// learnt per column (as the chart on screen does).
void CurveColumns(benchmark::State& state, int width, bool memo)
{
    SeriesInChart c;
    vcl::RandSeed = 0;
    for (long i = 0; i < state.range(0); ++i)
        c.series.Add(NextSample());
    vcl::chart::ColumnMemo columns;
    vcl::chart::CurveShapes shapes;
    const vcl::chart::AxisMap y({100, 150}, 250, 10);
    for (auto _ : state) {
        c.series.Add(NextSample());
        const double last = static_cast<double>(c.series.Count() - 1);
        const vcl::chart::AxisMap x({0, last}, 40, 40 + width - 1);
        vcl::chart::BuildCurvePath(c.series, x, y, 40, 40 + width - 1, vcl::chart::PathMode::Decimated, shapes,
                                   memo ? &columns : nullptr);
        benchmark::DoNotOptimize(shapes.spans.data());
    }
}

// What a region repaint could save: the share of a full-HD plot's columns
// whose span or entering segment differs from the tick before, as the X
// axis moves with each new point.
void ColumnsChanged(benchmark::State& state)
{
    static constexpr int Left = 40, Right = 40 + 1860 - 1;
    SeriesInChart c;
    vcl::RandSeed = 0;
    for (long i = 0; i < state.range(0); ++i)
        c.series.Add(NextSample());
    const vcl::chart::AxisMap y({100, 150}, 1000, 10);
    vcl::chart::CurveShapes before, now;
    double changed = 0, ticks = 0;
    for (auto _ : state) {
        c.series.Add(NextSample());
        const vcl::chart::AxisMap x({0, static_cast<double>(c.series.Count() - 1)}, Left, Right);
        vcl::chart::BuildCurvePath(c.series, x, y, Left, Right, vcl::chart::PathMode::Decimated, now);
        if (!before.spans.empty() || !before.lines.empty()) {
            // Columns touched by a span or segment in one picture and not alike in the other.
            std::vector<char> a(Right + 2), b(Right + 2);
            const auto mark = [](std::vector<char>& m, const vcl::chart::CurveShapes& s, const vcl::chart::CurveShapes& o) {
                for (const QRect& r : s.spans)
                    if (std::find(o.spans.begin(), o.spans.end(), r) == o.spans.end() && r.left() >= 0 && r.left() <= Right)
                        m[static_cast<std::size_t>(r.left())] = 1;
                for (const QLine& l : s.lines)
                    if (std::find(o.lines.begin(), o.lines.end(), l) == o.lines.end())
                        for (int xx = std::max(0, std::min(l.x1(), l.x2())); xx <= std::min(Right, std::max(l.x1(), l.x2())); ++xx)
                            m[static_cast<std::size_t>(xx)] = 1;
            };
            mark(a, now, before);
            mark(b, before, now);
            int n = 0;
            for (std::size_t i = 0; i < a.size(); ++i)
                n += a[i] || b[i];
            changed += n;
            ++ticks;
        }
        std::swap(before, now);
    }
    state.counters["changed_columns"] = ticks > 0 ? changed / ticks / (Right - Left + 1) : 0;
}
BENCHMARK(ColumnsChanged)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Iterations(200)->Unit(benchmark::kMicrosecond);

// The readout following the pointer over a long curve on screen: each
// iteration moves it a column and ends the turn (its column's values, the
// scene compared, its old and new rectangles repainted). With `gaps`, every
// hundredth value is missing, so most columns hold runs.
void ReadoutMove(benchmark::State& state, bool gaps)
{
    SeriesInShownChart c;
    vcl::RandSeed = 0;
    for (long i = 0; i < state.range(0); ++i)
        c.series.Add(gaps && i % 100 == 50 ? std::nan("") : NextSample());
    QApplication::processEvents();
    const QRect wall = c.chart.WallRect(QRect(QPoint(0, 0), c.chart.Widget()->size()));
    PaintCounter counter;
    c.chart.Widget()->installEventFilter(&counter);
    int x = wall.left();
    for (auto _ : state) {
        x = x < wall.right() ? x + 1 : wall.left();
        c.chart.SetReadoutAt(QPoint(x, wall.center().y()));
        QApplication::processEvents();
    }
    state.counters["paints"] =
        benchmark::Counter(static_cast<double>(counter.paints), benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(ReadoutMove, numbers, false)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadoutMove, gaps, true)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);

void TickArgs(benchmark::internal::Benchmark* b)
{
    b->Arg(100'000)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMicrosecond)->MinTime(1);
}

BENCHMARK_CAPTURE(Tick, 400x250, 400, 250)->Apply(TickArgs);
BENCHMARK_CAPTURE(Tick, 1920x1080, 1920, 1080)->Apply(TickArgs);
BENCHMARK_CAPTURE(CurveColumns, 360/afresh, 360, false)->Apply(TickArgs);
BENCHMARK_CAPTURE(CurveColumns, 360/learnt, 360, true)->Apply(TickArgs);
BENCHMARK_CAPTURE(CurveColumns, 1860/afresh, 1860, false)->Apply(TickArgs);
BENCHMARK_CAPTURE(CurveColumns, 1860/learnt, 1860, true)->Apply(TickArgs);

} // namespace
} // namespace bench
