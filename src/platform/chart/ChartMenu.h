#pragma once
// The chart's own menu: Copy picture, Save picture…, Save data…, opened by a
// right click that does not move or by the menu key or Shift+F10 anywhere in
// its window; each action also a shortcut anywhere in its window. None of the
// shortcuts is a key the entry box uses.
#include "Chart.h"

class QMenu;
class QWidget;

namespace vcl::chart {

// Builds the menu for `chart` shown in `widget` and puts its shortcuts on the widget.
QMenu* MakeChartMenu(TChart& chart, QWidget& widget);

} // namespace vcl::chart
