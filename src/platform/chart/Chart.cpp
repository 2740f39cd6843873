#include "Chart.h"

#include "ChartFrame.h"
#include "ChartWidget.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace vcl {

namespace {

TChart& C(TComponent& c) { return static_cast<TChart&>(c); }


TBrushStyle BrushStyle(const PropValue& v)
{
    const auto& id = AsIdent(v);
    if (id == "bsSolid")
        return TBrushStyle::bsSolid;
    if (id == "bsClear")
        return TBrushStyle::bsClear;
    throw EReadError("unknown brush style " + id);
}

double Limit(const PropValue& v) { return static_cast<double>(AsInt(v)); }

// The five scaling properties of one axis, e.g. "LeftAxis.Minimum".
template <TChartAxis TChart::*Axis>
std::array<PropInfo, 5> AxisProperties(std::string_view automatic, std::string_view autoMin,
                                       std::string_view autoMax, std::string_view minimum, std::string_view maximum)
{
    return {{
        {automatic, [](TComponent& c, const PropValue& v) { (C(c).*Axis).Automatic = AsBool(v); C(c).Invalidate(); }},
        {autoMin, [](TComponent& c, const PropValue& v) { (C(c).*Axis).AutomaticMinimum = AsBool(v); C(c).Invalidate(); }},
        {autoMax, [](TComponent& c, const PropValue& v) { (C(c).*Axis).AutomaticMaximum = AsBool(v); C(c).Invalidate(); }},
        {minimum, [](TComponent& c, const PropValue& v) { (C(c).*Axis).Minimum = Limit(v); C(c).Invalidate(); }},
        {maximum, [](TComponent& c, const PropValue& v) { (C(c).*Axis).Maximum = Limit(v); C(c).Invalidate(); }},
    }};
}

std::vector<PropInfo> ChartProperties()
{
    std::vector<PropInfo> props{
        {"Color", [](TComponent& c, const PropValue& v) { C(c).Color = AsColor(v); C(c).Invalidate(); }},
        {"Title.Text.Strings", [](TComponent& c, const PropValue& v) { C(c).Title.Text = AsStrings(v); C(c).Invalidate(); }},
        {"Title.Visible", [](TComponent& c, const PropValue& v) { C(c).Title.Visible = AsBool(v); C(c).Invalidate(); }},
        {"BackWall.Brush.Color", [](TComponent& c, const PropValue& v) { C(c).BackWall.Brush.Color = AsColor(v); C(c).Invalidate(); }},
        {"BackWall.Brush.Style", [](TComponent& c, const PropValue& v) { C(c).BackWall.Brush.Style = BrushStyle(v); C(c).Invalidate(); }},
        {"Legend.Visible", [](TComponent& c, const PropValue& v) { C(c).Legend.Visible = AsBool(v); C(c).Invalidate(); }},
        {"View3D", [](TComponent& c, const PropValue& v) { C(c).View3D = AsBool(v); C(c).Invalidate(); }},
    };
    for (const auto& p : AxisProperties<&TChart::LeftAxis>("LeftAxis.Automatic", "LeftAxis.AutomaticMinimum",
                                                           "LeftAxis.AutomaticMaximum", "LeftAxis.Minimum",
                                                           "LeftAxis.Maximum"))
        props.push_back(p);
    for (const auto& p : AxisProperties<&TChart::BottomAxis>("BottomAxis.Automatic", "BottomAxis.AutomaticMinimum",
                                                             "BottomAxis.AutomaticMaximum", "BottomAxis.Minimum",
                                                             "BottomAxis.Maximum"))
        props.push_back(p);
    return props;
}

} // namespace

TChart::TChart(TComponent* owner) : TWinControl(owner)
{
    SetWidget(new chart::ChartWidget(*this));
    SetTabStop(false);
}

TChart::~TChart()
{
    for (TChartSeries* s : std::vector<TChartSeries*>(series_))
        s->SetParentChart(nullptr);
    if (auto* w = static_cast<chart::ChartWidget*>(Widget())) {
        w->Detach();
        delete w;
    }
}

chart::ChartText& TChart::Text() const
{
    if (!text_)
        text_ = std::make_unique<chart::ChartText>();
    return *text_;
}

void TChart::SeriesChanged(TChartSeries&)
{
    Invalidate();
    AccessibleDescriptionChanged();
}

String TChart::AccessibleDescription() const
{
    const auto number = [](double v) { return QString::number(v, 'g', 15); };
    std::size_t points = 0;
    const TChartSeries* last = nullptr;
    for (const TChartSeries* s : series_) {
        points += s->Count();
        if (s->Count() > 0)
            last = s;
    }
    QString text = QStringLiteral("Line chart, %1 points").arg(points);
    if (last)
        text += QStringLiteral(", last value %1").arg(number(last->YValue(last->Count() - 1)));
    const AxisRange v = LeftRange();
    text += QStringLiteral(", vertical axis from %1 to %2").arg(number(v.Min), number(v.Max));
    return text.toStdString();
}

