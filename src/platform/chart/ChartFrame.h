#pragma once
// Where everything goes when a chart is painted into given bounds; shared by
// the painter and the mouse, which must agree on the plot's pixels.
#include "Chart.h"
#include "ChartText.h"
#include "CurvePath.h"

#include <QColor>
#include <QFont>
#include <QRegion>
#include <QString>

#include <optional>
#include <vector>

namespace vcl {

struct TChart::Frame {
    double scale = 1;
    QRect plot;     // device pixels; the axis lines run along its left and bottom edge
    int depth = 0;  // 3D offset of the back wall, 0 when flat
    chart::AxisMap x, y;
    double xStep = 1, yStep = 1;
    std::vector<double> xTicks, yTicks;
    int titleTop = 0;
    QRect legend;   // empty when hidden
    int swatch = 20; // width of a series' line sample in the legend
    int legendRow = 0;   // one entry's height
    int legendFirst = 0; // the first entry in view
    int legendRows = 0;  // entries in view; fewer than the series when it scrolls
    int legendBar = 0;   // width of the scroll bar at its right, 0 when all are in view

    // Entry `i`'s row, or empty when it is out of view.
    QRect LegendItem(int i) const;
    int tick = 4, gap = 3;

    // The back wall, where grid and curve are drawn.
    QRect Wall() const { return plot.translated(depth, -depth); }
};

// Everything a paint draws, worked out before any pixel is touched. Two
// equal scenes paint the same pixels, so a change that leaves the scene as
// it was needs no repaint. Equality leaves out the axis maps: the ranges
// move with every point added, the pixels they give mostly do not.
struct TChart::Scene {
    QRect bounds;
    double scale = 1;
    QFont font; // the widget's; the chart's two fonts follow from it and the scale
    Frame f;
    std::vector<int> xTickAt, yTickAt; // device pixel of each tick
    std::vector<QString> xLabels, yLabels;
    std::vector<QString> title; // empty when hidden
    QColor background, ink, grid, frame, axis, legendBase, legendText;
    bool wallFilled = false;
    QColor wall;
    struct Curve {
        QColor color;
        QString title; // as the legend shows it: only for entries in view, elided to fit
        bool shown = true;
        chart::CurveShapes shapes;
        bool operator==(const Curve&) const = default;
    };
    std::vector<Curve> curves;
    int legendFocus = -1; // the entry the keyboard acts on, marked while the chart has the focus

    bool operator==(const Scene& o) const;
    // The device pixels where a paint of this scene can differ from one of
    // `before`, in a few rectangles (empty when none); none when it
    // differs beyond the curves' shapes and ticks' pixels, or over most of
    // the chart, and is best painted whole.
    std::optional<QRegion> ChangedFrom(const Scene& before, chart::ChartText& text) const;

private:
    bool SameAround(const Scene& o) const;
};

struct TChart::Looked {
    Scene scene;
    QRegion changed;
    std::uint64_t shownCount = 0;
};

// What every step of a paint draws with.
struct TChart::Paint {
    QPainter& p;
    const Scene& s;
    const Frame& f;
    chart::ChartText& text;
};

} // namespace vcl
