#include "platform/series/ValueStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace vcl {
namespace {

MinMax BruteForce(const std::vector<double>& v, std::size_t first, std::size_t last)
{
    const auto [lo, hi] = std::minmax_element(v.begin() + static_cast<std::ptrdiff_t>(first),
                                              v.begin() + static_cast<std::ptrdiff_t>(last));
    return {*lo, *hi};
}

// Sizes around block and group boundaries, where the pyramid's edges are.
class ValueStoreRange : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ValueStoreRange, MatchesBruteForceOnRandomRanges)
{
    const std::size_t n = GetParam();
    std::mt19937_64 rng(n);
    std::normal_distribution<double> step(0, 1);
    std::vector<double> values;
    ValueStore store;
    double y = 0;
    for (std::size_t i = 0; i < n; ++i) {
        y += step(rng);
        values.push_back(y);
        store.Append(y);
    }
    std::uniform_int_distribution<std::size_t> pick(0, n - 1);
    for (int k = 0; k < 2000; ++k) {
        std::size_t a = pick(rng), b = pick(rng);
        if (a > b)
            std::swap(a, b);
        const MinMax got = store.Range(a, b + 1);
        const MinMax want = BruteForce(values, a, b + 1);
        ASSERT_EQ(got.min, want.min) << "range " << a << ".." << b + 1 << " of " << n;
        ASSERT_EQ(got.max, want.max) << "range " << a << ".." << b + 1 << " of " << n;
    }
    // The whole store, and single values at both ends.
    EXPECT_EQ(store.Range(0, n).min, *std::min_element(values.begin(), values.end()));
    EXPECT_EQ(store.Range(0, n).max, *std::max_element(values.begin(), values.end()));
    EXPECT_EQ(store.Range(n - 1, n).max, values.back());
    EXPECT_EQ(store.Range(0, 1).min, values.front());
}

INSTANTIATE_TEST_SUITE_P(Sizes, ValueStoreRange,
                         ::testing::Values(1, 63, 64, 65, 64 * 8, 64 * 8 + 1, 64 * 64 * 8 - 1, 100'000, 300'001));

// Missing values: runs of NaN of every length (whole blocks, whole groups,
// a value or two), a NaN start, values alone between NaN.
struct GapsCase {
    const char* name;
    std::size_t n;
    int nanPercent; // of the runs' starts
    std::size_t longestRun;
};

void PrintTo(const GapsCase& c, std::ostream* os) { *os << c.name; }

class ValueStoreGaps : public ::testing::TestWithParam<GapsCase> {};

