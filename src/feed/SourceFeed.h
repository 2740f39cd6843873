#pragma once
// The feed when the values come from a source instead of the samples: running,
// each batch becomes the next points at once; stopped, the curve stays as it
// is and batches are held, to be added in order when started again.
#include "platform/series/Series.h"

#include <cstddef>
#include <vector>

namespace curve::feed {

class SourceFeed {
public:
    void Take(std::vector<double>&& values, vcl::TChartSeries& curve);
    void Toggle(vcl::TChartSeries& curve);
    void Stop() { running_ = false; }
    void Start(vcl::TChartSeries& curve);

    bool Running() const { return running_; }
    std::size_t Held() const;

private:
    bool running_ = true;
    std::vector<std::vector<double>> held_;
};

} // namespace curve::feed
