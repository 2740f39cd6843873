#include "CurvePath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

namespace vcl::chart {

namespace {

// Column of each point index, and the reverse look-up that must agree with
// it to the pixel. Columns run monotonically with the index: rightwards for
// a positive X multiplier, leftwards for a negative one, all in one column
// for zero. Searches work on the key `direction * column`, which never
// decreases: a guess from the inverse mapping, settled with the forward one.
// X from a column has no inverse: a search from the start of the range.
class Columns {
public:
    Columns(const TChartSeries& s, const AxisMap& x)
        : s_(s), x_(x), mult_(s.XValues().Multiplier), direction_((mult_ > 0) == (x.Scale() > 0) ? 1 : -1),
          indexed_(!s.XColumnOf())
    {
    }

    int Of(std::size_t i) const { return x_(s_.XValue(i)); }
    int Direction() const { return direction_; }
    int Key(std::size_t i) const { return direction_ * Of(i); }

    // First index in [lo, hi) whose key is at or above `key`, else hi.
    std::size_t FirstFrom(int key, std::size_t lo, std::size_t hi) const
    {
        if (!indexed_)
            return Gallop(key, lo, hi);
        const double guess = x_.ValueAt(direction_ * (key - 0.5)) / mult_;
        std::size_t g = lo;
        if (guess >= static_cast<double>(hi))
            g = hi;
        else if (guess > static_cast<double>(lo))
            g = static_cast<std::size_t>(guess) + 1; // a guess: the forward check below settles it
        return FirstFromNear(key, lo, hi, g);
    }

