// Layout and painting of TChart.
#include "Chart.h"
#include "ChartFrame.h"
#include "CurvePath.h"
#include "SpanFill.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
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
// call per pixel row, more than everything else in a paint together.
// `clip` is in device pixels. False when the painter must do it.
bool FillSpansInImage(QPainter& p, const std::vector<QRect>& spans, const QColor& color, QRect clip)
{
    if (p.device()->devType() != QInternal::Image || color.alpha() != 255 || p.opacity() != 1 ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    auto* image = static_cast<QImage*>(p.device());
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QTransform t = p.deviceTransform();
    const int dx = static_cast<int>(t.dx()), dy = static_cast<int>(t.dy());
    if (t.type() > QTransform::TxTranslate || dx != t.dx() || dy != t.dy())
        return false;
    clip &= image->rect();
    const quint32 value = color.rgba(); // opaque: the same in all three formats
    // The painter has the image detached already.
    chart::FillSpans(value, image->bits(), image->bytesPerLine(), clip, QPoint(dx, dy), spans);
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

void TChart::PaintTo(QPainter& p, const QRect& bounds, double scale, TDrawMode mode) const
{
    const Frame f = Layout(bounds, scale);
    const QWidget* w = Widget();
    const QPalette pal = w ? w->palette() : QApplication::palette();
    const QColor background = ToQColor(Color, w);
    const QColor ink = pal.color(QPalette::WindowText);
    const Paint c{p,
                  f,
                  w,
                  pal,
                  background,
                  ink,
                  Blend(background, ink, 0.14),
                  Blend(background, ink, 0.45),
                  Blend(background, ink, 0.75),
                  Text()};

    // A clip of the caller's own rules out filling pixels behind the painter's back.
    const bool ownClip = !p.hasClipping();
    p.save();
    p.setClipRect(bounds);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(bounds, background);
    PaintTitle(c, bounds);
    PaintWalls(c);
    PaintGrid(c);
    PaintLabels(c);
    PaintLegend(c);
    PaintCurves(c, bounds, mode, ownClip);
    p.restore();
}

void TChart::PaintTitle(const Paint& c, const QRect& bounds) const
{
    if (!Title.Visible)
        return;
    using Style = chart::ChartText::Style;
    c.p.setPen(c.ink);
    int y = c.f.titleTop;
    for (const String& line : Title.Text) {
        const QString s = Q(line);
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
    const bool fill = BackWall.Brush.Style == TBrushStyle::bsSolid;
    const QColor wallColor = ToQColor(BackWall.Brush.Color, c.w);
    if (c.f.depth > 0) {
        const QPolygon left({plot.topLeft(), wall.topLeft(), wall.bottomLeft(), plot.bottomLeft()});
        const QPolygon floor({plot.bottomLeft(), wall.bottomLeft(), wall.bottomRight(), plot.bottomRight()});
        p.setPen(LinePen(c.frame));
        p.setBrush(fill ? QBrush(wallColor.darker(112)) : QBrush(Qt::NoBrush));
        p.drawPolygon(left);
        p.drawPolygon(floor);
    }
    if (fill)
        p.fillRect(wall, wallColor);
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
    for (double t : f.xTicks)
        if (const int x = f.x(t); x != plot.left())
            rects.emplace_back(x + d, wall.top(), 1, wall.height());
    for (double t : f.yTicks)
        if (const int y = f.y(t); y != plot.bottom())
            rects.emplace_back(wall.left(), y - d, wall.width(), 1);
    flush(c.grid);
    rects.emplace_back(wall.left(), wall.top(), wall.width(), 1);
    rects.emplace_back(wall.right(), wall.top(), 1, wall.height());
    flush(c.frame);
    rects.emplace_back(plot.left(), plot.top(), 1, plot.height());
    rects.emplace_back(plot.left(), plot.bottom(), plot.width(), 1);
    for (double t : f.yTicks)
        rects.emplace_back(plot.left() - f.tick, f.y(t), f.tick, 1);
    for (double t : f.xTicks)
        rects.emplace_back(f.x(t), plot.bottom() + 1, 1, f.tick);
    flush(c.axis);
}

void TChart::PaintLabels(const Paint& c) const
{
    using Style = chart::ChartText::Style;
    const Frame& f = c.f;
    const QRect plot = f.plot;
    c.p.setPen(c.ink);
    const int labelHeight = c.text.Height(Style::Label);
    for (double t : f.yTicks) {
        const QString label = Q(chart::TickLabel(t, f.yStep));
        const int right = plot.left() - f.tick - f.gap;
        c.text.Draw(c.p, Style::Label, QPoint(right - c.text.Width(Style::Label, label), f.y(t) - labelHeight / 2), label);
    }
    for (double t : f.xTicks) {
        const QString label = Q(chart::TickLabel(t, f.xStep));
        c.text.Draw(c.p, Style::Label, QPoint(f.x(t) - c.text.Width(Style::Label, label) / 2, plot.bottom() + f.tick + f.gap),
                    label);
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
    p.setPen(LinePen(c.frame));
    p.setBrush(c.pal.color(QPalette::Base));
    p.drawRect(f.legend.adjusted(0, 0, -1, -1));
    int y = f.legend.top() + f.gap;
    for (const TChartSeries* s : series_) {
        const int mid = y + labelHeight / 2;
        p.setPen(LinePen(ToQColor(s->SeriesColor, c.w)));
        p.drawLine(f.legend.left() + f.gap, mid, f.legend.left() + f.gap + f.swatch - f.gap, mid);
        p.setPen(c.pal.color(QPalette::Text));
        c.text.Draw(p, Style::Label, QPoint(f.legend.left() + f.swatch + 2 * f.gap, y), Q(s->Title));
        y += labelHeight;
    }
}

// The curves last, on top of grid and axes, cut off at the plot's edges.
void TChart::PaintCurves(const Paint& c, const QRect& bounds, TDrawMode mode, bool ownClip) const
{
    QPainter& p = c.p;
    const QRect plot = c.f.plot;
    const QRect wall = c.f.Wall();
    const int d = c.f.depth;
    p.setClipRect(wall, Qt::IntersectClip);
    const QRect deviceClip = p.deviceTransform().mapRect(wall & bounds);
    p.translate(d, -d);
    const auto pathMode = mode == TDrawMode::EveryPoint ? chart::PathMode::EveryPoint : chart::PathMode::Decimated;
    chart::CurveShapes shapes;
    for (const TChartSeries* s : series_) {
        chart::BuildCurvePath(*s, c.f.x, c.f.y, plot.left(), plot.right(), pathMode, shapes);
        const QColor color = ToQColor(s->SeriesColor, c.w);
        // Square caps: every segment covers both its end pixels, so every
        // point shows and a column's vertical runs add up to lowest..highest.
        p.setPen(LinePen(color, Qt::SolidLine, Qt::SquareCap));
        p.drawLines(shapes.lines.data(), static_cast<int>(shapes.lines.size()));
        if (!ownClip || !FillSpansInImage(p, shapes.spans, color, deviceClip)) {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRects(shapes.spans.data(), static_cast<int>(shapes.spans.size()));
        }
    }
}

} // namespace vcl
