// A source's rows becoming curves: the first column on the window's own
// series, the others on series made as they appear, held while stopped.
#include "feed/SourceFeed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <vector>

namespace {

using curve::source::Rows;
constexpr double _ = curve::source::Gap;    // the input says the value is missing
constexpr double A = curve::source::Absent; // the row has no value for that curve

// A block as the reader hands it over: columns of equal length, the names
// of the curves it made known, and X when the input gives it.
Rows Block(std::vector<std::vector<double>> columns, std::vector<std::string> names = {}, std::vector<double> x = {})
{
    Rows r;
    r.columns = std::move(columns);
    r.names = std::move(names);
    r.x = std::move(x);
    return r;
}

// The window's series and the ones the feed makes, with what each was made as.
struct Curves {
    Curves() = default;
    explicit Curves(std::size_t keep) : keep(keep) {}

    std::size_t keep = 0; // all
    std::deque<vcl::TLineSeries> made;
    vcl::TLineSeries first{nullptr};
    std::vector<std::size_t> asked; // the index each further series was made for
    curve::feed::SourceFeed feed{first,
                                 [this](std::size_t index) -> vcl::TChartSeries& {
                                     asked.push_back(index);
                                     return made.emplace_back(nullptr);
                                 },
                                 keep};

    // Every curve as "title|dataName: (x,y) (x,y) ...", NaN shown as "_".
    std::vector<std::string> Dump() const
    {
        std::vector<std::string> out;
        for (std::size_t k = 0; k < feed.Curves(); ++k) {
            const vcl::TChartSeries& s = feed.Curve(k);
            std::string line = s.Title() + "|" + s.DataName() + ":";
            for (std::size_t i = 0; i < s.Count(); ++i) {
                const double y = s.YValue(i);
                line += " (" + std::to_string(s.XValue(i)) + "," + (std::isnan(y) ? "_" : std::to_string(y)) + ")";
            }
            out.push_back(line);
        }
        return out;
    }
};

TEST(SourceFeed, StoppedHoldsRunningAddsEverythingInOrder)
{
    Curves c;
    c.feed.Take(Block({{1, 2}}, {""}));
    EXPECT_EQ(c.first.Count(), 2u);
    c.feed.Stop();
    c.feed.Stop(); // a second stop changes nothing
    c.feed.Take(Block({{3}}));
    c.feed.Take(Block({{4, 5}}));
    EXPECT_EQ(c.first.Count(), 2u); // stopped: the curve does not change
    EXPECT_EQ(c.feed.Held(), 3u);
    c.feed.Toggle();
    EXPECT_TRUE(c.feed.Running());
    EXPECT_EQ(c.feed.Held(), 0u);
    ASSERT_EQ(c.first.Count(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(c.first.YValue(i), static_cast<double>(i + 1));
        EXPECT_EQ(c.first.XValue(i), static_cast<double>(i));
    }
    c.feed.Toggle();
    EXPECT_FALSE(c.feed.Running());
    EXPECT_TRUE(c.made.empty()); // one column: the window's own series alone
    EXPECT_EQ(c.first.Title(), "1");
    EXPECT_EQ(c.first.DataName(), "");
}

TEST(SourceFeed, ValuesHeldOneAtATimeAreKeptInOrderAcrossChunks)
{
    Curves c;
    c.feed.Stop();
    c.feed.Take(Block({{}}, {""}));
    for (int i = 0; i < 20000; ++i) // a line-buffered producer: a block per value, past two chunks
        c.feed.Take(Block({{double(i)}}));
    EXPECT_EQ(c.feed.Held(), 20000u);
    EXPECT_EQ(c.first.Count(), 0u);
    c.feed.Start();
    ASSERT_EQ(c.first.Count(), 20000u);
    for (std::size_t i = 0; i < c.first.Count(); ++i)
        ASSERT_EQ(c.first.YValue(i), double(i));
    EXPECT_EQ(c.feed.Held(), 0u);
}

TEST(SourceFeed, ColumnsBecomeCurvesLinedUpOnTheirRows)
{
    Curves c;
    c.feed.Take(Block({{21.5, 22}, {40, _}}, {"temp", "hum"}));
    c.feed.Take(Block({{23}, {41}, {7}}, {"wind"})); // a curve that starts later has no value before
    EXPECT_EQ(c.asked, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(c.Dump(), (std::vector<std::string>{
                            "temp|temp: (0.000000,21.500000) (1.000000,22.000000) (2.000000,23.000000)",
                            "hum|hum: (0.000000,40.000000) (1.000000,_) (2.000000,41.000000)",
                            "wind|wind: (2.000000,7.000000)",
                        }));
}

// A row without a value for a curve gives it no point there, so its line
// joins its neighbours (temp:1, hum:2, temp:3 alternating, or topics taking
// turns), while a gap stays a gap; the X is the row's, counted or given.
TEST(SourceFeed, ARowWithoutAValueLeavesNoPointAndAGapStaysAGap)
{
    Curves c;
    c.feed.Take(Block({{1, A, 3}, {A, 2, A}}, {"temp", "hum"}));
    c.feed.Take(Block({{A, 4, _}, {5, A, 6}}));
    c.feed.Take(Block({{7, A}, {A, 8}}, {}, {20, 21})); // X given from here
    EXPECT_EQ(c.Dump(), (std::vector<std::string>{
                            "temp|temp: (0.000000,1.000000) (2.000000,3.000000) (4.000000,4.000000) "
                            "(5.000000,_) (20.000000,7.000000)",
                            "hum|hum: (1.000000,2.000000) (3.000000,5.000000) (5.000000,6.000000) (21.000000,8.000000)",
                        }));
    // Each with an X of its own now: 8 bytes a point more.
    ASSERT_NE(c.first.XColumnOf(), nullptr);
    EXPECT_NE(c.first.XColumnOf(), c.made.front().XColumnOf());
    EXPECT_EQ(c.feed.Bytes(), (5 + 4) * 17 / 2 + (5 + 4) * 8 + 8 * 8); // points, own X, the rows' X
    // A logarithmic axis keeps the logarithms of each curve's points as well.
    c.first.SetLogarithmic(true);
    c.made.front().SetLogarithmic(true);
    EXPECT_EQ(c.feed.Bytes(), (5 + 4) * 17 + (5 + 4) * 8 + 8 * 8);
}

TEST(SourceFeed, HeadlessColumnsAreNumberedAndXFromTheInputIsShared)
{
    Curves c;
    c.feed.Take(Block({{1, 2}, {3, 4}}, {"", ""}));
    c.feed.Take(Block({{5}, {6}}, {}, {10})); // the input starts giving X: the rows before keep theirs
    c.feed.Take(Block({{7}, {8}}));           // and stops again: on from the last X
    EXPECT_EQ(c.Dump(), (std::vector<std::string>{
                            "1|: (0.000000,1.000000) (1.000000,2.000000) (10.000000,5.000000) (11.000000,7.000000)",
                            "2|: (0.000000,3.000000) (1.000000,4.000000) (10.000000,6.000000) (11.000000,8.000000)",
                        }));
    ASSERT_NE(c.first.XColumnOf(), nullptr);
    EXPECT_EQ(c.first.XColumnOf(), c.made.front().XColumnOf()); // one column for all
}

TEST(SourceFeed, ATypedValueGoesOnTheFirstCurveAtTheNextX)
{
    Curves c;
    c.feed.Enter(5); // before any input: the first curve, unnamed
    c.feed.Take(Block({{1}, {2}}, {"", ""}));
    c.feed.Enter(9);
    EXPECT_EQ(c.Dump(), (std::vector<std::string>{
                            "1|: (0.000000,5.000000) (1.000000,1.000000) (2.000000,9.000000)",
                            "2|: (1.000000,2.000000)",
                        }));
    // With X from the input, the rows still to come may carry any X from the
    // last on: the typed value takes the last, so X never goes back.
    c.feed.Take(Block({{3}, {4}}, {}, {7.5}));
    c.feed.Enter(8);
    EXPECT_EQ(c.first.XValue(c.first.Count() - 1), 7.5);
    EXPECT_EQ(c.first.YValue(c.first.Count() - 1), 8);
}

// Whatever the blocks, stopping and starting again gives the curves that
// taking them running gives: the held rows go the same way.
TEST(SourceFeed, HeldThenStartedIsTheSameAsTakenRunning)
{
    const std::vector<std::vector<Rows>> cases = {
        {Block({{1, 2}}, {""}), Block({{3}, {4}}, {""}), Block({{}, {}, {}}, {"c"}), Block({{5}, {_}, {6}})},
        {Block({{1}, {2}}, {"a", "b"}), Block({{3}, {4}}, {}, {5}), Block({{6}, {7}, {8}}, {"c"}, {6}),
         Block({{9}, {10}, {11}})},
        {Block({{}, {}}, {"only", "names"}), Block({{1}, {2}})},
        {Block({{1, A}, {A, 2}}, {"a", "b"}), Block({{A, 3}, {4, A}}, {}, {5, 6}), Block({{A}, {A}, {7}}, {"c"})},
    };
    // Kept newest, what is held is cut to each curve's newest: a quiet
    // curve keeps its older points, rows nothing is kept of are passed over.
    const std::vector<std::vector<Rows>> kept = {
        {Block({{1, 2, 3}, {4, 5, 6}}, {"a", "b"}), Block({{A, A, A, A}, {7, 8, 9, 10}})},
        {Block({{1, 2}, {3, 4}}, {"a", "b"}), Block({{5, 6, 7}, {8, 9, 10}}, {}, {2, 3, 4}),
         Block({{11, A}, {A, 12}}, {}, {5, 6}), Block({{13}, {14}})},
        {Block({{1}}, {""}), Block({{2, 3, 4, 5, 6}}), Block({{A, A}, {7, 8}}, {"", "b"}, {9, 10}),
         Block({{11, 12, 13}})},
    };
    for (const std::size_t keep : {0, 1, 2, 3}) {
        const auto& all = keep == 0 ? cases : [&] {
            auto both = cases;
            both.insert(both.end(), kept.begin(), kept.end());
            return both;
        }();
        for (std::size_t n = 0; n < all.size(); ++n) {
            for (std::size_t stopAt = 0; stopAt <= all[n].size(); ++stopAt) {
                SCOPED_TRACE("keep " + std::to_string(keep) + ", case " + std::to_string(n) +
                             ", stopped before block " + std::to_string(stopAt));
                Curves running(keep), held(keep);
                for (std::size_t b = 0; b < all[n].size(); ++b) {
                    if (b == stopAt)
                        held.feed.Stop();
                    running.feed.Take(Rows(all[n][b]));
                    held.feed.Take(Rows(all[n][b]));
                }
                held.feed.Start();
                EXPECT_EQ(held.Dump(), running.Dump());
                EXPECT_EQ(held.asked, running.asked);
                if (keep == 0) {
                    EXPECT_EQ(held.feed.Bytes(), running.feed.Bytes());
                }
            }
        }
    }
}

// Held rows cost what the same rows cost running, and count so against the
// memory limit: a curve's values, and its rows' X once it misses a row, not
// a cell for every curve on every row; X given by the input counts too.
TEST(SourceFeed, HeldRowsCostWhatRunningCosts)
{
    constexpr std::size_t Rows_ = 4'000;
    const struct {
        const char* name;
        std::size_t curves;
        bool everyCurveEveryRow;
        std::size_t xFrom; // X given from this row on
    } cases[] = {
        {"labelled: one curve of 64 a row", 64, false, Rows_},
        {"labelled with X given", 64, false, 0},
        {"columns: every curve on every row", 3, true, Rows_},
        {"columns with X given", 3, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Curves running, held;
        held.feed.Stop();
        for (std::size_t r0 = 0; r0 < Rows_; r0 += 100) {
            std::vector<std::vector<double>> columns(c.curves, std::vector<double>(100, A));
            std::vector<double> x;
            for (std::size_t r = r0; r < r0 + 100; ++r) {
                for (std::size_t k = 0; k < c.curves; ++k)
                    if (c.everyCurveEveryRow || r % c.curves == k)
                        columns[k][r - r0] = static_cast<double>(r);
                if (r >= c.xFrom)
                    x.push_back(static_cast<double>(r) + 0.5);
            }
            running.feed.Take(Block(columns, {}, x));
            held.feed.Take(Block(std::move(columns), {}, std::move(x)));
        }
        EXPECT_EQ(held.feed.Held(), Rows_);
        EXPECT_EQ(held.feed.Bytes(), running.feed.Bytes());
        held.feed.Start();
        EXPECT_EQ(held.feed.Bytes(), running.feed.Bytes());
        EXPECT_EQ(held.Dump(), running.Dump());
    }
}

// Kept newest N, a long stop holds each curve's newest N values and no
// more: what is held stops growing, and started it is what running kept.
TEST(SourceFeed, HeldRowsKeepOnlyEachCurvesNewest)
{
    constexpr std::size_t Keep = 500;
    Curves running(Keep), held(Keep);
    std::uint64_t heldBytes = 0;
    for (std::size_t r0 = 0; r0 < 200'000; r0 += 1'000) {
        if (r0 == 10'000)
            held.feed.Stop();
        // Two curves on every row, a third on every tenth; X given.
        std::vector<std::vector<double>> columns(3, std::vector<double>(1'000, A));
        std::vector<double> x;
        for (std::size_t r = r0; r < r0 + 1'000; ++r) {
            columns[0][r - r0] = static_cast<double>(r);
            columns[1][r - r0] = -static_cast<double>(r);
            if (r % 10 == 0)
                columns[2][r - r0] = static_cast<double>(r) / 10;
            x.push_back(static_cast<double>(r));
        }
        running.feed.Take(Block(columns, {}, x));
        held.feed.Take(Block(std::move(columns), {}, std::move(x)));
        if (r0 == 100'000)
            heldBytes = held.feed.Bytes();
    }
    EXPECT_EQ(held.feed.Held(), 190'000u);
    EXPECT_EQ(held.feed.Bytes(), heldBytes); // no more for the second 100,000 rows
    held.feed.Start();
    EXPECT_EQ(held.Dump(), running.Dump());
    EXPECT_LE(held.feed.Bytes(), running.feed.Bytes());
}

// Keeping the newest N: every curve and the shared X drop the same whole
// chunks of their oldest rows, at least N kept, and each point keeps the X
// and value of its row, whenever the curve or the X column came.
TEST(SourceFeed, KeepingTheNewestDropsTheOldestRowsFromEveryCurveAndX)
{
    constexpr std::size_t Chunk = 1 << 16, Never = SIZE_MAX;
    const struct {
        const char* name;
        std::size_t rows, keep;
        std::vector<std::size_t> curveFrom; // the row each curve's column first comes in
        std::size_t xFrom = Never;          // from there X is given: the row and a half
        std::size_t stoppedFrom = Never;    // held from there to the end, then started
    } cases[] = {
        {"counted_x", 200'000, 1'000, {0}},
        {"exactly_a_chunk_before_the_newest", Chunk + 1'000, 1'000, {0}},
        {"fewer_than_kept", 5'000, 10'000, {0}},
        {"x_column", 200'000, 70'000, {0, 0}, 0},
        {"curve_made_after_drops", 300'000, 1'000, {0, 150'000}},
        {"x_given_after_drops", 300'000, 1'000, {0, 0}, 140'000},
        {"held_while_stopped", 200'000, 1'000, {0, 0}, Never, 50'000},
    };
    const auto xOf = [](std::size_t row, std::size_t xFrom) {
        return static_cast<double>(row) + (row >= xFrom ? 0.5 : 0);
    };
    const auto yOf = [](std::size_t row, std::size_t k, std::size_t from) {
        return row < from ? _ : static_cast<double>(row * 10 + k);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Curves curves(c.keep);
        for (std::size_t r0 = 0; r0 < c.rows;) {
            const std::size_t n = std::min<std::size_t>(777, c.rows - r0);
            if (r0 <= c.stoppedFrom && c.stoppedFrom < r0 + n)
                curves.feed.Stop();
            std::vector<std::vector<double>> columns;
            for (std::size_t k = 0; k < c.curveFrom.size() && c.curveFrom[k] < r0 + n; ++k) {
                columns.emplace_back();
                for (std::size_t r = r0; r < r0 + n; ++r)
                    columns.back().push_back(yOf(r, k, c.curveFrom[k]));
            }
            std::vector<double> x;
            for (std::size_t r = r0; r < r0 + n && r0 >= c.xFrom; ++r)
                x.push_back(xOf(r, c.xFrom));
            curves.feed.Take(Block(std::move(columns), {}, std::move(x)));
            r0 += n;
        }
        curves.feed.Start();
        ASSERT_EQ(curves.feed.Curves(), c.curveFrom.size());
        for (std::size_t k = 0; k < curves.feed.Curves(); ++k) {
            SCOPED_TRACE("curve " + std::to_string(k));
            const vcl::TChartSeries& s = curves.feed.Curve(k);
            EXPECT_EQ(s.Count(), std::min(c.keep, c.rows)); // the newest exactly
            const std::size_t first = c.rows - s.Count(); // the row of its first point
            if (const vcl::XColumn* xs = s.XColumnOf()) {
                EXPECT_EQ(xs->First(), s.First()); // its X let go in step
                EXPECT_EQ(xs->Count(), s.Count());
            }
            for (std::size_t i = 0; i < s.Count(); ++i) {
                const std::size_t row = first + i;
                ASSERT_EQ(s.XValue(i), xOf(row, c.xFrom)) << "row " << row;
                const double y = s.YValue(i), want = yOf(row, k, c.curveFrom[k]);
                ASSERT_TRUE(std::isnan(want) ? std::isnan(y) : y == want) << "row " << row << ": " << y;
            }
        }
    }
}

// Once the oldest rows were dropped, a curve that misses a value takes the
// X of the points it keeps into a column of its own: each keeps its row's X.
TEST(SourceFeed, ACurveMissingAValueAfterDropsKeepsItsPointsX)
{
    for (const bool givenX : {false, true}) {
        SCOPED_TRACE(givenX ? "X given" : "X counted");
        const auto xOf = [&](std::size_t row) { return givenX ? 100 + 2.0 * static_cast<double>(row) : double(row); };
        const auto x = [&](std::size_t row) { return givenX ? std::vector<double>{xOf(row)} : std::vector<double>{}; };
        Curves c(3);
        for (std::size_t row = 0; row < 10; ++row)
            c.feed.Take(Block({{double(row)}, {double(row * 10)}}, {}, x(row)));
        c.feed.Take(Block({{10}, {A}}, {}, x(10)));
        c.feed.Take(Block({{11}, {110}}, {}, x(11)));
        for (std::size_t k = 0; k < 2; ++k) {
            const vcl::TChartSeries& s = c.feed.Curve(k);
            const std::vector<std::size_t> rows = k == 0 ? std::vector<std::size_t>{9, 10, 11}
                                                         : std::vector<std::size_t>{8, 9, 11};
            ASSERT_EQ(s.Count(), rows.size()) << "curve " << k;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                EXPECT_EQ(s.XValue(i), xOf(rows[i])) << "curve " << k << ", point " << i;
                EXPECT_EQ(s.YValue(i), double(rows[i] * (k == 0 ? 1 : 10))) << "curve " << k << ", point " << i;
            }
        }
    }
}

// A limit is told as it was given: never rounded into a unit it is not a
// whole number of.
TEST(BytesText, SaysTheSizeExactlyInTheLargestUnitThatFits)
{
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {1, "1 byte"},
        {1000, "1000 bytes"},
        {1023, "1023 bytes"},
        {1024, "1 KiB"},
        {1536, "1536 bytes"},
        {1536 * 1024, "1536 KiB"},
        {std::uint64_t{64} << 20, "64 MiB"},
        {(std::uint64_t{1} << 20) + 1, "1048577 bytes"},
        {std::uint64_t{3} << 30, "3 GiB"},
        {std::uint64_t{2} << 40, "2 TiB"},
        {std::uint64_t{1} << 50, "1024 TiB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(curve::feed::BytesText(c.bytes), c.text) << c.bytes;
}

} // namespace