void TChart::AddSeries(TChartSeries& series)
{
    if (std::find(series_.begin(), series_.end(), &series) == series_.end())
        series_.push_back(&series);
    Invalidate();
}

void TChart::RemoveSeries(TChartSeries& series)
{
    series_.erase(std::remove(series_.begin(), series_.end(), &series), series_.end());
    Invalidate();
}

void TChart::Invalidate()
{
    if (QWidget* w = Widget())
        w->update();
}

AxisRange TChart::DataRange(bool vertical, bool& any) const
{
    AxisRange r;
    any = false;
    for (const TChartSeries* s : series_) {
        if (s->Count() == 0)
            continue;
        double lo, hi;
        if (vertical) {
            lo = s->YStore().Min() * s->YValues.Multiplier;
            hi = s->YStore().Max() * s->YValues.Multiplier;
        } else {
            lo = s->XValue(0);
            hi = s->XValue(s->Count() - 1);
        }
        if (lo > hi)
            std::swap(lo, hi); // a negative multiplier
        r.Min = any ? std::min(r.Min, lo) : lo;
        r.Max = any ? std::max(r.Max, hi) : hi;
        any = true;
    }
    return r;
}

AxisRange TChart::AxisRangeOf(const TChartAxis& axis, bool vertical) const
{
    bool any = false;
    const AxisRange data = DataRange(vertical, any);
    AxisRange r{axis.Minimum, axis.Maximum};
    if (any) {
        if (axis.MinimumFromData())
            r.Min = data.Min;
        if (axis.MaximumFromData())
            r.Max = data.Max;
    } else {
        // No data: an automatic end meets the fixed one, or both sit at 0.
        if (axis.MinimumFromData())
            r.Min = axis.MaximumFromData() ? 0 : axis.Maximum;
        if (axis.MaximumFromData())
            r.Max = r.Min;
    }
    return chart::Drawable(r);
}

AxisRange TChart::LeftRange() const { return AxisRangeOf(LeftAxis, true); }
AxisRange TChart::BottomRange() const { return AxisRangeOf(BottomAxis, false); }

void TChart::Remember()
{
    if (!saved_)
        saved_.emplace(BottomAxis, LeftAxis);
}

void TChart::ZoomTo(AxisRange bottom, AxisRange left)
{
    Remember();
    const auto fix = [](TChartAxis& axis, AxisRange r) {
        axis.Automatic = axis.AutomaticMinimum = axis.AutomaticMaximum = false;
        axis.Minimum = std::min(r.Min, r.Max);
        axis.Maximum = std::max(r.Min, r.Max);
    };
    fix(BottomAxis, bottom);
    fix(LeftAxis, left);
    Invalidate();
}

void TChart::ScrollBy(double dx, double dy)
{
    const AxisRange b = BottomRange();
    const AxisRange l = LeftRange();
    ZoomTo({b.Min + dx, b.Max + dx}, {l.Min + dy, l.Max + dy});
}

void TChart::UndoZoom()
{
    if (!saved_)
        return;
    BottomAxis = saved_->first;
    LeftAxis = saved_->second;
    saved_.reset();
    Invalidate();
}

void TChart::SetView(const TView& view)
{
    BottomAxis = view.Bottom;
    LeftAxis = view.Left;
    saved_ = view.Saved;
    Invalidate();
}

QRect TChart::ZoomArea(const QRect& bounds, double scale, const QRect& area) const
{
    return area.normalized() & Layout(bounds, scale).Wall();
}

void TChart::ZoomToPixels(const QRect& bounds, double scale, const QRect& area)
{
    const Frame f = Layout(bounds, scale);
    const QRect wall = area.normalized() & f.Wall();
    if (wall.isEmpty())
        return;
    const QRect r = wall.translated(-f.depth, f.depth); // from the wall the curve is drawn on
    ZoomTo({f.x.ValueAt(r.left()), f.x.ValueAt(r.right())}, {f.y.ValueAt(r.bottom()), f.y.ValueAt(r.top())});
}

void TChart::ScrollByPixels(const QRect& bounds, double scale, int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return;
    const Frame f = Layout(bounds, scale);
    // The data follows the mouse.
    ScrollBy(-dx / f.x.Scale(), -dy / f.y.Scale());
}

const ClassInfo& TChart::Class()
{
    static const ClassInfo info{
        "TChart",
        &TWinControl::Class(),
        [](TComponent* owner) -> TComponent* { return new TChart(owner); },
        ChartProperties(),
        {},
    };
    return info;
}

void RegisterChartClasses()
{
    RegisterClass(TChart::Class());
    RegisterClass(TLineSeries::Class());
}

} // namespace vcl