    // The same, starting from an index known to be close.
    std::size_t FirstFromNear(int key, std::size_t lo, std::size_t hi, std::size_t g) const
    {
        g = std::clamp(g, lo, hi);
        for (int step = 0; step < 4; ++step) {
            if (g < hi && Key(g) < key)
                ++g;
            else if (g > lo && Key(g - 1) >= key)
                --g;
            else
                return g;
        }
        return Bisect(key, lo, hi);
    }

private:
    std::size_t Bisect(int key, std::size_t lo, std::size_t hi) const
    {
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (Key(mid) < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    // Steps doubling from lo, then a bisection: a column's next boundary
    // costs the log of the points it holds, not of the curve.
    std::size_t Gallop(int key, std::size_t lo, std::size_t hi) const
    {
        if (lo >= hi || Key(lo) >= key)
            return lo;
        for (std::size_t below = lo, step = 1;; step *= 2) { // Key(below) < key
            const std::size_t probe = below + step;
            if (probe >= hi)
                return Bisect(key, below + 1, hi);
            if (Key(probe) >= key)
                return Bisect(key, below + 1, probe);
            below = probe;
        }
    }

    const TChartSeries& s_;
    const AxisMap& x_;
    double mult_;
    int direction_;
    bool indexed_; // X is the index times the multiplier
};

// Collects the shapes of a path; a point with no number either side (a
// lone point, or one between gaps) becomes a zero-length segment, which a
// square-capped pen draws as that pixel.
class Path {
public:
    explicit Path(CurveShapes& out) : out_(out) {}
    ~Path() { Break(); }
    void To(QPoint p)
    {
        if (started_)
            out_.lines.emplace_back(last_, p);
        alone_ = !started_;
        last_ = p;
        started_ = true;
        spanned_ = false;
    }
    // A missing value: the next point starts a line of its own.
    void Break()
    {
        if (started_ && alone_)
            out_.lines.emplace_back(last_, last_);
        started_ = spanned_ = alone_ = false;
    }
    // A column of several points: arrive at its first, fill lowest..highest,
    // leave from its last.
    void Column(QPoint first, int top, int bottom, QPoint last)
    {
        const int lo = std::min(last_.y(), first.y()), hi = std::max(last_.y(), first.y());
        const bool covered = spanned_ && std::abs(first.x() - last_.x()) == 1 && top_ <= lo && hi <= bottom_ &&
                             top <= lo && hi <= bottom;
        if (started_ && !covered)
            out_.lines.emplace_back(last_, first);
        out_.spans.emplace_back(first.x(), top, 1, bottom - top + 1);
        last_ = last;
        started_ = spanned_ = true;
        alone_ = false;
        top_ = top;
        bottom_ = bottom;
    }

private:
    CurveShapes& out_;
    QPoint last_;
    bool started_ = false;
    bool spanned_ = false; // last_ ends a filled span top_..bottom_
    bool alone_ = false;   // nothing drawn for last_ yet
    int top_ = 0, bottom_ = 0;
};

constexpr std::size_t MaxGone = 32; // beyond that a fresh query costs no more

using Run = ColumnMemo::Run;

// Appends the runs of numbers among [from, to) to `out`. Found by
// descending the pyramid, so it costs per gap, not per point.
// A few points, come on at a column's end, are read instead: their values
// are in the cache, the pyramid's entries maybe not.
void FindRuns(const ValueStore& ys, std::size_t from, std::size_t to, std::vector<Run>& out)
{
    const bool few = to - from <= MaxGone;
    const auto next = [&](std::size_t i, bool nan) {
        if (!few)
            return nan ? ys.NextNaN(i, to) : ys.NextNumber(i, to);
        while (i < to && (ys[i] != ys[i]) != nan)
            ++i;
        return i;
    };
    for (std::size_t i = from; i < to;) {
        const std::size_t start = next(i, false);
        if (start == to)
            return;
        const std::size_t end = next(start + 1, true);
        Run& r = out.emplace_back();
        r.from = start;
        r.to = end;
        r.range = ys.Range(start, end);
        r.first = ys[start];
        r.last = ys[end - 1];
        i = end;
    }
}

// `r` cut to [from, to) inside it: points gone that were neither extreme
// leave the extremes where they were.
void Trim(const ValueStore& ys, Run& r, std::size_t from, std::size_t to)
{
    if (from == r.from && to == r.to)
        return;
    const auto inside = [&](std::size_t a, std::size_t b) {
        if (b - a > MaxGone)
            return false;
        for (std::size_t i = a; i < b; ++i)
            if (!(r.range.min < ys[i] && ys[i] < r.range.max))
                return false;
        return true;
    };
    if (!inside(r.from, from) || !inside(to, r.to))
        r.range = ys.Range(from, to);
    r.first = from == r.from ? r.first : ys[from];
    r.last = to == r.to ? r.last : ys[to - 1];
    r.from = from;
    r.to = to;
    r.mapping = 0;
}

// `a` followed by `b`, which starts where it ends: one run.
void Join(Run& a, const Run& b)
{
    a.to = b.to;
    a.range.min = b.range.min < a.range.min ? b.range.min : a.range.min;
    a.range.max = b.range.max > a.range.max ? b.range.max : a.range.max;
    a.last = b.last;
    a.mapping = 0;
}

// A column with gaps learnt over its points before, now [from, to): runs
// gone from its ends are dropped, runs cut short trimmed, points come on at
// an end found as runs and joined to a run they touch. Runs inside stay as
// they were, rows and all. Left without gaps, it is a column of one run.
void RelearnRuns(const ValueStore& ys, std::size_t from, std::size_t to, ColumnMemo::Column& c)
{
    std::vector<Run>& runs = c.runs;
    if (to <= c.from || c.to <= from) {
        runs.clear();
        FindRuns(ys, from, to, runs);
    } else {
        runs.erase(runs.begin(),
                   std::find_if(runs.begin(), runs.end(), [&](const Run& r) { return r.to > from; }));
        while (!runs.empty() && runs.back().from >= to)
            runs.pop_back();
        if (!runs.empty()) {
            Trim(ys, runs.front(), std::max(from, runs.front().from), runs.front().to);
            Trim(ys, runs.back(), runs.back().from, std::min(to, runs.back().to));
        }
        // Runs found among points come on, joined where they touch one kept.
        const auto add = [&](std::size_t a, std::size_t b, std::size_t at) {
            const std::size_t kept = runs.size();
            FindRuns(ys, a, b, runs);
            std::rotate(runs.begin() + static_cast<std::ptrdiff_t>(at), runs.begin() + static_cast<std::ptrdiff_t>(kept),
                        runs.end());
            const std::size_t added = runs.size() - kept;
            const std::size_t left = at == 0 ? added : at; // the run before the seam
            if (added > 0 && kept > 0 && runs[left - 1].to == runs[left].from) {
                Join(runs[left - 1], runs[left]);
                runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(left));
            }
        };
        if (from < c.from)
            add(from, c.from, 0);
        if (c.to < to)
            add(c.to, to, runs.size());
    }
    c.from = from;
    c.to = to;
    c.range = NoNumbers;
    for (const Run& r : runs) {
        c.range.min = r.range.min < c.range.min ? r.range.min : c.range.min;
        c.range.max = r.range.max > c.range.max ? r.range.max : c.range.max;
    }
    c.gaps = !(runs.size() == 1 && runs[0].from == from && runs[0].to == to);
    if (c.gaps)
        return;
    c.first = runs[0].first;
    c.last = runs[0].last;
    runs.clear();
}

// The column of points [from, to), from what was known of its points
// before: points gone from its ends that were NaN or neither extreme leave
// the extremes where they were, points come on at its ends are merged in.
// The extremes are those of a query over [from, to) (up to the sign of a
// zero, which maps to the same pixel). `nan`: the values hold a NaN.
ColumnMemo::Column Relearn(const ValueStore& ys, std::size_t from, std::size_t to, const ColumnMemo::Column& was,
                           bool nan)
{
    ColumnMemo::Column c;
    c.from = from;
    c.to = to;
    const auto fresh = [&] {
        c.range = ys.Range(from, to);
        c.gaps = nan && ys.NextNaN(from, to) < to;
    };
    if (!was.Known() || to <= was.from || was.to <= from) {
        fresh();
    } else if (from == was.from && to == was.to) {
        return was;
    } else {
        const auto inside = [&](std::size_t a, std::size_t b) {
            if (b - a > MaxGone)
                return false;
            for (std::size_t i = a; i < b; ++i)
                if (!(was.range.min < ys[i] && ys[i] < was.range.max) && ys[i] == ys[i])
                    return false;
            return true;
        };
        // An extreme gone: the extremes asked afresh. Whether a NaN came is
        // learnt from the points come on either way.
        const bool extremeGone =
            (from > was.from && !inside(was.from, from)) || (to < was.to && !inside(to, was.to));
        c.range = extremeGone ? ys.Range(from, to) : was.range;
        // A column of NaN alone keeps one of them; else a NaN may have gone.
        c.gaps = was.gaps && (was.range.Empty() || ys.NextNaN(from, to) < to);
        const auto merge = [&c](const MinMax& r) {
            c.range.min = r.min < c.range.min ? r.min : c.range.min;
            c.range.max = r.max > c.range.max ? r.max : c.range.max;
        };
        // A point or two come on: read, not asked of the pyramid.
        const auto range = [&](std::size_t a, std::size_t b) {
            if (b - a > MaxGone) {
                c.gaps = c.gaps || (nan && ys.NextNaN(a, b) < b);
                return ys.Range(a, b);
            }
            MinMax r = NoNumbers;
            for (std::size_t i = a; i < b; ++i) {
                r.min = ys[i] < r.min ? ys[i] : r.min;
                r.max = ys[i] > r.max ? ys[i] : r.max;
                c.gaps = c.gaps || ys[i] != ys[i];
            }
            return r;
        };
        if (from < was.from)
            merge(range(from, was.from));
        if (was.to < to)
            merge(range(was.to, to));
    }
    const bool known = was.Known();
    c.first = known && from == was.from ? was.first : ys[from];
    c.last = known && to == was.to ? was.last : ys[to - 1];
    return c;
}

} // namespace

bool ColumnMemo::SameMapping(const AxisMap& y, double multiplier)
{
    // Known columns have pixels only once a path has mapped them.
    const bool same = y.SameMapping(y_) && multiplier == multiplier_;
    mapping_ += !same;
    y_ = y;
    multiplier_ = multiplier;
    return same;
}

void ColumnMemo::Prepare(const ValueStore& values, std::size_t width)
{
    if (generation_ != values.Generation() || columns_.size() != width) {
        generation_ = values.Generation();
        columns_.assign(width, Column{});
    }
}

namespace {

// One curve's path, built into its shapes: what the steps of BuildCurvePath
// share. A column is drawn from its points, or from what a memo learnt of
// them, mapped again only where that changed.
class PathBuilder {
public:
    PathBuilder(const TChartSeries& s, const AxisMap& x, const AxisMap& y, CurveShapes& out)
        : s_(s), ys_(s.Drawn()), y_(y), columns_(s, x), path_(out), nan_(ys_.HasNaN()), ymult_(s.DrawnMultiplier())
    {
    }

