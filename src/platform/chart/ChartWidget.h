#pragma once
// The chart on screen: has its look paint in device pixels straight into
// the window's backing store, so the curve's pixels are the ones PaintTo
// computes whatever the screen's scaling, and turns mouse drags into zoom,
// undo and scroll. A click on a legend entry shows or hides its curve and
// gives the chart the keyboard, where Up and Down step through the entries
// and Space toggles one; Tab reaches it while the legend shows entries.
// The pointer over the plot shows the readout, which Left and Right move
// and Escape hides on the focused chart.
#include "Chart.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <QAccessible>

#include <optional>
#include <vector>

class QMenu;

namespace vcl::chart {

class ChartLook;

class ChartWidget final : public QWidget {
public:
    // `look` paints it; both live as long as the chart.
    ChartWidget(TChart& chart, ChartLook& look);
    ~ChartWidget() override;

    TChart* Chart() const { return chart_; }
    QRect DeviceRect() const;
    // Assistive tools' view of legend entry `index`, made once and kept.
    QAccessibleInterface* AccessibleEntry(int index);
    // The chart menu's items, the form's included, for assistive tools to run.
    QList<QAction*> MenuActions() const;
    // The chart's MenuItems changed: the menu shows them as they are now.
    void MenuItemsChanged();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void RunMenuItem(std::size_t i);
    // One drag at a time: the left button zooms (or undoes), the right one
    // scrolls. It takes effect when its button comes up at the chart; ended
    // any other way it leaves the view exactly as it began. The left button
    // pressed on the legend clicks an entry instead: released on that entry
    // without a drag, it toggles the curve; dragged, it does nothing.
    enum class Gesture { None, Zoom, Scroll, Legend };
    static Qt::MouseButton ButtonOf(Gesture g);
    void Begin(Gesture g, QPoint at);
    void ScrollTo(QPoint at);
    void Finish(QPoint at);
    void Cancel();
    bool OnLegend(QPoint at) const; // device pixels
    void OpenMenu(QPoint global);
    void HideReadout();
    bool ReadoutKey(const QKeyEvent& e);
    void ClickEntry(QPoint at);

    QRect Band(const QRect& bounds) const; // device pixels, empty when none shows
    void PaintBand(QPainter& p, const QRect& band) const;
    void PaintThroughImage(QPainter& target);

    TChart* chart_;
    ChartLook& look_;
    QMenu* menu_; // opened by a right click that does not move
    // The form's MenuItems after a separator, an action each, in submenus
    // and groups as they ask; made again only when those change.
    void MakeFormItems();
    QList<QAction*> formItems_;
    QList<QObject*> formParts_; // the separator, the submenus, the groups
    std::vector<std::pair<String, String>> formShape_; // each item's submenu and group
    Gesture gesture_ = Gesture::None;
    QPoint start_, now_;                // device pixels under the pointer
    TChart::TView before_;              // the view when the gesture began
    std::optional<TChart::TView> fixed_; // scrolling: that view held at the ranges it showed
    int entry_ = -1;       // the legend entry a left press went down on
    int wheelDelta_ = 0;   // a wheel's eighths of a degree not yet a whole row
    std::vector<QAccessible::Id> entries_; // registered with Qt's cache, 0 where none yet
};

} // namespace vcl::chart
