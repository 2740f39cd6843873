/*
 * Presents one entry of a chart's legend to assistive tools as a check box. An entry copies
 * nothing from the series: it keeps the widget and an index and looks the series up again on each
 * query, so title, visibility and position are those of the moment. Once the widget is gone or the
 * index is past the last series, queries answer invalid or empty. Actions go back through the
 * chart, which toggles the series.
 */
#include "LegendAccess.h"

#include "ChartWidget.h"

#include <QPointer>
#include <QWindow>

#include <cmath>

namespace vcl::chart {

namespace {

class LegendEntry final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    LegendEntry(ChartWidget& widget, int index) : widget_(&widget), index_(index) {}

    bool isValid() const override { return Series() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return widget_ ? widget_->window()->windowHandle() : nullptr; }

    QAccessibleInterface* parent() const override
    {
        return widget_ ? QAccessible::queryAccessibleInterface(widget_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        const TChartSeries* s = Series();
        if (!s || t != QAccessible::Name)
            return {};
        return QString::fromStdString(s->Title());
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::CheckBox; }

    QAccessible::State state() const override
    {
        QAccessible::State st;
        const TChartSeries* s = Series();
        if (!s) {
            st.invalid = true;
            return st;
        }
        st.checkable = true;
        st.checked = s->Visible();
        st.focusable = true;
        // The chart tracks its focused item apart from the widget's own focus, so both must match.
        // Series() was not null above, so the widget and chart exist here.
        st.focused = widget_->hasFocus() && widget_->Chart()->FocusedLegendItem() == index_;
        st.offscreen = Rect().isEmpty(); // scrolled out of the legend's view
        return st;
    }

    // In logical pixels on the screen, as Qt gives every other rectangle.
    QRect rect() const override
    {
        const QRect device = Rect();
        if (device.isEmpty() || !widget_)
            return {};
        // Device pixels are rounded outwards so that the logical rectangle covers the whole entry.
        // QRect's right and bottom are inclusive, hence the +1 and -1: at a ratio of 1.5, device
        // columns 10 to 20 become logical 6 to 13.
        const double dpr = widget_->devicePixelRatioF();
        const QRect logical(QPoint(static_cast<int>(std::floor(device.left() / dpr)),
                                   static_cast<int>(std::floor(device.top() / dpr))),
                            QPoint(static_cast<int>(std::ceil((device.right() + 1) / dpr)) - 1,
                                   static_cast<int>(std::ceil((device.bottom() + 1) / dpr)) - 1));
        return logical.translated(widget_->mapToGlobal(QPoint(0, 0)));
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // The cast matters: the action base sits at another address than the object, and a void*
        // cannot adjust itself later.
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {toggleAction(), pressAction()}; }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        return actionNames().contains(name) ? QStringList{QStringLiteral("Space")} : QStringList{};
    }
    void doAction(const QString& name) override
    {
        // Toggle and press do the same. Unknown names are ignored.
        if (isValid() && actionNames().contains(name))
            widget_->Chart()->ToggleSeries(index_);
    }

private:
    TChartSeries* Series() const
    {
        TChart* chart = widget_ ? widget_->Chart() : nullptr;
        // Checked on each call, since the series count can shrink after the entry was made.
        if (!chart || index_ >= chart->SeriesCount())
            return nullptr;
        return chart->Series(index_);
    }

    QRect Rect() const
    {
        TChart* chart = widget_ ? widget_->Chart() : nullptr;
        return chart ? chart->LegendItemRect(widget_->DeviceRect(), widget_->devicePixelRatioF(), index_) : QRect();
    }

    // Turns null when the widget is destroyed.
    QPointer<ChartWidget> widget_;
    int index_;
};

} // namespace

QAccessibleInterface* MakeLegendAccess(ChartWidget& widget, int index) { return new LegendEntry(widget, index); }

} // namespace vcl::chart
