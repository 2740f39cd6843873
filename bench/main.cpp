// Runs the benchmarks, then the memory probes in fresh processes (so earlier
// runs' freed memory cannot hide growth), and prints one summary table.
// Needs a Qt platform: run it with QT_QPA_PLATFORM=offscreen (run-bench.sh
// and the `bench` build target do).
#include "BenchSupport.h"
#include "Cases.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include <unistd.h>

namespace {

// Keeps each benchmark's CPU time per iteration for the summary: on a
// machine shared with other work the wall clock mostly measures the others.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // The median of repetitions where there are any, else the one run.
        for (const Run& r : runs) {
            // A skipped run leaves no entry, which the summary later shows as not measured; the
            // check also keeps the division below from a zero count.
            if (r.error_occurred || r.iterations <= 0)
                continue;
            // Single repetitions and their median end up under the same key and the last one
            // written stays. The library reports the median after the repetitions, so that is what
            // the tables read.
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (median || r.run_type == Run::RT_Iteration)
                seconds[Plain(r.run_name.str())] = r.cpu_accumulated_time / static_cast<double>(r.iterations);
        }
    }
    // CPU seconds per iteration, keyed by the shortened name.
    std::map<std::string, double> seconds;

private:
    // "Repaint/ours/400x250/noise/full/1000/iterations:100/repeats:3" -> "Repaint/ours/400x250/noise/full/1000"
    static std::string Plain(std::string name)
    {
        // Everything from this point goes, so a repeat count behind it is cut too; a name without
        // an iteration count stays whole.
        const auto at = name.find("/iterations:");
        return at == std::string::npos ? name : name.substr(0, at);
    }
};

// One probe in a child process: `curve_bench --memory NAME N`.
double ProbeInChild(const std::string& name, std::size_t n)
{
    // readlink writes no terminator: the zeroed buffer and the one byte held back provide it.
    char self[4096] = {};
    const auto len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0)
        return NAN;
    // The child sees exactly the four arguments main tests for. Only the path is quoted for the
    // shell, so a probe name must be a single plain word.
    const std::string command = "'" + std::string(self) + "' --memory " + name + " " + std::to_string(n);
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return NAN;
    double bytes = NAN;
    if (std::fscanf(pipe, "%lf", &bytes) != 1)
        bytes = NAN;
    // Waits for the child to end, so probes run one after another and do not overlap.
    pclose(pipe);
    return bytes;
}

