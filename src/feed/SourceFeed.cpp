#include "SourceFeed.h"

#include <utility>

namespace curve::feed {

void SourceFeed::Take(std::vector<double>&& values, vcl::TChartSeries& curve)
{
    if (values.empty())
        return;
    if (running_)
        curve.AddValues(values.data(), values.size());
    else
        held_.push_back(std::move(values));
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
    for (auto& batch : std::exchange(held_, {}))
        curve.AddValues(batch.data(), batch.size());
}

std::size_t SourceFeed::Held() const
{
    std::size_t n = 0;
    for (const auto& batch : held_)
        n += batch.size();
    return n;
}

} // namespace curve::feed
