#include "ChartWidget.h"

#include "ChartLook.h"
#include "ChartMenu.h"
#include "LegendAccess.h"

#include "platform/rtl/SafeCall.h"

#include <QAction>
#include <QActionGroup>
#include <QBackingStore>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace vcl::chart {

namespace {

int ToDevice(int v, double dpr) { return static_cast<int>(std::lround(v * dpr)); }

// The device pixel under the pointer. Qt gives the position in logical pixels
// as a fraction; rounding that first would miss by one at fractional scales.
QPoint DevicePixel(QPointF logical, double dpr)
{
    constexpr double slack = 1e-6; // a pixel's own edge divided and multiplied again
    return QPoint(static_cast<int>(std::floor(logical.x() * dpr + slack)),
                  static_cast<int>(std::floor(logical.y() * dpr + slack)));
}

// Logical to device pixels, reaching out to every device pixel a logical one
// touches at a fractional scale.
QRegion DeviceOutward(const QRegion& logical, double dpr)
{
    QRegion device;
    for (const QRect& r : logical) {
        const QPoint from(static_cast<int>(std::floor(r.left() * dpr)), static_cast<int>(std::floor(r.top() * dpr)));
        const QPoint to(static_cast<int>(std::ceil((r.right() + 1) * dpr)),
                        static_cast<int>(std::ceil((r.bottom() + 1) * dpr)));
        device += QRect(from, to - QPoint(1, 1));
    }
    return device;
}

// "Vertical axis: logarithmic" for the item "Logarithmic" of the submenu
// "Vertical axis": what a screen reader says of it, as one phrase.
QString ItemName(const String& submenu, const QString& text)
{
    if (submenu.empty() || text.isEmpty())
        return text;
    return QString::fromStdString(submenu) + QStringLiteral(": ") + text.front().toLower() + text.mid(1);
}

// Logical pixels a drag must cover each way to zoom.
constexpr int MinDrag = 3;

} // namespace

// Mouse clicks stay here: they belong to the chart, never to the form underneath.
ChartWidget::ChartWidget(TChart& chart, ChartLook& look)
    : chart_(&chart), look_(look), menu_(MakeChartMenu(chart, *this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true); // the readout follows the pointer
}

