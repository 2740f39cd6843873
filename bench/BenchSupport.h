#pragma once
// Shared by the benchmarks: the program's sample data and the process's
// memory figures. Our chart comes as the program stores it from
// tests/support/StoredForm.h; the peers get the same title and size.
#include <QImage>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace bench {

inline constexpr int Width = 400;
inline constexpr int Height = 250;
inline constexpr const char* Title = " 曲线测试";

// The program's samples, vcl::Random(50) + 100 from a fresh generator. The
// generator is left where the n-th sample left it, so NextSample() continues
// the same sequence.
std::vector<double> Samples(std::size_t n);
double NextSample();

QImage Canvas();

// Resident set now and its peak so far, in bytes, from /proc/self/status.
struct Memory {
    double rss = 0;
    double peak = 0;
};
Memory ReadMemory();

// Peak resident growth per point while build(n) makes a curve of n points and
// paints it once. A small warm-up build first loads fonts and the like, so
// only what grows with the curve is counted.
double BytesPerPoint(std::size_t n, const std::function<void(std::size_t n)>& build);

// Memory measurements, one fresh process each; registered by each library's
// benchmark file and run by main as `curve_bench --memory NAME N`.
struct MemoryProbe {
    std::string name;
    std::function<double(std::size_t n)> bytesPerPoint;
    std::size_t points = 10'000'000;
};
std::vector<MemoryProbe>& MemoryProbes();

} // namespace bench
