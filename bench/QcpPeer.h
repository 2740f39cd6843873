#pragma once
// The QCustomPlot peer as the whole-program benchmarks set it up: the
// program's title above the plot, an aliased red line, the library's
// adaptive sampling on.
#include "BenchSupport.h"

#include <qcustomplot.h>

namespace bench {

inline QCPGraph* SetUpPeer(QCustomPlot& plot)
{
    plot.setNotAntialiasedElements(QCP::aeAll);
    plot.plotLayout()->insertRow(0);
    plot.plotLayout()->addElement(0, 0, new QCPTextElement(&plot, Title));
    QCPGraph* graph = plot.addGraph();
    graph->setPen(QPen(Qt::red));
    graph->setAdaptiveSampling(true);
    return graph;
}

} // namespace bench
