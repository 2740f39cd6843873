#pragma once
// Painting: draws a scene into a painter, with one unit per device pixel.
// It holds nothing of the chart: everything it draws is in the scene.
#include "ChartScene.h"

class QPainter;

namespace vcl::chart {

class ChartText;

// Title, walls, grid, labels, legend, and the curves on top. The spans of a
// curve are written straight into the image behind a raster painter where
// it can, cut to the region Qt repaints.
void PaintScene(QPainter& p, const Scene& s, ChartText& text);

} // namespace vcl::chart
