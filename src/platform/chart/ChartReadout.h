#pragma once
// The readout: what one pixel column of the plot holds of each shown curve,
// as its label writes it and a screen reader says it. A column of one point
// gives that point exactly; one of many, their count and extremes, which is
// what the column draws. A column the line only crosses gives the nearer
// point the line joins there, with that point's own X: on a sparse curve
// most columns hold no point, and a reading of nothing at nearly every step
// would leave the keyboard's readout useless. A column in a gap or past the
// curve's ends, where nothing is drawn, says nothing for that curve.
#include "CurvePath.h"

#include <QString>

#include <span>
#include <vector>

namespace vcl::chart {

// One line of the readout: the X (curve -1) or a curve's values.
struct ReadoutEntry {
    int curve = -1;
    QString label;  // "x 12", "temp: 21.5", "temp: 40 points, 3…7", "temp: 21.5 at x 12"
    QString spoken; // "x 12", "temp 21.5", "temp 40 points from 3 to 7", "temp 21.5 at x 12"
};

// C locale, up to 6 significant digits, whole numbers written whole.
QString ReadoutNumber(double v);

// The X, then each shown curve with a number in path column `px` (before
// the 3D shift) or a line across it, the plot's columns being left..right.
// With the look's memos (one per series) a column they learnt is not asked
// of the series again. With `time`, X is seconds since the epoch and reads
// as the local time of day to the millisecond ("18:37:23.250"), spoken in
// ISO 8601.
std::vector<ReadoutEntry> ReadoutEntries(std::span<TChartSeries* const> series, const AxisMap& x, int px, int left,
                                         int right, const std::vector<ColumnMemo>* memos = nullptr, bool time = false);

// "at x 12: temp 21.5; hum 40 points from 3 to 7".
QString SpokenReadout(const std::vector<ReadoutEntry>& entries);

} // namespace vcl::chart
