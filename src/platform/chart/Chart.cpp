/*
 * Keeps the chart's settings, series and view, and turns them on request into layouts, scenes and
 * spoken descriptions. A setter stores a value that differs and calls Invalidate; the look later
 * asks for a scene through MakeScene and calls Settle, which passes the news to screen readers.
 * Zooming and scrolling edit a copy of the view, which MoveView stores before ViewMoved runs the
 * form's hook. Painting, hit tests and mouse zooms start from the same LayoutInputOf, so they
 * agree as long as they are given the same bounds and scale.
 */
#include "Chart.h"

#include "ChartDescription.h"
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
    // The values listed beside the members equal the initialisers in TChartBrush; change them
    // together. The table is built on the first call and shared by later ones.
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
    // Text goes through the table for a string list, so its lines sit one level deeper than
    // Visible, under Text's own Strings property.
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

} // namespace

TChart::TChart(TOwner owner)
    : TWinControl(owner), look_(std::make_unique<chart::ChartLook>(AsSource(), [this] { Settle(); }))
{
    // The look must exist before the widget, which takes a reference to it; Attach then gives the
    // look its widget. screen_ is a QPointer and turns null once the widget is deleted, which is
    // why the methods below test it.
    screen_ = new chart::ChartWidget(*this, *look_);
    look_->Attach(*screen_);
    SetWidget(screen_);
    SetTabStop(false);
}

// Defined here because the unique_ptr members need the full ChartText and ChartLook types to
// delete them, and the header only declares those names.
TChart::~TChart() = default;

chart::ChartText& TChart::Text() const
{
    // Const methods such as Layout get here too, so the first of them to need text makes the
    // object; that is why text_ is mutable.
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
    // Both flags must be cleared on each look. With this exchange moved to the right of the &&
    // below, a look with changed points would skip it, and the next look would announce the same
    // readout again.
    const bool moved = std::exchange(readoutMoved_, false);
    if (!std::exchange(pointsChanged_, false) && !moved)
        return;
    AccessibleDescriptionChanged();
    AnnounceVisibility();
}

String TChart::AccessibleDescription() const
{
    chart::DescriptionInput in;
    in.curves = series_;
    // The bottom range is handed over only with statistics on, as their figures are taken over
    // that range.
    if (statistics_)
        in.shown = BottomRange();
    in.time = view_.Bottom.DateTime;
    // The axis' values, not DrawnLeftRange, which would give logarithms on a logarithmic axis.
    in.left = LeftRange();
    in.logarithmic = view_.Left.Logarithmic;
    in.readout = SpokenReadout();
    in.note = QString::fromStdString(spokenNote_);
    return chart::Describe(in).toStdString();
}

int TChart::AccessibleChildCount() const
{
    // With the legend hidden the count is 0, so AccessibleChild refuses each index and
    // AnnounceVisibility finds no entry to send an event for.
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
    // The answer hangs on the legend's visibility and on whether there are series at all, so code
    // that changes either must call TabChainChanged.
    return TabStop() || (legend_.Visible && !series_.empty());
}

