// Layout and painting of TChart.
#include "Chart.h"
#include "ChartFrame.h"
#include "CurvePath.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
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

int WidestLabel(const QFontMetrics& fm, const std::vector<double>& ticks, double step)
{
    int w = 0;
    for (double t : ticks)
        w = std::max(w, fm.horizontalAdvance(Q(chart::TickLabel(t, step))));
    return w;
}

QPen LinePen(const QColor& c, Qt::PenStyle style = Qt::SolidLine, Qt::PenCapStyle cap = Qt::FlatCap)
{
    QPen pen(c, 1, style);
    pen.setCosmetic(true);
    pen.setCapStyle(cap);
    return pen;
}

} // namespace

TChart::Frame TChart::Layout(const QRect& bounds, double scale) const
{
    Frame f;
    f.scale = scale;
    const auto px = [scale](double v) { return static_cast<int>(std::lround(v * scale)); };

    // The widget's own font, at the device's pixel size.
    const QWidget* w = Widget();
    const QFont base = w ? w->font() : QApplication::font();
    const int basePixels = QFontInfo(base).pixelSize();
    f.font = base;
    f.font.setPixelSize(std::max(1, px(basePixels)));
    f.titleFont = base;
    f.titleFont.setPixelSize(std::max(1, px(basePixels * 1.25)));
    const QFontMetrics fm(f.font);
    const QFontMetrics tfm(f.titleFont);

    const int pad = px(8);
    f.tick = std::max(1, px(4));
    f.gap = std::max(1, px(3));
    f.depth = View3D ? px(12) : 0;

    int top = bounds.top() + pad;
    f.titleTop = top;
    if (Title.Visible && !Title.Text.empty())
        top += static_cast<int>(Title.Text.size()) * tfm.height() + px(4);
    top += fm.height() / 2 + f.depth; // the top tick label reaches above the plot
    const int bottom = bounds.bottom() - pad / 2 - fm.height() - f.tick - f.gap;

    int right = bounds.right() - pad;
    if (Legend.Visible && !series_.empty()) {
        int textWidth = 0;
        for (const TChartSeries* s : series_)
            textWidth = std::max(textWidth, fm.horizontalAdvance(Q(s->Title)));
        const int swatch = px(20);
        const int width = swatch + textWidth + 3 * f.gap + 2 * f.gap;
        const int height = static_cast<int>(series_.size()) * fm.height() + 2 * f.gap;
        f.legend = QRect(right - width + 1, top, width, height);
        right -= width + pad;
    }
    right -= f.depth;

    // Vertical ticks first: the plot's height is known, its left edge waits for the labels' width.
    const AxisRange yr = LeftRange();
    const int height = std::max(1, bottom - top);
    f.yStep = chart::TickStep(yr.Max - yr.Min, height, fm.height() * 1.5);
    f.yTicks = chart::Ticks(yr, f.yStep);
    const int left = bounds.left() + pad + WidestLabel(fm, f.yTicks, f.yStep) + f.gap + f.tick;

    // Horizontal labels are centred on their ticks: keep half the widest clear of the right edge.
    const AxisRange xr = BottomRange();
    const double roughStep = chart::TickStep(xr.Max - xr.Min, std::max(1, right - left), px(40));
    const int labelWidth = WidestLabel(fm, {xr.Min, xr.Max}, roughStep);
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
    const QColor text = pal.color(QPalette::WindowText);
    const QColor grid = Blend(background, text, 0.14);
    const QColor frame = Blend(background, text, 0.45);
    const QColor axis = Blend(background, text, 0.75);
    const QFontMetrics fm(f.font);
    const QRect plot = f.plot;
    const QRect wall = f.Wall();
    const int d = f.depth;

    p.save();
    p.setClipRect(bounds);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.fillRect(bounds, background);

    if (Title.Visible) {
        p.setFont(f.titleFont);
        p.setPen(text);
        const QFontMetrics tfm(f.titleFont);
        int y = f.titleTop;
        for (const String& line : Title.Text) {
            p.drawText(QRect(bounds.left(), y, bounds.width(), tfm.height()), Qt::AlignHCenter | Qt::AlignVCenter, Q(line));
            y += tfm.height();
        }
    }

    // Walls: in 3D the floor and left wall join the axes to the back wall.
    const bool fill = BackWall.Brush.Style == TBrushStyle::bsSolid;
    const QColor wallColor = ToQColor(BackWall.Brush.Color, w);
    if (d > 0) {
        const QPolygon left({plot.topLeft(), wall.topLeft(), wall.bottomLeft(), plot.bottomLeft()});
        const QPolygon floor({plot.bottomLeft(), wall.bottomLeft(), wall.bottomRight(), plot.bottomRight()});
        p.setPen(LinePen(frame));
        p.setBrush(fill ? QBrush(wallColor.darker(112)) : QBrush(Qt::NoBrush));
        p.drawPolygon(left);
        p.drawPolygon(floor);
    }
    if (fill)
        p.fillRect(wall, wallColor);

    // Grid on the back wall, at every tick that is not an axis line itself.
    p.setPen(LinePen(grid));
    for (double t : f.xTicks) {
        const int x = f.x(t);
        if (x != plot.left())
            p.drawLine(x + d, wall.top(), x + d, wall.bottom());
    }
    for (double t : f.yTicks) {
        const int y = f.y(t);
        if (y != plot.bottom())
            p.drawLine(wall.left(), y - d, wall.right(), y - d);
    }
    p.setPen(LinePen(frame));
    p.setBrush(Qt::NoBrush);
    p.drawLine(wall.topLeft(), wall.topRight());
    p.drawLine(wall.topRight(), wall.bottomRight());

    // Axes with outward ticks and their labels.
    p.setPen(LinePen(axis));
    p.drawLine(plot.left(), plot.top(), plot.left(), plot.bottom());
    p.drawLine(plot.left(), plot.bottom(), plot.right(), plot.bottom());
    p.setFont(f.font);
    const int labelHeight = fm.height();
    for (double t : f.yTicks) {
        const int y = f.y(t);
        p.setPen(LinePen(axis));
        p.drawLine(plot.left() - f.tick, y, plot.left() - 1, y);
        p.setPen(text);
        const QRect box(bounds.left(), y - labelHeight / 2, plot.left() - f.tick - f.gap - bounds.left(), labelHeight);
        p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, Q(chart::TickLabel(t, f.yStep)));
    }
    for (double t : f.xTicks) {
        const int x = f.x(t);
        p.setPen(LinePen(axis));
        p.drawLine(x, plot.bottom() + 1, x, plot.bottom() + f.tick);
        p.setPen(text);
        const QString label = Q(chart::TickLabel(t, f.xStep));
        const int width = fm.horizontalAdvance(label) + 2;
        const QRect box(x - width / 2, plot.bottom() + f.tick + f.gap, width, labelHeight);
        p.drawText(box, Qt::AlignHCenter | Qt::AlignTop, label);
    }

    if (!f.legend.isEmpty()) {
        p.setPen(LinePen(frame));
        p.setBrush(pal.color(QPalette::Base));
        p.drawRect(f.legend.adjusted(0, 0, -1, -1));
        int y = f.legend.top() + f.gap;
        const int swatch = static_cast<int>(std::lround(20 * f.scale));
        for (const TChartSeries* s : series_) {
            const int mid = y + labelHeight / 2;
            p.setPen(LinePen(ToQColor(s->SeriesColor, w)));
            p.drawLine(f.legend.left() + f.gap, mid, f.legend.left() + f.gap + swatch - f.gap, mid);
            p.setPen(pal.color(QPalette::Text));
            p.drawText(QRect(f.legend.left() + swatch + 2 * f.gap, y, f.legend.width(), labelHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, Q(s->Title));
            y += labelHeight;
        }
    }

    // The curves last, on top of grid and axes, cut off at the plot's edges.
    p.setClipRect(wall, Qt::IntersectClip);
    p.translate(d, -d);
    const auto pathMode = mode == TDrawMode::EveryPoint ? chart::PathMode::EveryPoint : chart::PathMode::Decimated;
    std::vector<QPoint> points;
    std::vector<QLine> segments;
    for (const TChartSeries* s : series_) {
        chart::BuildCurvePath(*s, f.x, f.y, plot.left(), plot.right(), pathMode, points);
        if (points.empty())
            continue;
        // Separate segments with square caps: each covers both its end
        // pixels, so every point shows and the vertical runs of a column add
        // up to lowest..highest whichever points they pass through.
        p.setPen(LinePen(ToQColor(s->SeriesColor, w), Qt::SolidLine, Qt::SquareCap));
        if (points.size() == 1) {
            p.drawPoint(points.front());
            continue;
        }
        segments.clear();
        segments.reserve(points.size() - 1);
        for (std::size_t i = 1; i < points.size(); ++i)
            segments.emplace_back(points[i - 1], points[i]);
        p.drawLines(segments.data(), static_cast<int>(segments.size()));
    }
    p.restore();
}

} // namespace vcl
