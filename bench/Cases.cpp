/*
 * Generates the benchmark curves and registers the repaint cases over them. Source draws values
 * from the shared generator without disturbing it, and CurveOf() keeps the latest curve with its
 * zoom window. RegisterRepaints() walks lengths, kinds, views and zoom, asking the caller for each
 * case's iteration count.
 */
#include "Cases.h"

#include "platform/rtl/System.h"

#include <algorithm>
#include <cmath>

namespace bench {

const char* NameOf(Data d) { return d == Data::Noise ? "noise" : "walk"; }

std::string RepaintName(const std::string& library, const View& v, Data d, bool zoomed, std::size_t n)
{
    return "Repaint/" + library + "/" + v.name + "/" + NameOf(d) + "/" + (zoomed ? "zoomed" : "full") + "/" +
           std::to_string(n);
}

double Source::Next()
{
    // The program's generator, with a state of this source's own.
    const std::uint32_t saved = vcl::RandSeed;
    // Swapping the seed in and back out lets several sources interleave without altering each
    // other's sequence. A walk at 3 that steps by -10 lands on 7.
    vcl::RandSeed = seed_;
    if (data_ == Data::Noise)
        y_ = vcl::Random(50) + 100;
    else
        y_ = std::abs(y_ + vcl::Random(21) - 10);
    seed_ = vcl::RandSeed;
    vcl::RandSeed = saved;
    return y_;
}

const Curve& CurveOf(Data d, std::size_t n)
{
    static std::unique_ptr<Curve> kept;
    if (kept && kept->data == d && kept->values.size() == n)
        return *kept;
    // Frees the old curve before the new one is allocated, so two long ones never coexist.
    // References returned earlier for another kind or length dangle from here.
    kept.reset();
    auto c = std::make_unique<Curve>(Curve{d, std::vector<double>(n), Source(d), {}});
    for (double& v : c->values)
        v = c->next.Next();
    // 1 % of the curve from 40 % on, its lowest to highest value filling the height.
    const double last = static_cast<double>(n - 1);
    // For n = 1000, last is 999 and x runs from 399.6 to 409.59, so the height is taken from
    // indices 400 to 409.
    Window& z = c->zoom;
    z.xMin = 0.4 * last;
    z.xMax = 0.41 * last;
    const auto from = c->values.begin() + static_cast<std::ptrdiff_t>(std::ceil(z.xMin));
    const auto to = c->values.begin() + static_cast<std::ptrdiff_t>(std::floor(z.xMax)) + 1;
    const auto [lo, hi] = std::minmax_element(from, to);
    z.yMin = *lo;
    // A flat stretch still gets a height of 1, not an empty range.
    z.yMax = std::max(*hi, *lo + 1);
    kept = std::move(c);
    return *kept;
}

std::vector<std::function<void()>>& Releases()
{
    static std::vector<std::function<void()>> releases;
    return releases;
}

QImage Canvas(const View& v) { return QImage(v.width, v.height, QImage::Format_RGB32); }

void RegisterRepaints(const std::string& library, const std::function<int(const Case&)>& iterations,
                      const std::function<void(benchmark::State&, const Case&)>& run)
{
    for (std::size_t n : Lengths)
        for (Data d : Kinds)
            for (const View& v : Views)
                for (bool zoomed : {false, true}) {
                    const Case c{v, d, zoomed, n};
                    const int count = iterations(c);
                    if (count <= 0)
                        continue;
                    // The lambda copies run and c because the benchmark executes after this
                    // function has returned.
                    auto* b = benchmark::RegisterBenchmark(RepaintName(library, v, d, zoomed, n).c_str(),
                                                           [run, c](benchmark::State& s) { run(s, c); });
                    b->Iterations(count)->Unit(benchmark::kMillisecond);
                    // A single iteration of the slowest peer takes seconds: one run of it.
                    if (count > 1)
                        b->Repetitions(3)->ReportAggregatesOnly(true);
                }
}

} // namespace bench
