#include "Chart.h"

#include "ChartExport.h"
#include "ChartLook.h"
#include "ChartPaint.h"
#include "ChartReadout.h"
#include "ChartText.h"
#include "ChartWidget.h"

#include "platform/rtl/ClassTable.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace vcl {

namespace {

// Stores a setting that differs; true when it did, and the chart must look again.
template <typename V>
bool Change(V& field, const V& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

constexpr EnumName<TBrushStyle> brushStyles[] = {{"bsSolid", TBrushStyle::bsSolid}, {"bsClear", TBrushStyle::bsClear}};

const PropTable<TChartAxis>& AxisProperties()
{
    static const PropTable<TChartAxis> table{
        Property("Automatic", &TChartAxis::Automatic, true),
        Property("AutomaticMinimum", &TChartAxis::AutomaticMinimum, true),
        Property("AutomaticMaximum", &TChartAxis::AutomaticMaximum, true),
        Property("Minimum", &TChartAxis::Minimum, 0.0),
        Property("Maximum", &TChartAxis::Maximum, 0.0),
    };
    return table;
}

const PropTable<TChartBrush>& BrushProperties()
{
    static const PropTable<TChartBrush> table{
        Property("Color", &TChartBrush::Color, clWhite, ColorNameOrNumber{}),
        Property("Style", &TChartBrush::Style, TBrushStyle::bsSolid, Enum(brushStyles, "brush style")),
    };
    return table;
}

const PropTable<TChartWall>& WallProperties()
{
    static const PropTable<TChartWall> table{Nested("Brush", &TChartWall::Brush, BrushProperties)};
    return table;
}

const PropTable<StringList>& StringsProperties()
{
    // The list itself, as its one property.
    static const PropTable<StringList> table{
        Property<StringList>("Strings", [](StringList& l, const PropValue& v) { l = AsStrings(v); }),
    };
    return table;
}

const PropTable<TChartTitle>& TitleProperties()
{
    static const PropTable<TChartTitle> table{
        Nested("Text", &TChartTitle::Text, StringsProperties),
        Property("Visible", &TChartTitle::Visible, true),
    };
    return table;
}

const PropTable<TChartLegend>& LegendProperties()
{
    static const PropTable<TChartLegend> table{Property("Visible", &TChartLegend::Visible, true)};
    return table;
}

QString Number(double v) { return QString::number(v, 'g', 15); }

// Six significant digits, whole numbers whole: "21.25", "40", "1234567", "1.5e-07".
QString ShortNumber(double v)
{
    if (v == std::trunc(v) && std::fabs(v) < 1e15)
        return QString::number(v == 0 ? 0.0 : v, 'f', 0);
    return QString::number(v, 'g', 6);
}

// "min 1.5  max 40  mean 21.25  last 21.5" of the points within `shown`,
// in the series' own units; "no values" when none of them is a number.
QString StatisticsOf(const TChartSeries& s, AxisRange shown, const QString& gap)
{
    const auto [first, end] = s.PointsWithin(shown.Min, shown.Max);
    const RangeStats r = first < end ? s.YStore().StatsOf(first, end) : RangeStats{};
    if (r.numbers == 0)
        return QStringLiteral("no values");
    const double k = s.YValues().Multiplier;
    const double lo = std::min(r.min * k, r.max * k), hi = std::max(r.min * k, r.max * k);
    QString text = QStringLiteral("min %1%5max %2%5mean %3%5last %4")
                       .arg(ShortNumber(lo), ShortNumber(hi), ShortNumber(r.mean * k), ShortNumber(r.last * k), gap);
    // On a logarithmic axis the numbers not above 0 are gaps: said, not hidden.
    if (s.Logarithmic())
        if (const std::size_t off = s.Drawn().StatsOf(first, end).gaps - r.gaps; off > 0)
            text += gap + QStringLiteral("%1 not drawn (\u2264 0)").arg(off);
    return text;
}

QString Time(double seconds) { return QString::fromStdString(chart::IsoTime(seconds)); }

// "4 points, last value 7"; points kept after older ones were dropped say
// from which X: "4 points from x 9000". With time X, in the form saved
// data has: "4 points from 2026-12-16T18:37:23Z, last value 7 at
// 2026-12-16T18:37:25.5Z". With `shown`, what the statistics line says follows.
QString PointsAndLast(const TChartSeries& s, const std::optional<AxisRange>& shown, bool time)
{
    QString t = QStringLiteral("%1 points").arg(s.YStore().Numbers());
    if (s.First() > 0 && s.Count() > 0)
        t += time ? QStringLiteral(" from %1").arg(Time(s.XValue(0)))
                  : QStringLiteral(" from x %1").arg(Number(s.XValue(0)));
    const ValueStore& ys = s.YStore();
    for (std::size_t i = ys.Count(); i-- > 0;) {
        if (std::isnan(ys[i]))
            continue;
        t += QStringLiteral(", last value %1").arg(Number(s.YValue(i)));
        if (time)
            t += QStringLiteral(" at %1").arg(Time(s.XValue(i)));
        break;
    }
    if (shown && s.Visible())
        t += QStringLiteral(", shown: ") + StatisticsOf(s, *shown, QStringLiteral(", "));
    return t;
}

// "temp (hidden): 3 points, last value 21.5".
QString Entry(const TChartSeries& s, const std::optional<AxisRange>& shown, bool time)
{
    QString t = QString::fromStdString(s.Title());
    if (!s.Visible())
        t += QStringLiteral(" (hidden)");
    return t + QStringLiteral(": ") + PointsAndLast(s, shown, time);
}

} // namespace

TChart::TChart(TOwner owner)
    : TWinControl(owner), look_(std::make_unique<chart::ChartLook>(AsSource(), [this] { Settle(); }))
{
    screen_ = new chart::ChartWidget(*this, *look_);
    look_->Attach(*screen_);
    SetWidget(screen_);
    SetTabStop(false);
}

TChart::~TChart() = default;

chart::ChartText& TChart::Text() const
{
    if (!text_)
        text_ = std::make_unique<chart::ChartText>();
    return *text_;
}

void TChart::SeriesChanged()
{
    // A burst of changes (a curve filled in one go) costs one look at the
    // picture and one notice to screen readers, once the burst is over.
    pointsChanged_ = true;
    Invalidate();
}

void TChart::Settle()
{
    const bool moved = std::exchange(readoutMoved_, false);
    if (!std::exchange(pointsChanged_, false) && !moved)
        return;
    AccessibleDescriptionChanged();
    AnnounceVisibility();
}

// One unnamed curve reads as it always did: "Line chart, 4 points, last value
// 7, vertical axis ..."; several, or a named one, name each with its points
// and last value: "Line chart, 2 curves; temp: 3 points, last value 21.5;
// hum (hidden): ...; vertical axis ...". Points kept after older ones were
// dropped say from which X: "4 points from x 9000".
String TChart::AccessibleDescription() const
{
    const bool one = series_.size() == 1 && series_.front()->DataName().empty();
    std::optional<AxisRange> shown;
    if (statistics_)
        shown = BottomRange();
    QString text = QStringLiteral("Line chart");
    if (one)
        text += QStringLiteral(", ") + PointsAndLast(*series_.front(), shown, bottomAxis_.DateTime);
    else if (series_.empty())
        text += QStringLiteral(", 0 points");
    if (series_.size() > 1)
        text += QStringLiteral(", %1 curves").arg(series_.size());
    if (!one)
        for (const TChartSeries* s : series_)
            text += QStringLiteral("; ") + Entry(*s, shown, bottomAxis_.DateTime);
    const AxisRange v = LeftRange();
    text += !one && !series_.empty() ? QStringLiteral("; ") : QStringLiteral(", ");
    text += QStringLiteral("vertical axis from %1 to %2").arg(Number(v.Min), Number(v.Max));
    if (leftAxis_.Logarithmic)
        text += QStringLiteral(", logarithmic");
    if (const QString readout = SpokenReadout(); !readout.isEmpty())
        text += QStringLiteral("; ") + readout;
    if (!spokenNote_.empty())
        text += QStringLiteral("; ") + QString::fromStdString(spokenNote_);
    return text.toStdString();
}

int TChart::AccessibleChildCount() const
{
    return legend_.Visible ? SeriesCount() : 0;
}

QAccessibleInterface* TChart::AccessibleChild(int index) const
{
    if (!screen_ || index < 0 || index >= AccessibleChildCount())
        return nullptr;
    return screen_->AccessibleEntry(index);
}

void TChart::SetMenuItems(std::vector<TChartMenuItem> items)
{
    menuItems_ = std::move(items);
    if (screen_)
        screen_->MenuItemsChanged();
}

QList<QAction*> TChart::AccessibleActions() const
{
    return screen_ ? screen_->MenuActions() : QList<QAction*>{};
}

bool TChart::InTabChain() const
{
    return TabStop() || (legend_.Visible && !series_.empty());
}

// Screen readers hear a curve shown or hidden however it came about.
void TChart::AnnounceVisibility()
{
    announced_.resize(series_.size(), true);
    for (std::size_t i = 0; i < series_.size(); ++i) {
        const bool shown = series_[i]->Visible();
        if (announced_[i] == shown)
            continue;
        announced_[i] = shown;
        QAccessibleInterface* entry = AccessibleChild(static_cast<int>(i));
        if (!entry || !QAccessible::isActive())
            continue;
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent e(entry, changed);
        QAccessible::updateAccessibility(&e);
    }
}

void TChart::SetTitle(const TChartTitle& title)
{
    if (!Change(title_, title))
        return;
    Invalidate();
    UpdateAccessibleName();
}

void TChart::SetBackWall(const TChartWall& wall)
{
    if (Change(backWall_, wall))
        Invalidate();
}

void TChart::SetLeftAxis(const TChartAxis& axis)
{
    if (!Change(leftAxis_, axis))
        return;
    SyncLogarithmic();
    Invalidate();
}

void TChart::SyncLogarithmic()
{
    for (TChartSeries* s : series_)
        s->SetLogarithmic(leftAxis_.Logarithmic);
}

void TChart::SetBottomAxis(const TChartAxis& axis)
{
    if (Change(bottomAxis_, axis))
        Invalidate();
}

void TChart::SetLegend(const TChartLegend& legend)
{
    if (!Change(legend_, legend))
        return;
    Invalidate();
    TabChainChanged();
}

void TChart::SetSpokenNote(const String& note)
{
    if (Change(spokenNote_, note))
        AccessibleDescriptionChanged();
}

void TChart::SetStatistics(bool on)
{
    if (!Change(statistics_, on))
        return;
    Invalidate();
    AccessibleDescriptionChanged();
}

void TChart::SetView3D(bool on)
{
    if (Change(view3D_, on))
        Invalidate();
}

void TChart::SetColor(TColor color)
{
    if (Change(color_, color))
        Invalidate();
}

String TChart::ShownName() const
{
    String name;
    for (const String& line : title_.Text)
        name += (name.empty() ? "" : " ") + Trim(line);
    return name;
}

void TChart::Notification(TComponent& component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    if (operation == TOperation::opRemove) {
        // By address only: a series going away may be half taken down already.
        const auto gone = [&](const TChartSeries* s) { return static_cast<const TComponent*>(s) == &component; };
        if (std::erase_if(series_, gone) > 0) {
            Invalidate();
            if (series_.empty())
                TabChainChanged();
        }
        return;
    }
    auto* series = dynamic_cast<TChartSeries*>(&component);
    if (!series)
        return;
    if (std::find(series_.begin(), series_.end(), series) == series_.end()) {
        series_.push_back(series);
        if (series_.size() == 1)
            TabChainChanged();
    }
    series->SetLogarithmic(leftAxis_.Logarithmic);
    series->SetOnPointsChanged([this] { SeriesChanged(); });
    Invalidate();
}

void TChart::Invalidate()
{
    if (look_)
        look_->Invalidate();
}

void TChart::SetMostFramesASecond(int frames)
{
    if (look_)
        look_->SetFrameInterval(frames > 0 ? 1.0 / frames : 0);
}

void TChart::LookNow()
{
    if (look_)
        look_->LookNow();
}

// A series' X from its point `first` on; with the bottom axis following,
// only its newest LastPoints (X ascending: a negative multiplier shows all).
bool TChart::XRangeOf(const TChartSeries& s, AxisRange& out) const
{
    const std::size_t n = s.Count();
    const std::size_t last = bottomAxis_.LastPoints;
    const bool follows = last > 0 && n > last && s.XValues().Multiplier > 0;
    out = {s.XValue(follows ? n - last : 0), s.XValue(n - 1)};
    if (out.Min > out.Max)
        std::swap(out.Min, out.Max);
    return true;
}

// A series' Y, of the points within `shown` when given; false when it has
// no number there.
bool TChart::YRangeOf(const TChartSeries& s, const std::optional<AxisRange>& shown, AxisRange& out) const
{
    const ValueStore& ys = s.Drawn();
    vcl::MinMax m{ys.Min(), ys.Max()};
    if (shown) {
        const auto [first, end] = s.PointsWithin(shown->Min, shown->Max);
        m = first < end ? ys.Range(first, end) : vcl::NoNumbers;
    }
    if (m.min > m.max)
        return false; // NaN alone: nothing to show
    const double k = s.DrawnMultiplier();
    out = {std::min(m.min * k, m.max * k), std::max(m.min * k, m.max * k)};
    return true;
}

AxisRange TChart::DataRange(bool vertical, bool& any) const
{
    std::optional<AxisRange> shown;
    if (vertical && leftAxis_.FitShown)
        shown = BottomRange();
    AxisRange r;
    any = false;
    for (const TChartSeries* s : series_) {
        if (s->Count() == 0 || !s->Visible())
            continue;
        AxisRange own;
        if (!(vertical ? YRangeOf(*s, shown, own) : XRangeOf(*s, own)))
            continue;
        // Following, the newest stretch of the curve reaching furthest ends
        // where the others' newest do: the latest start wins.
        const bool latestStart = !vertical && bottomAxis_.LastPoints > 0;
        r.Min = !any ? own.Min : latestStart ? std::max(r.Min, own.Min) : std::min(r.Min, own.Min);
        r.Max = any ? std::max(r.Max, own.Max) : own.Max;
        any = true;
    }
    if (!vertical && any && bottomAxis_.LastSpan > 0)
        r.Min = std::max(r.Min, r.Max - bottomAxis_.LastSpan);
    return r;
}

AxisRange TChart::AxisRangeOf(const TChartAxis& axis, bool vertical) const
{
    bool any = false;
    const AxisRange data = DataRange(vertical, any);
    AxisRange r{axis.Minimum, axis.Maximum};
    bool minFromData = axis.MinimumFromData(), maxFromData = axis.MaximumFromData();
    if (vertical && axis.Logarithmic) {
        // Drawn as logarithms; an end with none comes from the data.
        minFromData = minFromData || !(r.Min > 0);
        maxFromData = maxFromData || !(r.Max > 0);
        r = {minFromData ? 0 : std::log10(r.Min), maxFromData ? 0 : std::log10(r.Max)};
    }
    if (any) {
        if (minFromData)
            r.Min = data.Min;
        else if (axis.ExtendBelowMinimum)
            r.Min = std::min(r.Min, data.Min);
        if (maxFromData)
            r.Max = data.Max;
    } else {
        // No data: an automatic end meets the fixed one, or both sit at 0.
        if (minFromData)
            r.Min = maxFromData ? 0 : r.Max;
        if (maxFromData)
            r.Max = r.Min;
    }
    return chart::Drawable(r);
}

AxisRange TChart::LeftValues(AxisRange drawn) const
{
    if (!leftAxis_.Logarithmic)
        return drawn;
    return {std::pow(10.0, drawn.Min), std::pow(10.0, drawn.Max)};
}

AxisRange TChart::LeftRange() const { return LeftValues(DrawnLeftRange()); }
AxisRange TChart::BottomRange() const { return AxisRangeOf(bottomAxis_, false); }

void TChart::Remember()
{
    if (!saved_)
        saved_.emplace(bottomAxis_, leftAxis_);
}

void TChart::ZoomTo(AxisRange bottom, AxisRange left)
{
    Remember();
    const auto fixed = [](const TChartAxis& was, AxisRange r) {
        TChartAxis axis;
        axis.Automatic = axis.AutomaticMinimum = axis.AutomaticMaximum = false;
        axis.Minimum = std::min(r.Min, r.Max);
        axis.Maximum = std::max(r.Min, r.Max);
        // What its values are shown as stays: times, logarithms.
        axis.DateTime = was.DateTime;
        axis.Logarithmic = was.Logarithmic;
        return axis;
    };
    SetBottomAxis(fixed(bottomAxis_, bottom));
    SetLeftAxis(fixed(leftAxis_, left));
    ViewMoved();
}

void TChart::ScrollBy(double dx, double dy)
{
    const AxisRange b = BottomRange();
    const AxisRange l = DrawnLeftRange();
    ZoomTo({b.Min + dx, b.Max + dx}, LeftValues({l.Min + dy, l.Max + dy}));
}

void TChart::ViewMoved()
{
    // The description says the axes' ranges and what is shown: news to screen readers.
    pointsChanged_ = true;
    if (viewChanged_)
        viewChanged_();
}

void TChart::UndoZoom()
{
    if (!saved_)
        return;
    const auto [bottom, left] = *std::exchange(saved_, std::nullopt);
    SetBottomAxis(bottom);
    SetLeftAxis(left);
    ViewMoved();
}

void TChart::SetView(const TView& view)
{
    bottomAxis_ = view.Bottom;
    leftAxis_ = view.Left;
    saved_ = view.Saved;
    SyncLogarithmic();
    Invalidate();
    ViewMoved();
}

QRect TChart::ZoomArea(const QRect& bounds, double scale, const QRect& area) const
{
    return area.normalized() & Layout(bounds, scale).box.Wall();
}

void TChart::ZoomToPixels(const QRect& bounds, double scale, const QRect& area)
{
    const chart::Layout f = Layout(bounds, scale);
    const QRect wall = area.normalized() & f.box.Wall();
    if (wall.isEmpty())
        return;
    const QRect r = wall.translated(-f.box.depth, f.box.depth); // from the wall the curve is drawn on
    const AxisRange bottom{f.axes.x.ValueAt(r.left()), f.axes.x.ValueAt(r.right())};
    const AxisRange left{f.axes.y.ValueAt(r.bottom()), f.axes.y.ValueAt(r.top())}; // as drawn
    // Past about a billionth of its values a span has too few digits left to
    // map pixels or label ticks: such a zoom is refused, not rounded away.
    const auto tooNarrow = [](AxisRange a) {
        const double span = std::abs(a.Max - a.Min);
        return !std::isfinite(span) || span <= 1e-9 * std::max(std::abs(a.Min), std::abs(a.Max)) || span == 0;
    };
    if (tooNarrow(bottom) || tooNarrow(left) || tooNarrow(LeftValues(left)))
        return;
    ZoomTo(bottom, LeftValues(left));
}

void TChart::ScrollByPixels(const QRect& bounds, double scale, int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return;
    const chart::Scales axes = Layout(bounds, scale).axes;
    // The data follows the mouse.
    ScrollBy(-dx / axes.x.Scale(), -dy / axes.y.Scale());
}

QRect TChart::LegendItemRect(const QRect& bounds, double scale, int index) const
{
    return Layout(bounds, scale).box.LegendItem(index);
}

int TChart::LegendItemAt(const QRect& bounds, double scale, QPoint at) const
{
    return Layout(bounds, scale).box.LegendItemAt(at);
}

QRect TChart::LegendRect(const QRect& bounds, double scale) const { return Layout(bounds, scale).box.legend.rect; }

QRect TChart::StatisticsRect(const QRect& bounds, double scale) const
{
    return Layout(bounds, scale).box.statistics;
}

void TChart::ToggleSeries(int index)
{
    if (index < 0 || index >= SeriesCount())
        return;
    TChartSeries& s = *Series(index);
    s.SetVisible(!s.Visible());
}

void TChart::FocusLegendItem(int index, const QRect& bounds, double scale)
{
    if (series_.empty())
        return;
    legendFocus_ = std::clamp(index, 0, SeriesCount() - 1);
    const chart::LegendBox l = Layout(bounds, scale).box.legend;
    if (legendFocus_ < l.first)
        legendFirst_ = legendFocus_;
    else if (l.rows > 0 && legendFocus_ >= l.first + l.rows)
        legendFirst_ = legendFocus_ - l.rows + 1;
    Invalidate();
}

int TChart::FocusedLegendItem() const
{
    return series_.empty() ? -1 : std::clamp(legendFocus_, 0, SeriesCount() - 1);
}

void TChart::ScrollLegend(int rows, const QRect& bounds, double scale)
{
    const chart::LegendBox l = Layout(bounds, scale).box.legend;
    if (l.rect.isEmpty())
        return;
    legendFirst_ = std::clamp(l.first + rows, 0, std::max(0, SeriesCount() - l.rows));
    Invalidate();
}

chart::LayoutInput TChart::LayoutInputOf(const QRect& bounds, double scale) const
{
    const QWidget* w = Widget();
    chart::LayoutInput in;
    in.bounds = bounds;
    in.scale = scale;
    in.font = w ? w->font() : QApplication::font();
    in.titleLines = title_.Visible ? static_cast<int>(title_.Text.size()) : 0;
    in.view3D = view3D_;
    if (legend_.Visible)
        in.legend = series_;
    in.legendFirst = legendFirst_;
    in.bottom = BottomRange();
    in.left = DrawnLeftRange();
    in.leftLog = leftAxis_.Logarithmic;
    // Named as the description names them: one unnamed curve goes without.
    const bool one = series_.size() == 1 && series_.front()->DataName().empty();
    if (statistics_)
        for (const TChartSeries* s : series_)
            if (s->Visible()) {
                const QString title = one ? QString() : QString::fromStdString(s->Title());
                const QString stats = StatisticsOf(*s, in.bottom, QStringLiteral("  "));
                in.statistics.push_back(title.isEmpty() ? stats : title + QStringLiteral("  ") + stats);
                in.statisticsColors.push_back(s->SeriesColor());
            }
    in.bottomTime = bottomAxis_.DateTime;
    if (in.bottomTime) {
        bool any = false;
        DataRange(false, any);
        in.bottomEmpty = !any;
    }
    return in;
}

chart::Layout TChart::Layout(const QRect& bounds, double scale) const
{
    return chart::LayOut(LayoutInputOf(bounds, scale), Text());
}

chart::Scene TChart::MakeScene(const QRect& bounds, double scale, chart::PathMode mode,
                               std::vector<chart::ColumnMemo>* memos, bool screen) const
{
    const QWidget* w = Widget();
    chart::SceneInput in;
    in.layout = LayoutInputOf(bounds, scale);
    in.context = w;
    in.series = series_;
    if (title_.Visible)
        for (const String& line : title_.Text)
            in.title.push_back(QString::fromStdString(line));
    in.background = color_;
    if (backWall_.Brush.Style == TBrushStyle::bsSolid)
        in.wall = backWall_.Brush.Color;
    in.mode = mode;
    if (screen && w && w->hasFocus())
        in.legendFocus = FocusedLegendItem();
    if (screen)
        in.readoutAt = readoutAt_;
    return chart::BuildScene(in, Text(), memos);
}

QRect TChart::PlotRect(const QRect& bounds, double scale) const { return Layout(bounds, scale).box.plot; }

QRect TChart::WallRect(const QRect& bounds, double scale) const
{
    return Layout(bounds, scale).box.Wall();
}

void TChart::SetReadoutAt(std::optional<QPoint> at)
{
    // Off the back wall it shows nothing: kept as none, so moves there are no news.
    if (at && screen_ && !WallRect(screen_->DeviceRect(), screen_->devicePixelRatioF()).contains(*at))
        at.reset();
    if (at == readoutAt_)
        return;
    readoutAt_ = at;
    readoutMoved_ = true;
    Invalidate();
}

// The readout as the screen shows it, worked out afresh: the screen's memos
// belong to the look, and a few searches a curve cost no more.
QString TChart::SpokenReadout() const
{
    if (!readoutAt_ || !screen_)
        return {};
    const chart::Layout l = Layout(screen_->DeviceRect(), screen_->devicePixelRatioF());
    if (!l.box.Wall().contains(*readoutAt_))
        return {};
    return chart::SpokenReadout(
        chart::ReadoutEntries(series_, l.axes.x, readoutAt_->x() - l.box.depth, l.box.plot.left(), l.box.plot.right(),
                              nullptr, bottomAxis_.DateTime));
}

void TChart::PaintTo(QPainter& painter, const QRect& bounds, double scale, TDrawMode mode) const
{
    const auto pathMode = mode == TDrawMode::EveryPoint ? chart::PathMode::EveryPoint : chart::PathMode::Decimated;
    chart::PaintScene(painter, MakeScene(bounds, scale, pathMode, nullptr, false), Text());
}

QImage TChart::Picture() const
{
    const QWidget* w = Widget();
    const double dpr = w ? w->devicePixelRatioF() : 1.0;
    const int width = w ? w->width() : Width(), height = w ? w->height() : Height();
    const QSize size(static_cast<int>(std::lround(width * dpr)), static_cast<int>(std::lround(height * dpr)));
    return chart::RenderPicture(*this, size, dpr);
}

void TChart::CopyPicture() const { chart::CopyPicture(Picture()); }

void TChart::SavePicture(const String& path) const { chart::SavePng(Picture(), path); }

void TChart::SaveData(const String& path) const { chart::SaveCsv(series_, path, bottomAxis_.DateTime); }

const ClassInfo& TChart::Class()
{
    static const ClassInfo info = DeclareClass<TChart>({
        .name = "TChart",
        .properties = {
            Property("Color", &TChart::Color, &TChart::SetColor, clBtnFace, ColorNameOrNumber{}),
            Property("View3D", &TChart::View3D, &TChart::SetView3D, true),
            Property("Statistics", &TChart::Statistics, &TChart::SetStatistics, false),
            Nested("Title", &TChart::Title, &TChart::SetTitle, TitleProperties),
            Nested("BackWall", &TChart::BackWall, &TChart::SetBackWall, WallProperties),
            Nested("LeftAxis", &TChart::LeftAxis, &TChart::SetLeftAxis, AxisProperties),
            Nested("BottomAxis", &TChart::BottomAxis, &TChart::SetBottomAxis, AxisProperties),
            Nested("Legend", &TChart::Legend, &TChart::SetLegend, LegendProperties),
        },
    });
    return info;
}

void RegisterChartClasses()
{
    RegisterClass<TChart>();
    RegisterClass<TLineSeries>();
}

} // namespace vcl
