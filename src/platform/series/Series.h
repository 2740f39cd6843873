#pragma once
// TLineSeries: the curve's points and the settings it is drawn with.
// Points are only ever appended, so X is the index (times the X multiplier)
// and only Y is stored.
#include "ValueStore.h"

#include "../rtl/Classes.h"
#include "../rtl/Graphics.h"

namespace vcl {

class TChartSeries;

// Told whenever a series' points change; the chart repaints on it.
class ISeriesOwner {
public:
    virtual ~ISeriesOwner() = default;
    virtual void SeriesChanged(TChartSeries& series) = 0;
    virtual void AddSeries(TChartSeries& series) = 0;
    virtual void RemoveSeries(TChartSeries& series) = 0;
};

enum class TChartListOrder { loNone, loAscending, loDescending };
enum class TSeriesPointerStyle { psRectangle, psCircle, psTriangle, psDownTriangle, psCross, psDiagCross, psStar, psDiamond, psSmallDot };

struct TChartValueList {
    String Name;
    double Multiplier = 1;
    bool DateTime = false;
    TChartListOrder Order = TChartListOrder::loNone;
};

struct TSeriesMarks {
    bool Visible = false;
    int ArrowLength = 8;
};

struct TSeriesPointer {
    bool Visible = false;
    TSeriesPointerStyle Style = TSeriesPointerStyle::psRectangle;
    bool InflateMargins = true;
};

class TChartSeries : public TComponent {
public:
    explicit TChartSeries(TComponent* owner);
    ~TChartSeries() override;

    // Removes every point; harmless when empty.
    void Clear();
    // Appends (Count, y); returns the new point's index.
    int Add(double y);

    std::size_t Count() const { return y_.Count(); }
    double XValue(std::size_t i) const { return static_cast<double>(i) * XValues.Multiplier; }
    double YValue(std::size_t i) const { return y_[i] * YValues.Multiplier; }
    // Every point has an empty label and the default-colour marker.
    String Label(std::size_t) const { return {}; }
    TColor ValueColor(std::size_t) const { return clDefault; }
    const ValueStore& YStore() const { return y_; }

    TColor SeriesColor = clRed;
    String Title;
    TSeriesMarks Marks;
    TSeriesPointer Pointer;
    TChartValueList XValues{"X", 1, false, TChartListOrder::loAscending};
    TChartValueList YValues{"Y", 1, false, TChartListOrder::loNone};

    ISeriesOwner* ParentChart() const { return chart_; }
    void SetParentChart(ISeriesOwner* chart);
    void SetParentComponent(TComponent* parent) override;

    static const ClassInfo& Class();
    const ClassInfo* ClassType() const override { return &Class(); }

private:
    void Changed();

    ValueStore y_;
    ISeriesOwner* chart_ = nullptr;
};

class TLineSeries : public TChartSeries {
public:
    using TChartSeries::TChartSeries;
    static const ClassInfo& Class();
    const ClassInfo* ClassType() const override { return &Class(); }
};

} // namespace vcl
