#pragma once
// What the repaint benchmarks measure, for every library alike: three chart
// sizes, curves of 10^3..10^7 points, two kinds of data, the whole curve or
// a zoomed stretch of it. The summary finds each figure by its name.
#include "BenchSupport.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bench {

struct View {
    const char* name;
    int width, height; // device pixels
    double scale;      // device pixels per logical one: text, margins and ticks grow with it
};
// The program's chart, the same at twice the scale, and a chart filling a large screen.
inline constexpr View Views[] = {{"400x250", 400, 250, 1}, {"800x500", 800, 500, 2}, {"1920x1080", 1920, 1080, 1}};

enum class Data {
    Noise, // the program's own samples: 100..149, uniformly
    Walk,  // a random walk (reflected at 0), whose columns hold short spans at varying heights
};
inline constexpr Data Kinds[] = {Data::Noise, Data::Walk};
const char* NameOf(Data d);

inline constexpr std::size_t Lengths[] = {1'000, 10'000, 100'000, 1'000'000, 10'000'000};

struct Case {
    View view;
    Data data;
    bool zoomed; // on 1 % of the curve, its values filling the height
    std::size_t n;
};

// "Repaint/ours/1920x1080/noise/full/1000000"
std::string RepaintName(const std::string& library, const View& v, Data d, bool zoomed, std::size_t n);

// "Curves/1920x1080/8/gaps/1000000": a line appended to each of several
// curves, then a repaint; with gaps a tenth of the values are NaN, in runs.
inline std::string CurvesName(std::size_t curves, bool gaps, std::size_t n)
{
    return "Curves/1920x1080/" + std::to_string(curves) + (gaps ? "/gaps/" : "/numbers/") + std::to_string(n);
}

// Where the values come from; each source starts its sequence afresh.
class Source {
public:
    explicit Source(Data d) : data_(d) {}
    double Next();

private:
    Data data_;
    std::uint32_t seed_ = 0;
    double y_ = 0;
};

struct Window {
    double xMin, xMax, yMin, yMax;
};

// The first n values of a kind, the source that continues them, and the
// zoomed window onto them. Made once and kept while the same are asked for.
struct Curve {
    Data data;
    std::vector<double> values;
    Source next;
    Window zoom;
};
const Curve& CurveOf(Data d, std::size_t n);

QImage Canvas(const View& v);

// Called before the application goes: kept charts hold widgets.
std::vector<std::function<void()>>& Releases();
inline void ReleaseKeptCharts()
{
    for (const auto& release : Releases())
        release();
}

// One chart of a library, built once and reused by the cases that follow
// with the same curve, until appends have grown it by 1 %.
template <typename Chart>
Chart& Reuse(Data d, std::size_t n)
{
    static std::unique_ptr<Chart> chart;
    static Data data;
    static std::size_t built = 0;
    static const bool releasable = [] {
        Releases().push_back([] { chart.reset(); });
        return true;
    }();
    (void)releasable;
    if (!chart || data != d || built != n || chart->count > n + n / 100) {
        chart.reset(); // free the old one first
        chart = std::make_unique<Chart>(CurveOf(d, n));
        data = d;
        built = n;
    }
    return *chart;
}

// Append one point, then repaint: Chart has count, next (a Source), Add(y),
// Show(case) to take the case's size and view, and Paint(image).
template <typename Chart>
void Repaint(benchmark::State& state, const Case& c)
{
    Chart& chart = Reuse<Chart>(c.data, c.n);
    chart.Show(c);
    QImage image = Canvas(c.view);
    chart.Paint(image); // fonts, layout and caches settle outside the measurement
    for (auto _ : state) {
        chart.Add(chart.next.Next());
        chart.Paint(image);
    }
}

// Appending 10^7 values to a fresh Target (made outside the measurement)
// with Append(y), per point. The time includes the first touch of each new
// page of memory.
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

// Registers `run` for each case `iterations` accepts (0: skip it), curves
// of the same length and kind one after the other so that charts are reused.
void RegisterRepaints(const std::string& library, const std::function<int(const Case&)>& iterations,
                      const std::function<void(benchmark::State&, const Case&)>& run);

} // namespace bench
