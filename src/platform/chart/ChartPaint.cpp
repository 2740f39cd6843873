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
#include <cmath>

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
        w = std::max(w, text.Width(chart::ChartText::Label, Q(chart::TickLabel(t, step))));
    return w;
}

QPen LinePen(const QColor& c, Qt::PenStyle style = Qt::SolidLine, Qt::PenCapStyle cap = Qt::FlatCap)
{
    QPen pen(c, 1, style);
    pen.setCosmetic(true);
    pen.setCapStyle(cap);
    return pen;
}

// Fills one-pixel-wide vertical spans straight into a 32-bit image, where
// that gives what the painter would: painted as rectangles they cost a fill
// call per pixel row, more than everything else in a paint together. The
// image is the one the painter's engine writes to (a widget's backing store
// when painting on screen); `clip` (device pixels) is cut further to the
// region Qt repaints. False when the painter must do it.
bool FillSpansInImage(QPainter& p, const std::vector<QRect>& spans, const QColor& color, const QRect& clip)
{
    QPaintEngine* engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || color.alpha() != 255 || p.opacity() != 1 ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QTransform t = p.deviceTransform();
    const int dx = static_cast<int>(t.dx()), dy = static_cast<int>(t.dy());
    if (t.type() > QTransform::TxTranslate || dx != t.dx() || dy != t.dy())
        return false;
    QRegion region(clip & QRect(QPoint(0, 0), image->size()));
    if (const QRegion system = engine->systemClip(); !system.isEmpty())
        region &= system;
    const quint32 value = color.rgba(); // opaque: the same in all three formats
    // The painter has the image detached already.
    for (const QRect& r : region)
        chart::FillSpans(value, image->bits(), image->bytesPerLine(), r, QPoint(dx, dy), spans);
    return true;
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
    f.depth = View3D ? px(12) : 0;

    int top = bounds.top() + pad;
    f.titleTop = top;
    if (Title.Visible && !Title.Text.empty())
        top += static_cast<int>(Title.Text.size()) * text.Height(chart::ChartText::Title) + px(4);
    top += labelHeight / 2 + f.depth; // the top tick label reaches above the plot
    const int bottom = bounds.bottom() - pad / 2 - labelHeight - f.tick - f.gap;

    int right = bounds.right() - pad;
    if (Legend.Visible && !series_.empty()) {
        int textWidth = 0;
        for (const TChartSeries* s : series_)
            textWidth = std::max(textWidth, text.Width(chart::ChartText::Label, Q(s->Title)));
        f.swatch = px(20);
        const int width = f.swatch + textWidth + 3 * f.gap + 2 * f.gap;
        const int height = static_cast<int>(series_.size()) * labelHeight + 2 * f.gap;
        f.legend = QRect(right - width + 1, top, width, height);
        right -= width + pad;
    }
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

QRect TChart::PlotRect(const QRect& bounds, double scale) const { return Layout(bounds, scale).plot; }

bool TChart::Scene::operator==(const Scene& o) const
{
    const auto sameFrame = [](const Frame& a, const Frame& b) {
        return a.plot == b.plot && a.depth == b.depth && a.titleTop == b.titleTop && a.legend == b.legend &&
               a.swatch == b.swatch && a.tick == b.tick && a.gap == b.gap;
    };
    return bounds == o.bounds && scale == o.scale && font == o.font && sameFrame(f, o.f) && xTickAt == o.xTickAt &&
           yTickAt == o.yTickAt && xLabels == o.xLabels && yLabels == o.yLabels && title == o.title &&
           background == o.background && ink == o.ink && grid == o.grid && frame == o.frame && axis == o.axis &&
           legendBase == o.legendBase && legendText == o.legendText && wallFilled == o.wallFilled &&
           (!wallFilled || wall == o.wall) && curves == o.curves;
}

TChart::Scene TChart::BuildScene(const QRect& bounds, double scale, TDrawMode mode) const
{
    Scene s;
    s.bounds = bounds;
    s.scale = scale;
    const QWidget* w = Widget();
    s.font = w ? w->font() : QApplication::font();
    s.f = Layout(bounds, scale);
    const Frame& f = s.f;
    for (double t : f.xTicks) {
        s.xTickAt.push_back(f.x(t));
        s.xLabels.push_back(Q(chart::TickLabel(t, f.xStep)));
    }
    for (double t : f.yTicks) {
        s.yTickAt.push_back(f.y(t));
        s.yLabels.push_back(Q(chart::TickLabel(t, f.yStep)));
    }
    if (Title.Visible)
        for (const String& line : Title.Text)
            s.title.push_back(Q(line));

    const QPalette pal = w ? w->palette() : QApplication::palette();
    s.background = ToQColor(Color, w);
    s.ink = pal.color(QPalette::WindowText);
    s.grid = Blend(s.background, s.ink, 0.14);
    s.frame = Blend(s.background, s.ink, 0.45);
    s.axis = Blend(s.background, s.ink, 0.75);
    s.legendBase = pal.color(QPalette::Base);
    s.legendText = pal.color(QPalette::Text);
    s.wallFilled = BackWall.Brush.Style == TBrushStyle::bsSolid;
    s.wall = ToQColor(BackWall.Brush.Color, w);

    const auto pathMode = mode == TDrawMode::EveryPoint ? chart::PathMode::EveryPoint : chart::PathMode::Decimated;
    s.curves.resize(series_.size());
    for (std::size_t i = 0; i < series_.size(); ++i) {
        const TChartSeries& series = *series_[i];
        Scene::Curve& c = s.curves[i];
        c.color = ToQColor(series.SeriesColor, w);
        c.title = Q(series.Title);
        chart::BuildCurvePath(series, f.x, f.y, f.plot.left(), f.plot.right(), pathMode, c.shapes);
    }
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
    const int labelHeight = c.text.Height(Style::Label);
    p.setPen(LinePen(c.s.frame));
    p.setBrush(c.s.legendBase);
    p.drawRect(f.legend.adjusted(0, 0, -1, -1));
    int y = f.legend.top() + f.gap;
    for (const Scene::Curve& curve : c.s.curves) {
        const int mid = y + labelHeight / 2;
        p.setPen(LinePen(curve.color));
        p.drawLine(f.legend.left() + f.gap, mid, f.legend.left() + f.gap + f.swatch - f.gap, mid);
        p.setPen(c.s.legendText);
        c.text.Draw(p, Style::Label, QPoint(f.legend.left() + f.swatch + 2 * f.gap, y), curve.title);
        y += labelHeight;
    }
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
    for (const Scene::Curve& curve : c.s.curves) {
        const chart::CurveShapes& shapes = curve.shapes;
        // Square caps: every segment covers both its end pixels, so every
        // point shows and a column's vertical runs add up to lowest..highest.
        p.setPen(LinePen(curve.color, Qt::SolidLine, Qt::SquareCap));
        p.drawLines(shapes.lines.data(), static_cast<int>(shapes.lines.size()));
        if (!ownClip || !FillSpansInImage(p, shapes.spans, curve.color, deviceClip)) {
            p.setPen(Qt::NoPen);
            p.setBrush(curve.color);
            p.drawRects(shapes.spans.data(), static_cast<int>(shapes.spans.size()));
        }
    }
}

} // namespace vcl
