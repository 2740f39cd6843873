// Reading a data source into the curve: 10^7 values through a pipe, parsed on
// the source's thread and appended on this one, against `wc -l` over the same
// bytes through a pipe in the same run; and the memory a stopped view holding
// 10^6 values costs. Runs without Qt.
#include "feed/SourceFeed.h"
#include "platform/series/Series.h"
#include "source/LineReader.h"
#include "source/Source.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::size_t Values = 10'000'000;
constexpr std::size_t Columns = 8; // of the several-value text
constexpr std::size_t Rows = 1'000'000;

// Input kinds, the benchmarks' argument.
enum Kind { Integers, Walk, EightColumns };

// seq-like integers, or a random walk printed with fractions and signs, or
// 10^6 lines of eight comma-separated readings (integers and fractions).
const std::string& Text(int kind)
{
    static std::string ints, fractions, columns;
    if (kind == EightColumns) {
        if (columns.empty()) {
            char line[256];
            for (std::size_t i = 0; i < Rows; ++i)
                columns.append(line, std::snprintf(line, sizeof line, "%zu,%zu,%.2f,%.1f,%zu,-%zu,%.3f,%zu\n", i,
                                                   i % 1000, i * 0.25, i * 0.5 - 100, i % 7, i % 13, i * 1e-3,
                                                   i * 3));
        }
        return columns;
    }
    const bool walk = kind == Walk;
    std::string& t = walk ? fractions : ints;
    if (t.empty()) {
        char line[64];
        double y = 0;
        std::uint32_t state = 1;
        for (std::size_t i = 1; i <= Values; ++i) {
            if (walk) {
                state = state * 134775813 + 1;
                y += (state >> 31) ? 0.25 : -0.25;
                t.append(line, std::snprintf(line, sizeof line, "%.6g\n", y));
            } else {
                t.append(line, std::snprintf(line, sizeof line, "%zu\n", i));
            }
        }
    }
    return t;
}

double Seconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Writes `text` into `fd` from a thread of its own, as a producer would; its CPU time is noted.
std::thread Produce(int fd, const std::string& text, std::atomic<double>& producerCpu)
{
    return std::thread([fd, &text, &producerCpu] {
        const double start = Seconds(CLOCK_THREAD_CPUTIME_ID);
        for (std::size_t at = 0; at < text.size();) {
            const ssize_t n = ::write(fd, text.data() + at, std::min<std::size_t>(65536, text.size() - at));
            if (n <= 0)
                break;
            at += static_cast<std::size_t>(n);
        }
        ::close(fd);
        producerCpu = Seconds(CLOCK_THREAD_CPUTIME_ID) - start;
    });
}

void BM_SourceIntoCurve(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const std::string& text = Text(kind);
    const std::size_t rows = kind == EightColumns ? Rows : Values;
    const std::size_t values = kind == EightColumns ? Rows * Columns : Values;
    double cpu = 0, append = 0;
    for (auto _ : state) {
        int fds[2];
        if (::pipe(fds) != 0)
            state.SkipWithError("pipe");
        const int saved = ::dup(0);
        ::dup2(fds[0], 0);
        ::close(fds[0]);
        std::string error;
        auto source = curve::source::Source::Open("-", error);
        ::dup2(saved, 0);
        ::close(saved);
        vcl::TLineSeries curve(nullptr);
        std::deque<vcl::TLineSeries> others;
        curve::feed::SourceFeed feed(curve, [&](std::size_t) -> vcl::TChartSeries& { return others.emplace_back(nullptr); });
        std::mutex m;
        std::condition_variable cv;
        bool woken = false;
        std::atomic<double> producerCpu{0};
        const auto wall0 = std::chrono::steady_clock::now();
        const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        const double append0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
        std::thread producer = Produce(fds[1], text, producerCpu);
        source->Start([&] {
            std::lock_guard lock(m);
            woken = true;
            cv.notify_one();
        });
        // The window's turn: take what arrived, append it.
        while (curve.Count() < rows) {
            {
                std::unique_lock lock(m);
                cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return woken; });
                woken = false;
            }
            for (auto& rows : source->Take())
                feed.Take(std::move(rows));
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        append += Seconds(CLOCK_THREAD_CPUTIME_ID) - append0;
        producer.join();
        cpu += Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0 - producerCpu;
        source->Stop();
        state.SetIterationTime(wall);
    }
    state.counters["values_per_cpu_s"] = benchmark::Counter(double(values) * state.iterations() / cpu);
    state.counters["cpu_s"] = cpu / state.iterations();
    // The window's share (taking and appending); the rest is the source's thread.
    state.counters["append_cpu_s"] = append / state.iterations();
}