TEST_P(ValueStoreGaps, RangesAndSearchesMatchBruteForce)
{
    const GapsCase& c = GetParam();
    std::mt19937_64 rng(c.n);
    std::normal_distribution<double> step(0, 1);
    std::vector<double> values;
    ValueStore store;
    double y = 0;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    while (values.size() < c.n) {
        const bool gap = static_cast<int>(rng() % 100) < c.nanPercent;
        for (std::size_t k = 1 + rng() % c.longestRun; k > 0 && values.size() < c.n; --k)
            values.push_back(gap ? nan : (y += step(rng)));
    }
    // In batches of uneven sizes, so blocks close either way.
    for (std::size_t at = 0; at < c.n;) {
        const std::size_t size = std::min<std::size_t>(1 + rng() % 200, c.n - at);
        if (size % 2)
            store.Append(values.data() + at, size);
        else
            for (std::size_t i = at; i < at + size; ++i)
                store.Append(values[i]);
        at += size;
    }
    const auto brute = [&](std::size_t a, std::size_t b) {
        MinMax m = NoNumbers;
        for (std::size_t i = a; i < b; ++i)
            if (!std::isnan(values[i]))
                m = {std::min(m.min, values[i]), std::max(m.max, values[i])};
        return m;
    };
    const auto next = [&](std::size_t a, std::size_t b, bool nan) {
        while (a < b && std::isnan(values[a]) != nan)
            ++a;
        return a;
    };
    std::uniform_int_distribution<std::size_t> pick(0, c.n - 1);
    for (int k = 0; k < 3000; ++k) {
        std::size_t a = pick(rng), b = pick(rng);
        if (a > b)
            std::swap(a, b);
        ++b;
        const MinMax got = store.Range(a, b), want = brute(a, b);
        ASSERT_EQ(got.min, want.min) << "range " << a << ".." << b;
        ASSERT_EQ(got.max, want.max) << "range " << a << ".." << b;
        ASSERT_EQ(store.NextNaN(a, b), next(a, b, true)) << "range " << a << ".." << b;
        ASSERT_EQ(store.NextNumber(a, b), next(a, b, false)) << "range " << a << ".." << b;
    }
    // The blocks' own search, which the store's leans on for its cost: a
    // wrong block there would still be read past, only slower.
    MinMaxPyramid pyramid;
    pyramid.Append(values.data(), values.size());
    const std::size_t blocks = pyramid.Blocks();
    const auto holds = [&](std::size_t b, bool nan) {
        return next(b * MinMaxPyramid::BlockSize, (b + 1) * MinMaxPyramid::BlockSize, nan) <
               (b + 1) * MinMaxPyramid::BlockSize;
    };
    for (int k = 0; k < 1000 && blocks > 0; ++k) {
        std::size_t a = rng() % blocks, b = rng() % blocks;
        if (a > b)
            std::swap(a, b);
        ++b;
        for (const bool nan : {true, false}) {
            std::size_t want = a;
            while (want < b && !holds(want, nan))
                ++want;
            ASSERT_EQ(pyramid.FindBlock(a, b, nan), want) << "blocks " << a << ".." << b << (nan ? " NaN" : "");
        }
    }
    const MinMax all = brute(0, c.n);
    EXPECT_EQ(store.Min(), all.min);
    EXPECT_EQ(store.Max(), all.max);
    EXPECT_EQ(store.HasNaN(), next(0, c.n, true) < c.n);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ValueStoreGaps,
    ::testing::Values(GapsCase{"short_gaps", 20'000, 30, 3}, GapsCase{"gaps_of_whole_blocks", 100'000, 40, 300},
                      GapsCase{"long_gaps_few_numbers", 300'001, 90, 5'000},
                      GapsCase{"every_value_alone", 10'000, 50, 1}, GapsCase{"no_gaps", 5'000, 0, 10},
                      GapsCase{"nan_alone", 40'000, 100, 1'000}, GapsCase{"within_one_block", 40, 50, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ValueStoreGapsTest, NaNAloneHasNoNumbers)
{
    ValueStore store;
    EXPECT_TRUE((MinMax{store.Min(), store.Max()}).Empty());
    for (int i = 0; i < 1000; ++i)
        store.Append(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(store.Range(0, 1000).Empty());
    EXPECT_TRUE(store.Range(10, 11).Empty());
    EXPECT_GT(store.Min(), store.Max());
    store.Append(-4);
    EXPECT_EQ(store.Range(0, 1001).min, -4);
    EXPECT_EQ(store.Min(), -4);
    EXPECT_EQ(store.Max(), -4);
}

TEST(ValueStoreRangeTest, SpikeIsFoundWhereverItSits)
{
    // A single extreme value in a flat run: the pyramid must carry it up
    // from any position within a block and a group.
    constexpr std::size_t n = 64 * 8 * 8 + 37;
    for (std::size_t at : {std::size_t{0}, std::size_t{63}, std::size_t{64}, std::size_t{511}, std::size_t{512},
                           std::size_t{4095}, n - 1}) {
        ValueStore store;
        for (std::size_t i = 0; i < n; ++i)
            store.Append(i == at ? 1000.0 : 1.0);
        EXPECT_EQ(store.Range(0, n).max, 1000.0) << at;
        EXPECT_EQ(store.Range(at, at + 1).max, 1000.0) << at;
        if (at > 0) {
            EXPECT_EQ(store.Range(0, at).max, 1.0) << at;
        }
        if (at + 1 < n) {
            EXPECT_EQ(store.Range(at + 1, n).max, 1.0) << at;
        }
    }
}

bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A source hands values over in batches of any size; the store must end up
// exactly as if they came one by one, across blocks, groups and chunks, down
// to which of two equal zeros is a minimum (zeros and positives) or a maximum
// (zeros and negatives).
TEST(ValueStoreRangeTest, AppendingABatchIsAppendingEachInTurn)
{
    for (const double sign : {1.0, -1.0}) {
        std::mt19937_64 rng(7);
        std::vector<double> values;
        for (std::size_t i = 0; i < 200'000; ++i)
            values.push_back(rng() % 3 == 0 ? (rng() % 2 ? 0.0 : -0.0) : sign * static_cast<double>(1 + rng() % 3));
        values[0] = sign; // the first zero and the last differ
        values[1] = 0.0;
        values.back() = -0.0;
        ValueStore one, batched;
        for (double v : values)
            one.Append(v);
        const std::size_t sizes[] = {1, 63, 64, 65, 700, 70'000, 3};
        for (std::size_t at = 0, k = 0; at < values.size(); ++k) {
            const std::size_t n = std::min(sizes[k % std::size(sizes)], values.size() - at);
            batched.Append(values.data() + at, n);
            at += n;
        }
        ASSERT_EQ(batched.Count(), one.Count());
        for (std::size_t i = 0; i < values.size(); ++i)
            ASSERT_TRUE(Same(batched[i], values[i])) << i;
        EXPECT_TRUE(Same(batched.Min(), one.Min()) && Same(batched.Max(), one.Max())) << sign;
        std::uniform_int_distribution<std::size_t> pick(0, values.size() - 1);
        for (int k = 0; k < 2000; ++k) {
            std::size_t a = pick(rng), b = pick(rng);
            if (a > b)
                std::swap(a, b);
            const MinMax got = batched.Range(a, b + 1), want = one.Range(a, b + 1);
            ASSERT_TRUE(Same(got.min, want.min) && Same(got.max, want.max)) << "range " << a << ".." << b + 1;
        }
    }
}

TEST(ValueStoreRangeTest, ClearStartsAfresh)
{
    ValueStore store;
    for (int i = 0; i < 1000; ++i)
        store.Append(i == 500 ? -50.0 : 7.0);
    store.Clear();
    EXPECT_EQ(store.Count(), 0u);
    for (int i = 0; i < 1000; ++i)
        store.Append(i % 2 ? 3.0 : 4.0);
    EXPECT_EQ(store.Range(0, 1000).min, 3.0);
    EXPECT_EQ(store.Range(0, 1000).max, 4.0);
    EXPECT_EQ(store.Min(), 3.0);
    EXPECT_EQ(store.Max(), 4.0);
}

} // namespace
} // namespace vcl

namespace vcl {
namespace {

// Keeping the newest values: a store dropping its oldest answers as a store
// of the values kept alone would, at indices counted from First(). Long
// enough that the pyramid lets go of chunks above its lowest level, and
// from a store started part way into a chunk (a curve made after drops).
class ValueStoreDrops : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ValueStoreDrops, KeptValuesAnswerAsIfAlone)
{
    constexpr std::size_t Keep = 100'000;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const std::size_t start = GetParam();
    std::mt19937_64 rng(start + 5);
    std::normal_distribution<double> step(0, 1);
    std::vector<double> values(start, nan); // every value from the first, those dropped too
    ValueStore store;
    store.StartAt(start);
    ASSERT_EQ(store.First(), start);
    ASSERT_TRUE(store.Empty());
    double y = 0;
    const auto check = [&] {
        const std::size_t first = store.First(), n = store.Count();
        ASSERT_EQ(first + n, values.size());
        const auto kept = [&](std::size_t i) { return values[first + i]; };
        const auto brute = [&](std::size_t a, std::size_t b) {
            MinMax m = NoNumbers;
            for (std::size_t i = a; i < b; ++i)
                if (!std::isnan(kept(i)))
                    m = {std::min(m.min, kept(i)), std::max(m.max, kept(i))};
            return m;
        };
        const auto next = [&](std::size_t a, std::size_t b, bool isNaN) {
            while (a < b && std::isnan(kept(a)) != isNaN)
                ++a;
            return a;
        };
        std::uniform_int_distribution<std::size_t> pick(0, n - 1);
        for (int k = 0; k < 150; ++k) {
            std::size_t a = pick(rng), b = k % 2 ? pick(rng) : std::min(n - 1, a + rng() % 300);
            if (a > b)
                std::swap(a, b);
            ++b;
            const MinMax got = store.Range(a, b), want = brute(a, b);
            ASSERT_EQ(got.min, want.min) << "range " << a << ".." << b << " from " << first;
            ASSERT_EQ(got.max, want.max) << "range " << a << ".." << b << " from " << first;
            ASSERT_EQ(store.NextNaN(a, b), next(a, b, true)) << "range " << a << ".." << b;
            ASSERT_EQ(store.NextNumber(a, b), next(a, b, false)) << "range " << a << ".." << b;
        }
        for (std::size_t i : {std::size_t{0}, n / 2, n - 1})
            ASSERT_EQ(std::isnan(store[i]) ? 0.0 : store[i], std::isnan(kept(i)) ? 0.0 : kept(i)) << i;
        const MinMax all = brute(0, n);
        ASSERT_EQ(store.Min(), all.min);
        ASSERT_EQ(store.Max(), all.max);
        std::size_t numbers = 0;
        for (std::size_t i = 0; i < n; ++i)
            numbers += !std::isnan(kept(i));
        ASSERT_EQ(store.Numbers(), numbers);
        ASSERT_EQ(store.HasNaN(), numbers < n);
    };
    for (int batch = 0; values.size() < start + 1'300'000; ++batch) {
        // Runs of numbers and of NaN; each drifts so old extremes leave.
        const bool gap = rng() % 8 == 0;
        const std::size_t size = 1 + rng() % (gap ? 3'000 : 9'000), at = values.size();
        for (std::size_t k = 0; k < size; ++k)
            values.push_back(gap ? nan : (y += step(rng) + 0.01));
        if (batch % 2)
            store.Append(values.data() + at, size);
        else
            for (std::size_t i = at; i < values.size(); ++i)
                store.Append(values[i]);
        const std::uint64_t generation = store.Generation();
        const std::size_t was = store.First();
        if (values.size() > Keep)
            store.DropBefore(values.size() - Keep);
        // Exactly the newest Keep stay, and a drop is a change to what index i means.
        if (values.size() >= Keep + start) {
            ASSERT_EQ(store.Count(), Keep);
        }
        ASSERT_TRUE(store.First() == was || store.First() == values.size() - Keep);
        ASSERT_EQ(store.Generation() != generation, store.First() != was);
        if (batch % 25 == 0 || store.First() != was)
            check();
    }
    EXPECT_GT(store.First(), std::size_t{1} << 20); // past a chunk of the pyramid's level above its lowest
}

INSTANTIATE_TEST_SUITE_P(Starts, ValueStoreDrops, ::testing::Values(0, 70'001, 3 * 65'536));

} // namespace
} // namespace vcl
