#pragma once
// A legend entry as assistive tools see it: a check box named by its
// curve's title, checked while the curve shows, toggled by its action.
#include <QAccessibleInterface>

namespace vcl::chart {

class ChartWidget;

// A new interface for entry `index`, for Qt's cache to own; it stays valid
// while the widget lives and has that entry.
QAccessibleInterface* MakeLegendAccess(ChartWidget& widget, int index);

} // namespace vcl::chart
