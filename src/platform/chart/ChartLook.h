#pragma once
// The look: the scene on the chart's widget and when it repaints. Changes
// ask for a look (Invalidate); once the event loop's turn is over one look
// builds the scene, compares it with the one on screen, and asks Qt to
// repaint nothing, the few rectangles where only curves and ticks moved, or
// the whole widget. It keeps each curve's per-column memo from one scene to
// the next, so a look costs what changed.
#include "ChartScene.h"

#include <QPointer>
#include <QRegion>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QWidget;

namespace vcl::chart {

class ChartLook {
public:
    // `settle` runs first in every look, for news beyond the picture.
    ChartLook(const SceneSource& source, std::function<void()> settle);
    ~ChartLook();
    ChartLook(const ChartLook&) = delete;
    ChartLook& operator=(const ChartLook&) = delete;

    // The widget it shows on and repaints; nothing happens without one.
    void Attach(QWidget& widget);
    // Something the chart draws may have changed: one look at the end of the turn.
    void Invalidate();
    // The look queued by Invalidate, now instead of at the turn's end.
    void LookNow();
    // At most one look a `seconds` (0: one a turn): a stream that changes the
    // chart every millisecond is drawn as often as a screen shows frames, its
    // changes gathered in between. A look after a quiet while comes at once.
    void SetFrameInterval(double seconds) { frame_ = seconds; }
    // The widget's paint, into the window's backing store, where `unpainted`
    // is the part of the widget that shows but was left as it was (device
    // pixels, reaching outward); or into another device (grab, render) when null.
    void Paint(QPainter& p, const QRect& bounds, double scale, const QRegion* unpainted);

private:
    // The last look's scene and where it differs from shown_ (as it was at
    // its `shownCount`): what the paint it asked for needs not work out again.
    struct Looked {
        Scene scene;
        QRegion changed;
        std::uint64_t shownCount = 0;
    };
    void Look();
    bool Paced();
    Scene ScreenScene(const QRect& bounds, double scale);

    const SceneSource& source_;
    std::function<void()> settle_;
    QPointer<QWidget> widget_;
    bool posted_ = false;          // Look is queued
    double frame_ = 0;             // seconds between looks at the least
    double lastLook_ = -1e9;       // when, on the steady clock
    bool pacing_ = false;          // a timer brings the next look
    std::optional<Scene> shown_;   // what the widget shows, when known
    std::uint64_t shownCount_ = 0; // changes of shown_
    std::optional<Looked> looked_;
    std::vector<ColumnMemo> memos_; // what the curves' last scenes on screen learnt
};

// Repaints at least these device pixels of `widget`, now.
void RepaintDevicePixels(QWidget& widget, const QRegion& device);

} // namespace vcl::chart
