#include "Series.h"

#include <array>
#include <utility>

namespace vcl {

TChartSeries::TChartSeries(TComponent* owner) : TComponent(owner) {}

TChartSeries::~TChartSeries() { SetParentChart(nullptr); }

void TChartSeries::Clear()
{
    y_.Clear();
    Changed();
}

int TChartSeries::Add(double y)
{
    const auto index = y_.Count();
    y_.Append(y);
    Changed();
    return static_cast<int>(index);
}

void TChartSeries::Changed()
{
    if (chart_)
        chart_->SeriesChanged(*this);
}

void TChartSeries::SetParentChart(ISeriesOwner* chart)
{
    if (chart == chart_)
        return;
    if (chart_)
        chart_->RemoveSeries(*this);
    chart_ = chart;
    if (chart_)
        chart_->AddSeries(*this);
}

void TChartSeries::SetParentComponent(TComponent* parent)
{
    auto chart = dynamic_cast<ISeriesOwner*>(parent);
    if (!chart)
        throw EReadError("a series must be placed inside a chart");
    SetParentChart(chart);
}

namespace {

template <typename E, std::size_t N>
E identTo(const PropValue& v, const std::array<std::pair<std::string_view, E>, N>& names)
{
    const auto& id = AsIdent(v);
    for (const auto& [n, e] : names)
        if (n == id)
            return e;
    throw EReadError("unknown value " + id);
}

constexpr std::array<std::pair<std::string_view, TChartListOrder>, 3> orders{{
    {"loNone", TChartListOrder::loNone},
    {"loAscending", TChartListOrder::loAscending},
    {"loDescending", TChartListOrder::loDescending},
}};

constexpr std::array<std::pair<std::string_view, TSeriesPointerStyle>, 9> pointerStyles{{
    {"psRectangle", TSeriesPointerStyle::psRectangle},
    {"psCircle", TSeriesPointerStyle::psCircle},
    {"psTriangle", TSeriesPointerStyle::psTriangle},
    {"psDownTriangle", TSeriesPointerStyle::psDownTriangle},
    {"psCross", TSeriesPointerStyle::psCross},
    {"psDiagCross", TSeriesPointerStyle::psDiagCross},
    {"psStar", TSeriesPointerStyle::psStar},
    {"psDiamond", TSeriesPointerStyle::psDiamond},
    {"psSmallDot", TSeriesPointerStyle::psSmallDot},
}};

TChartSeries& S(TComponent& c) { return static_cast<TChartSeries&>(c); }

double multiplier(const PropValue& v)
{
    if (auto i = std::get_if<std::int64_t>(&v))
        return static_cast<double>(*i);
    throw EReadError("a number is expected");
}


} // namespace

const ClassInfo& TChartSeries::Class()
{
    static const ClassInfo info{
        "TChartSeries",
        nullptr,
        nullptr,
        {
            {"SeriesColor", [](TComponent& c, const PropValue& v) { S(c).SeriesColor = AsColor(v); }},
            {"Title", [](TComponent& c, const PropValue& v) { S(c).Title = AsString(v); }},
            {"Marks.Visible", [](TComponent& c, const PropValue& v) { S(c).Marks.Visible = AsBool(v); }},
            {"Marks.ArrowLength", [](TComponent& c, const PropValue& v) { S(c).Marks.ArrowLength = static_cast<int>(AsInt(v)); }},
            {"Pointer.Visible", [](TComponent& c, const PropValue& v) { S(c).Pointer.Visible = AsBool(v); }},
            {"Pointer.Style", [](TComponent& c, const PropValue& v) { S(c).Pointer.Style = identTo(v, pointerStyles); }},
            {"Pointer.InflateMargins", [](TComponent& c, const PropValue& v) { S(c).Pointer.InflateMargins = AsBool(v); }},
            {"XValues.DateTime", [](TComponent& c, const PropValue& v) { S(c).XValues.DateTime = AsBool(v); }},
            {"XValues.Name", [](TComponent& c, const PropValue& v) { S(c).XValues.Name = AsString(v); }},
            {"XValues.Multiplier", [](TComponent& c, const PropValue& v) { S(c).XValues.Multiplier = multiplier(v); }},
            {"XValues.Order", [](TComponent& c, const PropValue& v) { S(c).XValues.Order = identTo(v, orders); }},
            {"YValues.DateTime", [](TComponent& c, const PropValue& v) { S(c).YValues.DateTime = AsBool(v); }},
            {"YValues.Name", [](TComponent& c, const PropValue& v) { S(c).YValues.Name = AsString(v); }},
            {"YValues.Multiplier", [](TComponent& c, const PropValue& v) { S(c).YValues.Multiplier = multiplier(v); }},
            {"YValues.Order", [](TComponent& c, const PropValue& v) { S(c).YValues.Order = identTo(v, orders); }},
        },
        {},
    };
    return info;
}

const ClassInfo& TLineSeries::Class()
{
    static const ClassInfo info{
        "TLineSeries",
        &TChartSeries::Class(),
        [](TComponent* owner) -> TComponent* { return new TLineSeries(owner); },
        {},
        {},
    };
    return info;
}

} // namespace vcl