ChartWidget::~ChartWidget()
{
    for (QAccessible::Id id : entries_)
        if (id != 0)
            QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface* ChartWidget::AccessibleEntry(int index)
{
    if (index < 0)
        return nullptr;
    const auto i = static_cast<std::size_t>(index);
    if (entries_.size() <= i)
        entries_.resize(i + 1, 0);
    if (entries_[i] == 0)
        entries_[i] = QAccessible::registerAccessibleInterface(MakeLegendAccess(*this, index));
    return QAccessible::accessibleInterface(entries_[i]);
}

QList<QAction*> ChartWidget::MenuActions() const
{
    QList<QAction*> commands;
    for (QAction* a : menu_->actions()) {
        if (a->isSeparator())
            continue;
        if (!a->menu()) {
            commands << a;
            continue;
        }
        for (QAction* inside : a->menu()->actions())
            if (!inside->isSeparator())
                commands << inside;
    }
    return commands;
}

// Kept while their shape stays, so an item may change the menu it was run from.
void ChartWidget::MenuItemsChanged()
{
    const auto& items = chart_->MenuItems();
    std::vector<std::pair<String, String>> shape;
    for (const TChartMenuItem& item : items)
        shape.emplace_back(item.Submenu, item.Group);
    if (shape != formShape_ || formItems_.size() != static_cast<qsizetype>(items.size())) {
        formShape_ = std::move(shape);
        MakeFormItems();
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TChartMenuItem& item = items[i];
        QAction* action = formItems_[static_cast<qsizetype>(i)];
        const QString text = QString::fromStdString(item.Text);
        action->setText(text);
        action->setProperty(ActionNameProperty, ItemName(item.Submenu, text));
        action->setStatusTip(QString::fromStdString(item.Hint));
        action->setEnabled(item.Enabled);
        action->setShortcut(QKeySequence(QString::fromStdString(item.Shortcut)));
        action->setCheckable(item.Checked.has_value());
        action->setChecked(item.Checked.value_or(false));
    }
}

void ChartWidget::MakeFormItems()
{
    // Out of the menu at once; deleted later, as one of them may be running.
    for (QAction* a : std::exchange(formItems_, {})) {
        for (QObject* shownIn : a->associatedObjects())
            if (auto* w = qobject_cast<QWidget*>(shownIn))
                w->removeAction(a);
        a->deleteLater();
    }
    for (QObject* part : std::exchange(formParts_, {})) {
        if (auto* separator = qobject_cast<QAction*>(part))
            menu_->removeAction(separator);
        if (auto* submenu = qobject_cast<QMenu*>(part))
            menu_->removeAction(submenu->menuAction());
        part->deleteLater();
    }
    if (formShape_.empty())
        return;
    formParts_ << menu_->addSeparator();
    // A few items: their submenus and groups looked up in lists, in the order made.
    std::vector<std::pair<String, QMenu*>> submenus;
    std::vector<std::pair<std::pair<String, String>, QActionGroup*>> groups;
    for (std::size_t i = 0; i < formShape_.size(); ++i) {
        const String& title = formShape_[i].first;
        QMenu* in = menu_;
        if (!title.empty()) {
            auto made = std::find_if(submenus.begin(), submenus.end(), [&](auto& s) { return s.first == title; });
            if (made == submenus.end()) {
                QMenu* submenu = menu_->addMenu(QString::fromStdString(title));
                formParts_ << submenu;
                made = submenus.insert(submenus.end(), {title, submenu});
            }
            in = made->second;
        }
        QAction* action = new QAction(this);
        in->addAction(action);
        if (!formShape_[i].second.empty()) {
            auto made = std::find_if(groups.begin(), groups.end(), [&](auto& g) { return g.first == formShape_[i]; });
            if (made == groups.end()) {
                auto* choice = new QActionGroup(this);
                choice->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
                formParts_ << choice;
                made = groups.insert(groups.end(), {formShape_[i], choice});
            }
            action->setActionGroup(made->second);
        }
        QObject::connect(action, &QAction::triggered, this, [this, i] { RunMenuItem(i); });
        action->setShortcutContext(Qt::WidgetShortcut); // End in the entry field stays the field's
        addAction(action);
        formItems_ << action;
    }
}

// The form's item `i`: run, or first asked for its number.
void ChartWidget::RunMenuItem(std::size_t i)
{
    if (i >= chart_->MenuItems().size())
        return;
    const TChartMenuItem item = chart_->MenuItems()[i]; // a copy: running it may replace the items
    MenuItemsChanged(); // a mark shows the form's state, not the click's
    if (item.Ask.empty()) {
        if (item.OnClick)
            SafeCall(item.OnClick);
        return;
    }
    bool ok = false;
    const int most = std::numeric_limits<int>::max();
    const int n = QInputDialog::getInt(window(), window()->windowTitle(), QString::fromStdString(item.Ask),
                                       static_cast<int>(std::clamp<long>(item.AskFrom, 1, most)), 1, most, 1, &ok);
    if (ok && item.OnNumber)
        SafeCall([&] { item.OnNumber(n); });
}

bool ChartWidget::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Hide:             // hidden or minimized
    case QEvent::WindowDeactivate: // another window has the focus
    case QEvent::WindowBlocked:    // a modal box opened
    case QEvent::Leave:            // while a button is held, only when another window took the pointer
        Cancel();
        HideReadout();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

// Straight into the window's backing store, one painter unit per device
// pixel from a whole device pixel: the curve's pixels are the ones PaintTo
// computes whatever the scale, with no image of our own copied in after.
void ChartWidget::paintEvent(QPaintEvent* e)
{
    if (!chart_)
        return;
    QPainter p(this);
    const QTransform base = p.deviceTransform();
    const double scale = base.m11();
    if (base.type() > QTransform::TxScale || scale <= 0 || base.m22() != scale) {
        PaintThroughImage(p); // rendered turned or sheared
        return;
    }
    p.setWorldTransform(QTransform::fromTranslate(qRound(base.dx()), qRound(base.dy())) * base.inverted());
    const QRect bounds(0, 0, ToDevice(width(), scale), ToDevice(height(), scale));
    QBackingStore* store = backingStore();
    const bool toStore = store && p.paintEngine() && p.paintEngine()->paintDevice() == store->paintDevice();
    // A part out of its window's bounds gets a paint of its own once it shows.
    const QRegion unpainted = DeviceOutward(visibleRegion() - e->region(), scale);
    look_.Paint(p, bounds, scale, toStore ? &unpainted : nullptr);
    const QRect band = Band(bounds);
    if (!band.isEmpty())
        PaintBand(p, band);
}

void ChartWidget::PaintThroughImage(QPainter& target)
{
    const double dpr = devicePixelRatioF();
    QImage image(ToDevice(width(), dpr), ToDevice(height(), dpr), QImage::Format_RGB32);
    {
        QPainter p(&image);
        look_.Paint(p, image.rect(), dpr, nullptr);
        const QRect band = Band(image.rect());
        if (!band.isEmpty())
            PaintBand(p, band);
    }
    image.setDevicePixelRatio(dpr);
    target.drawImage(QPointF(0, 0), image);
}

Qt::MouseButton ChartWidget::ButtonOf(Gesture g)
{
    switch (g) {
    case Gesture::Zoom:
    case Gesture::Legend:
        return Qt::LeftButton;
    case Gesture::Scroll:
        return Qt::RightButton;
    case Gesture::None:
        break;
    }
    return Qt::NoButton;
}

void ChartWidget::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    if (gesture_ != Gesture::None) {
        // Another button joining in changes nothing; but a press while our
        // button is up means its release went elsewhere.
        if (e->button() != ButtonOf(gesture_) && (e->buttons() & ButtonOf(gesture_)))
            return;
        Cancel();
    }
    const QPoint at = DevicePixel(e->position(), devicePixelRatioF());
    if (e->button() == Qt::LeftButton && chart_ && OnLegend(at)) {
        Begin(Gesture::Legend, at);
        entry_ = chart_->LegendItemAt(DeviceRect(), devicePixelRatioF(), at);
    } else if (e->button() == Qt::LeftButton) {
        Begin(Gesture::Zoom, at);
    } else if (e->button() == Qt::RightButton) {
        Begin(Gesture::Scroll, at);
    }
}

