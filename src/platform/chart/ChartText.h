#pragma once
// The chart's two fonts at device size, and its texts laid out once and kept:
// tick labels repeat from paint to paint, and shaping them again each time
// would cost more than drawing the curve.
#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QString>

class QPainter;

namespace vcl::chart {

class ChartText {
public:
    enum Style { Label, Title };

    // Fonts for a widget's font at a device scale; kept while neither changes.
    void Prepare(const QFont& widgetFont, double scale);

    int Height(Style s) const { return fonts_[s].height; }
    int Ascent(Style s) const { return fonts_[s].ascent; }
    int Width(Style s, const QString& text);
    // Draws with the painter's pen, the text's box at topLeft.
    void Draw(QPainter& p, Style s, QPoint topLeft, const QString& text);

private:
    struct Font {
        QFont font;
        int height = 0, ascent = 0;
        QHash<QString, QStaticText> texts;
    };
    const QStaticText& Get(Style s, const QString& text);

    QFont widgetFont_;
    double scale_ = 0;
    Font fonts_[2];
};

} // namespace vcl::chart
