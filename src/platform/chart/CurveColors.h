#pragma once
// The colour each curve gets by its place on the chart: told apart by people
// with the common colour-vision deficiencies (the Okabe–Ito set), readable on
// a white or window-coloured background. The first is the red a single
// curve has always had; vermillion is left out beside it, and yellow, which
// is lost on white. Past the last entry the palette starts again, so the
// 8th curve has the 1st one's colour: the legend tells them apart.
#include "platform/rtl/Graphics.h"

#include <array>
#include <cstddef>

namespace vcl {

// 0x00BBGGRR, as TColor stores it.
inline constexpr std::array<TColor, 7> CurvePalette{
    clRed,
    0xB27200, // blue
    0x009FE6, // orange
    0x739E00, // bluish green
    0xA779CC, // reddish purple
    0xE9B456, // sky blue
    clBlack,
};

constexpr TColor CurveColor(std::size_t index) { return CurvePalette[index % CurvePalette.size()]; }

} // namespace vcl
