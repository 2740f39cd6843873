#include "ChartLook.h"

#include "ChartPaint.h"

#include <QMetaObject>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cmath>
#include <utility>

namespace vcl::chart {

ChartLook::ChartLook(const SceneSource& source, std::function<void()> settle)
    : source_(source), settle_(std::move(settle))
{
}

ChartLook::~ChartLook() = default;

void ChartLook::Attach(QWidget& widget) { widget_ = &widget; }

void ChartLook::Invalidate()
{
    if (posted_ || !widget_)
        return;
    posted_ = true;
    // Queued ahead of the repaint Qt would post: a repaint asked for here
    // comes no later than one asked for at once.
    QMetaObject::invokeMethod(
        widget_,
        [this] {
            if (posted_)
                Look();
        },
        Qt::QueuedConnection);
}

void ChartLook::LookNow()
{
    if (posted_)
        Look();
}

// True when this look is too soon after the last: it stays queued, for a
// timer at the frame's end.
bool ChartLook::Paced()
{
    if (frame_ <= 0)
        return false;
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const double wait = lastLook_ + frame_ - now;
    if (wait <= 0) {
        lastLook_ = now;
        return false;
    }
    posted_ = true;
    if (!std::exchange(pacing_, true))
        QTimer::singleShot(static_cast<int>(std::ceil(wait * 1000)), widget_, [this] {
            pacing_ = false;
            if (posted_)
                Look();
        });
    return true;
}

Scene ChartLook::ScreenScene(const QRect& bounds, double scale)
{
    return source_.MakeScene(bounds, scale, PathMode::Decimated, &memos_, true);
}

// Most changes to a long curve alter no pixel: the new point falls inside a
// column's span, the axes keep their ticks. Such a turn repaints nothing and
// sends nothing to the display server. Whether the picture changed is told
// from what it is made of, worked out as a paint would but without painting.
void ChartLook::Look()
{
    posted_ = false;
    QWidget* w = widget_;
    if (!w || Paced())
        return;
    looked_.reset();
    if (settle_)
        settle_();
    if (!shown_ || !w->isVisible()) {
        w->update(); // shown again, a widget paints whole anyway
        return;
    }
    const double dpr = w->devicePixelRatioF();
    const QRect bounds(0, 0, static_cast<int>(std::lround(w->width() * dpr)),
                       static_cast<int>(std::lround(w->height() * dpr)));
    if (bounds != shown_->around.bounds || dpr != shown_->around.scale) {
        w->update();
        return;
    }
    Scene s = ScreenScene(bounds, dpr);
    if (s == *shown_)
        return;
    // Where only curves and ticks moved, only where they moved: on a long
    // curve a new point changes a few scattered columns.
    const std::optional<QRegion> changed = s.ChangedFrom(*shown_, source_.Text());
    if (!changed) {
        w->update();
        return;
    }
    // Kept before the repaint, which comes at once and takes it.
    looked_.emplace(Looked{std::move(s), *changed, shownCount_});
    RepaintDevicePixels(*w, *changed);
}

void ChartLook::Paint(QPainter& p, const QRect& bounds, double scale, const QRegion* unpainted)
{
    Scene s = ScreenScene(bounds, scale);
    PaintScene(p, s, source_.Text());
    if (!unpainted)
        return;
    // Outside what was painted the screen keeps the picture before: it shows
    // this scene when the two differ only where it was painted. Else (points
    // added since the look that asked for this paint) the look that change
    // queued paints whole.
    std::optional<QRegion> changed;
    if (!unpainted->isEmpty() && shown_) {
        const bool looked = looked_ && looked_->shownCount == shownCount_ && looked_->scene == s;
        changed = looked ? std::optional(looked_->changed) : s.ChangedFrom(*shown_, source_.Text());
    }
    looked_.reset();
    ++shownCount_;
    if (unpainted->isEmpty() || (changed && !changed->intersects(*unpainted)))
        shown_ = std::move(s);
    else
        shown_.reset();
}

void RepaintDevicePixels(QWidget& widget, const QRegion& device)
{
    const double dpr = widget.devicePixelRatioF();
    // At a fractional scale Qt rounds its own way: a logical pixel more each way.
    const int more = dpr == std::floor(dpr) ? 0 : 1;
    QRegion logical;
    for (const QRect& r : device) {
        const QPoint from(static_cast<int>(std::floor(r.left() / dpr)) - more,
                          static_cast<int>(std::floor(r.top() / dpr)) - more);
        const QPoint to(static_cast<int>(std::ceil((r.right() + 1) / dpr)) + more,
                        static_cast<int>(std::ceil((r.bottom() + 1) / dpr)) + more);
        logical += QRect(from, to - QPoint(1, 1));
    }
    // At once: the look is already the turn's one answer to its changes,
    // and Qt's own update request would wait another pass of the event loop.
    widget.repaint(logical);
}

} // namespace vcl::chart
