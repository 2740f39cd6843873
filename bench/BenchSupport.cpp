/*
 * Supplies repeatable samples, images and memory readings to the benchmarks. Samples() reseeds the
 * global generator that NextSample() advances; BytesPerPoint() reads memory on both sides of a
 * build.
 */
#include "BenchSupport.h"

#include "platform/rtl/System.h"

#include <cstdio>
#include <cstring>

namespace bench {

std::vector<double> Samples(std::size_t n)
{
    vcl::RandSeed = 0;
    std::vector<double> out(n);
    for (auto& v : out)
        v = NextSample();
    return out;
}

double NextSample() { return vcl::Random(50) + 100; }

QImage Canvas() { return QImage(Width, Height, QImage::Format_RGB32); }

Memory ReadMemory()
{
    Memory m;
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return m;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        double kb = 0;
        if (std::sscanf(line, "VmRSS: %lf kB", &kb) == 1)
            m.rss = kb * 1024;
        else if (std::sscanf(line, "VmHWM: %lf kB", &kb) == 1)
            m.peak = kb * 1024;
    }
    std::fclose(f);
    return m;
}

double BytesPerPoint(std::size_t n, const std::function<void(std::size_t n)>& build)
{
    build(1000);
    const Memory before = ReadMemory();
    build(n);
    const Memory after = ReadMemory();
    // The peak spans the process's whole life, hence one process per probe: 100 MB resident before
    // and a 260 MB peak over 10,000,000 points give 16 bytes.
    return (after.peak - before.rss) / static_cast<double>(n);
}

std::vector<MemoryProbe>& MemoryProbes()
{
    // Built on first call, so static initialisers in other files can register in any order.
    static std::vector<MemoryProbe> probes;
    return probes;
}

} // namespace bench
