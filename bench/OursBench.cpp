// Our chart: repaint after one append at growing curve lengths, append cost,
// and memory per point.
#include "BenchSupport.h"

#include "StoredForm.h"

#include "platform/rtl/System.h"

#include <QPainter>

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
    void Paint(QImage& image) const
    {
        QPainter p(&image);
        chart.PaintTo(p, image.rect());
    }
    curve::test::StoredForm stored;
    vcl::TChart& chart = *stored.form->Chart1;
    vcl::TLineSeries& series = *stored.form->Series1;
};

void RepaintOurs(benchmark::State& state)
{
    OurChart c(static_cast<std::size_t>(state.range(0)));
    QImage image = Canvas();
    for (auto _ : state) {
        c.series.Add(NextSample());
        c.Paint(image);
    }
}
// Repetitions rebuild the curve, so N grows by at most the iteration count.
BENCHMARK(RepaintOurs)->Name("Repaint/ours")->Arg(1'000)->Arg(100'000)->Arg(1'000'000)->Arg(10'000'000)
    ->Iterations(200)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// Appending 10^7 values to a fresh store or series, per point. The time
// includes the first touch of each new page of memory.
template <typename Target>
void AppendMany(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<double> samples = Samples(n);
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<Target>();
        state.ResumeTiming();
        for (double v : samples)
            target->Append(v);
        benchmark::DoNotOptimize(target.get());
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(n) * state.iterations());
}

struct SeriesInChart {
    void Append(double v) { series.Add(v); }
    curve::test::StoredForm stored;
    vcl::TLineSeries& series = *stored.form->Series1;
};

BENCHMARK(AppendMany<vcl::ValueStore>)->Name("Append/ValueStore")->Arg(10'000'000)->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(AppendMany<SeriesInChart>)->Name("Append/TLineSeries")->Arg(10'000'000)->Iterations(3)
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