void BM_WcOverThePipe(benchmark::State& state)
{
    const std::string& text = Text(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int fds[2];
        if (::pipe(fds) != 0)
            state.SkipWithError("pipe");
        const auto wall0 = std::chrono::steady_clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(fds[0], 0);
            ::close(fds[0]);
            ::close(fds[1]);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::execlp("wc", "wc", "-l", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[0]);
        std::atomic<double> producerCpu{0};
        std::thread producer = Produce(fds[1], text, producerCpu);
        int status = 0;
        ::waitpid(child, &status, 0);
        producer.join();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count());
    }
}

// Heap in use, mmapped blocks included (large batches are mmapped).
std::size_t HeapInUse()
{
    const auto m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// A stopped view holding 10^6 values as a source hands them over: one value
// per batch (a line-buffered producer) or 32768 (a fast pipe).
void BM_HeldWhileStopped(benchmark::State& state)
{
    const std::size_t per = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        vcl::TLineSeries curve(nullptr);
        curve::feed::SourceFeed feed(curve, [](std::size_t) -> vcl::TChartSeries& { std::abort(); });
        feed.Stop();
        const std::size_t before = HeapInUse();
        for (std::size_t i = 0; i < 1'000'000; i += per) {
            curve::source::Rows rows;
            rows.columns.assign(1, std::vector<double>(per, 1.0));
            if (i == 0)
                rows.names.emplace_back();
            feed.Take(std::move(rows));
        }
        state.counters["bytes_per_held_value"] = double(HeapInUse() - before) / double(feed.Held());
    }
}

// An endless line (`curve /dev/zero`): 1 GiB in reads of 256 KiB through
// the line reader (argument 1), beside one search for a newline over the
// same bytes (0), which is all the reader should do with them once the line
// has passed 1 MiB.
void BM_EndlessLine(benchmark::State& state)
{
    const std::string chunk(256 * 1024, '\0');
    constexpr int Reads = 4096;
    const bool reader = state.range(0) == 1;
    for (auto _ : state) {
        curve::source::LineReader lines(nullptr);
        curve::source::Rows rows;
        std::size_t found = 0;
        for (int i = 0; i < Reads; ++i) {
            if (reader)
                lines.Feed(chunk, rows);
            else
                found += std::memchr(chunk.data(), '\n', chunk.size()) != nullptr;
        }
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * Reads * static_cast<std::int64_t>(chunk.size()));
}

} // namespace

BENCHMARK(BM_EndlessLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SourceIntoCurve)->Arg(Integers)->Arg(Walk)->Arg(EightColumns)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WcOverThePipe)->Arg(Integers)->Arg(Walk)->Arg(EightColumns)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeldWhileStopped)->Arg(1)->Arg(32768)->Iterations(1);

namespace {

// Keeps each case's wall time per iteration for the ratio to wc -l.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (!r.error_occurred && r.iterations > 0) {
                wall[r.run_name.str()] = r.real_accumulated_time / static_cast<double>(r.iterations);
                if (const auto c = r.counters.find("values_per_cpu_s"); c != r.counters.end())
                    rate[r.run_name.str()] = c->second.value;
            }
    }
    std::map<std::string, double> wall, rate;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n10^7 values through a pipe, wall time (goal: ours <= 3x wc -l):\n");
    for (const char* kind : {"0", "1", "2"}) {
        const auto find = [&](const std::string& prefix) {
            for (const auto& [name, t] : reporter.wall)
                if (name.starts_with(prefix + "/" + kind))
                    return t;
            return 0.0;
        };
        const double ours = find("BM_SourceIntoCurve"), wc = find("BM_WcOverThePipe");
        if (ours > 0 && wc > 0)
            std::printf("  %-22s ours %7.1f ms   wc -l %7.1f ms   ratio %.2f  %s\n",
                        kind[0] == '0'   ? "integers (seq)"
                        : kind[0] == '1' ? "random walk, fractions"
                                         : "8 columns x 10^6 lines",
                        ours * 1e3, wc * 1e3,
                        ours / wc, ours <= 3 * wc ? "ok" : "MISSED");
    }
    for (const auto& [name, r] : reporter.rate)
        if (name.starts_with("BM_SourceIntoCurve/2"))
            std::printf("  8 columns: %.1f million values per CPU second (goal: >= 10)  %s\n", r / 1e6,
                        r >= 1e7 ? "ok" : "MISSED");
    benchmark::Shutdown();
}
