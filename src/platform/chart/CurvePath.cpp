#include "CurvePath.h"

#include <algorithm>

namespace vcl::chart {

namespace {

// Column of each point index, and the reverse look-up that must agree with
// it to the pixel: a guess from the inverse mapping, settled with the forward
// one, which is monotonic in the index.
class Columns {
public:
    Columns(const TChartSeries& s, const AxisMap& x) : s_(s), x_(x), mult_(s.XValues.Multiplier) {}

    int Of(std::size_t i) const { return x_(s_.XValue(i)); }

    // First index in [lo, hi) whose column is at or right of col, else hi.
    std::size_t FirstFrom(int col, std::size_t lo, std::size_t hi) const
    {
        const double guess = x_.ValueAt(col - 0.5) / mult_;
        std::size_t g = lo;
        if (guess >= static_cast<double>(hi))
            g = hi;
        else if (guess > static_cast<double>(lo))
            g = static_cast<std::size_t>(std::ceil(guess));
        g = std::clamp(g, lo, hi);
        for (int step = 0; step < 4; ++step) {
            if (g < hi && Of(g) < col)
                ++g;
            else if (g > lo && Of(g - 1) >= col)
                --g;
            else
                return g;
        }
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (Of(mid) < col)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

private:
    const TChartSeries& s_;
    const AxisMap& x_;
    double mult_;
};

} // namespace

void BuildCurvePath(const TChartSeries& s, const AxisMap& x, const AxisMap& y, int left, int right, PathMode mode,
                    std::vector<QPoint>& out)
{
    out.clear();
    const std::size_t n = s.Count();
    const Columns columns(s, x);
    const auto point = [&](std::size_t i) { return QPoint(columns.Of(i), y(s.YValue(i))); };
    const auto raw = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            out.push_back(point(i));
    };
    if (mode == PathMode::EveryPoint || !(s.XValues.Multiplier > 0) || !(x.Scale() > 0) || right < left) {
        out.reserve(n);
        raw(0, n);
        return;
    }

    // Points inside the plot's columns, and one neighbour outside each side
    // for the segments that cross its edges.
    const std::size_t first = columns.FirstFrom(left, 0, n);
    const std::size_t last = columns.FirstFrom(right + 1, first, n);
    const std::size_t from = first > 0 ? first - 1 : 0;
    const std::size_t to = last < n ? last + 1 : n;
    const auto width = static_cast<std::size_t>(right - left + 1);
    if (to - from <= 4 * width) {
        raw(from, to);
        return;
    }

    const ValueStore& ys = s.YStore();
    const double ymult = s.YValues.Multiplier;
    out.reserve(4 * width + 2);
    raw(from, first);
    for (std::size_t i = first; i < last;) {
        const int col = columns.Of(i);
        const std::size_t end = columns.FirstFrom(col + 1, i + 1, last);
        if (end - i <= 4) {
            raw(i, end);
        } else {
            // y() is monotonic, so the extreme values give the extreme pixels.
            const MinMax m = ys.Range(i, end);
            const int a = y(m.min * ymult);
            const int b = y(m.max * ymult);
            out.push_back(point(i));
            out.emplace_back(col, std::min(a, b));
            out.emplace_back(col, std::max(a, b));
            out.push_back(point(end - 1));
        }
        i = end;
    }
    raw(last, to);
}

} // namespace vcl::chart
