#pragma once
// What to draw for one series inside a plot area, in device pixels: line
// segments for a 1-pixel aliased pen with square caps (both end pixels
// drawn), and one-pixel-wide vertical spans to fill.
#include "AxisScale.h"

#include "platform/series/Series.h"

#include <QLine>
#include <QRect>

#include <cstdint>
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
    // every point in one column, a single span. A NaN ends a line: each
    // run of numbers in a column gets a span of its own.
    Decimated,
    // A segment between each pair of neighbours that are both numbers, and
    // the pixel of a number with none either side: the reference the
    // decimated path is checked against.
    EveryPoint,
};

struct CurveShapes {
    std::vector<QLine> lines;
    std::vector<QRect> spans;
    bool operator==(const CurveShapes&) const = default;
};

// Appends to `out` rectangles that hold every pixel drawn for one of `a`
// and `b` but not the other. False, and nothing appended, when more than
// `most` shapes changed: then they are best painted whole.
bool AddChangedPixels(const CurveShapes& a, const CurveShapes& b, std::vector<QRect>& out,
                      std::size_t most = SIZE_MAX);

// What a curve's last decimated path learnt per pixel column: the points the
// column held and their lowest and highest value. Points are only appended,
// so what was learnt stays true, and as the X axis moves with each new
// point a column gains or loses a point at an end now and then: the next
// path asks the series only about those. Per pixel column, never per point.
// A column with a NaN among its points keeps its runs of numbers the same
// way: as its ends move only the runs at its ends are relearnt.
class ColumnMemo {
public:
    // Numbers [from, to) of a column with gaps: a NaN or the column's end
    // either side. Its extremes, ends and rows as for a column.
    struct Run {
        std::size_t from = 0, to = 0;
        MinMax range{0, 0};
        double first = 0, last = 0;
        int low = 0, high = 0, firstY = 0, lastY = 0;
        std::uint64_t mapping = 0; // the memo's mapping its rows are of; 0: none yet
    };
    struct Column {
        std::size_t from = 0, to = 0; // the points [from, to)
        // Kept when there are more than two: their numbers' extremes, and
        // the first and last value (reading them again would cost a cache
        // miss each on a long curve).
        MinMax range{0, 0};
        double first = 0, last = 0;
        bool gaps = false; // a NaN among them
        std::vector<Run> runs; // with gaps: its runs of numbers, in order
        // Their pixels on the vertical axis the memo last mapped with: most
        // columns keep their values from one path to the next.
        int low = 0, high = 0, firstY = 0, lastY = 0;
        bool Known() const { return to - from > 2; }
    };

    // Ready for a path of `width` columns over `values`. What it held is
    // dropped once the values it was learnt from may have changed.
    void Prepare(const ValueStore& values, std::size_t width);
    // Whether the columns' pixels still hold for values mapped by `y` after
    // `multiplier`; from now on they are those of this mapping.
    bool SameMapping(const AxisMap& y, double multiplier);
    // Names the mapping of the last SameMapping: a new one whenever it changed.
    std::uint64_t Mapping() const { return mapping_; }
    Column& operator[](std::size_t column) { return columns_[column]; }
    // Column `column` as learnt of `values` for a path `width` columns wide;
    // null when the memo holds no such path.
    const Column* Learnt(const ValueStore& values, std::size_t column, std::size_t width) const
    {
        const bool same = generation_ == values.Generation() && columns_.size() == width && column < width;
        return same ? &columns_[column] : nullptr;
    }
    // A path's scratch: each column's new end, all found before any column
    // is relearnt.
    std::vector<std::size_t>& Ends() { return ends_; }

private:
    std::uint64_t generation_ = 0;
    std::vector<Column> columns_;
    AxisMap y_;
    double multiplier_ = 0;
    std::uint64_t mapping_ = 1; // 0 names no mapping
    std::vector<std::size_t> ends_;
};

// With a memo, the decimated path is the same, found with fewer queries.
void BuildCurvePath(const TChartSeries& series, const AxisMap& x, const AxisMap& y, int left, int right,
                    PathMode mode, CurveShapes& out, ColumnMemo* memo = nullptr);

// What pixel column `px` of a curve's decimated path holds, between the
// plot's columns `left` and `right`. Its points are found as the path finds
// a column's, so the two agree to the point; their extremes come from the
// memo where it learnt that very column, else from the pyramid. It costs
// O(log N) and a step per gap, never a pass over the points.
struct ColumnValues {
    std::size_t from = 0, to = 0;    // its points; where they would be when it holds none
    std::size_t numbers = 0;         // points drawn: numbers, not missing (nor, on a log axis, ≤ 0)
    MinMax range = NoNumbers;        // their extremes as drawn (Drawn(), before DrawnMultiplier())
    std::size_t first = 0, last = 0; // the first and last number's index, when there is one
};
ColumnValues ValuesInColumn(const TChartSeries& series, const AxisMap& x, int px, int left, int right,
                            const ColumnMemo* memo = nullptr);

} // namespace vcl::chart
