// The statistics of a range of a curve (min, max, mean, last over [a, b))
// at 10^3 and 10^8 points: a random range each call, so the cost is what a
// view anywhere on the curve pays, cache misses and all; and a range that
// slides along by a point a call, as while following a stream. Also
// the memory the per-block sums take a value, and what keeping them costs
// when appending. Runs without Qt; 10^8 points take about 900 MB.
#include "platform/series/ValueStore.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <malloc.h>

namespace {

using vcl::ValueStore;

// A random walk with a gap of a few values now and then.
std::vector<double> Walk(std::size_t n, unsigned seed)
{
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> step(0, 1);
    std::uniform_int_distribution<int> percent(0, 999);
    std::vector<double> out(n);
    double y = 0;
    for (std::size_t i = 0; i < n; ++i) {
        y += step(rng);
        out[i] = percent(rng) == 0 ? std::numeric_limits<double>::quiet_NaN() : y;
    }
    return out;
}

// Built once per size, in batches as a source appends them.
const ValueStore& StoreOf(std::size_t n)
{
    static std::map<std::size_t, std::unique_ptr<ValueStore>> stores;
    auto& store = stores[n];
    if (!store) {
        store = std::make_unique<ValueStore>();
        constexpr std::size_t Batch = 1 << 20;
        for (std::size_t at = 0; at < n; at += Batch) {
            const std::vector<double> part = Walk(std::min(Batch, n - at), static_cast<unsigned>(at / Batch));
            store->Append(part.data(), part.size());
        }
    }
    return *store;
}

void StatsOfRandomRange(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const ValueStore& store = StoreOf(n);
    // Ranges drawn ahead, so the generator is not timed.
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<std::size_t> pick(0, n - 1);
    std::vector<std::pair<std::size_t, std::size_t>> ranges(4096);
    for (auto& [a, b] : ranges) {
        a = pick(rng), b = pick(rng);
        if (a > b)
            std::swap(a, b);
        ++b;
    }
    std::size_t k = 0;
    for (auto _ : state) {
        const auto& [a, b] = ranges[k++ & (ranges.size() - 1)];
        benchmark::DoNotOptimize(store.StatsOf(a, b));
    }
}
BENCHMARK(StatsOfRandomRange)->Arg(1000)->Arg(100000)->Arg(10000000)->Arg(100000000);

// What the statistics line asks while the chart follows a stream: the
// newest half of the curve, one point further along each call (as a frame
// after a new point), so the ends move by one and their blocks stay warm.
void StatsOfASlidingRange(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const ValueStore& store = StoreOf(n);
    const std::size_t width = n / 2;
    std::size_t from = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.StatsOf(from, from + width));
        from = from + 1 + width < n ? from + 1 : 0;
    }
}
BENCHMARK(StatsOfASlidingRange)->Arg(1000)->Arg(100000)->Arg(10000000)->Arg(100000000);

std::size_t HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Bytes a value of the sums alone, beside those of the min/max pyramid, fed 10^7 values.
void AccumulatorBytesPerValue(benchmark::State& state)
{
    constexpr std::size_t N = 10'000'000;
    const std::vector<double> values = Walk(N, 3);
    double sums = 0, extremes = 0;
    for (auto _ : state) {
        const std::size_t before = HeapInUse();
        auto s = std::make_unique<vcl::SumPyramid>();
        s->Append(values.data(), values.size());
        const std::size_t withSums = HeapInUse();
        auto m = std::make_unique<vcl::MinMaxPyramid>();
        m->Append(values.data(), values.size());
        const std::size_t withBoth = HeapInUse();
        sums = static_cast<double>(withSums - before) / N;
        extremes = static_cast<double>(withBoth - withSums) / N;
    }
    state.counters["sum_bytes_per_value"] = sums;
    state.counters["minmax_bytes_per_value"] = extremes;
}
BENCHMARK(AccumulatorBytesPerValue)->Iterations(1)->Unit(benchmark::kMillisecond);

// Appending in batches of 4096, as a source's slices come: the whole store,
// and each pyramid alone, so the sums' share of the cost shows.
template <typename Target> void Append(benchmark::State& state)
{
    const std::vector<double> values = Walk(1 << 22, 5);
    for (auto _ : state) {
        Target t;
        for (std::size_t at = 0; at < values.size(); at += 4096)
            t.Append(values.data() + at, 4096);
        benchmark::DoNotOptimize(t);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}
BENCHMARK(Append<ValueStore>)->Unit(benchmark::kMillisecond);
BENCHMARK(Append<vcl::MinMaxPyramid>)->Unit(benchmark::kMillisecond);
BENCHMARK(Append<vcl::SumPyramid>)->Unit(benchmark::kMillisecond);

// Prints the runs as usual, then how much dearer a range of 10^8 points is
// than one of 10^3.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.run_name.function_name == "StatsOfRandomRange")
                times_[r.run_name.args] = r.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto small = times_.find("1000"), large = times_.find("100000000");
        if (small != times_.end() && large != times_.end())
            std::printf("StatsOf over a random range: %.1f ns at 10^3 points, %.1f ns at 10^8, ratio %.2f\n",
                        small->second, large->second, large->second / small->second);
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
