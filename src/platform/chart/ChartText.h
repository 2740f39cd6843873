#pragma once
// The chart's two fonts at device size, and its texts laid out once and kept:
// tick labels repeat from paint to paint, and shaping them again each time
// would cost more than drawing the curve.
#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QString>

#include "TimeScale.h"

#include <map>
#include <utility>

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
    const QFont& FontOf(Style s) const { return fonts_[s].font; }
    // `text` cut to at most `width` with an ellipsis, when it is wider.
    QString Elided(Style s, const QString& text, int width);
    // A tick's label (TickLabel), formatted once while it stays in view.
    const QString& TickText(double value, double step);
    // A time tick's label (TimeLabel).
    QString TimeText(double seconds, const TimeStep& step) const;
    // Draws with the painter's pen, the text's box at topLeft.
    void Draw(QPainter& p, Style s, QPoint topLeft, const QString& text);

private:
    struct Font {
        QFont font;
        int height = 0, ascent = 0;
        QHash<QString, QStaticText> texts;
        // Numbers' widths as the sum of their characters' advances, where the
        // font lays out every pair of them so: the range's ends measured for
        // the layout are new numbers at every point added, and shaping each
        // would cost a third of a look at the picture.
        enum class Additive { Unknown, Yes, No } additive = Additive::Unknown;
        double advances[128] = {};
    };
    const QStaticText& Get(Style s, const QString& text);
    bool NumberWidth(Font& f, const QString& text, int& width) const;

    std::map<std::pair<double, double>, QString> labels_;
    QString label_; // one not kept
    QFont widgetFont_;
    double scale_ = 0;
    Font fonts_[2];
};

} // namespace vcl::chart
