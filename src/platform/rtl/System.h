#pragma once
// The process-wide pseudo-random generator. Never seeded by the program, so
// every run draws the same sequence.
#include <cstdint>

namespace vcl {

// Generator state; 0 at process start.
extern std::uint32_t RandSeed;

// Advances the state once and maps it to 0..range-1 by a multiply-high step
// (no remainder, no rejection).
std::int32_t Random(std::int32_t range);

} // namespace vcl
