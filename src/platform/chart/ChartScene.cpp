#include "ChartScene.h"

#include "ChartReadout.h"
#include "ChartText.h"

#include "platform/forms/Controls.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace vcl::chart {

namespace {

QColor Blend(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

Colours ColoursOf(const SceneInput& in)
{
    const QPalette pal = in.context ? in.context->palette() : QApplication::palette();
    Colours c;
    c.background = ToQColor(in.background, in.context);
    c.ink = pal.color(QPalette::WindowText);
    c.grid = Blend(c.background, c.ink, 0.14);
    c.frame = Blend(c.background, c.ink, 0.45);
    c.axis = Blend(c.background, c.ink, 0.75);
    c.legendBase = pal.color(QPalette::Base);
    c.legendText = pal.color(QPalette::Text);
    c.greyed = Blend(c.legendBase, c.legendText, 0.45);
    c.legendTrack = Blend(c.legendBase, c.frame, 0.3);
    return c;
}

void AddTicks(const Scales& axes, ChartText& text, Scene& s)
{
    for (double t : axes.xTicks) {
        s.moving.xTickAt.push_back(axes.x(t));
        s.around.xLabels.push_back(axes.xTime ? text.TimeText(t, *axes.xTime) : text.TickText(t, axes.xStep));
    }
    for (std::size_t i = 0; i < axes.yTicks.size(); ++i) {
        const double t = axes.yTicks[i];
        s.moving.yTickAt.push_back(axes.y(t));
        s.around.yLabels.push_back(axes.yLabels.empty() ? text.TickText(t, axes.yStep)
                                                        : QString::fromStdString(axes.yLabels[i]));
    }
}

void AddCurves(const SceneInput& in, const Layout& layout, ChartText& text, Scene& s, std::vector<ColumnMemo>* memos)
{
    const Boxes& box = layout.box;
    const Scales& axes = layout.axes;
    const auto count = in.series.size();
    s.around.curves.resize(count);
    s.moving.curves.resize(count);
    if (memos)
        memos->resize(count); // a memo checks itself against the values it finds
    const int titleWidth = box.legend.rect.width() - box.legend.swatch - 5 * box.gap - box.legend.bar;
    for (std::size_t i = 0; i < count; ++i) {
        const TChartSeries& series = *in.series[i];
        CurveLook& look = s.around.curves[i];
        look.color = ToQColor(series.SeriesColor(), in.context);
        look.shown = series.Visible();
        if (!box.LegendItem(static_cast<int>(i)).isEmpty()) // only the legend shows it
            look.title = text.Elided(ChartText::Label, QString::fromStdString(series.Title()), titleWidth);
        if (look.shown)
            BuildCurvePath(series, axes.x, axes.y, box.plot.left(), box.plot.right(), in.mode, s.moving.curves[i],
                           memos ? &(*memos)[i] : nullptr);
    }
}

// The label's left edge: right of the line at `at`, or left of it where it
// would pass the wall's right edge; where neither side has room (a narrow
// plot), on the roomier side against the wall's edge.
int LabelLeft(const QRect& wall, int at, int width, int pad)
{
    const int rightRoom = wall.right() - (at + 2 * pad), leftRoom = at - 2 * pad - wall.left();
    if (width <= rightRoom)
        return at + 2 * pad;
    if (width <= leftRoom || leftRoom > rightRoom)
        return std::max(wall.left() + 1, at - 2 * pad - width);
    return std::max(wall.left() + 1, wall.right() - width);
}

// The line down the column and the label beside it, inside the back wall,
// with the lines that fit, the last saying how many more there were.
void AddReadout(const SceneInput& in, const Layout& layout, ChartText& text, Scene& s,
                const std::vector<ColumnMemo>* memos)
{
    const Boxes& box = layout.box;
    const QRect wall = box.Wall();
    if (!in.readoutAt || !wall.contains(*in.readoutAt) || wall.width() < 3)
        return;
    using Style = ChartText::Style;
    text.Prepare(in.layout.font, in.layout.scale);
    const int at = in.readoutAt->x();
    const std::vector<ReadoutEntry> entries =
        ReadoutEntries(in.series, layout.axes.x, at - box.depth, box.plot.left(), box.plot.right(), memos,
                       in.layout.bottomTime);
    ReadoutLook r;
    r.line = QRect(at, wall.top() + 1, 1, wall.height() - 1);
    const int row = text.Height(Style::Label), pad = box.gap;
    const auto fits = static_cast<std::size_t>(std::max(1, (wall.height() - 4 * pad) / std::max(1, row)));
    for (const ReadoutEntry& e : entries) {
        if (r.lines.size() + 1 == fits && entries.size() > fits) {
            r.lines.push_back({QStringLiteral("%1 more").arg(entries.size() - r.lines.size()), s.around.colours.ink});
            break;
        }
        const QColor& ink =
            e.curve < 0 ? s.around.colours.ink : s.around.curves[static_cast<std::size_t>(e.curve)].color;
        r.lines.push_back({e.label, ink});
    }
    int width = 0;
    for (const ReadoutLook::Line& l : r.lines)
        width = std::max(width, text.Width(Style::Label, l.text));
    const QSize size(width + 2 * pad, static_cast<int>(r.lines.size()) * row + 2 * pad);
    const QPoint topLeft(LabelLeft(wall, at, size.width(), pad), wall.top() + 2 * pad);
    r.label = QRect(topLeft, size) & wall.adjusted(1, 1, -1, -1);
    s.readout = std::move(r);
}

// A few rectangles holding `changed`: each costs the painter a pass over
// the scene and the display server a request of its own, about what some
// ten thousand pixels more cost. A change joins the rectangle it enlarges
// least, when that adds fewer pixels than a rectangle of its own costs.
std::vector<QRect> FewRectangles(std::vector<QRect> changed)
{
    constexpr std::size_t MostRects = 8;
    constexpr long long PixelsPerRect = 16'384;
    const auto area = [](const QRect& r) { return static_cast<long long>(r.width()) * r.height(); };
    std::sort(changed.begin(), changed.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
    std::vector<QRect> merged;
    for (const QRect& r : changed) {
        std::size_t best = merged.size();
        long long added = 0;
        for (std::size_t k = 0; k < merged.size(); ++k) {
            const long long more = area(merged[k] | r) - area(merged[k]);
            if (best == merged.size() || more < added)
                best = k, added = more;
        }
        if (best < merged.size() && (added <= PixelsPerRect || merged.size() == MostRects))
            merged[best] |= r;
        else
            merged.push_back(r);
    }
    return merged;
}

// The curves' changed pixels, shifted onto the back wall they are drawn on
// and cut to it; false when too many changed to be worth it.
bool AddCurveChanges(const Scene& now, const Scene& before, std::vector<QRect>& changed)
{
    // Changes in over half the columns (a short curve, the axis moving with
    // every point) go whole, before any work on where.
    const QRect& bounds = now.around.bounds;
    const auto most = static_cast<std::size_t>(bounds.width()) / 2;
    for (std::size_t i = 0; i < now.moving.curves.size(); ++i)
        if (now.moving.curves[i] != before.moving.curves[i] && // as the readout moves, mostly
            !AddChangedPixels(before.moving.curves[i], now.moving.curves[i], changed, most))
            return false;
    const Boxes& box = now.around.box;
    const QRect wall = box.Wall() & bounds;
    for (QRect& r : changed)
        r = r.translated(box.depth, -box.depth) & wall;
    std::erase_if(changed, [](const QRect& r) { return r.isEmpty(); });
    return true;
}

// A tick that moved takes its grid line, its mark and its label along: the
// strip between where it was and where it is, across the chart, with its
// label's width and a label's height to spare for the glyphs.
void AddTickChanges(const Scene& now, const Scene& before, ChartText& text, std::vector<QRect>& changed)
{
    using Style = ChartText::Style;
    const Scene::Around& a = now.around;
    const std::vector<int>& xs = now.moving.xTickAt;
    const std::vector<int>& ys = now.moving.yTickAt;
    const std::vector<int>& xsBefore = before.moving.xTickAt;
    const std::vector<int>& ysBefore = before.moving.yTickAt;
    text.Prepare(a.font, a.scale);
    const int spare = text.Height(Style::Label);
    const int depth = a.box.depth;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        if (xs[i] == xsBefore[i])
            continue;
        const int half = text.Width(Style::Label, a.xLabels[i]) / 2 + spare;
        changed.emplace_back(QPoint(std::min(xs[i], xsBefore[i]) - half, a.bounds.top()),
                             QPoint(std::max(xs[i], xsBefore[i]) + depth + half, a.bounds.bottom()));
    }
    for (std::size_t i = 0; i < ys.size(); ++i) {
        if (ys[i] == ysBefore[i])
            continue;
        changed.emplace_back(QPoint(a.bounds.left(), std::min(ys[i], ysBefore[i]) - depth - spare),
                             QPoint(a.bounds.right(), std::max(ys[i], ysBefore[i]) + spare));
    }
}

// The parts compared in place must line up one to one.
bool SameCounts(const Scene::Moving& a, const Scene::Moving& b)
{
    return a.xTickAt.size() == b.xTickAt.size() && a.yTickAt.size() == b.yTickAt.size() &&
           a.curves.size() == b.curves.size();
}

} // namespace

Scene BuildScene(const SceneInput& in, ChartText& text, std::vector<ColumnMemo>* memos)
{
    const Layout layout = LayOut(in.layout, text);
    Scene s;
    Scene::Around& a = s.around;
    a.bounds = in.layout.bounds;
    a.scale = in.layout.scale;
    a.font = in.layout.font;
    a.box = layout.box;
    AddTicks(layout.axes, text, s);
    a.title = in.title;
    a.colours = ColoursOf(in);
    if (in.wall)
        a.wall = ToQColor(*in.wall, in.context);
    AddCurves(in, layout, text, s, memos);
    const auto& stats = in.layout.statistics;
    for (std::size_t i = 0; i < layout.statisticsAt.size(); ++i)
        s.moving.statistics.push_back(
            {layout.statisticsAt[i], ToQColor(in.layout.statisticsColors[i], in.context), stats[i]});
    if (!a.box.legend.rect.isEmpty())
        a.legendFocus = in.legendFocus;
    AddReadout(in, layout, text, s, memos);
    return s;
}

std::optional<QRegion> Scene::ChangedFrom(const Scene& before, ChartText& text) const
{
    if (around != before.around || !SameCounts(moving, before.moving))
        return std::nullopt;
    std::vector<QRect> changed;
    if (!AddCurveChanges(*this, before, changed))
        return std::nullopt;
    AddTickChanges(*this, before, text, changed);
    if (readout != before.readout)
        for (const std::optional<ReadoutLook>* r : {&readout, &before.readout})
            if (*r) {
                changed.push_back((*r)->line);
                changed.push_back((*r)->label);
            }
    if (moving.statistics != before.moving.statistics)
        changed.push_back(around.box.statistics);
    if (changed.empty())
        return QRegion();
    // Over most of the chart a region costs Qt and the display server more
    // than the pixels it spares (every column moves on a short curve).
    const QRect& bounds = around.bounds;
    const auto area = [](const QRect& r) { return static_cast<long long>(r.width()) * r.height(); };
    long long covered = 0;
    QRegion region;
    for (const QRect& r : FewRectangles(std::move(changed))) {
        region += r & bounds;
        covered += area(r & bounds);
    }
    if (2 * covered > area(bounds))
        return std::nullopt;
    return region;
}

} // namespace vcl::chart
