#pragma once
// A chart set up as the program stores it, with its one line series.
#include "PaintCounter.h"
#include "StoredForm.h"

#include "platform/chart/CurveColors.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <array>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace vcl {

// Readable failures for exact comparisons of views.
inline void PrintTo(const TChartAxis& a, std::ostream* os)
{
    *os << "{Automatic " << a.Automatic << a.AutomaticMinimum << a.AutomaticMaximum << ", " << a.Minimum << ".."
        << a.Maximum << "}";
}

inline void PrintTo(const TChart::TView& v, std::ostream* os)
{
    *os << "{Bottom ";
    PrintTo(v.Bottom, os);
    *os << ", Left ";
    PrintTo(v.Left, os);
    if (v.Saved) {
        *os << ", undoes to ";
        PrintTo(v.Saved->first, os);
        *os << " ";
        PrintTo(v.Saved->second, os);
    }
    *os << "}";
}

} // namespace vcl

namespace vcl::test {

// The program's first 25 samples.
inline constexpr std::array<double, 25> Samples{100, 101, 143, 110, 113, 133, 115, 108, 118, 121, 104, 123, 103,
                                                142, 102, 114, 145, 118, 138, 116, 134, 142, 135, 115, 108};

// "" when equal, else how many pixels differ and where the first is.
inline std::string Difference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return "sizes differ";
    int count = 0;
    std::ostringstream first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && count++ == 0)
                first << " first at (" << x << "," << y << ")";
    if (count == 0)
        return {};
    return std::to_string(count) + " pixels differ," + first.str();
}

using curve::test::PaintCounter;

// Lets a turn of the event loop end as it does in the program: the chart
// looks at the turn's changes, and Qt then carries out the repaint that asks
// for, which it posts behind the look.
inline void EndTurn()
{
    QApplication::processEvents();
    QApplication::processEvents();
}

// The chart and its series from the window's stored description, empty.
struct StoredChart {
    void AddSamples()
    {
        for (double v : Samples)
            series.Add(v);
    }

    QImage Render(TChart::TDrawMode mode = TChart::TDrawMode::Decimated) const
    {
        QImage image(400, 250, QImage::Format_RGB32);
        QPainter p(&image);
        chart.PaintTo(p, image.rect(), 1, mode);
        return image;
    }

    // A curve beside the chart's own, in the next palette colour.
    TLineSeries& AddCurve(const std::vector<double>& ys, const std::string& title)
    {
        auto& s = stored.form->Make<TLineSeries>();
        s.SetParentChart(&chart);
        s.SetSeriesColor(CurveColor(static_cast<std::size_t>(chart.SeriesCount() - 1)));
        s.SetTitle(title);
        s.AddValues(ys.data(), ys.size());
        return s;
    }

    vcl::Root<curve::test::StoredForm> stored;
    TChart& chart = *stored.form->Chart1;
    TLineSeries& series = *stored.form->Series1;
};

// Mouse events go to the chart's widget inside a parent that counts the
// clicks reaching it, as the form's click handler would.
class ClickCounter : public QWidget {
public:
    int presses = 0, releases = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

// The stored chart with its samples, shown at its place in a window.
struct ShownChart : StoredChart {
    ShownChart()
    {
        AddSamples();
        form.resize(420, 300);
        chart.Widget()->setParent(&form);
        chart.Widget()->setGeometry(8, 48, 400, 250);
        form.show();
    }

    static void Send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    void Drag(Qt::MouseButton button, QPoint from, QPoint to)
    {
        QWidget* w = chart.Widget();
        Send(w, QEvent::MouseButtonPress, from, button, button);
        Send(w, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button);
        Send(w, QEvent::MouseMove, to, Qt::NoButton, button);
        Send(w, QEvent::MouseButtonRelease, to, button, Qt::NoButton);
    }

    void Click(Qt::MouseButton button, QPoint at)
    {
        Send(chart.Widget(), QEvent::MouseButtonPress, at, button, button);
        Send(chart.Widget(), QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }

    // What the widget shows, to compare with Render().
    QImage Shown() const { return chart.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Axis values at a widget pixel, as the chart maps them now.
    double XAt(int px) const
    {
        const QRect plot = chart.PlotRect(QRect(0, 0, 400, 250));
        const AxisRange r = chart.BottomRange();
        return r.Min + (px - plot.left()) * (r.Max - r.Min) / (plot.right() - plot.left());
    }
    double YAt(int py) const
    {
        const QRect plot = chart.PlotRect(QRect(0, 0, 400, 250));
        const AxisRange r = chart.LeftRange();
        return r.Min + (plot.bottom() - py) * (r.Max - r.Min) / (plot.bottom() - plot.top());
    }

    ClickCounter form;
};

} // namespace vcl::test
