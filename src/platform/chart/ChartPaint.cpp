// Painting: a scene drawn into a painter, step by step, with no state of
// its own beyond the segment shapes learnt from Qt (see SegmentRuns).
#include "ChartPaint.h"

#include "ChartText.h"
#include "SpanFill.h"

#include <QImage>
#include <QLine>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygon>
#include <QRegion>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace vcl::chart {

namespace {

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

// The segment drawn by Qt into a scratch image, read back column by column;
// empty when a column is not one run or a run may have been cut at the edge.
std::vector<Run> LearnRuns(int dx, int dy, const QPen& pen)
{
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
    for (int x = 0; x < scratch.width(); ++x) {
        int top = -1, bottom = -1;
        for (int y = 0; y < scratch.height(); ++y) {
            if (scratch.pixel(x, y) != qRgb(255, 255, 255))
                continue;
            if (top >= 0 && bottom != y - 1)
                return {};
            if (top < 0)
                top = y;
            bottom = y;
        }
        // A run touching the scratch image's edge may have been cut.
        if (top == 0 || bottom == scratch.height() - 1 || ((x == 0 || x == scratch.width() - 1) && top >= 0))
            return {};
        if (top >= 0)
            runs.push_back({x - origin.x(), top - origin.y(), bottom - origin.y()});
    }
    return runs;
}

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
        it = learnt.emplace(key, LearnRuns(dx, dy, pen)).first;
    }
    return it->second.empty() ? nullptr : &it->second;
}

// A curve's spans and as many of its segments as can be filled as spans
// instead, in device pixels, one run per column where they join up (what
// the fill costs least on), in `runs` from left to right; the few that do
// not join their column's run in `apart`. The other segments stay for the
// painter.
void SpansAndSegments(const CurveShapes& shapes, const QPen& pen, const DirectTarget& target, std::vector<QRect>& runs,
                      std::vector<QRect>& apart, std::vector<QLine>& lines)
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

// What every step of a paint draws with.
struct Paint {
    QPainter& p;
    const Scene::Around& s; // the scene around the moving parts
    const Boxes& box;
    const Colours& colour;
    ChartText& text;
};

void PaintTitle(const Paint& c)
{
    using Style = ChartText::Style;
    c.p.setPen(c.colour.ink);
    const QRect& bounds = c.s.bounds;
    int y = c.box.titleTop;
    for (const QString& s : c.s.title) {
        c.text.Draw(c.p, Style::Title,
                    QPoint(bounds.left() + bounds.width() / 2 - c.text.Width(Style::Title, s) / 2, y), s);
        y += c.text.Height(Style::Title);
    }
}

// In 3D the floor and left wall join the axes to the back wall.
void PaintWalls(const Paint& c)
{
    QPainter& p = c.p;
    const QRect plot = c.box.plot;
    const QRect wall = c.box.Wall();
    const std::optional<QColor>& fill = c.s.wall;
    if (c.box.depth > 0) {
        const QPolygon left({plot.topLeft(), wall.topLeft(), wall.bottomLeft(), plot.bottomLeft()});
        const QPolygon floor({plot.bottomLeft(), wall.bottomLeft(), wall.bottomRight(), plot.bottomRight()});
        p.setPen(LinePen(c.colour.frame));
        p.setBrush(fill ? QBrush(fill->darker(112)) : QBrush(Qt::NoBrush));
        p.drawPolygon(left);
        p.drawPolygon(floor);
    }
    if (fill)
        p.fillRect(wall, *fill);
}

// Grid, frame, axes and ticks are all one pixel wide and straight: filled as
// rectangles, the cheapest thing to paint.
void PaintGrid(const Paint& c, const Scene::Moving& m)
{
    QPainter& p = c.p;
    const Boxes& box = c.box;
    const QRect plot = box.plot;
    const QRect wall = box.Wall();
    const int d = box.depth;
    std::vector<QRect> rects;
    const auto flush = [&](const QColor& color) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRects(rects.data(), static_cast<int>(rects.size()));
        rects.clear();
    };
    for (int x : m.xTickAt)
        if (x != plot.left())
            rects.emplace_back(x + d, wall.top(), 1, wall.height());
    for (int y : m.yTickAt)
        if (y != plot.bottom())
            rects.emplace_back(wall.left(), y - d, wall.width(), 1);
    flush(c.colour.grid);
    rects.emplace_back(wall.left(), wall.top(), wall.width(), 1);
    rects.emplace_back(wall.right(), wall.top(), 1, wall.height());
    flush(c.colour.frame);
    rects.emplace_back(plot.left(), plot.top(), 1, plot.height());
    rects.emplace_back(plot.left(), plot.bottom(), plot.width(), 1);
    for (int y : m.yTickAt)
        rects.emplace_back(plot.left() - box.tick, y, box.tick, 1);
    for (int x : m.xTickAt)
        rects.emplace_back(x, plot.bottom() + 1, 1, box.tick);
    flush(c.colour.axis);
}

