// The floor under plotting a pipe: a bare Qt widget the size of the
// program's chart reads standard input as PipeLines does, keeps every value,
// and repaints once a turn: the background and a line at the newest value's
// height. Whatever plots a pipe pays at least this.
#include "BenchSupport.h"
#include "PipeLines.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

class Bare : public QWidget {
public:
    Bare() { setAttribute(Qt::WA_OpaquePaintEvent); }
    std::vector<double> values;
    double max = 1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (values.empty())
            return;
        const int y = height() - 1 - static_cast<int>((height() - 1) * std::clamp(values.back() / max, 0.0, 1.0));
        p.setPen(Qt::red);
        p.drawLine(0, y, width() - 1, y);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Bare w;
    bench::PipeLines lines(
        [&](double v) {
            w.values.push_back(v);
            w.max = std::max(w.max, v);
        },
        [&] { w.update(); });
    w.setWindowTitle(bench::Title);
    w.resize(bench::Width, bench::Height);
    w.show();
    return QApplication::exec();
}
