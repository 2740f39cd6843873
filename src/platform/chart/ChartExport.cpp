// Keeping what the chart shows: its picture and its points.
#include "Chart.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QSaveFile>
#include <QWidget>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace vcl {

namespace {

// Writes `bytes` through a temporary file in the target's folder, renamed
// over the target only once all of it is written.
template <typename Fill>
void SaveAtomically(const String& path, Fill&& fill)
{
    const QString name = QString::fromStdString(path);
    const auto fail = [&](const QString& reason) {
        const String head = "Cannot save \"";
        throw EFCreateError(head + path + "\": " + reason.toStdString(), head.size(), path.size());
    };
    if (QFileInfo(name).isDir())
        fail(QString::fromLocal8Bit(std::strerror(EISDIR)));
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        fail(file.errorString());
    if (!fill(file) || !file.commit())
        fail(file.errorString()); // QSaveFile removes its temporary file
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
    SaveAtomically(path, [&](QSaveFile& f) { return image.save(&f, "PNG"); });
}

void TChart::SaveData(const String& path) const
{
    SaveAtomically(path, [&](QSaveFile& f) {
        std::string buffer = "x,y\n";
        buffer.reserve(1 << 16);
        char number[32];
        const auto put = [&](double v) {
            const auto r = std::to_chars(number, number + sizeof number, v); // shortest that reads back the same
            buffer.append(number, r.ptr);
        };
        // The program's chart holds one curve; with several, their points follow one another.
        for (const TChartSeries* s : series_) {
            for (std::size_t i = 0; i < s->Count(); ++i) {
                put(s->XValue(i));
                buffer += ',';
                put(s->YValue(i));
                buffer += '\n';
                if (buffer.size() > (1 << 16) - 64) {
                    if (f.write(buffer.data(), static_cast<qint64>(buffer.size())) != static_cast<qint64>(buffer.size()))
                        return false;
                    buffer.clear();
                }
            }
        }
        return f.write(buffer.data(), static_cast<qint64>(buffer.size())) == static_cast<qint64>(buffer.size());
    });
}

} // namespace vcl
