#pragma once
// What screen readers hear of a chart: its curves, their points and last
// values, the statistics of what is shown, the vertical axis and the readout.
#include "AxisScale.h"
#include "ChartView.h"

#include <QString>

#include <optional>

namespace vcl::chart {

// "min 1.5<gap>max 40<gap>mean 21.25<gap>last 21.5" of the points of `s`
// within `shown`, in its own units; "no values" when none is a number. The
// statistics line under the plot says the same.
QString StatisticsOf(const TChartSeries& s, AxisRange shown, const QString& gap);

struct DescriptionInput {
    TChartCurves curves;
    std::optional<AxisRange> shown; // with the statistics: the bottom axis' range
    bool time = false;              // X is a time
    AxisRange left;                 // the vertical axis, in values
    bool logarithmic = false;
    QString readout; // what the readout says; empty while none shows
    QString note;    // what the form says of its input, last; empty for none
};

// "Line chart, 4 points, last value 7, vertical axis from -2.5 to 100".
QString Describe(const DescriptionInput& in);

} // namespace vcl::chart
