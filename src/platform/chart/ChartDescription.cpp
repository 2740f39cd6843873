#include "ChartDescription.h"

#include "TimeScale.h"

#include "platform/series/Series.h"

#include <cmath>

namespace vcl::chart {

namespace {

QString Number(double v) { return QString::number(v, 'g', 15); }

// Six significant digits, whole numbers whole: "21.25", "40", "1234567", "1.5e-07".
QString ShortNumber(double v)
{
    if (v == std::trunc(v) && std::fabs(v) < 1e15)
        return QString::number(v == 0 ? 0.0 : v, 'f', 0);
    return QString::number(v, 'g', 6);
}

} // namespace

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

namespace {

QString Time(double seconds) { return QString::fromStdString(chart::IsoTime(seconds)); }

// "4 points, last value 7"; points kept after older ones were dropped say
// from which X: "4 points from x 9000". With time X, in the form saved
// data has: "4 points from 2026-12-16T18:37:23Z, last value 7 at
// 2026-12-16T18:37:25.5Z". With `shown`, what the statistics line says follows.
QString PointsAndLast(const TChartSeries& s, const std::optional<AxisRange>& shown, bool time)
{
    const std::size_t numbers = s.YStore().Numbers();
    QString t = (numbers == 1 ? QStringLiteral("%1 point") : QStringLiteral("%1 points")).arg(numbers);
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

// One unnamed curve reads as it always did: "Line chart, 4 points, last value
// 7, vertical axis ..."; several, or a named one, name each with its points
// and last value: "Line chart, 2 curves; temp: 3 points, last value 21.5;
// hum (hidden): ...; vertical axis ...". Points kept after older ones were
// dropped say from which X: "4 points from x 9000".
QString Describe(const DescriptionInput& in)
{
    const TChartCurves curves = in.curves;
    const bool one = curves.size() == 1 && curves.front()->DataName().empty();
    QString text = QStringLiteral("Line chart");
    if (one)
        text += QStringLiteral(", ") + PointsAndLast(*curves.front(), in.shown, in.time);
    else if (curves.empty())
        text += QStringLiteral(", 0 points");
    if (curves.size() > 1)
        text += QStringLiteral(", %1 curves").arg(curves.size());
    if (!one)
        for (const TChartSeries* s : curves)
            text += QStringLiteral("; ") + Entry(*s, in.shown, in.time);
    text += !one && !curves.empty() ? QStringLiteral("; ") : QStringLiteral(", ");
    text += QStringLiteral("vertical axis from %1 to %2").arg(Number(in.left.Min), Number(in.left.Max));
    if (in.logarithmic)
        text += QStringLiteral(", logarithmic");
    if (!in.readout.isEmpty())
        text += QStringLiteral("; ") + in.readout;
    if (!in.note.isEmpty())
        text += QStringLiteral("; ") + in.note;
    return text;
}

} // namespace vcl::chart