void PaintLabels(const Paint& c, const Scene::Moving& m)
{
    using Style = ChartText::Style;
    const Boxes& box = c.box;
    const QRect plot = box.plot;
    c.p.setPen(c.colour.ink);
    const int labelHeight = c.text.Height(Style::Label);
    const int right = plot.left() - box.tick - box.gap;
    for (std::size_t i = 0; i < c.s.yLabels.size(); ++i) {
        const QString& label = c.s.yLabels[i];
        c.text.Draw(c.p, Style::Label,
                    QPoint(right - c.text.Width(Style::Label, label), m.yTickAt[i] - labelHeight / 2), label);
    }
    for (std::size_t i = 0; i < c.s.xLabels.size(); ++i) {
        const QString& label = c.s.xLabels[i];
        c.text.Draw(c.p, Style::Label,
                    QPoint(m.xTickAt[i] - c.text.Width(Style::Label, label) / 2, plot.bottom() + box.tick + box.gap),
                    label);
    }
}

void PaintStatistics(const Paint& c, const Scene::Moving& m)
{
    for (const StatisticsLook& entry : m.statistics) {
        c.p.setPen(entry.color);
        c.text.Draw(c.p, ChartText::Label, entry.at, entry.text);
    }
}

// A hidden curve keeps its entry, greyed, with an empty swatch.
void PaintLegendEntry(const Paint& c, int i)
{
    using Style = ChartText::Style;
    QPainter& p = c.p;
    const Boxes& box = c.box;
    const CurveLook& curve = c.s.curves[static_cast<std::size_t>(i)];
    const QRect item = box.LegendItem(i);
    const int bar = std::max(2, static_cast<int>(std::lround(4 * c.s.scale)));
    const QRect swatch(item.left() + box.gap - 1, item.center().y() - bar / 2, box.legend.swatch - box.gap, bar);
    if (curve.shown) {
        p.fillRect(swatch, curve.color);
    } else {
        p.setPen(LinePen(c.colour.greyed));
        p.setBrush(Qt::NoBrush);
        p.drawRect(swatch.adjusted(0, 0, -1, -1));
    }
    p.setPen(curve.shown ? c.colour.legendText : c.colour.greyed);
    const int textTop = item.top() + (item.height() - c.text.Height(Style::Label)) / 2;
    c.text.Draw(p, Style::Label, QPoint(item.left() + box.legend.swatch + 2 * box.gap - 1, textTop), curve.title);
    if (i != c.s.legendFocus)
        return;
    p.setPen(LinePen(c.colour.legendText, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(item.adjusted(0, 0, -1, -1));
}

// Where the entries in view lie among all of them.
void PaintLegendBar(const Paint& c)
{
    const LegendBox& l = c.box.legend;
    const int gap = c.box.gap;
    const int count = static_cast<int>(c.s.curves.size());
    const QRect track(l.rect.right() - l.bar + 1, l.rect.top() + gap, l.bar - gap, l.rect.height() - 2 * gap);
    const int top = track.top() + track.height() * l.first / count;
    const int height = std::max(gap, track.height() * l.rows / count);
    c.p.fillRect(track, c.colour.legendTrack);
    c.p.fillRect(QRect(track.left(), top, track.width(), height), c.colour.frame);
}

void PaintLegend(const Paint& c)
{
    const LegendBox& l = c.box.legend;
    if (l.rect.isEmpty())
        return;
    QPainter& p = c.p;
    p.save();
    p.setClipRect(l.rect, Qt::IntersectClip);
    p.setPen(LinePen(c.colour.frame));
    p.setBrush(c.colour.legendBase);
    p.drawRect(l.rect.adjusted(0, 0, -1, -1));
    for (int i = l.first; i < l.first + l.rows; ++i)
        PaintLegendEntry(c, i);
    if (l.bar > 0)
        PaintLegendBar(c);
    p.restore();
}

// Kept from one curve to the next within a paint.
struct Scratch {
    std::vector<QRect> runs, apart;
    std::vector<QLine> lines;
};

// Spans straight into the image, and as many segments as can be; the rest
// through the painter.
void FillCurve(QPainter& p, const CurveShapes& shapes, const QColor& color, const QPen& pen, const DirectTarget& target,
               Scratch& scratch)
{
    auto& [runs, apart, lines] = scratch;
    SpansAndSegments(shapes, pen, target, runs, apart, lines);
    p.drawLines(lines.data(), static_cast<int>(lines.size()));
    const quint32 value = color.rgba(); // opaque: the same in all three formats
    // The painter has the image detached already.
    QImage& image = *target.image;
    // A region of many narrow rectangles (the columns a new point
    // changed) costs each only the runs beneath it.
    const auto left = [](const QRect& run, int x) { return run.left() < x; };
    for (const QRect& r : target.region) {
        const auto from = std::lower_bound(runs.begin(), runs.end(), r.left(), left);
        const auto to = std::lower_bound(from, runs.end(), r.right() + 1, left);
        FillSpans(value, image.bits(), image.bytesPerLine(), r, QPoint(0, 0), {from, to});
        FillSpans(value, image.bits(), image.bytesPerLine(), r, QPoint(0, 0), apart);
    }
}

// The curves last, on top of grid and axes, cut off at the plot's edges.
void PaintCurves(const Paint& c, const Scene::Moving& m, bool ownClip)
{
    QPainter& p = c.p;
    const QRect wall = c.box.Wall();
    const int d = c.box.depth;
    p.setClipRect(wall, Qt::IntersectClip);
    const QRect deviceClip = p.deviceTransform().mapRect(wall & c.s.bounds);
    p.translate(d, -d);
    Scratch scratch;
    for (std::size_t i = 0; i < m.curves.size(); ++i) {
        const CurveShapes& shapes = m.curves[i];
        const QColor& color = c.s.curves[i].color;
        // Square caps: every segment covers both its end pixels, so every
        // point shows and a column's vertical runs add up to lowest..highest.
        const QPen pen = LinePen(color, Qt::SolidLine, Qt::SquareCap);
        p.setPen(pen);
        const std::optional<DirectTarget> target = ownClip ? DirectTargetOf(p, color, deviceClip) : std::nullopt;
        if (target) {
            FillCurve(p, shapes, color, pen, *target, scratch);
            continue;
        }
        p.drawLines(shapes.lines.data(), static_cast<int>(shapes.lines.size()));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRects(shapes.spans.data(), static_cast<int>(shapes.spans.size()));
    }
}

// The readout over everything: its line in a muted colour, its label boxed
// as the legend is, each line in its curve's colour.
void PaintReadout(const Paint& c, const ReadoutLook& r)
{
    using Style = ChartText::Style;
    QPainter& p = c.p;
    p.fillRect(r.line, c.colour.frame);
    p.setPen(LinePen(c.colour.frame));
    p.setBrush(c.colour.legendBase);
    p.drawRect(r.label.adjusted(0, 0, -1, -1));
    p.setClipRect(r.label.adjusted(1, 1, -1, -1), Qt::IntersectClip);
    const int pad = c.box.gap, row = c.text.Height(Style::Label);
    int y = r.label.top() + pad;
    for (const ReadoutLook::Line& line : r.lines) {
        p.setPen(line.color);
        c.text.Draw(p, Style::Label, QPoint(r.label.left() + pad, y), line.text);
        y += row;
    }
}

} // namespace

void PaintScene(QPainter& p, const Scene& s, ChartText& text)
{
    const Scene::Around& a = s.around;
    const Paint c{p, a, a.box, a.colours, text};
    // A clip of the caller's own rules out filling pixels behind the painter's back.
    const bool ownClip = !p.hasClipping();
    p.save();
    p.setClipRect(a.bounds);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(a.bounds, a.colours.background);
    PaintTitle(c);
    PaintWalls(c);
    PaintGrid(c, s.moving);
    PaintLabels(c, s.moving);
    PaintStatistics(c, s.moving);
    PaintLegend(c);
    p.save();
    PaintCurves(c, s.moving, ownClip);
    p.restore();
    if (s.readout)
        PaintReadout(c, *s.readout);
    p.restore();
}

} // namespace vcl::chart
