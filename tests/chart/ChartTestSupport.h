#pragma once
// A chart set up as the program stores it, with its one line series.
#include "platform/chart/Chart.h"

#include <QImage>
#include <QPainter>

#include <array>

namespace vcl::test {

// The program's first 25 samples.
inline constexpr std::array<double, 25> Samples{100, 101, 143, 110, 113, 133, 115, 108, 118, 121, 104, 123, 103,
                                                142, 102, 114, 145, 118, 138, 116, 134, 142, 135, 115, 108};

struct StoredChart {
    StoredChart()
    {
        chart.Title.Text = {" 曲线测试"};
        chart.BackWall.Brush.Color = clWhite;
        chart.BackWall.Brush.Style = TBrushStyle::bsClear;
        chart.LeftAxis.Automatic = false;
        chart.LeftAxis.AutomaticMinimum = false;
        chart.Legend.Visible = false;
        chart.View3D = false;
        chart.Widget()->resize(400, 250);
        series.SeriesColor = clRed;
        series.Title = "LineSeries1";
        series.SetParentChart(&chart);
    }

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

    TChart chart{nullptr};
    TLineSeries series{nullptr}; // declared after the chart: detaches before it goes
};

} // namespace vcl::test
