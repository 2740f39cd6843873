#pragma once
// The device-pixel polyline of one series inside a plot area.
#include "AxisScale.h"

#include "platform/series/Series.h"

#include <QPoint>

#include <vector>

namespace vcl::chart {

enum class PathMode {
    // Per pixel column between `left` and `right` at most the first, lowest,
    // highest and last point, plus the nearest point outside on each side.
    // A 1-pixel aliased line through these covers exactly the pixels of the
    // line through every point: within a column the segments are vertical and
    // together span lowest..highest, and the segments between columns are the
    // same ones. Needs X growing with the index (a positive X multiplier);
    // otherwise every point is used.
    Decimated,
    // Every point: the reference the decimated path is checked against.
    EveryPoint,
};

void BuildCurvePath(const TChartSeries& series, const AxisMap& x, const AxisMap& y, int left, int right,
                    PathMode mode, std::vector<QPoint>& out);

} // namespace vcl::chart
