#pragma once
// Counts paint events reaching a widget: whether a change repainted at all,
// and where the last one painted.
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>

namespace curve::test {

class PaintCounter : public QObject {
public:
    long paints = 0;
    QRegion last; // logical pixels
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            last = static_cast<QPaintEvent*>(e)->region();
        }
        return false;
    }
};

} // namespace curve::test
