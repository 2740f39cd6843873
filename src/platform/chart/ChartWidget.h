#pragma once
// The chart on screen: paints TChart in device pixels straight into the
// window's backing store, so the curve's pixels are the ones PaintTo
// computes whatever the screen's scaling, and turns mouse drags into zoom,
// undo and scroll.
#include "Chart.h"
#include "CurvePath.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <optional>

class QMenu;

namespace vcl::chart {

class ChartWidget final : public QWidget {
public:
    explicit ChartWidget(TChart& chart);

    // What the curves' last scenes on screen learnt, for the next one.
    std::vector<ColumnMemo>& Memos() { return memos_; }
    // Repaints at least these device pixels.
    void UpdateDevice(const QRegion& device);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    // One drag at a time: the left button zooms (or undoes), the right one
    // scrolls. It takes effect when its button comes up at the chart; ended
    // any other way it leaves the view exactly as it began.
    enum class Gesture { None, Zoom, Scroll };
    static Qt::MouseButton ButtonOf(Gesture g);
    void Begin(Gesture g, QPoint at);
    void ScrollTo(QPoint at);
    void Finish(QPoint at);
    void Cancel();

    QRect DeviceRect() const;
    QRect Band(const QRect& bounds) const; // device pixels, empty when none shows
    void PaintBand(QPainter& p, const QRect& band) const;
    void PaintThroughImage(QPainter& target);

    TChart* chart_;
    QMenu* menu_; // opened by a right click that does not move
    Gesture gesture_ = Gesture::None;
    QPoint start_, now_;                // device pixels under the pointer
    TChart::TView before_;              // the view when the gesture began
    std::optional<TChart::TView> fixed_; // scrolling: that view held at the ranges it showed
    std::vector<ColumnMemo> memos_;
};

} // namespace vcl::chart
