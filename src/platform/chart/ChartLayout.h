#pragma once
// The chart's layout: where the title, plot, legend (its entries and scroll
// bar) and ticks go for given settings, data ranges and size. A pure function
// of those to a value, shared by the scene and the mouse, which must agree on
// the plot's pixels.
#include "AxisScale.h"
#include "TimeScale.h"

#include "platform/series/Series.h"

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace vcl::chart {

class ChartText;

// What the layout is worked out from.
struct LayoutInput {
    QRect bounds; // device pixels
    double scale = 1;
    QFont font;         // the widget's; the chart's two fonts follow from it and the scale
    int titleLines = 0; // lines of title shown
    bool view3D = true;
    std::span<const TChartSeries* const> legend; // its entries; none when it is hidden
    int legendFirst = 0;                         // the first entry asked to be in view
    AxisRange bottom, left;
    // The statistics line's entries and their curves' colours; none: no line.
    std::vector<QString> statistics;
    std::vector<TColor> statisticsColors;
    bool bottomTime = false; // X in seconds since the epoch, ticked and labelled as times
    bool bottomEmpty = false; // no point gives X: a time axis has nothing to tick (not 1970)
    bool leftLog = false;    // `left` is in base-10 logarithms, ticked and labelled as their values
};

// The legend's box, in device pixels.
struct LegendBox {
    QRect rect;      // empty when hidden
    int swatch = 20; // width of a series' line sample
    int row = 0;     // one entry's height
    int first = 0;   // the first entry in view
    int rows = 0;    // entries in view; fewer than the series when it scrolls
    int bar = 0;     // width of the scroll bar at its right, 0 when all are in view
    bool operator==(const LegendBox&) const = default;
};

// Where the fixed parts go: two equal boxes put title, walls, axes and
// legend on the same pixels.
struct Boxes {
    QRect plot;    // the axis lines run along its left and bottom edge
    int depth = 0; // 3D offset of the back wall, 0 when flat
    int titleTop = 0;
    int tick = 4, gap = 3;
    LegendBox legend;
    QRect statistics; // the lines under the plot, empty when none
    bool operator==(const Boxes&) const = default;

    // The back wall, where grid and curve are drawn.
    QRect Wall() const { return plot.translated(depth, -depth); }
    // Legend entry `i`'s row, or empty when it is out of view.
    QRect LegendItem(int i) const;
    // The legend entry holding `at`; -1 for none.
    int LegendItemAt(QPoint at) const;
};

// Values to pixels, and the values ticked.
struct Scales {
    AxisMap x, y;
    double xStep = 1, yStep = 1;
    std::vector<double> xTicks, yTicks;
    std::optional<TimeStep> xTime; // the bottom axis' step when it shows times
    std::vector<String> yLabels;   // a logarithmic axis' labels, one a tick; else none
};

struct Layout {
    Boxes box;
    Scales axes;
    // Where each statistics entry starts; fewer than the entries when not all fit.
    std::vector<QPoint> statisticsAt;
};

Layout LayOut(const LayoutInput& in, ChartText& text);

} // namespace vcl::chart
