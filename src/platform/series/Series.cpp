/*
 * Keeps a curve's values, an optional store of their logarithms, and the link to the chart that
 * draws them. Appends, drops and clears go to both stores in step, so one index means the same
 * point in each. Only then does Changed() run the hook, which the chart sets when SetParentChart
 * announces the series to it. The tables at the end let a stored description set the properties
 * and refuse settings that are not supported.
 */
#include "Series.h"

#include "../rtl/ClassTable.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace vcl {

TChartSeries::TChartSeries(TOwner owner) : TComponent(owner) {}

void TChartSeries::Clear()
{
    y_.Clear();
    if (log_)
        log_->Clear();
    Changed();
}

int TChartSeries::Add(double y)
{
    // The store's count, not Count(): while an X column is shorter, the new point's index may lie
    // beyond Count().
    const auto index = y_.Count();
    y_.Append(y);
    MirrorLog(&y, 1);
    Changed();
    return static_cast<int>(index);
}

void TChartSeries::AddValues(const double* ys, std::size_t n)
{
    if (n == 0)
        return;
    y_.Append(ys, n);
    MirrorLog(ys, n);
    Changed();
}

// Works through a fixed stack buffer, so 2500 values go to log_ as 1024, 1024 and 452. Does
// nothing on a linear axis, so callers need not ask first.
void TChartSeries::MirrorLog(const double* ys, std::size_t n)
{
    if (!log_)
        return;
    constexpr std::size_t Batch = 1024;
    double logs[Batch];
    const double k = yValues_.Multiplier;
    for (std::size_t done = 0; done < n; done += Batch) {
        const std::size_t m = std::min(Batch, n - done);
        for (std::size_t i = 0; i < m; ++i) {
            const double v = ys[done + i] * k;
            // A NaN also fails v > 0, so a missing value stays a gap along with zero and
            // negatives; 50 with multiplier 2 gives 2.
            logs[i] = v > 0 ? std::log10(v) : std::numeric_limits<double>::quiet_NaN();
        }
        log_->Append(logs, m);
    }
}

void TChartSeries::RebuildLog()
{
    log_->Clear();
    // The same first row as y_, or indices in the two stores would differ once points were
    // dropped.
    log_->StartAt(y_.First());
    constexpr std::size_t Batch = 1024;
    double values[Batch];
    for (std::size_t done = 0; done < y_.Count(); done += Batch) {
        const std::size_t m = std::min(Batch, y_.Count() - done);
        for (std::size_t i = 0; i < m; ++i)
            values[i] = y_[done + i];
        MirrorLog(values, m);
    }
}

void TChartSeries::SetLogarithmic(bool on)
{
    if (on == Logarithmic())
        return;
    if (on) {
        log_ = std::make_unique<ValueStore>();
        RebuildLog();
    } else {
        log_.reset();
    }
    Changed();
}

// Two binary searches, one for each end. With X = 0..9, the range 2.5 to 5 gives [3, 6); under
// multiplier -1 the range -5 to -2.5 gives the same indices, as hi is then met first.
TChartSeries::Span TChartSeries::PointsWithin(double lo, double hi) const
{
    const bool ascending = xValues_.Multiplier >= 0;
    // The first index whose X passes `bound` in the order X goes.
    const auto firstPast = [&](auto past) {
        std::size_t from = 0, to = Count();
        // Before `from` nothing is past the bound, from `to` on everything is; a result of Count()
        // means no point passes it.
        while (from < to) {
            const std::size_t mid = from + (to - from) / 2;
            if (past(XValue(mid)))
                to = mid;
            else
                from = mid + 1;
        }
        return from;
    };
    Span span;
    if (ascending) {
        span.first = firstPast([lo](double x) { return x >= lo; });
        span.end = firstPast([hi](double x) { return x > hi; });
    } else {
        span.first = firstPast([hi](double x) { return x <= hi; });
        span.end = firstPast([lo](double x) { return x < lo; });
    }
    // With lo above hi the second search can stop earlier: 5 to 2 gives first 5 and end 3, raised
    // to 5 to make an empty span.
    span.end = std::max(span.end, span.first);
    return span;
}

void TChartSeries::DropBefore(std::size_t end)
{
    const std::size_t was = y_.First();
    y_.DropBefore(end);
    if (log_)
        log_->DropBefore(end);
    // The notice depends on whether the first row moved, so a call that drops nothing gives none.
    if (y_.First() != was)
        Changed();
}

void TChartSeries::StartAt(std::size_t first)
{
    const std::size_t was = y_.First();
    y_.StartAt(first);
    if (log_)
        log_->StartAt(first);
    if (y_.First() != was)
        Changed();
}

void TChartSeries::SetXColumn(std::shared_ptr<const XColumn> xs)
{
    // Compares the pointers only: handing over the same column after it has grown gives no notice.
    if (xs == xs_)
        return;
    xs_ = std::move(xs);
    Changed();
}

void TChartSeries::Changed()
{
    if (pointsChanged_)
        pointsChanged_();
}

void TChartSeries::SetSeriesColor(TColor color)
{
    if (std::exchange(color_, color) != color)
        Changed();
}

