#pragma once
// Export: what the chart shows kept outside it. Its picture (as on screen,
// in device pixels) to the clipboard or a PNG file, and its points as CSV.
// A save writes a temporary file beside the target and renames it over, so
// a failed save leaves no partial file and the old one as it was; it raises
// EFCreateError naming the file and the system's reason.
#include "ChartScene.h"

#include "platform/series/Series.h"

#include <QImage>
#include <QSize>

#include <span>

namespace vcl::chart {

// The chart painted into an image of `size` device pixels at `scale`.
QImage RenderPicture(const SceneSource& chart, QSize size, double scale);
void CopyPicture(const QImage& picture);
void SavePng(const QImage& picture, const String& path);
// "x" and a column per series, rows merged by X, an empty field where a
// series has no point there and `nan` for a gap; one series of no name is
// "x,y", several are numbered from 1 as the legend shows them, and a name
// that would read back otherwise is in double quotes. Whole numbers
// are written whole, others in their shortest exact form. With `time` the
// first column is "time", X written as ISO 8601 in UTC (IsoTime), or as
// seconds where it has no four-digit year.
void SaveCsv(std::span<TChartSeries* const> series, const String& path, bool time = false);

} // namespace vcl::chart