// A quick second press arrives as a double click; it starts a drag all the same.
void ChartWidget::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void ChartWidget::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
    if (!chart_)
        return;
    if (gesture_ == Gesture::None) {
        chart_->SetReadoutAt(DevicePixel(e->position(), devicePixelRatioF()));
        return;
    }
    if (!(e->buttons() & ButtonOf(gesture_))) {
        Cancel(); // the release went elsewhere
        return;
    }
    now_ = DevicePixel(e->position(), devicePixelRatioF());
    if (gesture_ == Gesture::Scroll)
        ScrollTo(now_);
    else if (gesture_ == Gesture::Zoom)
        update();
}

void ChartWidget::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    if (gesture_ != Gesture::None && e->button() == ButtonOf(gesture_) && chart_)
        Finish(DevicePixel(e->position(), devicePixelRatioF()));
}

void ChartWidget::Begin(Gesture g, QPoint at)
{
    if (!chart_)
        return;
    HideReadout(); // it would stand in the way of what the drag shows
    gesture_ = g;
    start_ = now_ = at;
    before_ = chart_->View();
    fixed_.reset();
}

// The view moves by the whole way from where the drag began, measured on the
// view it began with: no error adds up over the moves, and new points
// arriving meanwhile do not shift it.
void ChartWidget::ScrollTo(QPoint at)
{
    const QPoint d = at - start_;
    if (!fixed_) {
        if (d.isNull())
            return;
        chart_->ZoomTo(chart_->BottomRange(), chart_->LeftRange());
        fixed_ = chart_->View();
    }
    chart_->SetView(*fixed_);
    chart_->ScrollByPixels(DeviceRect(), devicePixelRatioF(), d.x(), d.y());
}

