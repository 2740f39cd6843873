/*
 * Sizes two fonts for a device scale, then measures, elides and draws text in them from layouts
 * kept per font. Prepare has to run first, since the other methods read the fonts and heights it
 * sets. Width looks for a kept layout, then tries a sum of character widths for plain numbers, and
 * only then lays the text out through Get, which Draw shares. Tick labels are kept apart as plain
 * strings, so they outlive a change of font.
 */
#include "ChartText.h"

#include "AxisScale.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vcl::chart {

void ChartText::Prepare(const QFont& widgetFont, double scale)
{
    if (scale == scale_ && widgetFont == widgetFont_)
        return;
    widgetFont_ = widgetFont;
    scale_ = scale;
    const int pixels = QFontInfo(widgetFont).pixelSize();
    // In the order of Style: a 12 pixel font at scale 1.5 gives 18 for labels and 22.5, rounded to
    // 23, for titles.
    const double sizes[2] = {pixels * scale, pixels * scale * 1.25};
    for (int s = 0; s < 2; ++s) {
        Font& f = fonts_[s];
        f.font = widgetFont;
        f.font.setPixelSize(std::max(1, static_cast<int>(std::lround(sizes[s]))));
        const QFontMetrics m(f.font);
        f.height = m.height();
        f.ascent = m.ascent();
        f.texts.clear();
        // The advances belong to the old font, so the next number measured must take them again.
        f.additive = Font::Additive::Unknown;
    }
}

// The reference holds only until a later call inserts or clears.
const QStaticText& ChartText::Get(Style s, const QString& text)
{
    auto& texts = fonts_[s].texts;
    if (auto it = texts.constFind(text); it != texts.constEnd())
        return *it;
    if (texts.size() > 2000)
        texts.clear(); // labels of long-gone ranges, titles of curves gone
    QStaticText t(text);
    t.setTextFormat(Qt::PlainText);
    t.prepare(QTransform(), fonts_[s].font);
    return *texts.insert(text, t);
}

QString ChartText::TimeText(double seconds, const TimeStep& step) const
{
    return QString::fromStdString(TimeLabel(seconds, step));
}

const QString& ChartText::TickText(double value, double step)
{
    // NaN has no order, so as a key it would break the map's lookups.
    if (std::isnan(value) || std::isnan(step)) {
        label_ = QString::fromStdString(TickLabel(value, step));
        return label_;
    }
    const std::pair key(value, step);
    if (auto it = labels_.find(key); it != labels_.end())
        return it->second;
    // This ends every reference handed out earlier; inserting alone would not.
    if (labels_.size() > 500)
        labels_.clear(); // labels of long-gone ranges
    return labels_.emplace(key, QString::fromStdString(TickLabel(value, step))).first->second;
}

namespace {

constexpr char NumberChars[] = "0123456789-+.e";

double LaidOutWidth(const QFont& font, const QString& text)
{
    QStaticText t(text);
    t.setTextFormat(Qt::PlainText);
    t.prepare(QTransform(), font);
    return t.size().width();
}

} // namespace

bool ChartText::NumberWidth(Font& f, const QString& text, int& width) const
{
    if (text.size() > 40)
        return false;
    double sum = 0;
    for (const QChar c : text) {
        // Below 128 the character can index the advances; strchr also matches the terminating
        // null, hence the last test.
        if (c.unicode() >= 128 || !std::strchr(NumberChars, static_cast<char>(c.unicode())) || c.isNull())
            return false;
        sum += f.advances[c.unicode()];
    }
    // The sum above came from unmeasured advances, so it is dropped and taken again below, one
    // call deep because the state is now known.
    if (f.additive == Font::Additive::Unknown) {
        // Every pair laid out must be as wide as its two characters: then no
        // kerning or shaping joins them and any number is its characters' sum.
        f.additive = Font::Additive::Yes;
        for (const char* a = NumberChars; *a; ++a)
            f.advances[static_cast<unsigned char>(*a)] = LaidOutWidth(f.font, QString(QChar(*a)));
        for (const char* a = NumberChars; *a && f.additive == Font::Additive::Yes; ++a)
            for (const char* b = NumberChars; *b; ++b)
                if (LaidOutWidth(f.font, QString(QChar(*a)) + QChar(*b)) !=
                    f.advances[static_cast<unsigned char>(*a)] + f.advances[static_cast<unsigned char>(*b)]) {
                    f.additive = Font::Additive::No;
                    break;
                }
        return NumberWidth(f, text, width);
    }
    if (f.additive == Font::Additive::No)
        return false;
    // Rounded up once, after summing: 22.5 takes 23 pixels.
    width = static_cast<int>(std::ceil(sum));
    return true;
}

int ChartText::Width(Style s, const QString& text)
{
    Font& f = fonts_[s];
    if (auto it = f.texts.constFind(text); it != f.texts.constEnd())
        return static_cast<int>(std::ceil(it->size().width()));
    if (int width = 0; NumberWidth(f, text, width))
        return width;
    return static_cast<int>(std::ceil(Get(s, text).size().width()));
}

QString ChartText::Elided(Style s, const QString& text, int width)
{
    if (Width(s, text) <= width)
        return text;
    return QFontMetrics(fonts_[s].font).elidedText(text, Qt::ElideRight, std::max(0, width));
}

void ChartText::Draw(QPainter& p, Style s, QPoint topLeft, const QString& text)
{
    p.setFont(fonts_[s].font);
    p.drawStaticText(topLeft, Get(s, text));
}

} // namespace vcl::chart
