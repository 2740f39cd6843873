#pragma once
// Where everything goes when a chart is painted into given bounds; shared by
// the painter and the mouse, which must agree on the plot's pixels.
#include "Chart.h"
#include "ChartText.h"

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
    int tick = 4, gap = 3;

    // The back wall, where grid and curve are drawn.
    QRect Wall() const { return plot.translated(depth, -depth); }
};

// What every step of a paint draws with.
struct TChart::Paint {
    QPainter& p;
    const Frame& f;
    const QWidget* w;
    QPalette pal;
    QColor background, ink, grid, frame, axis;
    chart::ChartText& text;
};

} // namespace vcl
