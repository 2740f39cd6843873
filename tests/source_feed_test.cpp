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
constexpr double _ = std::numeric_limits<double>::quiet_NaN(); // a missing value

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
    std::deque<vcl::TLineSeries> made;
    vcl::TLineSeries first{nullptr};
    std::vector<std::size_t> asked; // the index each further series was made for
    curve::feed::SourceFeed feed{first, [this](std::size_t index) -> vcl::TChartSeries& {
                                     asked.push_back(index);
                                     return made.emplace_back(nullptr);
                                 }};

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
                            "wind|wind: (0.000000,_) (1.000000,_) (2.000000,7.000000)",
                        }));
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
                            "2|: (0.000000,_) (1.000000,2.000000) (2.000000,_)",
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
    };
    for (std::size_t n = 0; n < cases.size(); ++n) {
        for (std::size_t stopAt = 0; stopAt <= cases[n].size(); ++stopAt) {
            Curves running, held;
            for (std::size_t b = 0; b < cases[n].size(); ++b) {
                if (b == stopAt)
                    held.feed.Stop();
                running.feed.Take(Rows(cases[n][b]));
                held.feed.Take(Rows(cases[n][b]));
            }
            held.feed.Start();
            EXPECT_EQ(held.Dump(), running.Dump()) << "case " << n << ", stopped before block " << stopAt;
            EXPECT_EQ(held.asked, running.asked);
        }
    }
}

} // namespace