// Screen readers hear a curve shown or hidden however it came about.
void TChart::AnnounceVisibility()
{
    // New places start as shown: a curve added visible raises no event, one added hidden does.
    announced_.resize(series_.size(), true);
    for (std::size_t i = 0; i < series_.size(); ++i) {
        const bool shown = series_[i]->Visible();
        if (announced_[i] == shown)
            continue;
        // Noted before the checks below, so a change made while nobody listens is not announced
        // later as if it were new.
        announced_[i] = shown;
        QAccessibleInterface* entry = AccessibleChild(static_cast<int>(i));
        if (!entry || !QAccessible::isActive())
            continue;
        QAccessible::State changed;
        // The state names what changed, not its new value: checked is set for hiding as well as
        // for showing, and the tool asks the entry which it is now.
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
    if (!Change(view_.Left, axis))
        return;
    // The axis is set whole, so its Logarithmic flag may have changed with the rest.
    SyncLogarithmic();
    Invalidate();
}

void TChart::SyncLogarithmic()
{
    // SetLeftAxis, MoveView and SetView, which write view_.Left, come here when the flag may have
    // changed; a series added later gets it in Notification.
    for (TChartSeries* s : series_)
        s->SetLogarithmic(view_.Left.Logarithmic);
}

void TChart::SetBottomAxis(const TChartAxis& axis)
{
    if (Change(view_.Bottom, axis))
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
    // The note is spoken but never drawn, so no repaint is asked for.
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
    // Lines are trimmed and joined with a space: " Flow " and "north" give "Flow north". Visible
    // is not looked at, so a hidden title still names the chart.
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
        // The count tells whether the component was one of this chart's series; for others nothing
        // is repainted. Only losing the last one can change InTabChain.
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
    // A second notice for the same series must not add a second legend entry. New ones go at the
    // end, and their place is the index the legend and Series use.
    if (std::find(series_.begin(), series_.end(), series) == series_.end()) {
        series_.push_back(series);
        if (series_.size() == 1)
            TabChainChanged();
    }
    series->SetLogarithmic(view_.Left.Logarithmic);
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
    // 1.0 keeps the division out of integers, where 1 / 30 would be 0. Zero and negative counts
    // both mean no limit.
    if (look_)
        look_->SetFrameInterval(frames > 0 ? 1.0 / frames : 0);
}

void TChart::LookNow()
{
    if (look_)
        look_->LookNow();
}

AxisRange TChart::LeftRange() const { return view_.LeftRange(series_); }
AxisRange TChart::BottomRange() const { return view_.BottomRange(series_); }

void TChart::MoveView(const TView& to)
{
    // Read before Change overwrites the view. An undo brings back the axis settings from before
    // the zoom, so the flag can flip here too.
    const bool logarithmic = view_.Left.Logarithmic;
    if (!Change(view_, to))
        return;
    if (view_.Left.Logarithmic != logarithmic)
        SyncLogarithmic();
    Invalidate();
}

void TChart::ZoomTo(AxisRange bottom, AxisRange left)
{
    TView to = view_;
    to.ZoomTo(bottom, left);
    MoveView(to);
    ViewMoved();
}

void TChart::ScrollBy(double dx, double dy)
{
    TView to = view_;
    to.ScrollBy(series_, dx, dy);
    MoveView(to);
    ViewMoved();
}

void TChart::ViewMoved()
{
    // The description says the axes' ranges and what is shown: news to screen readers.
    pointsChanged_ = true;
    // Runs last, so the hook already reads the new view from View().
    if (viewChanged_)
        viewChanged_();
}

void TChart::UndoZoom()
{
    TView to = view_;
    // With nothing to undo, neither a repaint nor the hook follows.
    if (!to.Undo())
        return;
    MoveView(to);
    ViewMoved();
}

void TChart::SetView(const TView& view)
{
    // Stored without the comparison MoveView makes, so the series are synchronised and the hook
    // runs even for an equal view.
    view_ = view;
    SyncLogarithmic();
    Invalidate();
    ViewMoved();
}

QRect TChart::ZoomArea(const QRect& bounds, double scale, const QRect& area) const
{
    // A drag may end left of or above its start; normalized puts the corners in order first, as
    // the intersection needs.
    return area.normalized() & Layout(bounds, scale).box.Wall();
}

void TChart::ZoomToPixels(const QRect& bounds, double scale, const QRect& area)
{
    const chart::Layout f = Layout(bounds, scale);
    const QRect wall = area.normalized() & f.box.Wall();
    if (wall.isEmpty())
        return;
    // In 3D the wall lies depth pixels right of and above the plot the scales belong to. With a
    // depth of 10, wall pixel (110, 40) is plot pixel (100, 50).
    const QRect r = wall.translated(-f.box.depth, f.box.depth); // from the wall the curve is drawn on
    const AxisRange bottom{f.axes.x.ValueAt(r.left()), f.axes.x.ValueAt(r.right())};
    // Pixels count downwards, so the area's bottom edge gives the minimum. right() and bottom()
    // are the last pixels inside, so an area one pixel wide or high has equal ends and is refused
    // below.
    const AxisRange left{f.axes.y.ValueAt(r.bottom()), f.axes.y.ValueAt(r.top())}; // as drawn
    // Past about a billionth of its values a span has too few digits left to
    // map pixels or label ticks: such a zoom is refused, not rounded away.
    const auto tooNarrow = [](AxisRange a) {
        const double span = std::abs(a.Max - a.Min);
        // isfinite comes first because a NaN span would pass both comparisons. From 1e9 to 1e9 + 1
        // the span is 1, just under the limit of about 1.000000001, so that zoom is refused.
        return !std::isfinite(span) || span <= 1e-9 * std::max(std::abs(a.Min), std::abs(a.Max)) || span == 0;
    };
    // The left range is tested as drawn and again as values: on a logarithmic axis, turning
    // logarithms back into values can overflow to infinity though the drawn range is fine.
    if (tooNarrow(bottom) || tooNarrow(left) || tooNarrow(view_.LeftValues(left)))
        return;
    ZoomTo(bottom, view_.LeftValues(left));
}

void TChart::ScrollByPixels(const QRect& bounds, double scale, int dx, int dy)
{
    // A mouse event without movement must not count as a scroll, which would run the view hook.
    if (dx == 0 && dy == 0)
        return;
    // Scale() is pixels per drawn unit. At 50 pixels a unit, a drag of 100 to the right passes -2
    // on the bottom axis. The vertical amount is in decades when the axis is logarithmic.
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
    // Also takes in the -1 LegendItemAt gives for a miss.
    if (index < 0 || index >= SeriesCount())
        return;
    TChartSeries& s = *Series(index);
    s.SetVisible(!s.Visible());
}

void TChart::FocusLegendItem(int index, const QRect& bounds, double scale)
{
    // Without series the clamp below would have an upper bound of -1 under its lower bound of 0,
    // which std::clamp does not allow.
    if (series_.empty())
        return;
    legendFocus_ = std::clamp(index, 0, SeriesCount() - 1);
    // Scrolls just far enough to show the entry. With first 2 and 5 rows, entries 2 to 6 show:
    // focusing 8 makes the first 4, focusing 1 makes it 1.
    const chart::LegendBox l = Layout(bounds, scale).box.legend;
    if (legendFocus_ < l.first)
        legendFirst_ = legendFocus_;
    else if (l.rows > 0 && legendFocus_ >= l.first + l.rows)
        legendFirst_ = legendFocus_ - l.rows + 1;
    Invalidate();
}

int TChart::FocusedLegendItem() const
{
    // Series may have gone since the focus was stored, so it is clamped on reading: a focus of 4
    // with 3 series left reads as 2.
    return series_.empty() ? -1 : std::clamp(legendFocus_, 0, SeriesCount() - 1);
}

void TChart::ScrollLegend(int rows, const QRect& bounds, double scale)
{
    const chart::LegendBox l = Layout(bounds, scale).box.legend;
    if (l.rect.isEmpty())
        return;
    // Counts from the first entry the layout reports. With 12 series and 5 rows the first entry
    // stays within 0 to 7; the inner max keeps the upper bound at 0 when all entries fit.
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
    in.leftLog = view_.Left.Logarithmic;
    // Named as the description names them: one unnamed curve goes without.
    const bool one = series_.size() == 1 && series_.front()->DataName().empty();
    // A line and its colour are added together, so the same index in both lists means the same
    // curve. Hidden curves have neither.
    if (statistics_)
        for (const TChartSeries* s : series_)
            if (s->Visible()) {
                const QString title = one ? QString() : QString::fromStdString(s->Title());
                const QString stats = chart::StatisticsOf(*s, in.bottom, QStringLiteral("  "));
                in.statistics.push_back(title.isEmpty() ? stats : title + QStringLiteral("  ") + stats);
                in.statisticsColors.push_back(s->SeriesColor());
            }
    in.bottomTime = view_.Bottom.DateTime;
    if (in.bottomTime)
        in.bottomEmpty = !view_.HasBottomData(series_);
    return in;
}

// Worked out afresh on each call and kept nowhere, so it follows the settings and data of the
// moment; callers needing several parts should take it once.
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
    // The legend mark needs both a scene for the screen and the keyboard focus on the widget;
    // PaintTo passes false and gets neither mark nor readout.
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
    // Tested again though SetReadoutAt did so: the wall may have moved since, for instance when
    // the widget was resized or the legend hidden.
    if (!l.box.Wall().contains(*readoutAt_))
        return {};
    // Taking off the depth brings the point from the wall back to the plot, as in ZoomToPixels.
    return chart::SpokenReadout(
        chart::ReadoutEntries(series_, l.axes.x, readoutAt_->x() - l.box.depth, l.box.plot.left(), l.box.plot.right(),
                              nullptr, view_.Bottom.DateTime));
}