// NaN stands for "not measured" throughout the summary and becomes a dash here. The format must
// take exactly one double.
std::string Cell(double v, const char* format)
{
    if (std::isnan(v))
        return "-";
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// Turns the collected times into tables and verdicts. It holds only a reference to the reporter,
// which must outlive it and must have seen all runs before anything is printed.
class Summary {
public:
    explicit Summary(const SummaryReporter& r) : r_(r) {}

    double Ms(const std::string& name) const
    {
        // A name that never ran gives NaN instead of an error, and NaN then carries through every
        // ratio built on it.
        auto it = r_.seconds.find(name);
        return it == r_.seconds.end() ? NAN : it->second * 1e3;
    }
    double Repaint(const char* library, const bench::View& v, bench::Data d, bool zoomed, std::size_t n) const
    {
        // The name built here must equal what Plain leaves of the reported one, or the lookup
        // finds nothing.
        return Ms(bench::RepaintName(library, v, d, zoomed, n));
    }

    void Tables() const
    {
        std::printf("\nAppend one point, then repaint (CPU ms each, median of the repetitions; N = points before "
                    "the run)\n");
        for (const bench::View& v : bench::Views)
            for (bench::Data d : bench::Kinds)
                for (bool zoomed : {false, true}) {
                    std::printf("\n%s at scale %g, %s, %s\n", v.name, v.scale, bench::NameOf(d),
                                zoomed ? "zoomed onto 1 %" : "whole curve");
                    std::printf("%10s %9s %12s %10s %9s %9s\n", "N", "ours", "QCustomPlot", "Qt Charts", "QCP/ours",
                                "QtC/ours");
                    for (std::size_t n : bench::Lengths) {
                        const double ours = Repaint("ours", v, d, zoomed, n);
                        const double qcp = Repaint("qcustomplot", v, d, zoomed, n);
                        const double qtc = Repaint("qtcharts", v, d, zoomed, n);
                        // If either side is missing the quotient is NaN, so the ratio columns need
                        // no check of their own.
                        std::printf("%10zu %9s %12s %10s %9s %9s\n", n, Cell(ours, "%.3f").c_str(),
                                    Cell(qcp, "%.3f").c_str(), Cell(qtc, "%.3f").c_str(),
                                    Cell(qcp / ours, "%.0fx").c_str(), Cell(qtc / ours, "%.0fx").c_str());
                    }
                }
        std::printf("\n(-: not measured. The peers draw at scale 1. Qt Charts takes seconds a repaint from 10^6\n"
                    "points on: measured at 10^6 only at 400x250 on the whole curve of noise, never at 10^7.)\n");
    }

    // One goal over the four kinds of view: each ratio, and whether all that
    // count meet it. Ratios in brackets are shown but do not count.
    void Goal(const char* what, const bench::View& v, const std::function<double(bench::Data, bool)>& ratio,
              double bound, bool atMost, bool zoomedCounts = true)
    {
        std::printf("%-38s", (std::string(v.name) + " " + what).c_str());
        bool met = true, measured = true;
        for (bench::Data d : bench::Kinds)
            for (bool zoomed : {false, true}) {
                const double x = ratio(d, zoomed);
                const bool counts = zoomedCounts || !zoomed;
                if (counts) {
                    measured = measured && !std::isnan(x);
                    // Comparing with NaN is false, so an unmeasured ratio that counts clears met
                    // as well: the line reads "not measured", and the overall verdict fails too.
                    met = met && (atMost ? x <= bound : x >= bound);
                }
                // Rounding is for display only: 1.504 prints as 1.50x yet misses a ceiling of 1.5,
                // because the test above uses the full value.
                const std::string cell = Cell(x, x < 10 ? "%.2fx" : "%.0fx");
                std::printf(" %12s", counts ? cell.c_str() : ("(" + cell + ")").c_str());
            }
        std::printf("   %s %gx: %s\n", atMost ? "<=" : ">=", bound,
                    !measured ? "not measured" : met ? "met" : "MISSED");
        allMet_ = allMet_ && met;
    }

    void Goals(bool memory)
    {
        const bench::View& small = bench::Views[0];
        // Views are picked by position, so reordering that list changes which sizes the goals
        // judge.
        const bench::View& large = bench::Views[2];
        // These headings are fixed text, while Goal fills the columns by walking bench::Kinds,
        // whole curve before zoomed. The two orders must agree.
        std::printf("\nGoals, from this run\n%-38s %12s %12s %12s %12s\n", "", "noise/full", "noise/zoomed",
                    "walk/full", "walk/zoomed");
        // Growth of our repaint cost from 1,000 points to n: 0.30 ms against 0.25 ms gives 1.2,
        // within a ceiling of 1.5. The returned lambda copies v and n because it is called after
        // this one has returned.
        const auto flat = [this](const bench::View& v, std::size_t n = 10'000'000) {
            return [this, v, n](bench::Data d, bool z) {
                return Repaint("ours", v, d, z, n) / Repaint("ours", v, d, z, 1'000);
            };
        };
        // Here a larger ratio is better, so the goals using it pass atMost as false and treat the
        // bound as a floor.
        const auto ahead = [this](const bench::View& v, std::size_t n) {
            return [this, v, n](bench::Data d, bool z) {
                return Repaint("qcustomplot", v, d, z, n) / Repaint("ours", v, d, z, n);
            };
        };
        Goal("ours 10^7 / ours 10^3", large, flat(large), 1.5, true, false);
        Goal("ours 10^4 / ours 10^3", large, flat(large, 10'000), 1.3, true, false);
        Goal("QCustomPlot / ours at 10^7", large, ahead(large, 10'000'000), 30, false, false);
        Goal("QCustomPlot / ours at 10^6", large, ahead(large, 1'000'000), 5, false, false);
        Goal("ours 10^7 / ours 10^3", small, flat(small), 1.5, true, false);
        Goal("QCustomPlot / ours at 10^6", small, ahead(small, 1'000'000), 20, false, false);
        std::printf("(The goals are about the whole curve. Zoomed onto 1 %%, 10^3 points leave 10 in view and\n"
                    "10^7 a hundred thousand that fill the plot, so the cost follows the ink; QCustomPlot, too,\n"
                    "then draws only what is in view.)\n");

        // Several curves at full HD: eight cost no more than eight times one,
        // and stay flat in the number of points, with and without gaps.
        std::printf("\n%-38s %12s %12s\n", "1920x1080, curves of one source", "numbers", "gaps");
        // Like Goal, but the bound is always a ceiling and both columns count. A missing
        // measurement fails the comparison and is reported as missed.
        const auto curves = [&](const char* what, double bound, auto ratio) {
            std::printf("%-38s", what);
            bool met = true;
            for (const bool gaps : {false, true}) {
                const double x = ratio(gaps);
                met = met && x <= bound;
                std::printf(" %12s", Cell(x, "%.2fx").c_str());
            }
            std::printf("   <= %gx: %s\n", bound, met ? "met" : "MISSED");
            allMet_ = allMet_ && met;
        };
        const auto ms = [&](std::size_t k, bool gaps, std::size_t n) { return Ms(bench::CurvesName(k, gaps, n)); };
        // Eight curves may cost up to eight single ones: if one takes 0.5 ms, eight may take 4 ms.
        curves("8 curves / 1 curve at 10^6", 8, [&](bool g) { return ms(8, g, 1'000'000) / ms(1, g, 1'000'000); });
        curves("8 curves, 10^6 / 10^3", 1.5, [&](bool g) { return ms(8, g, 1'000'000) / ms(8, g, 1'000); });
        std::printf("%-38s %12s %12s\n", "  (ms: 1 curve, 8 curves at 10^6)",
                    (Cell(ms(1, false, 1'000'000), "%.2f") + ", " + Cell(ms(8, false, 1'000'000), "%.2f")).c_str(),
                    (Cell(ms(1, true, 1'000'000), "%.2f") + ", " + Cell(ms(8, true, 1'000'000), "%.2f")).c_str());

        // Treats one iteration as 10^7 appends and converts milliseconds to nanoseconds per point:
        // 50 ms is 5e7 ns, or 5 ns each.
        const auto perPoint = [&](const char* name) { return Ms(name) * 1e6 / 1e7; };
        const double store = perPoint("Append/ValueStore/10000000");
        const double hidden = perPoint("Append/TLineSeries/10000000");
        const double ours = perPoint("Append/shown/TLineSeries/10000000");
        const double qcp = perPoint("Append/shown/QCustomPlot/10000000");
        // Only the shown series is judged; the store and hidden figures are for information. A NaN
        // on either side makes this false.
        const bool appendMet = ours <= qcp;
        allMet_ = allMet_ && appendMet;
        std::printf("Append per point at 10^7: ValueStore %s ns, TLineSeries::Add %s ns hidden, %s ns shown\n",
                    Cell(store, "%.1f").c_str(), Cell(hidden, "%.1f").c_str(), Cell(ours, "%.1f").c_str());
        std::printf("  shown, ours / QCustomPlot's %s ns: %s   <= 1x: %s\n", Cell(qcp, "%.1f").c_str(),
                    Cell(ours / qcp, "%.2fx").c_str(),
                    std::isnan(ours / qcp) ? "not measured" : appendMet ? "met" : "MISSED");

        // Without the probes their goals are not judged at all, so the final line can still say
        // that all goals were met.
        if (memory) {
            std::printf("Peak memory growth while building a curve point by point and painting it once (bytes per point):\n");
            for (const auto& probe : bench::MemoryProbes()) {
                const double bytes = ProbeInChild(probe.name, probe.points);
                std::printf("  %-12s %8s  (%zu points)", probe.name.c_str(), Cell(bytes, "%.2f").c_str(), probe.points);
                // Searching backwards from position 0 can match only at the start, so this is a
                // prefix test. Other probes are printed without a verdict.
                if (probe.name.rfind("ours", 0) == 0) {
                    std::printf("   <= 8.5: %s", bytes <= 8.5 ? "met" : "MISSED");
                    allMet_ = allMet_ && bytes <= 8.5;
                }
                std::printf("\n");
            }
        }
        std::printf("%s\n", allMet_ ? "All goals met." : "Not every goal met (or measured).");
    }

private:
    const SummaryReporter& r_;
    // Starts true and is only ever cleared, so one missed goal decides the closing line.
    bool allMet_ = true;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Child mode, started by ProbeInChild. It comes before any benchmark set-up, and the number
    // must be the first thing on standard output because the parent parses it from there.
    if (argc == 4 && std::strcmp(argv[1], "--memory") == 0) {
        for (const auto& probe : bench::MemoryProbes())
            if (probe.name == argv[2]) {
                std::printf("%.4f\n", probe.bytesPerPoint(std::stoul(argv[3])));
                return 0;
            }
        // An unknown probe prints nothing, which the parent reads as NaN.
        return 1;
    }
    // --no-memory skips the (slow) memory probes.
    bool memory = true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--no-memory") == 0) {
            memory = false;
            // Shifts the remaining arguments over the flag, including the null that ends argv:
            // {bench, --no-memory, X, null} becomes {bench, X, null} with argc 2.
            std::copy(argv + i + 1, argv + argc + 1, argv + i);
            --argc;
            break;
        }
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bench::ReleaseKeptCharts();
    // Built once the runs are done, since it reads the map they filled. Benchmarks left out by a
    // filter show as dashes, and goals that need them are not met.
    Summary summary(reporter);
    summary.Tables();
    summary.Goals(memory);
    // Missed goals do not change the exit code; the verdict is only in the printed text.
    return 0;
}
