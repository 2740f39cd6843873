#include "SourceFeed.h"

#include <algorithm>

namespace curve::feed {

void SourceFeed::Take(std::vector<double>&& values, vcl::TChartSeries& curve)
{
    if (values.empty())
        return;
    if (running_) {
        curve.AddValues(values.data(), values.size());
        return;
    }
    for (double v : values)
        held_.Push(v);
}

void SourceFeed::Toggle(vcl::TChartSeries& curve)
{
    if (running_)
        Stop();
    else
        Start(curve);
}

void SourceFeed::Start(vcl::TChartSeries& curve)
{
    running_ = true;
    for (std::size_t i = 0; i < held_.Size();) {
        const std::size_t n = std::min(held_.RunFrom(i), held_.Size() - i);
        curve.AddValues(&held_[i], n);
        i += n;
    }
    held_.Clear();
}

} // namespace curve::feed
