#include "ChartLayout.h"

#include "ChartText.h"

#include <algorithm>
#include <cmath>

namespace vcl::chart {

namespace {

int WidestLabel(ChartText& text, const std::vector<double>& ticks, double step)
{
    int w = 0;
    for (double t : ticks)
        w = std::max(w, text.Width(ChartText::Label, text.TickText(t, step)));
    return w;
}

// Device pixels for a length given at scale 1.
struct Pixels {
    double scale;
    int operator()(double v) const { return static_cast<int>(std::lround(v * scale)); }
};

// At most a third of the width and the plot's height: past that the
// entries scroll and long titles are cut, so the plot always keeps the rest.
// Returns its width.
int LayOutLegend(const LayoutInput& in, ChartText& text, Boxes& box, QPoint topRight, int most)
{
    const Pixels px{in.scale};
    const int count = static_cast<int>(in.legend.size());
    LegendBox& l = box.legend;
    l.swatch = px(20);
    l.row = text.Height(ChartText::Label) + 2 * std::max(1, px(1));
    l.rows = std::clamp((most - 2 * box.gap) / l.row, 1, count);
    l.first = std::clamp(in.legendFirst, 0, count - l.rows);
    l.bar = l.rows < count ? std::max(2, px(4)) + box.gap : 0;
    int textWidth = 0;
    for (const TChartSeries* s : in.legend)
        textWidth = std::max(textWidth, text.Width(ChartText::Label, QString::fromStdString(s->Title())));
    const int width = std::min(l.swatch + textWidth + 5 * box.gap + l.bar, in.bounds.width() / 3);
    l.rect = QRect(topRight.x() - width + 1, topRight.y(), width, l.rows * l.row + 2 * box.gap);
    return width;
}

// The entries one after another, on as many lines as they take, at most
// `most`: the first entries that fit. Returns where each goes, from `at`.
std::vector<QPoint> FlowStatistics(const LayoutInput& in, ChartText& text, QPoint at, int width, int most)
{
    const int row = text.Height(ChartText::Label);
    const int space = 3 * text.Width(ChartText::Label, QStringLiteral(" "));
    std::vector<QPoint> out;
    int x = 0, line = 0;
    for (const QString& entry : in.statistics) {
        const int w = text.Width(ChartText::Label, entry);
        if (x > 0 && x + w > width) {
            x = 0;
            ++line;
        }
        if (line == most)
            break;
        out.emplace_back(at.x() + x, at.y() + line * row);
        x += w + space;
    }
    return out;
}

// Vertical ticks first: the plot's height is known, its left edge waits for
// the labels' width, which this returns.
int TickLeftAxis(const LayoutInput& in, ChartText& text, int height, Scales& axes)
{
    const AxisRange yr = in.left;
    if (in.leftLog) {
        int w = 0;
        for (LogTick& t : LogTicks(yr, std::max(1, height), text.Height(ChartText::Label) * 1.5)) {
            axes.yTicks.push_back(t.at);
            w = std::max(w, text.Width(ChartText::Label, QString::fromStdString(t.label)));
            axes.yLabels.push_back(std::move(t.label));
        }
        return w;
    }
    axes.yStep = TickStep(yr.Max - yr.Min, std::max(1, height), text.Height(ChartText::Label) * 1.5);
    axes.yTicks = Ticks(yr, axes.yStep);
    return WidestLabel(text, axes.yTicks, axes.yStep);
}

// As below, for times: the steps and labels of a clock and a calendar.
int TickTimeAxis(const LayoutInput& in, ChartText& text, const Boxes& box, int left, int right, Scales& axes)
{
    const Pixels px{in.scale};
    const AxisRange xr = in.bottom;
    const TimeStep rough = TimeTickStep(xr.Max - xr.Min, std::max(1, right - left), px(40));
    int labelWidth = 0;
    for (double t : {xr.Min, xr.Max})
        labelWidth = std::max(labelWidth, text.Width(ChartText::Label, text.TimeText(t, rough)));
    right = std::min(right, in.bounds.right() - box.depth - labelWidth / 2 - px(2));
    const TimeStep step = TimeTickStep(xr.Max - xr.Min, std::max(1, right - left), labelWidth + px(16));
    axes.xTime = step;
    axes.xStep = step.Seconds();
    axes.xTicks = TimeTicks(xr, step);
    return right;
}

// Horizontal labels are centred on their ticks: half the widest is kept
// clear of the right edge. Returns the plot's right edge.
int TickBottomAxis(const LayoutInput& in, ChartText& text, const Boxes& box, int left, int right, Scales& axes)
{
    if (in.bottomTime && in.bottomEmpty)
        return right;
    if (in.bottomTime)
        return TickTimeAxis(in, text, box, left, right, axes);
    const Pixels px{in.scale};
    const AxisRange xr = in.bottom;
    const double roughStep = TickStep(xr.Max - xr.Min, std::max(1, right - left), px(40));
    const int labelWidth = WidestLabel(text, {xr.Min, xr.Max}, roughStep);
    right = std::min(right, in.bounds.right() - box.depth - labelWidth / 2 - px(2));
    axes.xStep = TickStep(xr.Max - xr.Min, std::max(1, right - left), labelWidth + px(16));
    axes.xTicks = Ticks(xr, axes.xStep);
    return right;
}

// The statistics' lines along the bottom: their box and each entry's place.
// Lines for all the entries would take the whole width; at most a quarter of
// the height, so the plot keeps the rest. Returns the height they take.
int PlaceStatistics(const LayoutInput& in, ChartText& text, int pad, Layout& out)
{
    const QRect& bounds = in.bounds;
    const int labelHeight = text.Height(ChartText::Label);
    const int width = bounds.width() - 2 * pad;
    const int most = std::max(1, bounds.height() / 4 / labelHeight);
    out.statisticsAt = FlowStatistics(in, text, QPoint(0, 0), width, most);
    const int lines = out.statisticsAt.back().y() / labelHeight + 1;
    const int top = bounds.bottom() - pad / 2 - lines * labelHeight + 1;
    out.box.statistics = QRect(bounds.left() + pad, top, width, lines * labelHeight);
    for (QPoint& p : out.statisticsAt)
        p += out.box.statistics.topLeft();
    return lines * labelHeight;
}

} // namespace

Layout LayOut(const LayoutInput& in, ChartText& text)
{
    Layout out;
    Boxes& box = out.box;
    const Pixels px{in.scale};
    const QRect& bounds = in.bounds;
    text.Prepare(in.font, in.scale);
    const int labelHeight = text.Height(ChartText::Label);

    const int pad = px(8);
    box.tick = std::max(1, px(4));
    box.gap = std::max(1, px(3));
    box.depth = in.view3D ? px(12) : 0;

    int top = bounds.top() + pad;
    box.titleTop = top;
    top += in.titleLines > 0 ? in.titleLines * text.Height(ChartText::Title) + px(4) : 0;
    top += labelHeight / 2 + box.depth; // the top tick label reaches above the plot
    int bottom = bounds.bottom() - pad / 2 - labelHeight - box.tick - box.gap;
    if (!in.statistics.empty())
        bottom -= PlaceStatistics(in, text, pad, out) + box.gap;

    int right = bounds.right() - pad;
    if (!in.legend.empty())
        right -= LayOutLegend(in, text, box, QPoint(right, top), bottom - top + 1) + pad;
    right -= box.depth;

    const int left = bounds.left() + pad + TickLeftAxis(in, text, bottom - top, out.axes) + box.gap + box.tick;
    right = TickBottomAxis(in, text, box, left, right, out.axes);

    box.plot = QRect(QPoint(left, std::min(top, bottom - 1)), QPoint(std::max(right, left + 1), bottom));
    out.axes.x = AxisMap(in.bottom, box.plot.left(), box.plot.right());
    out.axes.y = AxisMap(in.left, box.plot.bottom(), box.plot.top());
    return out;
}

QRect Boxes::LegendItem(int i) const
{
    const LegendBox& l = legend;
    if (l.rect.isEmpty() || i < l.first || i >= l.first + l.rows)
        return {};
    return QRect(l.rect.left() + 1, l.rect.top() + gap + (i - l.first) * l.row, l.rect.width() - 2 - l.bar, l.row);
}

int Boxes::LegendItemAt(QPoint at) const
{
    if (!legend.rect.contains(at))
        return -1;
    for (int i = legend.first; i < legend.first + legend.rows; ++i)
        if (LegendItem(i).contains(at))
            return i;
    return -1;
}

} // namespace vcl::chart
