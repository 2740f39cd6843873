// Export: the chart's picture, to the clipboard or as PNG, and its points as
// CSV. Files are written through a temporary one renamed over the target.
#include "ChartExport.h"

#include "ChartPaint.h"
#include "ChartText.h"
#include "TimeScale.h"

#include "platform/rtl/SysUtils.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include <unistd.h>

namespace vcl::chart {

namespace {

// The file being written, straight to its descriptor: Qt's buffered writes
// lose the system's reason for a failure (a full disk reads "Unknown error").
class Sink {
public:
    explicit Sink(QSaveFile& file) : fd_(file.handle()) {}
    bool Write(const char* p, std::size_t n)
    {
        while (n > 0) {
            const ssize_t done = ::write(fd_, p, n);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0) {
                error_ = done < 0 ? errno : ENOSPC;
                return false;
            }
            p += done;
            n -= static_cast<std::size_t>(done);
        }
        return true;
    }
    int Error() const { return error_; }

private:
    int fd_;
    int error_ = 0;
};

// Writes through a temporary file in the target's folder, renamed over the
// target only once all of it is written.
template <typename Fill>
void SaveAtomically(const String& path, Fill&& fill)
{
    const QString name = QString::fromStdString(path);
    const auto fail = [&](const QString& reason) {
        const String head = "Cannot save \"";
        throw EFCreateError(head + path + "\": " + reason.toStdString(), head.size(), path.size());
    };
    const auto reason = [](int err) { return QString::fromLocal8Bit(std::strerror(err)); };
    if (QFileInfo(name).isDir())
        fail(reason(EISDIR));
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        fail(file.errorString());
    Sink sink(file);
    if (!fill(sink)) {
        file.cancelWriting();
        fail(reason(sink.Error())); // QSaveFile removes its temporary file
    }
    if (!file.commit())
        fail(file.errorString());
}

// Whole numbers as whole numbers ("100000", not the shorter "1e+05"), up to
// where a double still holds every integer; the shortest exact form beyond.
char* PutNumber(char* at, char* end, double v)
{
    constexpr double Exact = 9007199254740992.0; // 2^53
    if (std::fabs(v) <= Exact && v == std::trunc(v) && !(v == 0 && std::signbit(v)))
        return std::to_chars(at, end, static_cast<std::int64_t>(v)).ptr;
    return std::to_chars(at, end, v).ptr;
}

} // namespace

QImage RenderPicture(const SceneSource& chart, QSize size, double scale)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    PaintScene(p, chart.MakeScene(image.rect(), scale, PathMode::Decimated, nullptr, false), chart.Text());
    return image;
}

void CopyPicture(const QImage& picture) { QGuiApplication::clipboard()->setImage(picture); }

void SavePng(const QImage& picture, const String& path)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        throw EFCreateError("Cannot save \"" + path + "\": the picture could not be encoded", 13, path.size());
    SaveAtomically(path, [&](Sink& f) { return f.Write(png.constData(), static_cast<std::size_t>(png.size())); });
}

namespace {

// A curve's name as a header field that reads back as that name: in double
// quotes, each quote doubled, when it could be read otherwise (a separator,
// a quote, a label's ':' or '=', blanks at either end, an X column's name,
// or `y` alone, which is the saved form of one unnamed curve).
String HeaderField(const String& name, bool alone)
{
    const bool blanksAround = name.find_first_not_of(" \t") != 0 || name.find_last_not_of(" \t") != name.size() - 1;
    if (name.find_first_of(",;\":=") == String::npos && !blanksAround && name != "x" && name != "time" &&
        name != "t" && !(alone && name == "y"))
        return name;
    String quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + '"';
}

// The X column, then each curve by its name; unnamed ones by their place
// from 1, as the legend shows them, so they read back under the same titles.
String HeaderOf(std::span<TChartSeries* const> series, bool time)
{
    String header = time ? "time" : "x";
    for (std::size_t k = 0; k < series.size(); ++k) {
        const String& name = series[k]->DataName();
        header += ',';
        header += !name.empty()        ? HeaderField(name, series.size() == 1)
                  : series.size() == 1 ? String("y")
                                       : std::to_string(k + 1);
    }
    return header + '\n';
}

// The rows of several series, merged by X: each row takes the next point of
// every series at the least X still to come (they share it when they shared
// their rows); a series without a point there leaves its field empty, and a
// gap is written `nan`, so a file read back has the same points and breaks.
class RowMerge {
public:
    RowMerge(std::span<TChartSeries* const> series, bool time)
        : series_(series), at_(series.size(), 0), time_(time),
          ascending_(series.empty() || series.front()->XValues().Multiplier >= 0)
    {
    }

    // Appends the next row; false when every point was written.
    bool Next(std::string& buffer)
    {
        const auto x = LeastX();
        if (!x)
            return false;
        char number[32];
        if (time_ && WrittenAsDate(*x))
            buffer += IsoTime(*x);
        else
            buffer.append(number, PutNumber(number, number + sizeof number, *x));
        for (std::size_t k = 0; k < series_.size(); ++k) {
            buffer += ',';
            const TChartSeries& s = *series_[k];
            if (at_[k] >= s.Count() || s.XValue(at_[k]) != *x)
                continue;
            const double y = s.YValue(at_[k]++);
            if (std::isnan(y))
                buffer += "nan";
            else
                buffer.append(number, PutNumber(number, number + sizeof number, y)); // reads back the same
        }
        buffer += '\n';
        return true;
    }

private:
    std::optional<double> LeastX() const
    {
        std::optional<double> least;
        for (std::size_t k = 0; k < series_.size(); ++k) {
            if (at_[k] >= series_[k]->Count())
                continue;
            const double x = series_[k]->XValue(at_[k]);
            if (!least || (ascending_ ? x < *least : x > *least))
                least = x;
        }
        return least;
    }

    std::span<TChartSeries* const> series_;
    std::vector<std::size_t> at_;
    bool time_; // X written as ISO 8601 in UTC, or as seconds past the four-digit years
    bool ascending_;
};

} // namespace

void SaveCsv(std::span<TChartSeries* const> series, const String& path, bool time)
{
    SaveAtomically(path, [&](Sink& f) {
        std::string buffer = HeaderOf(series, time);
        buffer.reserve(1 << 16);
        const auto flush = [&] {
            const bool ok = f.Write(buffer.data(), buffer.size());
            buffer.clear();
            return ok;
        };
        RowMerge rows(series, time);
        while (rows.Next(buffer))
            if (buffer.size() > (1 << 16) - 1024 && !flush())
                return false;
        return flush();
    });
}

} // namespace vcl::chart
