#include "platform/series/ValueStore.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace vcl {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The plain way: every value read, the sum compensated in long double.
RangeStats BruteForce(const std::vector<double>& v, std::size_t first, std::size_t last)
{
    RangeStats out{0, 0, nan, nan, nan, nan};
    long double sum = 0, lost = 0;
    for (std::size_t i = first; i < last; ++i) {
        const double x = v[i];
        if (std::isnan(x)) {
            ++out.gaps;
            continue;
        }
        if (out.numbers++ == 0)
            out.min = out.max = x;
        out.min = std::min(out.min, x);
        out.max = std::max(out.max, x);
        const long double t = sum + x;
        lost += std::fabs(sum) >= std::fabs(x) ? (sum - t) + x : (x - t) + sum;
        sum = t;
        out.last = x;
    }
    if (out.numbers > 0)
        out.mean = static_cast<double>((sum + lost) / out.numbers);
    return out;
}

// How many doubles lie between a and b.
std::int64_t UlpsApart(double a, double b)
{
    const auto ordered = [](double x) {
        const auto bits = std::bit_cast<std::int64_t>(x);
        return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
    };
    const std::int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

struct StatsCase {
    const char* name;
    std::size_t n;
    int nanPercent;         // of the runs' starts
    std::size_t longestRun; // of NaN, and of numbers
    double scale;           // of the steps
    std::size_t bigUntil;   // values before it are 1e12 larger
    std::size_t dropEvery;  // values appended between drops; 0: none
    std::size_t startAt;    // the store starts as if this many went before
};

void PrintTo(const StatsCase& c, std::ostream* os)
{
    *os << c.name;
}

class RangeStatsOracle : public ::testing::TestWithParam<StatsCase> {};

// Appends in batches of random length (one at a time too), dropping the
// oldest now and then, and compares random ranges with the plain way.
TEST_P(RangeStatsOracle, MatchesBruteForceOnRandomRanges)
{
    const StatsCase& c = GetParam();
    std::mt19937_64 rng(c.n + c.nanPercent);
    std::normal_distribution<double> step(0, c.scale);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<std::size_t> runLength(1, c.longestRun);
    std::uniform_int_distribution<std::size_t> batchLength(1, 700);
    std::vector<double> all(c.startAt, nan); // every value, from the first ever
    ValueStore store;
    store.StartAt(c.startAt);
    double y = 0;
    std::size_t kept = c.startAt; // first value kept, in `all`
    std::size_t sinceDrop = 0;

    const auto check = [&](int ranges) {
        const std::size_t count = all.size() - kept;
        ASSERT_EQ(store.Count(), count);
        std::uniform_int_distribution<std::size_t> pick(0, count - 1);
        for (int k = 0; k < ranges; ++k) {
            std::size_t a = pick(rng), b = pick(rng);
            if (a > b)
                std::swap(a, b);
            const RangeStats got = store.StatsOf(a, b + 1);
            const RangeStats want = BruteForce(all, kept + a, kept + b + 1);
            const auto where = ::testing::Message() << "range " << a << ".." << b + 1 << " of " << count << ", "
                                                    << store.First() << " dropped";
            ASSERT_EQ(got.numbers, want.numbers) << where;
            ASSERT_EQ(got.gaps, want.gaps) << where;
            if (want.numbers == 0) {
                ASSERT_TRUE(std::isnan(got.min) && std::isnan(got.max) && std::isnan(got.mean) && std::isnan(got.last))
                    << where;
                continue;
            }
            ASSERT_EQ(got.min, want.min) << where;
            ASSERT_EQ(got.max, want.max) << where;
            ASSERT_EQ(got.last, want.last) << where;
            ASSERT_LE(UlpsApart(got.mean, want.mean), 2) << where << ": " << got.mean << " vs " << want.mean;
        }
    };

    while (all.size() < c.startAt + c.n) {
        const bool gap = percent(rng) < c.nanPercent;
        const std::size_t run = std::min(runLength(rng), c.startAt + c.n - all.size());
        std::vector<double> batch;
        for (std::size_t i = 0; i < run; ++i) {
            y += step(rng);
            const double big = all.size() + batch.size() < c.bigUntil ? 1e12 : 0;
            batch.push_back(gap ? nan : y + big);
        }
        // Long runs split into batches of random length, some one at a time.
        for (std::size_t at = 0; at < batch.size();) {
            const std::size_t len = std::min(batchLength(rng), batch.size() - at);
            if (len % 3 == 0)
                for (std::size_t i = 0; i < len; ++i)
                    store.Append(batch[at + i]);
            else
                store.Append(batch.data() + at, len);
            at += len;
        }
        all.insert(all.end(), batch.begin(), batch.end());
        sinceDrop += run;
        if (c.dropEvery > 0 && sinceDrop >= c.dropEvery && all.size() - kept > 1) {
            sinceDrop = 0;
            check(50);
            // Keep at least one value; the drop may land anywhere in a block.
            std::uniform_int_distribution<std::size_t> cut(kept, all.size() - 1);
            kept = cut(rng);
            store.DropBefore(kept);
            ASSERT_EQ(store.First(), kept);
        }
    }
    check(3000);
    // The whole store, and single values at both ends.
    const std::size_t count = all.size() - kept;
    const RangeStats whole = store.StatsOf(0, count);
    const RangeStats want = BruteForce(all, kept, all.size());
    EXPECT_EQ(whole.numbers, want.numbers);
    EXPECT_LE(UlpsApart(whole.mean, want.mean), 2);
    EXPECT_EQ(store.StatsOf(count - 1, count).gaps, std::isnan(all.back()) ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RangeStatsOracle,
                         ::testing::Values(StatsCase{"numbers_only", 300'001, 0, 1000, 1, 0, 0, 0},
                                           StatsCase{"short_gaps", 100'000, 20, 3, 1, 0, 0, 0},
                                           // Whole blocks and whole groups of NaN, so the last number is far back.
                                           StatsCase{"long_gaps", 200'000, 50, 5000, 1, 0, 0, 0},
                                           StatsCase{"mostly_gaps", 100'000, 95, 3000, 1, 0, 0, 0},
                                           // A prefix sum would lose the small values' digits to the big ones before.
                                           StatsCase{"small_after_big", 100'000, 10, 200, 1e-3, 50'000, 0, 0},
                                           StatsCase{"drops_in_any_block", 300'000, 10, 500, 1, 0, 20'000, 0},
                                           StatsCase{"drops_with_long_gaps", 300'000, 40, 4000, 1, 100'000, 30'000, 0},
                                           StatsCase{"started_late", 50'000, 10, 100, 1, 0, 10'000, 70'001},
                                           StatsCase{"short", 100, 30, 5, 1, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Cancellation, a sum that overflows (the mean is still within the
// extremes), infinities.
TEST(RangeStatsTest, ExtremeValuesGiveTheirMean)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double big = std::numeric_limits<double>::max();
    struct Case {
        const char* name;
        std::vector<double> values;
        double mean;
    } cases[] = {
        {"cancelling", {1e16, 1, -1e16, 1}, 0.5}, {"overflowing", std::vector<double>(200, big), big},
        {"infinity", {1, inf, 2}, inf},           {"both_infinities", {inf, 1, -inf}, nan},
        {"whole_numbers", {1, 2, 3, 4}, 2.5},
    };
    for (const Case& c : cases) {
        ValueStore store;
        store.Append(c.values.data(), c.values.size());
        const RangeStats got = store.StatsOf(0, c.values.size());
        if (std::isnan(c.mean))
            EXPECT_TRUE(std::isnan(got.mean)) << c.name;
        else
            EXPECT_EQ(got.mean, c.mean) << c.name;
    }
}

} // namespace
} // namespace vcl