void ChartWidget::Finish(QPoint at)
{
    now_ = at;
    bool menu = false;
    if (gesture_ == Gesture::Legend) {
        ClickEntry(at);
    } else if (gesture_ == Gesture::Scroll) {
        ScrollTo(at);
        menu = !fixed_; // it never moved: a right click
    } else {
        // Towards the lower right zooms into what the band shows, towards the
        // upper left undoes.
        const QPoint d = at - start_;
        const double dpr = devicePixelRatioF();
        const QRect band = Band(DeviceRect());
        if (d.x() > 0 && d.y() > 0 && band.width() > ToDevice(MinDrag, dpr) && band.height() > ToDevice(MinDrag, dpr))
            chart_->ZoomToPixels(DeviceRect(), dpr, band);
        else if (d.x() < 0 && d.y() < 0)
            chart_->UndoZoom();
    }
    gesture_ = Gesture::None;
    fixed_.reset();
    update();
    if (menu)
        OpenMenu(mapToGlobal(at));
}

// Qt asks for the menu when the right button goes down, but that press may
// start a scroll: the menu opens on a release that did not move. The menu
// key opens it at once.
void ChartWidget::contextMenuEvent(QContextMenuEvent* e)
{
    e->accept();
    if (e->reason() != QContextMenuEvent::Mouse)
        OpenMenu(mapToGlobal(rect().center()));
}

void ChartWidget::OpenMenu(QPoint global)
{
    HideReadout();
    menu_->popup(global);
}

void ChartWidget::HideReadout()
{
    if (chart_)
        chart_->SetReadoutAt(std::nullopt);
}

// Left and Right move the readout a pixel column, ten with Shift, starting
// from the middle of the plot; Escape hides it. True when the key was one of those.
bool ChartWidget::ReadoutKey(const QKeyEvent& e)
{
    const Qt::KeyboardModifiers mods = e.modifiers() & ~Qt::KeypadModifier;
    const std::optional<QPoint> at = chart_->ReadoutAt();
    if (e.key() == Qt::Key_Escape && mods == Qt::NoModifier && at) {
        HideReadout();
        return true;
    }
    if ((e.key() != Qt::Key_Left && e.key() != Qt::Key_Right) || (mods != Qt::NoModifier && mods != Qt::ShiftModifier))
        return false;
    const QRect wall = chart_->WallRect(DeviceRect(), devicePixelRatioF());
    if (wall.isEmpty())
        return false;
    if (!at || !wall.contains(*at)) {
        chart_->SetReadoutAt(wall.center());
        return true;
    }
    const int step = (mods == Qt::ShiftModifier ? 10 : 1) * (e.key() == Qt::Key_Left ? -1 : 1);
    chart_->SetReadoutAt(QPoint(std::clamp(at->x() + step, wall.left(), wall.right()), at->y()));
    return true;
}

bool ChartWidget::OnLegend(QPoint at) const
{
    return chart_ && chart_->LegendRect(DeviceRect(), devicePixelRatioF()).contains(at);
}

