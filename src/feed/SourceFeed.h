#pragma once
// The feed when the values come from a source instead of the samples: running,
// each batch becomes the next points at once; stopped, the curve stays as it
// is and batches are held, to be added in order when started again.
#include "platform/series/ChunkedArray.h"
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
    std::size_t Held() const { return held_.Size(); }

private:
    bool running_ = true;
    // In 64 KiB chunks, however small the batches came: 8 bytes a value.
    vcl::ChunkedArray<double, 13> held_;
};

} // namespace curve::feed
