// Keeping what the chart shows: its picture and its points.
#include "Chart.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QSaveFile>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <unistd.h>

namespace vcl {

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

QImage TChart::Picture() const
{
    const QWidget* w = Widget();
    const double dpr = w ? w->devicePixelRatioF() : 1.0;
    const int width = w ? w->width() : Width(), height = w ? w->height() : Height();
    const QSize size(static_cast<int>(std::lround(width * dpr)), static_cast<int>(std::lround(height * dpr)));
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    PaintTo(p, image.rect(), dpr);
    return image;
}

void TChart::CopyPicture() const { QGuiApplication::clipboard()->setImage(Picture()); }

void TChart::SavePicture(const String& path) const
{
    const QImage image = Picture();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw EFCreateError("Cannot save \"" + path + "\": the picture could not be encoded", 13, path.size());
    SaveAtomically(path, [&](Sink& f) { return f.Write(png.constData(), static_cast<std::size_t>(png.size())); });
}

// The saved form: "x" and a column per series, a row per index, an empty
// field where a series has no value there. One series of no name is "x,y",
// as it always was.
void TChart::SaveData(const String& path) const
{
    SaveAtomically(path, [&](Sink& f) {
        std::string buffer = "x";
        for (std::size_t k = 0; k < series_.size(); ++k) {
            const String& name = series_[k]->DataName();
            buffer += ',';
            buffer += !name.empty() ? name : series_.size() == 1 ? String("y") : std::to_string(k + 1);
        }
        buffer += '\n';
        buffer.reserve(1 << 16);
        std::size_t rows = 0;
        for (const TChartSeries* s : series_)
            rows = std::max(rows, s->Count());
        char number[32];
        const auto put = [&](double v) {
            if (std::isnan(v))
                return; // a gap
            buffer.append(number, PutNumber(number, number + sizeof number, v)); // reads back the same
        };
        const auto flush = [&] {
            const bool ok = f.Write(buffer.data(), buffer.size());
            buffer.clear();
            return ok;
        };
        for (std::size_t i = 0; i < rows; ++i) {
            // The series share their X; a shorter one gives way to the next.
            const auto longer = std::find_if(series_.begin(), series_.end(), [i](auto* s) { return s->Count() > i; });
            put((*longer)->XValue(i));
            for (const TChartSeries* s : series_) {
                buffer += ',';
                if (i < s->Count())
                    put(s->YValue(i));
            }
            buffer += '\n';
            if (buffer.size() > (1 << 16) - 1024 && !flush())
                return false;
        }
        return flush();
    });
}

} // namespace vcl
