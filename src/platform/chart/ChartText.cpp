#include "ChartText.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vcl::chart {

void ChartText::Prepare(const QFont& widgetFont, double scale)
{
    if (scale == scale_ && widgetFont == widgetFont_)
        return;
    widgetFont_ = widgetFont;
    scale_ = scale;
    const int pixels = QFontInfo(widgetFont).pixelSize();
    const double sizes[2] = {pixels * scale, pixels * scale * 1.25};
    for (int s = 0; s < 2; ++s) {
        Font& f = fonts_[s];
        f.font = widgetFont;
        f.font.setPixelSize(std::max(1, static_cast<int>(std::lround(sizes[s]))));
        const QFontMetrics m(f.font);
        f.height = m.height();
        f.ascent = m.ascent();
        f.texts.clear();
    }
}

const QStaticText& ChartText::Get(Style s, const QString& text)
{
    auto& texts = fonts_[s].texts;
    if (auto it = texts.constFind(text); it != texts.constEnd())
        return *it;
    if (texts.size() > 500)
        texts.clear(); // labels of long-gone ranges
    QStaticText t(text);
    t.setTextFormat(Qt::PlainText);
    t.prepare(QTransform(), fonts_[s].font);
    return *texts.insert(text, t);
}

int ChartText::Width(Style s, const QString& text)
{
    return static_cast<int>(std::ceil(Get(s, text).size().width()));
}

void ChartText::Draw(QPainter& p, Style s, QPoint topLeft, const QString& text)
{
    p.setFont(fonts_[s].font);
    p.drawStaticText(topLeft, Get(s, text));
}

} // namespace vcl::chart
