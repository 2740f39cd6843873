#include "ChartReadout.h"

#include "TimeScale.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vcl::chart {

namespace {

// What a curve is called in the readout: one unnamed curve needs no name,
// as in the chart's description.
QString NameOf(const TChartSeries& s, std::size_t index, std::size_t count)
{
    if (count == 1 && s.DataName().empty())
        return {};
    if (!s.Title().empty())
        return QString::fromStdString(s.Title());
    if (!s.DataName().empty())
        return QString::fromStdString(s.DataName());
    return QStringLiteral("curve %1").arg(index + 1);
}

ReadoutEntry CurveEntry(const TChartSeries& s, const ColumnValues& v, const QString& name, int curve)
{
    // One point is read as it is; many by their drawn extremes, which on a
    // logarithmic axis are taken back from their logarithms (to 6 digits).
    const double m = s.DrawnMultiplier();
    const double a = v.numbers == 1 ? s.YValue(v.first) : s.FromDrawn(v.range.min * m);
    const double b = v.numbers == 1 ? a : s.FromDrawn(v.range.max * m);
    const QString low = ReadoutNumber(std::min(a, b)), high = ReadoutNumber(std::max(a, b));
    const QString label = name.isEmpty() ? QString() : name + QStringLiteral(": ");
    const QString spoken = name.isEmpty() ? QString() : name + QStringLiteral(" ");
    if (v.numbers == 1)
        return {curve, label + low, spoken + low};
    return {curve, label + QStringLiteral("%1 points, %2\u2026%3").arg(v.numbers).arg(low, high),
            spoken + QStringLiteral("%1 points from %2 to %3").arg(v.numbers).arg(low, high)};
}

// A column the line only crosses: the nearer end of the segment across it,
// with its X. None where the column lies in a gap or past the curve's ends,
// where nothing is drawn.
std::optional<std::size_t> NearestAcross(const TChartSeries& s, const ColumnValues& v, double at)
{
    if (v.from != v.to || v.from == 0 || v.to >= s.Count())
        return std::nullopt;
    const ValueStore& ys = s.Drawn();
    const std::size_t before = v.from - 1, after = v.to;
    if (std::isnan(ys[before]) || std::isnan(ys[after]))
        return std::nullopt;
    return std::abs(s.XValue(after) - at) < std::abs(s.XValue(before) - at) ? after : before;
}

// An X as the label shows it, and as it is spoken.
struct XText {
    bool time;
    QString Shown(double x) const
    {
        return time ? QString::fromStdString(TimeLabel(x, {TimeStep::Unit::Second, 0.001})) : ReadoutNumber(x);
    }
    QString Spoken(double x) const { return time ? QString::fromStdString(IsoTime(x)) : ReadoutNumber(x); }
    QString At() const { return time ? QStringLiteral("%1 at %2") : QStringLiteral("%1 at x %2"); }
};

ReadoutEntry NearEntry(const TChartSeries& s, std::size_t i, const QString& name, int curve, const XText& xt)
{
    const QString value = ReadoutNumber(s.YValue(i));
    const QString label = name.isEmpty() ? QString() : name + QStringLiteral(": ");
    const QString spoken = name.isEmpty() ? QString() : name + QStringLiteral(" ");
    return {curve, label + xt.At().arg(value, xt.Shown(s.XValue(i))),
            spoken + xt.At().arg(value, xt.Spoken(s.XValue(i)))};
}

} // namespace

QString ReadoutNumber(double v)
{
    if (v == 0)
        return QStringLiteral("0"); // and never "-0"
    if (v == std::trunc(v) && std::abs(v) < 1e15)
        return QString::number(v, 'f', 0);
    return QString::number(v, 'g', 6);
}

std::vector<ReadoutEntry> ReadoutEntries(std::span<TChartSeries* const> series, const AxisMap& x, int px, int left,
                                         int right, const std::vector<ColumnMemo>* memos, bool time)
{
    const XText xt{time};
    std::vector<ReadoutEntry> entries(1);
    bool any = false;
    double lowX = 0, highX = 0;
    for (std::size_t i = 0; i < series.size(); ++i) {
        const TChartSeries& s = *series[i];
        if (!s.Visible())
            continue;
        const ColumnMemo* memo = memos && i < memos->size() ? &(*memos)[i] : nullptr;
        const ColumnValues v = ValuesInColumn(s, x, px, left, right, memo);
        if (v.numbers == 0) {
            if (const std::optional<std::size_t> near = NearestAcross(s, v, x.ValueAt(px)))
                entries.push_back(NearEntry(s, *near, NameOf(s, i, series.size()), static_cast<int>(i), xt));
            continue;
        }
        const double a = s.XValue(v.first), b = s.XValue(v.last);
        lowX = any ? std::min({lowX, a, b}) : std::min(a, b);
        highX = any ? std::max({highX, a, b}) : std::max(a, b);
        any = true;
        entries.push_back(CurveEntry(s, v, NameOf(s, i, series.size()), static_cast<int>(i)));
    }
    // The X of the points shown, exactly; with none, where the column lies.
    const QString name = time ? QString() : QStringLiteral("x ");
    const double at = any ? lowX : x.ValueAt(px);
    const bool span = any && lowX != highX;
    entries.front().label = name + (span ? xt.Shown(lowX) + QStringLiteral("\u2026") + xt.Shown(highX) : xt.Shown(at));
    entries.front().spoken = span ? name + QStringLiteral("from %1 to %2").arg(xt.Spoken(lowX), xt.Spoken(highX))
                                  : name + xt.Spoken(at);
    return entries;
}

QString SpokenReadout(const std::vector<ReadoutEntry>& entries)
{
    QString text = QStringLiteral("at ");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i == 1)
            text += QStringLiteral(": ");
        else if (i > 1)
            text += QStringLiteral("; ");
        text += entries[i].spoken;
    }
    return text;
}

} // namespace vcl::chart