void TChartSeries::SetTitle(String title)
{
    if (title != title_) {
        title_ = std::move(title);
        Changed();
    }
}

void TChartSeries::SetVisible(bool visible)
{
    if (std::exchange(visible_, visible) != visible)
        Changed();
}

namespace {
// Checks before copying, so a refused list leaves the old one whole.
void Assign(TChartValueList& list, const TChartValueList& to, const char* which)
{
    if (to.Order != list.Order)
        throw EProgrammingError(String(which) + " keep the order appending gives them");
    list = to;
}
} // namespace

void TChartSeries::SetXValues(const TChartValueList& list)
{
    if (list == xValues_)
        return;
    Assign(xValues_, list, "X values");
    Changed();
}

void TChartSeries::SetYValues(const TChartValueList& list)
{
    if (list == yValues_)
        return;
    Assign(yValues_, list, "Y values");
    if (log_)
        RebuildLog(); // the logarithms are of the values times the multiplier
    Changed();
}

void TChartSeries::SetParentChart(TComponent* chart)
{
    if (chart == chart_)
        return;
    // chart_ and the hook are cleared before the old chart is told, so a call back into this
    // series finds it already detached.
    if (TComponent* old = std::exchange(chart_, nullptr)) {
        pointsChanged_ = nullptr;
        RemoveFreeNotification(old);
        old->Notification(*this, TOperation::opRemove);
    }
    if (chart) {
        // Set before the notice, so the chart sees itself as ParentChart() while it handles
        // opInsert.
        chart_ = chart;
        FreeNotification(chart);
        chart->Notification(*this, TOperation::opInsert);
    }
}

void TChartSeries::Notification(TComponent& component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && &component == chart_) {
        chart_ = nullptr;
        pointsChanged_ = nullptr;
    }
}

void TChartSeries::SetParentComponent(TComponent* parent)
{
    SetParentChart(parent);
    // A chart takes a series by listening to its points; nothing else does.
    if (!pointsChanged_) {
        // Undoes the placement before raising, so a refused parent also hears opRemove.
        SetParentChart(nullptr);
        throw EReadError("a series must be placed inside a chart");
    }
}

namespace {

constexpr EnumName<TChartListOrder> orders[] = {
    {"loNone", TChartListOrder::loNone},
    {"loAscending", TChartListOrder::loAscending},
    {"loDescending", TChartListOrder::loDescending},
};

std::string_view OrderName(TChartListOrder order) { return EnumToName(order, orders); }

const PropTable<TChartValueList>& ValueListProperties()
{
    static const PropTable<TChartValueList> table{
        Property("Name", &TChartValueList::Name, String()),
        Property("Multiplier", &TChartValueList::Multiplier, 1.0),
        Fixed<TChartValueList>("DateTime", Ident{"False"}, "False"),
        // Each list has the one order appending gives it.
        Property<TChartValueList>("Order",
                              [](TChartValueList& l, const PropValue& v) {
                                  // Compares and stores nothing: the list's own Order stays,
                                  // whatever is read.
                                  if (AsEnum(v, orders, "order") != l.Order)
                                      throw EReadError("only " + String(OrderName(l.Order)) + " is supported");
                              }),
    };
    return table;
}

// Neither is drawn; only the settings that say so are accepted.
const PropTable<TChartSeries>& MarksProperties()
{
    static const PropTable<TChartSeries> table{
        Fixed<TChartSeries>("Visible", Ident{"False"}, "False"),
        Fixed<TChartSeries>("ArrowLength", std::int64_t{8}, "8"),
    };
    return table;
}

const PropTable<TChartSeries>& PointerProperties()
{
    static const PropTable<TChartSeries> table{
        Fixed<TChartSeries>("Visible", Ident{"False"}, "False"),
        Fixed<TChartSeries>("Style", Ident{"psRectangle"}, "psRectangle"),
        Fixed<TChartSeries>("InflateMargins", Ident{"True"}, "True"),
    };
    return table;
}

} // namespace

const ClassInfo& TChartSeries::Class()
{
    // Marks and Pointer use tables over the series itself. The value lists name their setters
    // instead, since a new Y multiplier has to pass through SetYValues to rebuild the logarithms.
    static const ClassInfo info = DeclareClass<TChartSeries>({
        .name = "TChartSeries",
        .properties = {
            Property("SeriesColor", &TChartSeries::SeriesColor, &TChartSeries::SetSeriesColor, clRed,
                     ColorNameOrNumber{}),
            Property("Title", &TChartSeries::Title, &TChartSeries::SetTitle, String()),
            Property("Visible", &TChartSeries::Visible, &TChartSeries::SetVisible, true),
            Nested("Marks", MarksProperties),
            Nested("Pointer", PointerProperties),
            Nested("XValues", &TChartSeries::XValues, &TChartSeries::SetXValues, ValueListProperties),
            Nested("YValues", &TChartSeries::YValues, &TChartSeries::SetYValues, ValueListProperties),
        },
    });
    return info;
}

const ClassInfo& TLineSeries::Class()
{
    static const ClassInfo info = DeclareClass<TLineSeries>({.name = "TLineSeries"});
    return info;
}

} // namespace vcl
