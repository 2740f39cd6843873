#pragma once
// Counts paint events reaching a widget: whether a change repainted at all.
#include <QEvent>
#include <QObject>

namespace curve::test {

class PaintCounter : public QObject {
public:
    long paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

} // namespace curve::test
