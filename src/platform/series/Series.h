#pragma once
// TLineSeries: the curve's points and the settings it is drawn with.
// Points are only ever appended, so X is the index (times the X multiplier)
// and only Y is stored, unless the series is given an X column to share.
// The oldest points may be dropped; index 0 is then the first point kept,
// and each point keeps the X it had.
// A NaN Y is a missing value: the line has a gap there. Points carry no
// label and take the series' colour.
#include "ValueStore.h"
#include "XColumn.h"

#include "../rtl/Component.h"
#include "../rtl/Graphics.h"

#include <cmath>
#include <functional>
#include <memory>

namespace vcl {

enum class TChartListOrder { loNone, loAscending, loDescending };

// One coordinate of the points. Values are plain numbers (never dates), and
// the order is what appending gives: X ascending, Y as added; a description
// asking for another is refused when read.
struct TChartValueList {
    String Name;
    double Multiplier = 1;
    TChartListOrder Order = TChartListOrder::loNone;
    friend bool operator==(const TChartValueList&, const TChartValueList&) = default;
};

// Marks (value labels) and Pointer (point markers) are not drawn: the curve
// is a plain line, and a description that turns either on is refused.
class TChartSeries : public TComponent {
    VCL_CLASS(TChartSeries, TComponent)

    explicit TChartSeries(TOwner owner);

    // Removes every point; harmless when empty.
    void Clear();
    // Appends (Count, y); returns the new point's index.
    int Add(double y);
    // Appends n points at once, with one notice of the change.
    void AddValues(const double* ys, std::size_t n);

    // With an X column, no more than it holds: a value whose X has not come yet waits.
    std::size_t Count() const
    {
        if (!xs_)
            return y_.Count();
        const std::size_t xEnd = xs_->First() + xs_->Count();
        return xEnd > y_.First() ? std::min(y_.Count(), xEnd - y_.First()) : 0;
    }
    // Point i is row First() + i; a column shared with series dropped as
    // far or less far gives its X.
    double XValue(std::size_t i) const
    {
        const std::size_t row = y_.First() + i;
        return (xs_ ? (*xs_)[row - xs_->First()] : static_cast<double>(row)) * xValues_.Multiplier;
    }
    // The points whose X lies in [lo, hi]: indices [first, end), empty when
    // none. X only ever ascends (or descends under a negative multiplier),
    // so this costs O(log Count()).
    struct Span {
        std::size_t first = 0, end = 0;
    };
    Span PointsWithin(double lo, double hi) const;
    // How many points were dropped from the front: the row of point 0.
    std::size_t First() const { return y_.First(); }
    // Drops the oldest points, those before row `end`.
    void DropBefore(std::size_t end);
    // On a series that never had a point: its first point is row `first`.
    void StartAt(std::size_t first);
    double YValue(std::size_t i) const { return y_[i] * yValues_.Multiplier; }
    const ValueStore& YStore() const { return y_; }
    // What the chart draws and scales its vertical axis by: the values and
    // their multiplier, or on a logarithmic axis a store of the base-10
    // logarithms of the values times the multiplier (multiplier 1), where
    // a value not above 0 is a gap. That store costs as much again as the
    // values and is kept only while the axis is logarithmic.
    const ValueStore& Drawn() const { return log_ ? *log_ : y_; }
    double DrawnMultiplier() const { return log_ ? 1 : yValues_.Multiplier; }
    // A drawn value as a value of the series' own (times the multiplier).
    double FromDrawn(double v) const { return log_ ? std::pow(10.0, v) : v; }
    bool Logarithmic() const { return log_ != nullptr; }
    void SetLogarithmic(bool on);
    // X from a column shared with other series, instead of the index; null: the index.
    void SetXColumn(std::shared_ptr<const XColumn> xs);
    const XColumn* XColumnOf() const { return xs_.get(); }

    // Each setter tells the chart, which repaints if the picture changed.
    TColor SeriesColor() const { return color_; }
    void SetSeriesColor(TColor color);
    const String& Title() const { return title_; } // in the legend
    void SetTitle(String title);
    // The values' name in saved data and descriptions; empty for a curve
    // known only by its place ("y" when it is the only one).
    const String& DataName() const { return dataName_; }
    void SetDataName(String name) { dataName_ = std::move(name); }
    // A hidden series keeps its points and its legend entry, but is not
    // drawn and leaves the axes to the shown ones.
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    // A list's order is the one appending gives it: X ascending, Y none;
    // another raises EProgrammingError.
    const TChartValueList& XValues() const { return xValues_; }
    void SetXValues(const TChartValueList& list);
    const TChartValueList& YValues() const { return yValues_; }
    void SetYValues(const TChartValueList& list);

    // The chart the series is drawn on; null: none. The chart hears of the
    // series through its free notice: opInsert when placed on it, opRemove
    // when taken off or freed.
    TComponent* ParentChart() const { return chart_; }
    void SetParentChart(TComponent* chart);
    void SetParentComponent(TComponent* parent) override;
    // Run after each change of the points; the chart it is placed on sets it.
    void SetOnPointsChanged(std::function<void()> hook) { pointsChanged_ = std::move(hook); }
    void Notification(TComponent& component, TOperation operation) override;

private:
    void Changed();
    // The logarithms of what was appended, in the same places.
    void MirrorLog(const double* ys, std::size_t n);
    void RebuildLog();

    TColor color_ = clRed;
    String title_;
    String dataName_;
    bool visible_ = true;
    TChartValueList xValues_{"X", 1, TChartListOrder::loAscending};
    TChartValueList yValues_{"Y", 1, TChartListOrder::loNone};
    ValueStore y_;
    std::unique_ptr<ValueStore> log_;
    std::shared_ptr<const XColumn> xs_;
    TComponent* chart_ = nullptr;
    std::function<void()> pointsChanged_;
};

class TLineSeries : public TChartSeries {
    VCL_CLASS(TLineSeries, TChartSeries)

    using TChartSeries::TChartSeries;
};

} // namespace vcl