void TChart::PaintTo(QPainter& painter, const QRect& bounds, double scale, TDrawMode mode) const
{
    // No memos are passed on, so painting elsewhere leaves the screen's untouched.
    const auto pathMode = mode == TDrawMode::EveryPoint ? chart::PathMode::EveryPoint : chart::PathMode::Decimated;
    chart::PaintScene(painter, MakeScene(bounds, scale, pathMode, nullptr, false), Text());
}

QImage TChart::Picture() const
{
    const QWidget* w = Widget();
    const double dpr = w ? w->devicePixelRatioF() : 1.0;
    const int width = w ? w->width() : Width(), height = w ? w->height() : Height();
    // Rounded, not cut: a width of 333 at a ratio of 1.5 is 499.5 and gives 500 pixels. Without a
    // widget the chart's own size is used at a ratio of 1.
    const QSize size(static_cast<int>(std::lround(width * dpr)), static_cast<int>(std::lround(height * dpr)));
    return chart::RenderPicture(*this, size, dpr);
}

void TChart::CopyPicture() const { chart::CopyPicture(Picture()); }

void TChart::SavePicture(const String& path) const { chart::SavePng(Picture(), path); }

// No axis range is handed over, so a zoom does not limit what is saved.
void TChart::SaveData(const String& path) const { chart::SaveCsv(series_, path, view_.Bottom.DateTime); }

const ClassInfo& TChart::Class()
{
    // Properties are bound to the setters rather than the fields, so setting one through this
    // table also repaints, synchronises the series and updates the tab chain where needed. The
    // plain values listed equal the initialisers in the class.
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