// A click stays within a few pixels and ends on the entry it began on.
void ChartWidget::ClickEntry(QPoint at)
{
    const double dpr = devicePixelRatioF();
    const QPoint d = at - start_;
    const int entry = std::exchange(entry_, -1);
    if (entry < 0 || std::abs(d.x()) > ToDevice(MinDrag, dpr) || std::abs(d.y()) > ToDevice(MinDrag, dpr) ||
        chart_->LegendItemAt(DeviceRect(), dpr, at) != entry)
        return;
    chart_->FocusLegendItem(entry, DeviceRect(), dpr);
    setFocus(Qt::MouseFocusReason);
    chart_->ToggleSeries(entry);
}

// Over the legend the wheel scrolls its entries, three rows a notch.
void ChartWidget::wheelEvent(QWheelEvent* e)
{
    const double dpr = devicePixelRatioF();
    if (!chart_ || !OnLegend(DevicePixel(e->position(), dpr))) {
        e->ignore();
        return;
    }
    e->accept();
    wheelDelta_ += e->angleDelta().y();
    const int rows = wheelDelta_ / 40; // 120 a notch
    wheelDelta_ -= rows * 40;
    if (rows != 0)
        chart_->ScrollLegend(-rows, DeviceRect(), dpr);
}

// Left and Right are the readout's; Home and End stay free.
void ChartWidget::keyPressEvent(QKeyEvent* e)
{
    if (chart_ && ReadoutKey(*e)) {
        e->accept();
        return;
    }
    const double dpr = devicePixelRatioF();
    if (!chart_ || !chart_->Legend().Visible || chart_->SeriesCount() == 0 || e->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(e);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        chart_->FocusLegendItem(chart_->FocusedLegendItem() + (e->key() == Qt::Key_Up ? -1 : 1), DeviceRect(), dpr);
        break;
    case Qt::Key_Space:
        chart_->FocusLegendItem(chart_->FocusedLegendItem(), DeviceRect(), dpr);
        chart_->ToggleSeries(chart_->FocusedLegendItem());
        break;
    default:
        QWidget::keyPressEvent(e);
        return;
    }
    e->accept();
}

void ChartWidget::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    // The mark in view, however far the wheel scrolled the legend.
    if (chart_ && chart_->Legend().Visible && chart_->FocusedLegendItem() >= 0)
        chart_->FocusLegendItem(chart_->FocusedLegendItem(), DeviceRect(), devicePixelRatioF());
    if (chart_)
        chart_->Invalidate(); // the legend's mark
    if (QAccessible::isActive() && chart_ && chart_->Legend().Visible && chart_->FocusedLegendItem() >= 0) {
        QAccessibleEvent focus(AccessibleEntry(chart_->FocusedLegendItem()), QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void ChartWidget::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    if (chart_)
        chart_->Invalidate();
}

void ChartWidget::Cancel()
{
    if (gesture_ == Gesture::None)
        return;
    const bool viewMoved = gesture_ != Gesture::Legend;
    gesture_ = Gesture::None;
    entry_ = -1;
    fixed_.reset();
    if (chart_ && viewMoved)
        chart_->SetView(before_);
    update();
}

QRect ChartWidget::DeviceRect() const
{
    const double dpr = devicePixelRatioF();
    return QRect(0, 0, ToDevice(width(), dpr), ToDevice(height(), dpr));
}

QRect ChartWidget::Band(const QRect& bounds) const
{
    if (gesture_ != Gesture::Zoom || now_ == start_ || !chart_)
        return {};
    return chart_->ZoomArea(bounds, devicePixelRatioF(), QRect(start_, now_).normalized());
}

void ChartWidget::PaintBand(QPainter& p, const QRect& band) const
{
    QColor fill = palette().color(QPalette::Highlight);
    fill.setAlpha(40);
    p.fillRect(band, fill);
    QPen pen(palette().color(QPalette::WindowText), 1, Qt::DashLine);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(band.adjusted(0, 0, -1, -1)); // an outline on the band's own edge pixels
}

} // namespace vcl::chart