    const Columns& ColumnsOf() const { return columns_; }
    // Every point of [from, to), a NaN breaking the line.
    void Raw(std::size_t from, std::size_t to);
    // Points [from, to), all in column `px`; with a memo's column, from what it knew.
    void Column(std::size_t from, std::size_t to, int px, ColumnMemo::Column* known);
    // The columns of points [first, last), from lowKey on: with the memo, each
    // relearnt only where its ends moved; without, each found afresh.
    void WithMemo(ColumnMemo& memo, std::size_t first, std::size_t last, int lowKey, std::size_t width);
    void Afresh(std::size_t first, std::size_t last);

private:
    QPoint Point(std::size_t i) const { return QPoint(columns_.Of(i), y_(ys_[i] * ymult_)); }
    int Pixel(double v) const { return y_(v * ymult_); }
    void Span(std::size_t from, std::size_t to, int px, const MinMax& r);
    void Runs(std::size_t from, std::size_t to, int px);
    void KnownColumn(std::size_t from, std::size_t to, int px, ColumnMemo::Column& known);
    void GainedGaps(std::size_t from, std::size_t to, const ColumnMemo::Column& was, ColumnMemo::Column& c);
    void KnownRuns(ColumnMemo::Column& c, int px);
    const std::vector<std::size_t>& FindEnds(ColumnMemo& memo, std::size_t first, std::size_t last, int lowKey,
                                             std::size_t width) const;

