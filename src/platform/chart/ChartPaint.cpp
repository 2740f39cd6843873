// Layout and painting of TChart.
#include "Chart.h"
#include "ChartFrame.h"
#include "CurvePath.h"
#include "SpanFill.h"

#include <QApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QLine>
#include <QPolygon>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace vcl {

namespace {

QColor Blend(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

QString Q(const String& s) { return QString::fromStdString(s); }

int WidestLabel(chart::ChartText& text, const std::vector<double>& ticks, double step)
{
    int w = 0;
    for (double t : ticks)
        w = std::max(w, text.Width(chart::ChartText::Label, text.TickText(t, step)));
    return w;
}

QPen LinePen(const QColor& c, Qt::PenStyle style = Qt::SolidLine, Qt::PenCapStyle cap = Qt::FlatCap)
{
    QPen pen(c, 1, style);
    pen.setCosmetic(true);
    pen.setCapStyle(cap);
    return pen;
}

// The 32-bit image a painter writes to, where one-pixel-wide spans can be
// filled straight in and give what the painter would: painted as rectangles
// they cost a fill call per pixel row, more than everything else in a paint
// together. The image is the one the painter's engine writes to (a widget's
// backing store when painting on screen); `clip` (device pixels) is cut
// further to the region Qt repaints. Empty when the painter must do it.
struct DirectTarget {
    QImage* image = nullptr;
    QPoint offset;  // device pixel of the painter's origin
    QRegion region; // device pixels to write
    QRect bounds;   // the region's bounding rectangle
};

std::optional<DirectTarget> DirectTargetOf(QPainter& p, const QColor& color, const QRect& clip)
{
    QPaintEngine* engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || color.alpha() != 255 || p.opacity() != 1 ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return std::nullopt;
    const QTransform t = p.deviceTransform();
    const int dx = static_cast<int>(t.dx()), dy = static_cast<int>(t.dy());
    if (t.type() > QTransform::TxTranslate || dx != t.dx() || dy != t.dy())
        return std::nullopt;
    QRegion region(clip & QRect(QPoint(0, 0), image->size()));
    if (const QRegion system = engine->systemClip(); !system.isEmpty())
        region &= system;
    return DirectTarget{image, QPoint(dx, dy), region, region.boundingRect()};
}

// How Qt's raster engine draws a one-pixel aliased square-capped segment
// from the origin to (dx, dy): the run of rows it sets in each column it
// touches. Learnt from Qt itself, drawing the segment once into a scratch
// image: for whole-pixel ends and a translation the engine's fixed-point
// stepping gives the same pixels wherever the segment lies, so the curve's
// segments can be filled as spans with the columns', pixel for pixel. Null
// for a segment too long to keep, or one whose columns are not single runs.
struct Run {
    int dx, top, bottom;
};

// Held while the learnt runs are used: a paint on another thread may clear them.
std::mutex learntMutex;

const std::vector<Run>* SegmentRuns(int dx, int dy, const QPen& pen)
{
    constexpr int MaxDx = 64, MaxDy = 8192;
    if (std::abs(dx) > MaxDx || std::abs(dy) > MaxDy)
        return nullptr;
    static std::unordered_map<std::int64_t, std::vector<Run>> learnt; // empty: left to the painter
    const std::int64_t key = std::int64_t{dx} * 65536 + dy;
    auto it = learnt.find(key);
    if (it == learnt.end()) {
        if (learnt.size() > 50'000)
            learnt.clear();
        constexpr int Margin = 3;
        const QPoint origin(Margin + std::max(0, -dx), Margin + std::max(0, -dy));
        QImage scratch(std::abs(dx) + 2 * Margin + 1, std::abs(dy) + 2 * Margin + 1, QImage::Format_RGB32);
        scratch.fill(Qt::black);
        {
            QPainter q(&scratch);
            q.setRenderHint(QPainter::Antialiasing, false);
            QPen white = pen;
            white.setColor(Qt::white);
            q.setPen(white);
            const QLine line(origin, origin + QPoint(dx, dy));
            q.drawLines(&line, 1);
        }
        std::vector<Run> runs;
        bool single = true;
        for (int x = 0; x < scratch.width() && single; ++x) {
            int top = -1, bottom = -1;
            for (int y = 0; y < scratch.height(); ++y) {
                if (scratch.pixel(x, y) != qRgb(255, 255, 255))
                    continue;
                if (top >= 0 && bottom != y - 1)
                    single = false;
                if (top < 0)
                    top = y;
                bottom = y;
            }
            // A run touching the scratch image's edge may have been cut.
            if (top == 0 || bottom == scratch.height() - 1 || ((x == 0 || x == scratch.width() - 1) && top >= 0))
                single = false;
            if (top >= 0)
                runs.push_back({x - origin.x(), top - origin.y(), bottom - origin.y()});
        }
        if (!single)
            runs.clear();
        it = learnt.emplace(key, std::move(runs)).first;
    }
    return it->second.empty() ? nullptr : &it->second;
}

// A curve's spans and as many of its segments as can be filled as spans
// instead, in device pixels, one run per column where they join up (what
// the fill costs least on), in `runs` from left to right; the few that do
// not join their column's run in `apart`. The other segments stay for the
// painter.
void SpansAndSegments(const chart::CurveShapes& shapes, const QPen& pen, const DirectTarget& target,
                      std::vector<QRect>& runs, std::vector<QRect>& apart, std::vector<QLine>& lines)
{
    runs.clear();
    apart.clear();
    lines.clear();
    // Segments well inside the clip only: the engine cuts one crossing the
    // clip's edge before stepping along it, which may move its pixels.
    const QRect inside = target.bounds.adjusted(2, 2, -2, -2);
    const int left = target.bounds.left(), width = std::max(0, target.bounds.width());
    std::vector<int> top(static_cast<std::size_t>(width), INT_MAX), bottom(static_cast<std::size_t>(width), INT_MIN);
    const auto add = [&](int x, int t, int b) {
        const int i = x - left;
        if (i < 0 || i >= width) {
            apart.emplace_back(x, t, 1, b - t + 1);
            return;
        }
        int& lo = top[static_cast<std::size_t>(i)];
        int& hi = bottom[static_cast<std::size_t>(i)];
        if (lo == INT_MAX) {
            lo = t;
            hi = b;
        } else if (t <= hi + 1 && b >= lo - 1) {
            lo = std::min(lo, t);
            hi = std::max(hi, b);
        } else {
            apart.emplace_back(x, t, 1, b - t + 1); // apart from the column's run: filled on its own
        }
    };
    for (const QRect& r : shapes.spans) {
        const QRect d = r.translated(target.offset);
        add(d.left(), d.top(), d.bottom());
    }
    const std::lock_guard lock(learntMutex);
    for (const QLine& l : shapes.lines) {
        const QLine d = l.translated(target.offset);
        const std::vector<Run>* runs = nullptr;
        if (inside.contains(d.p1()) && inside.contains(d.p2()))
            runs = SegmentRuns(d.dx(), d.dy(), pen);
        if (!runs) {
            lines.push_back(l);
            continue;
        }
        for (const Run& r : *runs)
            add(d.x1() + r.dx, d.y1() + r.top, d.y1() + r.bottom);
    }
    for (int i = 0; i < width; ++i)
        if (top[static_cast<std::size_t>(i)] != INT_MAX)
            runs.emplace_back(left + i, top[static_cast<std::size_t>(i)], 1,
                               bottom[static_cast<std::size_t>(i)] - top[static_cast<std::size_t>(i)] + 1);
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

} // namespace

TChart::Frame TChart::Layout(const QRect& bounds, double scale) const
{
    Frame f;
    f.scale = scale;
    const auto px = [scale](double v) { return static_cast<int>(std::lround(v * scale)); };

    // The widget's own font, at the device's pixel size.
    const QWidget* w = Widget();
    chart::ChartText& text = Text();
    text.Prepare(w ? w->font() : QApplication::font(), scale);
    const int labelHeight = text.Height(chart::ChartText::Label);

    const int pad = px(8);
    f.tick = std::max(1, px(4));
    f.gap = std::max(1, px(3));
    f.depth = view3D_ ? px(12) : 0;

    int top = bounds.top() + pad;
    f.titleTop = top;
    if (title_.Visible && !title_.Text.empty())
        top += static_cast<int>(title_.Text.size()) * text.Height(chart::ChartText::Title) + px(4);
    top += labelHeight / 2 + f.depth; // the top tick label reaches above the plot
    const int bottom = bounds.bottom() - pad / 2 - labelHeight - f.tick - f.gap;

    int right = bounds.right() - pad;
    if (legend_.Visible && !series_.empty())
        right -= LayoutLegend(f, bounds, QPoint(right, top), bottom - top + 1) + pad;
    right -= f.depth;

    // Vertical ticks first: the plot's height is known, its left edge waits for the labels' width.
    const AxisRange yr = LeftRange();
    const int height = std::max(1, bottom - top);
    f.yStep = chart::TickStep(yr.Max - yr.Min, height, labelHeight * 1.5);
    f.yTicks = chart::Ticks(yr, f.yStep);
    const int left = bounds.left() + pad + WidestLabel(text, f.yTicks, f.yStep) + f.gap + f.tick;

    // Horizontal labels are centred on their ticks: keep half the widest clear of the right edge.
    const AxisRange xr = BottomRange();
    const double roughStep = chart::TickStep(xr.Max - xr.Min, std::max(1, right - left), px(40));
    const int labelWidth = WidestLabel(text, {xr.Min, xr.Max}, roughStep);
    right = std::min(right, bounds.right() - f.depth - labelWidth / 2 - px(2));
    const int width = std::max(1, right - left);
    f.xStep = chart::TickStep(xr.Max - xr.Min, width, labelWidth + px(16));
    f.xTicks = chart::Ticks(xr, f.xStep);

    f.plot = QRect(QPoint(left, std::min(top, bottom - 1)), QPoint(std::max(right, left + 1), bottom));
    f.x = chart::AxisMap(xr, f.plot.left(), f.plot.right());
    f.y = chart::AxisMap(yr, f.plot.bottom(), f.plot.top());
    return f;
}

// At most a third of the width and the plot's height: past that the
// entries scroll and long titles are cut, so the plot always keeps the rest.
int TChart::LayoutLegend(Frame& f, const QRect& bounds, QPoint topRight, int most) const
{
    chart::ChartText& text = Text();
    const auto px = [&f](double v) { return static_cast<int>(std::lround(v * f.scale)); };
    const int count = SeriesCount();
    f.swatch = px(20);
    f.legendRow = text.Height(chart::ChartText::Label) + 2 * std::max(1, px(1));
    f.legendRows = std::clamp((most - 2 * f.gap) / f.legendRow, 1, count);
    f.legendFirst = std::clamp(legendFirst_, 0, count - f.legendRows);
    f.legendBar = f.legendRows < count ? std::max(2, px(4)) + f.gap : 0;
    int textWidth = 0;
    for (const TChartSeries* s : series_)
        textWidth = std::max(textWidth, text.Width(chart::ChartText::Label, Q(s->Title())));
    const int width = std::min(f.swatch + textWidth + 5 * f.gap + f.legendBar, bounds.width() / 3);
    f.legend = QRect(topRight.x() - width + 1, topRight.y(), width, f.legendRows * f.legendRow + 2 * f.gap);
    return width;
}

QRect TChart::Frame::LegendItem(int i) const
{
    if (legend.isEmpty() || i < legendFirst || i >= legendFirst + legendRows)
        return {};
    return QRect(legend.left() + 1, legend.top() + gap + (i - legendFirst) * legendRow,
                 legend.width() - 2 - legendBar, legendRow);
}

QRect TChart::PlotRect(const QRect& bounds, double scale) const { return Layout(bounds, scale).plot; }

// Everything but where the ticks fall and the curves' shapes.
bool TChart::Scene::SameAround(const Scene& o) const
{
    const auto sameFrame = [](const Frame& a, const Frame& b) {
        return a.plot == b.plot && a.depth == b.depth && a.titleTop == b.titleTop && a.legend == b.legend &&
               a.swatch == b.swatch && a.legendRow == b.legendRow && a.legendFirst == b.legendFirst &&
               a.legendRows == b.legendRows && a.legendBar == b.legendBar && a.tick == b.tick && a.gap == b.gap;
    };
    const auto sameLook = [](const Curve& a, const Curve& b) {
        return a.color == b.color && a.title == b.title && a.shown == b.shown;
    };
    return bounds == o.bounds && scale == o.scale && font == o.font && sameFrame(f, o.f) &&
           xTickAt.size() == o.xTickAt.size() && yTickAt.size() == o.yTickAt.size() && xLabels == o.xLabels &&
           yLabels == o.yLabels && title == o.title && background == o.background && ink == o.ink &&
           grid == o.grid && frame == o.frame && axis == o.axis && legendBase == o.legendBase &&
           legendText == o.legendText && legendFocus == o.legendFocus && wallFilled == o.wallFilled &&
           (!wallFilled || wall == o.wall) &&
           std::equal(curves.begin(), curves.end(), o.curves.begin(), o.curves.end(), sameLook);
}

bool TChart::Scene::operator==(const Scene& o) const
{
    return SameAround(o) && xTickAt == o.xTickAt && yTickAt == o.yTickAt &&
           std::equal(curves.begin(), curves.end(), o.curves.begin(), o.curves.end(),
                      [](const Curve& a, const Curve& b) { return a.shapes == b.shapes; });
}

std::optional<QRegion> TChart::Scene::ChangedFrom(const Scene& before, chart::ChartText& text) const
{
    if (!SameAround(before))
        return std::nullopt;
    // Changes in over half the columns (a short curve, the axis moving with
    // every point) go whole, before any work on where.
    const auto most = static_cast<std::size_t>(bounds.width()) / 2;
    std::vector<QRect> changed;
    for (std::size_t i = 0; i < curves.size(); ++i)
        if (!chart::AddChangedPixels(before.curves[i].shapes, curves[i].shapes, changed, most))
            return std::nullopt;
    // The curves are drawn shifted onto the back wall and cut to it.
    const QRect wall = f.Wall() & bounds;
    for (QRect& r : changed)
        r = r.translated(f.depth, -f.depth) & wall;
    std::erase_if(changed, [](const QRect& r) { return r.isEmpty(); });
    // A tick that moved takes its grid line, its mark and its label along:
    // the strip between where it was and where it is, across the chart,
    // with its label's width and a label's height to spare for the glyphs.
    using Style = chart::ChartText::Style;
    text.Prepare(font, scale);
    const int spare = text.Height(Style::Label);
    for (std::size_t i = 0; i < xTickAt.size(); ++i)
        if (xTickAt[i] != before.xTickAt[i]) {
            const int half = text.Width(Style::Label, xLabels[i]) / 2 + spare;
            changed.emplace_back(QPoint(std::min(xTickAt[i], before.xTickAt[i]) - half, bounds.top()),
                                 QPoint(std::max(xTickAt[i], before.xTickAt[i]) + f.depth + half, bounds.bottom()));
        }
    for (std::size_t i = 0; i < yTickAt.size(); ++i)
        if (yTickAt[i] != before.yTickAt[i])
            changed.emplace_back(QPoint(bounds.left(), std::min(yTickAt[i], before.yTickAt[i]) - f.depth - spare),
                                 QPoint(bounds.right(), std::max(yTickAt[i], before.yTickAt[i]) + spare));
    if (changed.empty())
        return QRegion();
    const std::vector<QRect> merged = FewRectangles(std::move(changed));
    // Over most of the chart a region costs Qt and the display server more
    // than the pixels it spares (every column moves on a short curve).
    const auto area = [](const QRect& r) { return static_cast<long long>(r.width()) * r.height(); };
    long long covered = 0;
    QRegion region;
    for (const QRect& r : merged) {
        region += r & bounds;
        covered += area(r & bounds);
    }
    if (2 * covered > area(bounds))
        return std::nullopt;
    return region;
}

TChart::Scene TChart::BuildScene(const QRect& bounds, double scale, TDrawMode mode,
                                 std::vector<chart::ColumnMemo>* memos, bool screen) const
{
    Scene s;
    s.bounds = bounds;
    s.scale = scale;
    const QWidget* w = Widget();
    s.font = w ? w->font() : QApplication::font();
    s.f = Layout(bounds, scale);
    const Frame& f = s.f;
    chart::ChartText& text = Text();
    for (double t : f.xTicks) {
        s.xTickAt.push_back(f.x(t));
        s.xLabels.push_back(text.TickText(t, f.xStep));
    }
    for (double t : f.yTicks) {
        s.yTickAt.push_back(f.y(t));
        s.yLabels.push_back(text.TickText(t, f.yStep));
    }
    if (title_.Visible)
        for (const String& line : title_.Text)
            s.title.push_back(Q(line));

    const QPalette pal = w ? w->palette() : QApplication::palette();
    s.background = ToQColor(color_, w);
    s.ink = pal.color(QPalette::WindowText);
    s.grid = Blend(s.background, s.ink, 0.14);
    s.frame = Blend(s.background, s.ink, 0.45);
    s.axis = Blend(s.background, s.ink, 0.75);
    s.legendBase = pal.color(QPalette::Base);
    s.legendText = pal.color(QPalette::Text);
    s.wallFilled = backWall_.Brush.Style == TBrushStyle::bsSolid;
    s.wall = ToQColor(backWall_.Brush.Color, w);

    const auto pathMode = mode == TDrawMode::EveryPoint ? chart::PathMode::EveryPoint : chart::PathMode::Decimated;
    s.curves.resize(series_.size());
    if (memos)
        memos->resize(series_.size()); // a memo checks itself against the values it finds
    const int titleWidth = f.legend.width() - f.swatch - 5 * f.gap - f.legendBar;
    for (std::size_t i = 0; i < series_.size(); ++i) {
        const TChartSeries& series = *series_[i];
        Scene::Curve& c = s.curves[i];
        c.color = ToQColor(series.SeriesColor(), w);
        c.shown = series.Visible();
        if (!f.LegendItem(static_cast<int>(i)).isEmpty()) // only the legend shows it
            c.title = text.Elided(chart::ChartText::Label, Q(series.Title()), titleWidth);
        if (c.shown)
            chart::BuildCurvePath(series, f.x, f.y, f.plot.left(), f.plot.right(), pathMode, c.shapes,
                                  memos ? &(*memos)[i] : nullptr);
    }
    if (screen && w && w->hasFocus() && !f.legend.isEmpty())
        s.legendFocus = std::clamp(legendFocus_, 0, SeriesCount() - 1);
    return s;
}

void TChart::PaintTo(QPainter& p, const QRect& bounds, double scale, TDrawMode mode) const
{
    Draw(p, BuildScene(bounds, scale, mode));
}

void TChart::Draw(QPainter& p, const Scene& s) const
{
    const Paint c{p, s, s.f, Text()};
    // A clip of the caller's own rules out filling pixels behind the painter's back.
    const bool ownClip = !p.hasClipping();
    p.save();
    p.setClipRect(s.bounds);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(s.bounds, s.background);
    PaintTitle(c);
    PaintWalls(c);
    PaintGrid(c);
    PaintLabels(c);
    PaintLegend(c);
    PaintCurves(c, ownClip);
    p.restore();
}

void TChart::PaintTitle(const Paint& c) const
{
    using Style = chart::ChartText::Style;
    c.p.setPen(c.s.ink);
    const QRect& bounds = c.s.bounds;
    int y = c.f.titleTop;
    for (const QString& s : c.s.title) {
        c.text.Draw(c.p, Style::Title, QPoint(bounds.left() + bounds.width() / 2 - c.text.Width(Style::Title, s) / 2, y), s);
        y += c.text.Height(Style::Title);
    }
}

// In 3D the floor and left wall join the axes to the back wall.
void TChart::PaintWalls(const Paint& c) const
{
    QPainter& p = c.p;
    const QRect plot = c.f.plot;
    const QRect wall = c.f.Wall();
    const bool fill = c.s.wallFilled;
    if (c.f.depth > 0) {
        const QPolygon left({plot.topLeft(), wall.topLeft(), wall.bottomLeft(), plot.bottomLeft()});
        const QPolygon floor({plot.bottomLeft(), wall.bottomLeft(), wall.bottomRight(), plot.bottomRight()});
        p.setPen(LinePen(c.s.frame));
        p.setBrush(fill ? QBrush(c.s.wall.darker(112)) : QBrush(Qt::NoBrush));
        p.drawPolygon(left);
        p.drawPolygon(floor);
    }
    if (fill)
        p.fillRect(wall, c.s.wall);
}

// Grid, frame, axes and ticks are all one pixel wide and straight: filled as
// rectangles, the cheapest thing to paint.
void TChart::PaintGrid(const Paint& c) const
{
    QPainter& p = c.p;
    const Frame& f = c.f;
    const QRect plot = f.plot;
    const QRect wall = f.Wall();
    const int d = f.depth;
    std::vector<QRect> rects;
    const auto flush = [&](const QColor& color) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRects(rects.data(), static_cast<int>(rects.size()));
        rects.clear();
    };
    for (int x : c.s.xTickAt)
        if (x != plot.left())
            rects.emplace_back(x + d, wall.top(), 1, wall.height());
    for (int y : c.s.yTickAt)
        if (y != plot.bottom())
            rects.emplace_back(wall.left(), y - d, wall.width(), 1);
    flush(c.s.grid);
    rects.emplace_back(wall.left(), wall.top(), wall.width(), 1);
    rects.emplace_back(wall.right(), wall.top(), 1, wall.height());
    flush(c.s.frame);
    rects.emplace_back(plot.left(), plot.top(), 1, plot.height());
    rects.emplace_back(plot.left(), plot.bottom(), plot.width(), 1);
    for (int y : c.s.yTickAt)
        rects.emplace_back(plot.left() - f.tick, y, f.tick, 1);
    for (int x : c.s.xTickAt)
        rects.emplace_back(x, plot.bottom() + 1, 1, f.tick);
    flush(c.s.axis);
}

void TChart::PaintLabels(const Paint& c) const
{
    using Style = chart::ChartText::Style;
    const Frame& f = c.f;
    const QRect plot = f.plot;
    c.p.setPen(c.s.ink);
    const int labelHeight = c.text.Height(Style::Label);
    const int right = plot.left() - f.tick - f.gap;
    for (std::size_t i = 0; i < c.s.yLabels.size(); ++i) {
        const QString& label = c.s.yLabels[i];
        c.text.Draw(c.p, Style::Label, QPoint(right - c.text.Width(Style::Label, label), c.s.yTickAt[i] - labelHeight / 2),
                    label);
    }
    for (std::size_t i = 0; i < c.s.xLabels.size(); ++i) {
        const QString& label = c.s.xLabels[i];
        c.text.Draw(c.p, Style::Label,
                    QPoint(c.s.xTickAt[i] - c.text.Width(Style::Label, label) / 2, plot.bottom() + f.tick + f.gap), label);
    }
}

void TChart::PaintLegend(const Paint& c) const
{
    const Frame& f = c.f;
    if (f.legend.isEmpty())
        return;
    using Style = chart::ChartText::Style;
    QPainter& p = c.p;
    p.save();
    p.setClipRect(f.legend, Qt::IntersectClip);
    p.setPen(LinePen(c.s.frame));
    p.setBrush(c.s.legendBase);
    p.drawRect(f.legend.adjusted(0, 0, -1, -1));
    // A hidden curve keeps its entry, greyed, with an empty swatch.
    const QColor greyed = Blend(c.s.legendBase, c.s.legendText, 0.45);
    const int bar = std::max(2, static_cast<int>(std::lround(4 * f.scale)));
    for (int i = f.legendFirst; i < f.legendFirst + f.legendRows; ++i) {
        const Scene::Curve& curve = c.s.curves[static_cast<std::size_t>(i)];
        const QRect item = f.LegendItem(i);
        const QRect swatch(item.left() + f.gap - 1, item.center().y() - bar / 2, f.swatch - f.gap, bar);
        if (curve.shown) {
            p.fillRect(swatch, curve.color);
        } else {
            p.setPen(LinePen(greyed));
            p.setBrush(Qt::NoBrush);
            p.drawRect(swatch.adjusted(0, 0, -1, -1));
        }
        p.setPen(curve.shown ? c.s.legendText : greyed);
        const int textTop = item.top() + (item.height() - c.text.Height(Style::Label)) / 2;
        c.text.Draw(p, Style::Label, QPoint(item.left() + f.swatch + 2 * f.gap - 1, textTop), curve.title);
        if (i == c.s.legendFocus) {
            p.setPen(LinePen(c.s.legendText, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(item.adjusted(0, 0, -1, -1));
        }
    }
    if (f.legendBar > 0)
        PaintLegendBar(c);
    p.restore();
}

// Where the entries in view lie among all of them.
void TChart::PaintLegendBar(const Paint& c) const
{
    const Frame& f = c.f;
    const int count = static_cast<int>(c.s.curves.size());
    const QRect track(f.legend.right() - f.legendBar + 1, f.legend.top() + f.gap, f.legendBar - f.gap,
                      f.legend.height() - 2 * f.gap);
    const int top = track.top() + track.height() * f.legendFirst / count;
    const int height = std::max(f.gap, track.height() * f.legendRows / count);
    c.p.fillRect(track, Blend(c.s.legendBase, c.s.frame, 0.3));
    c.p.fillRect(QRect(track.left(), top, track.width(), height), c.s.frame);
}

// The curves last, on top of grid and axes, cut off at the plot's edges.
void TChart::PaintCurves(const Paint& c, bool ownClip) const
{
    QPainter& p = c.p;
    const QRect wall = c.f.Wall();
    const int d = c.f.depth;
    p.setClipRect(wall, Qt::IntersectClip);
    const QRect deviceClip = p.deviceTransform().mapRect(wall & c.s.bounds);
    p.translate(d, -d);
    std::vector<QRect> runs, apart;
    std::vector<QLine> lines;
    for (const Scene::Curve& curve : c.s.curves) {
        const chart::CurveShapes& shapes = curve.shapes;
        // Square caps: every segment covers both its end pixels, so every
        // point shows and a column's vertical runs add up to lowest..highest.
        const QPen pen = LinePen(curve.color, Qt::SolidLine, Qt::SquareCap);
        p.setPen(pen);
        const std::optional<DirectTarget> target = ownClip ? DirectTargetOf(p, curve.color, deviceClip) : std::nullopt;
        if (!target) {
            p.drawLines(shapes.lines.data(), static_cast<int>(shapes.lines.size()));
            p.setPen(Qt::NoPen);
            p.setBrush(curve.color);
            p.drawRects(shapes.spans.data(), static_cast<int>(shapes.spans.size()));
            continue;
        }
        SpansAndSegments(shapes, pen, *target, runs, apart, lines);
        p.drawLines(lines.data(), static_cast<int>(lines.size()));
        const quint32 value = curve.color.rgba(); // opaque: the same in all three formats
        // The painter has the image detached already.
        QImage& image = *target->image;
        // A region of many narrow rectangles (the columns a new point
        // changed) costs each only the runs beneath it.
        const auto left = [](const QRect& run, int x) { return run.left() < x; };
        for (const QRect& r : target->region) {
            const auto from = std::lower_bound(runs.begin(), runs.end(), r.left(), left);
            const auto to = std::lower_bound(from, runs.end(), r.right() + 1, left);
            chart::FillSpans(value, image.bits(), image.bytesPerLine(), r, QPoint(0, 0), {from, to});
            chart::FillSpans(value, image.bits(), image.bytesPerLine(), r, QPoint(0, 0), apart);
        }
    }
}

} // namespace vcl
