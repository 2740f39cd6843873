// Several curves of one source, as a line of input with many columns gives
// them: repaint after a line appended to each curve, and memory per value.
#include "BenchSupport.h"
#include "Cases.h"

#include "StoredForm.h"

#include <QImage>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace bench {
namespace {

// One curve's values: noise in a band of its own, and with gaps a tenth of
// them missing, in runs of 1 to 100.
class Values {
public:
    Values(std::size_t curve, bool gaps)
        : rng_(static_cast<unsigned>(curve) + 1), base_(100.0 + 60.0 * curve), gaps_(gaps)
    {
    }
    double Next()
    {
        if (gaps_ && gapLeft_ == 0 && rng_() % 450 == 0)
            gapLeft_ = 1 + rng_() % 100;
        if (gapLeft_ > 0) {
            --gapLeft_;
            return std::numeric_limits<double>::quiet_NaN();
        }
        return base_ + static_cast<double>(rng_() % 50);
    }

private:
    std::mt19937 rng_;
    double base_;
    bool gaps_;
    unsigned gapLeft_ = 0;
};

struct Curves {
    Curves(std::size_t curves, std::size_t n, bool gaps)
    {
        series.push_back(stored.form->Series1);
        while (series.size() < curves) {
            auto& s = stored.form->Make<vcl::TLineSeries>();
            s.SetSeriesColor(static_cast<vcl::TColor>(0x101010 * series.size()));
            s.SetParentChart(&chart);
            series.push_back(&s);
        }
        // In batches, as a source hands them over: a copy of the whole would count as the curves' memory.
        std::vector<double> batch(4096);
        for (std::size_t k = 0; k < curves; ++k) {
            values.emplace_back(k, gaps);
            for (std::size_t at = 0; at < n; at += batch.size()) {
                const std::size_t size = std::min(batch.size(), n - at);
                for (std::size_t i = 0; i < size; ++i)
                    batch[i] = values[k].Next();
                series[k]->AddValues(batch.data(), size);
            }
        }
        chart.Widget()->resize(QSize(Views[2].width, Views[2].height));
    }
    void Line()
    {
        for (std::size_t k = 0; k < series.size(); ++k)
            series[k]->Add(values[k].Next());
    }
    void Paint(QImage& image) const { chart.Widget()->render(&image, QPoint(), QRegion(), QWidget::RenderFlags()); }

    vcl::Root<curve::test::StoredForm> stored;
    vcl::TChart& chart = *stored.form->Chart1;
    std::vector<vcl::TLineSeries*> series;
    std::vector<Values> values;
};

void RepaintCurves(benchmark::State& state, std::size_t curves, bool gaps, std::size_t n)
{
    Curves c(curves, n, gaps);
    QImage image = Canvas(Views[2]);
    c.Paint(image);
    for (auto _ : state) {
        c.Line();
        c.Paint(image);
    }
}

// A window's corner dragged at full HD: each step a size a few pixels off
// the last, the chart laid out and painted whole at it; the curves' data is
// not touched.
void ResizeStep(benchmark::State& state, std::size_t curves, std::size_t n)
{
    Curves c(curves, n, false);
    const QSize full(Views[2].width, Views[2].height);
    QImage image = Canvas(Views[2]);
    c.Paint(image);
    int step = 0;
    for (auto _ : state) {
        step = (step + 1) % 16;
        c.chart.Widget()->resize(full - QSize(3 * step, 2 * step));
        c.Paint(image);
    }
}

const bool registered = [] {
    benchmark::RegisterBenchmark("ours/resize/16x1000000", [](benchmark::State& s) { ResizeStep(s, 16, 1'000'000); })
        ->Iterations(32)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
    for (const bool gaps : {false, true})
        for (const std::size_t curves : {std::size_t{1}, std::size_t{8}})
            for (const std::size_t n : {std::size_t{1'000}, std::size_t{1'000'000}})
                benchmark::RegisterBenchmark(CurvesName(curves, gaps, n).c_str(),
                                             [=](benchmark::State& s) { RepaintCurves(s, curves, gaps, n); })
                    ->Iterations(50)
                    ->Repetitions(3)
                    ->ReportAggregatesOnly(true)
                    ->Unit(benchmark::kMillisecond);
    // Per value of each curve: eight curves of 10^7 values, as long as the one curve's probe.
    for (const bool gaps : {false, true})
        MemoryProbes().push_back({gaps ? "ours/8/gaps" : "ours/8",
                                  [gaps](std::size_t n) {
                                      std::unique_ptr<Curves> c;
                                      QImage image = Canvas(Views[2]);
                                      return BytesPerPoint(n,
                                                           [&](std::size_t points) {
                                                               c.reset();
                                                               c = std::make_unique<Curves>(8, points, gaps);
                                                               c->Paint(image);
                                                           }) /
                                             8;
                                  },
                                  10'000'000});
    return true;
}();

} // namespace
} // namespace bench