    const TChartSeries& s_;
    const ValueStore& ys_;
    const AxisMap& y_;
    const Columns columns_;
    Path path_;
    const bool nan_;
    const double ymult_;
    bool samePixels_ = false;   // a known column's pixels hold for values it kept
    std::uint64_t mapping_ = 0; // the memo's mapping, once it has one
};

void PathBuilder::Raw(std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
        if (nan_ && ys_[i] != ys_[i])
            path_.Break();
        else
            path_.To(Point(i));
}

// Lowest..highest, entered at the first and left at the last. y() is
// monotonic, so the extreme values give the extreme pixels.
void PathBuilder::Span(std::size_t from, std::size_t to, int px, const MinMax& r)
{
    const int a = Pixel(r.min), b = Pixel(r.max);
    path_.Column(QPoint(px, Pixel(ys_[from])), std::min(a, b), std::max(a, b), QPoint(px, Pixel(ys_[to - 1])));
}

// A column with gaps: each run of numbers is a column of its own.
void PathBuilder::Runs(std::size_t from, std::size_t to, int px)
{
    for (std::size_t i = from; i < to;) {
        const std::size_t start = ys_.NextNumber(i, to);
        if (start > i)
            path_.Break();
        if (start == to)
            return;
        const std::size_t end = ys_.NextNaN(start + 1, to);
        if (end - start <= 2)
            Raw(start, end);
        else
            Span(start, end, px, ys_.Range(start, end));
        i = end;
    }
}

// The same from a memo's runs, mapped again only where they changed.
void PathBuilder::KnownRuns(ColumnMemo::Column& c, int px)
{
    std::size_t at = c.from;
    for (Run& r : c.runs) {
        if (r.from > at)
            path_.Break();
        if (r.mapping != mapping_) {
            r.low = Pixel(r.range.min);
            r.high = Pixel(r.range.max);
            r.firstY = Pixel(r.first);
            r.lastY = Pixel(r.last);
            r.mapping = mapping_;
        }
        if (r.to - r.from > 2) {
            path_.Column(QPoint(px, r.firstY), std::min(r.low, r.high), std::max(r.low, r.high), QPoint(px, r.lastY));
        } else {
            path_.To(QPoint(px, r.firstY));
            if (r.to - r.from == 2)
                path_.To(QPoint(px, r.lastY));
        }
        at = r.to;
    }
    if (at < c.to)
        path_.Break();
}

void PathBuilder::Column(std::size_t from, std::size_t to, int px, ColumnMemo::Column* known)
{
    if (to - from <= 2) {
        if (known) {
            *known = ColumnMemo::Column{};
            known->from = from;
            known->to = to;
        }
        return Raw(from, to);
    }
    if (known)
        return KnownColumn(from, to, px, *known);
    if (nan_ && ys_.NextNaN(from, to) < to)
        return Runs(from, to, px);
    Span(from, to, px, ys_.Range(from, to));
}

// A column of more than two points that the memo knew.
void PathBuilder::KnownColumn(std::size_t from, std::size_t to, int px, ColumnMemo::Column& known)
{
    const bool hadGaps = known.gaps && known.Known();
    if (hadGaps)
        RelearnRuns(ys_, from, to, known);
    const ColumnMemo::Column was = hadGaps ? ColumnMemo::Column{} : known; // no runs to copy
    ColumnMemo::Column& c = hadGaps ? known : (known = Relearn(ys_, from, to, was, nan_));
    if (c.gaps) {
        if (!hadGaps)
            GainedGaps(from, to, was, c);
        return KnownRuns(c, px);
    }
    const bool reuse = samePixels_ && was.Known() && !was.gaps;
    const auto pixel = [&](double v, double wasV, int wasPixel) { return reuse && v == wasV ? wasPixel : Pixel(v); };
    c.low = pixel(c.range.min, was.range.min, was.low);
    c.high = pixel(c.range.max, was.range.max, was.high);
    c.firstY = pixel(c.first, was.first, was.firstY);
    c.lastY = pixel(c.last, was.last, was.lastY);
    path_.Column(QPoint(px, c.firstY), std::min(c.low, c.high), std::max(c.low, c.high), QPoint(px, c.lastY));
}

// A column without gaps before has one now: its runs found.
void PathBuilder::GainedGaps(std::size_t from, std::size_t to, const ColumnMemo::Column& was, ColumnMemo::Column& c)
{
    if (!was.Known() || from >= was.to || was.from >= to)
        return FindRuns(ys_, from, to, c.runs);
    // A NaN came on at an end: the column as it was is one run.
    c = was;
    c.gaps = true;
    Run& r = c.runs.emplace_back();
    std::tie(r.from, r.to, r.range, r.first, r.last) = std::tuple(was.from, was.to, was.range, was.first, was.last);
    RelearnRuns(ys_, from, to, c);
}

// A column ends where it ended before, give or take the points the axis
// moved. Each end is found on its own, not from the last, so the processor
// overlaps the searches.
const std::vector<std::size_t>& PathBuilder::FindEnds(ColumnMemo& memo, std::size_t first, std::size_t last, int lowKey,
                                                      std::size_t width) const
{
    const std::size_t n = s_.Count();
    std::vector<std::size_t>& ends = memo.Ends();
    ends.resize(width);
    for (std::size_t k = 0; k < width; ++k) {
        const int key = lowKey + static_cast<int>(k) + 1;
        const std::size_t was = memo[k].to;
        // A column's runs lie elsewhere on the heap: asked for too.
        if (const std::vector<Run>& runs = memo[k].runs; !runs.empty()) {
            __builtin_prefetch(runs.data());
            __builtin_prefetch(&runs.back());
        }
        if (!(was > first && was <= last)) {
            ends[k] = columns_.FirstFrom(key, first, last);
            continue;
        }
        const std::size_t end = ends[k] = columns_.FirstFromNear(key, first, last, was);
        // The values either side of a moved end are read below, each a
        // cache miss on a long curve: asked for now, they come together.
        // Moved right: the points [was, end] are read, left: [end - 1, was - 1].
        if (end > was) {
            ys_.Prefetch(was);
            ys_.Prefetch(std::min(end, n - 1));
        } else if (end < was) {
            ys_.Prefetch(end - (end > 0));
            ys_.Prefetch(was - 1);
        }
    }
    return ends;
}

void PathBuilder::WithMemo(ColumnMemo& memo, std::size_t first, std::size_t last, int lowKey, std::size_t width)
{
    memo.Prepare(ys_, width);
    samePixels_ = memo.SameMapping(y_, ymult_);
    mapping_ = memo.Mapping();
    const std::vector<std::size_t>& ends = FindEnds(memo, first, last, lowKey, width);
    std::size_t i = first;
    for (std::size_t k = 0; k < width; ++k)
        if (ends[k] > i) { // else no point falls in the column
            // The points before ends[k] and from the last end on: key lowKey + k.
            Column(i, ends[k], columns_.Direction() * (lowKey + static_cast<int>(k)), &memo[k]);
            i = ends[k];
        }
}

void PathBuilder::Afresh(std::size_t first, std::size_t last)
{
    for (std::size_t i = first; i < last;) {
        const int key = columns_.Key(i);
        const std::size_t end = columns_.FirstFrom(key + 1, i + 1, last);
        Column(i, end, columns_.Direction() * key, nullptr);
        i = end;
    }
}

} // namespace

void BuildCurvePath(const TChartSeries& s, const AxisMap& x, const AxisMap& y, int left, int right, PathMode mode,
                    CurveShapes& out, ColumnMemo* memo)
{
    out.lines.clear();
    out.spans.clear();
    const std::size_t n = s.Count();
    PathBuilder path(s, x, y, out);
    if (mode == PathMode::EveryPoint) {
        out.lines.reserve(n);
        return path.Raw(0, n);
    }
    if (n == 0 || right < left)
        return;
    const Columns& columns = path.ColumnsOf();
    if (columns.Of(0) == columns.Of(n - 1))
        return path.Column(0, n, columns.Of(0), nullptr); // a zero X multiplier stacks every point in one column

    // Points inside the plot's columns, and one neighbour outside each side
    // for the segments that cross its edges.
    const int lowKey = columns.Direction() > 0 ? left : -right;
    const int highKey = columns.Direction() > 0 ? right : -left;
    const std::size_t first = columns.FirstFrom(lowKey, 0, n);
    const std::size_t last = columns.FirstFrom(highKey + 1, first, n);
    const std::size_t from = first > 0 ? first - 1 : 0;
    const std::size_t to = last < n ? last + 1 : n;
    const auto width = static_cast<std::size_t>(right - left + 1);
    if (to - from <= 3 * width)
        return path.Raw(from, to);

    out.lines.reserve(width + 2);
    out.spans.reserve(width);
    path.Raw(from, first);
    if (memo)
        path.WithMemo(*memo, first, last, lowKey, width);
    else
        path.Afresh(first, last);
    path.Raw(last, to);
}

namespace {

// A column the memo knew, with exactly these points: what it learnt holds.
bool FromMemo(const ColumnMemo::Column& c, std::size_t from, std::size_t to, ColumnValues& out)
{
    if (!c.Known() || c.from != from || c.to != to)
        return false;
    if (!c.gaps) {
        out = {from, to, to - from, c.range, from, to - 1};
        return true;
    }
    out.range = c.range;
    for (const Run& r : c.runs)
        out.numbers += r.to - r.from;
    if (!c.runs.empty()) {
        out.first = c.runs.front().from;
        out.last = c.runs.back().to - 1;
    }
    return true;
}

} // namespace

ColumnValues ValuesInColumn(const TChartSeries& s, const AxisMap& x, int px, int left, int right,
                            const ColumnMemo* memo)
{
    ColumnValues out;
    const std::size_t n = s.Count();
    if (n == 0)
        return out;
    const Columns columns(s, x);
    const int key = columns.Direction() * px;
    const std::size_t from = columns.FirstFrom(key, 0, n);
    const std::size_t to = columns.FirstFrom(key + 1, from, n);
    out.from = from;
    out.to = to;
    if (from == to)
        return out;
    const ValueStore& ys = s.Drawn();
    const int lowKey = columns.Direction() > 0 ? left : -right;
    if (memo && left <= px && px <= right) {
        const auto width = static_cast<std::size_t>(right - left + 1);
        const ColumnMemo::Column* known = memo->Learnt(ys, static_cast<std::size_t>(key - lowKey), width);
        if (known && FromMemo(*known, from, to, out))
            return out;
    }
    if (!ys.HasNaN() || ys.NextNaN(from, to) == to)
        return {from, to, to - from, ys.Range(from, to), from, to - 1};
    std::vector<Run> runs;
    FindRuns(ys, from, to, runs);
    for (const Run& r : runs) {
        out.numbers += r.to - r.from;
        out.range.min = std::min(out.range.min, r.range.min);
        out.range.max = std::max(out.range.max, r.range.max);
    }
    if (!runs.empty()) {
        out.first = runs.front().from;
        out.last = runs.back().to - 1;
    }
    return out;
}

namespace {

// `v` in the order of `key`: itself when it is already (shapes come in
// column order), else a sorted copy in `copy`.
template <class Shape, class Key>
const std::vector<Shape>& Sorted(const std::vector<Shape>& v, std::vector<Shape>& copy, Key key)
{
    const auto less = [&](const Shape& l, const Shape& r) { return key(l) < key(r); };
    if (std::is_sorted(v.begin(), v.end(), less))
        return v;
    copy = v;
    std::sort(copy.begin(), copy.end(), less);
    return copy;
}

constexpr auto LineKey = [](const QLine& l) { return std::tuple(l.x1(), l.y1(), l.x2(), l.y2()); };
constexpr auto SpanKey = [](const QRect& r) { return std::tuple(r.left(), r.top(), r.bottom()); };
constexpr auto Ignore = [](const auto&) {};

// Walks two lists sorted by `key` side by side, handing each shape only one
// has to `onlyA` or `onlyB` and counting it in `changed`; false once that
// passes `most`.
template <class Shape, class Key, class OnlyA, class OnlyB>
bool WalkApart(const std::vector<Shape>& x, const std::vector<Shape>& y, Key key, OnlyA onlyA, OnlyB onlyB,
               std::size_t most, std::size_t& changed)
{
    for (auto i = x.begin(), j = y.begin(); i != x.end() || j != y.end();) {
        if (j == y.end() || (i != x.end() && key(*i) < key(*j)))
            onlyA(*i++);
        else if (i == x.end() || key(*j) < key(*i))
            onlyB(*j++);
        else {
            ++i, ++j;
            continue;
        }
        if (++changed > most)
            return false;
    }
    return true;
}

// Rows [top, bottom] of column x.
struct Rows {
    int x, top, bottom;
};

// Rows a one-pixel segment with square caps may touch, column by column:
// those the line crosses within a pixel either side of the column, and a
// row more each way. The painter steps along the line from pixel corners,
// not centres, so a steep segment's pixels may all stay in its first
// column until its last row.
void AddSegmentRows(const QLine& l, std::vector<Rows>& out)
{
    const int left = std::min(l.x1(), l.x2()), right = std::max(l.x1(), l.x2());
    const int low = std::min(l.y1(), l.y2()) - 1, high = std::max(l.y1(), l.y2()) + 1;
    if (left == right) {
        out.push_back({left, low, high});
        return;
    }
    const double slope = static_cast<double>(l.y2() - l.y1()) / (l.x2() - l.x1());
    for (int x = left; x <= right; ++x) {
        const double a = l.y1() + slope * (x - 1 - l.x1()), b = l.y1() + slope * (x + 1 - l.x1());
        const int top = std::max(low, static_cast<int>(std::floor(std::min(a, b))) - 1);
        const int bottom = std::min(high, static_cast<int>(std::ceil(std::max(a, b))) + 1);
        out.push_back({x, top, bottom});
    }
}

// The segments' rows in `maybe` put in column order, then merged with the spans'.
void AddSpanRows(std::vector<Rows>& maybe, const std::vector<QRect>& spans)
{
    const auto byColumn = [](const Rows& l, const Rows& r) { return l.x < r.x; };
    std::sort(maybe.begin(), maybe.end(), byColumn);
    const auto lines = static_cast<std::ptrdiff_t>(maybe.size());
    for (const QRect& r : spans)
        maybe.push_back({r.left(), r.top(), r.bottom()});
    std::inplace_merge(maybe.begin(), maybe.begin() + lines, maybe.end(), byColumn);
}

// Appends the rows of `maybe` that none of `sure` covers. Both are sorted
// by column (`sure` also by top), so one walk takes them side by side.
void AddUncovered(const std::vector<Rows>& maybe, const std::vector<QRect>& sure, std::vector<QRect>& out)
{
    auto column = sure.begin();
    for (const Rows& r : maybe) {
        while (column != sure.end() && column->left() < r.x)
            ++column;
        int top = r.top;
        for (auto s = column; s != sure.end() && s->left() == r.x && top <= r.bottom; ++s) {
            if (s->bottom() < top)
                continue;
            if (s->top() > r.bottom)
                break;
            if (s->top() > top)
                out.emplace_back(QPoint(r.x, top), QPoint(r.x, s->top() - 1));
            top = std::max(top, s->bottom() + 1);
        }
        if (top <= r.bottom)
            out.emplace_back(QPoint(r.x, top), QPoint(r.x, r.bottom));
    }
}

} // namespace

// A pixel drawn for one curve and not the other is not under a segment both
// have, lies where the one's spans or other segments may draw, and outside
// the other's spans, which are drawn for sure. Spans are exact: a column
// whose lowest or highest pixel moved costs only the rows between.
bool AddChangedPixels(const CurveShapes& a, const CurveShapes& b, std::vector<QRect>& out, std::size_t most)
{
    std::vector<QLine> linesA, linesB;
    const std::vector<QLine>& la = Sorted(a.lines, linesA, LineKey);
    const std::vector<QLine>& lb = Sorted(b.lines, linesB, LineKey);
    std::vector<QRect> spansA, spansB;
    const std::vector<QRect>& sa = Sorted(a.spans, spansA, SpanKey);
    const std::vector<QRect>& sb = Sorted(b.spans, spansB, SpanKey);
    // Counted first, so a curve that changed all over costs no rows.
    std::size_t changed = 0;
    if (!WalkApart(la, lb, LineKey, Ignore, Ignore, most, changed) ||
        !WalkApart(sa, sb, SpanKey, Ignore, Ignore, most, changed))
        return false;
    std::vector<Rows> maybeA, maybeB;
    changed = 0;
    WalkApart(
        la, lb, LineKey, [&](const QLine& l) { AddSegmentRows(l, maybeA); },
        [&](const QLine& l) { AddSegmentRows(l, maybeB); }, most, changed);
    AddSpanRows(maybeA, sa);
    AddSpanRows(maybeB, sb);
    AddUncovered(maybeA, sb, out);
    AddUncovered(maybeB, sa, out);
    return true;
}

} // namespace vcl::chart
