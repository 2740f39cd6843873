// Runs the benchmarks, then the memory probes in fresh processes (so earlier
// runs' freed memory cannot hide growth), and prints one summary table.
// Needs a Qt platform: run it with QT_QPA_PLATFORM=offscreen (run-bench.sh
// and the `bench` build target do).
#include "BenchSupport.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include <unistd.h>

namespace {

constexpr std::size_t MemoryPoints = 10'000'000;

// Keeps each benchmark's real time per iteration for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // The median of repetitions where there are any, else the one run.
        for (const Run& r : runs) {
            if (r.error_occurred || r.iterations <= 0)
                continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (median || r.run_type == Run::RT_Iteration)
                seconds[Plain(r.run_name.str())] = r.real_accumulated_time / static_cast<double>(r.iterations);
        }
    }
    std::map<std::string, double> seconds;

private:
    // "Repaint/ours/1000/iterations:200/repeats:5" -> "Repaint/ours/1000"
    static std::string Plain(std::string name)
    {
        const auto at = name.find("/iterations:");
        return at == std::string::npos ? name : name.substr(0, at);
    }
};

// One probe in a child process: `curve_bench --memory NAME N`.
double ProbeInChild(const std::string& name, std::size_t n)
{
    char self[4096] = {};
    const auto len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0)
        return NAN;
    const std::string command = "'" + std::string(self) + "' --memory " + name + " " + std::to_string(n);
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return NAN;
    double bytes = NAN;
    if (std::fscanf(pipe, "%lf", &bytes) != 1)
        bytes = NAN;
    pclose(pipe);
    return bytes;
}

std::string Cell(double v, const char* format)
{
    if (std::isnan(v))
        return "-";
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

void PrintSummary(const SummaryReporter& r, bool memory)
{
    const auto ms = [&](const std::string& name) {
        auto it = r.seconds.find(name);
        return it == r.seconds.end() ? NAN : it->second * 1e3;
    };
    std::printf("\nAppend one point, then repaint the 400x250 chart (ms each; N = points before the run)\n");
    std::printf("%10s %10s %12s %10s %9s %9s\n", "N", "ours", "QCustomPlot", "Qt Charts", "QCP/ours", "QtC/ours");
    for (const char* n : {"1000", "100000", "1000000", "10000000"}) {
        const double ours = ms(std::string("Repaint/ours/") + n);
        const double qcp = ms(std::string("Repaint/qcustomplot/") + n);
        const double qtc = ms(std::string("Repaint/qtcharts/") + n);
        std::printf("%10s %10s %12s %10s %9s %9s\n", n, Cell(ours, "%.3f").c_str(), Cell(qcp, "%.3f").c_str(),
                    Cell(qtc, "%.3f").c_str(), Cell(qcp / ours, "%.0fx").c_str(), Cell(qtc / ours, "%.0fx").c_str());
    }
    const double flat = ms("Repaint/ours/10000000") / ms("Repaint/ours/1000");
    std::printf("ours at 10^7 / ours at 10^3: %s\n", Cell(flat, "%.2fx").c_str());

    const double store = ms("Append/ValueStore/10000000") * 1e6 / 1e7;
    const double series = ms("Append/TLineSeries/10000000") * 1e6 / 1e7;
    std::printf("Append per point at 10^7: ValueStore %s ns, TLineSeries::Add %s ns\n", Cell(store, "%.1f").c_str(),
                Cell(series, "%.1f").c_str());

    if (!memory)
        return;
    std::printf("Peak memory growth while building %zu points and painting once (bytes per point):\n", MemoryPoints);
    for (const auto& probe : bench::MemoryProbes())
        std::printf("  %-12s %s\n", probe.name.c_str(), Cell(ProbeInChild(probe.name, MemoryPoints), "%.2f").c_str());
#ifndef CURVE_BENCH_QCUSTOMPLOT
    std::printf("(QCustomPlot was not found at build time: no figures for it)\n");
#endif
#ifndef CURVE_BENCH_QTCHARTS
    std::printf("(Qt Charts was not found at build time: no figures for it)\n");
#endif
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--memory") == 0) {
        for (const auto& probe : bench::MemoryProbes())
            if (probe.name == argv[2]) {
                std::printf("%.4f\n", probe.bytesPerPoint(std::stoul(argv[3])));
                return 0;
            }
        return 1;
    }
    // --no-memory skips the (slow) memory probes.
    bool memory = true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--no-memory") == 0) {
            memory = false;
            std::copy(argv + i + 1, argv + argc + 1, argv + i);
            --argc;
            break;
        }
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter, memory);
    return 0;
}
