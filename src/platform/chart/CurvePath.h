#pragma once
// What to draw for one series inside a plot area, in device pixels: line
// segments for a 1-pixel aliased pen with square caps (both end pixels
// drawn), and one-pixel-wide vertical spans to fill.
#include "AxisScale.h"

#include "platform/series/Series.h"

#include <QLine>
#include <QRect>

#include <vector>

namespace vcl::chart {

enum class PathMode {
    // Per pixel column between `left` and `right` a span from the lowest to
    // the highest point, and the segment from the previous column's last
    // point to this column's first; plus the nearest point outside on each
    // side. That covers exactly the pixels of the segments between all
    // points: inside a column those are vertical and together span
    // lowest..highest, and the segments between columns are the same. A
    // segment between neighbouring columns whose spans both cover its
    // height is left out: its pixels lie within its bounding box, which
    // the spans already fill. Columns may run either way with the index (a
    // negative X multiplier mirrors the curve); a zero multiplier stacks
    // every point in one column, a single span.
    Decimated,
    // A segment between each pair of neighbours: the reference the decimated
    // path is checked against.
    EveryPoint,
};

struct CurveShapes {
    std::vector<QLine> lines;
    std::vector<QRect> spans;
    bool operator==(const CurveShapes&) const = default;
};

void BuildCurvePath(const TChartSeries& series, const AxisMap& x, const AxisMap& y, int left, int right,
                    PathMode mode, CurveShapes& out);

} // namespace vcl::chart
