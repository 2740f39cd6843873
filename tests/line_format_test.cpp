// Lines of several values: fields by position, labels, a header and its x
// column, what a restart keeps, the blocks handed over, the quick road for
// plain lines, and the reader against the plain model of the format.
#include "source/BadLines.h"
#include "source/LineReader.h"
#include "source/Rows.h"

#include "LineModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace curve::source;
using curve::test::Report;
using curve::test::Table;

namespace {

constexpr double N = Gap;    // the line said the value is missing
constexpr double A = Absent; // the line had no value for that curve
constexpr auto NaN = BadReason::NotANumber;
constexpr double T = 1797446243; // 2026-12-16T18:37:23Z

// What a reader finds in `files` (restarted between them), handed over a
// block per chunk of `cut` bytes as the reading thread does.
Table Read(const std::vector<std::string_view>& files, std::size_t cut = 0)
{
    std::vector<Rows> blocks;
    std::vector<Report> reports;
    LineReader reader([&](const BadLine& b) { reports.push_back({b.number, b.field, b.reason}); });
    Rows block;
    const auto hand = [&] {
        blocks.push_back(std::move(block));
        block = {};
    };
    for (std::size_t f = 0; f < files.size(); ++f) {
        if (f > 0)
            reader.Restart();
        const std::string_view text = files[f];
        const std::size_t step = cut ? cut : text.size() + 1;
        for (std::size_t at = 0; at < text.size(); at += step) {
            reader.Feed(text.substr(at, step), block);
            hand();
        }
        reader.End(block);
        hand();
    }
    std::string broken;
    Table t = curve::test::Flatten(blocks, broken);
    EXPECT_EQ(broken, "");
    t.reports = reports;
    return t;
}

struct FormatCase {
    std::string text;
    std::vector<std::string> names;
    std::vector<std::vector<double>> rows; // one cell per curve
    std::vector<double> x;                 // empty: every row counted
    std::vector<Report> reports = {};
    bool time = false; // X is a time: the axis shows dates
};

TEST(LineFormat, LinesBecomeRowsOfCurves)
{
    const std::vector<FormatCase> cases{
        // Separators.
        {"12.5,40,-3\n", {"", "", ""}, {{12.5, 40, -3}}, {}},
        {"1  2\t\t3\n", {"", "", ""}, {{1, 2, 3}}, {}},
        {" 1 ; 2 ;3 \r\n", {"", "", ""}, {{1, 2, 3}}, {}},
        {"1,,3\n", {"", "", ""}, {{1, A, 3}}, {}},
        // A line ends at LF, CR or CR LF.
        {"1,2\r3\r\n\r4 \n", {"", ""}, {{1, 2}, {3, A}, {4, A}}, {}},
        {"a,b\r1,2\rq\r", {"a", "b"}, {{1, 2}}, {}, {{3, 0, NaN}}},
        {"1,2,\n", {"", "", ""}, {{1, 2, A}}, {}},
        {"1 2,3\n", {"", ""}, {{N, 3}}, {}, {{1, 1, NaN}}}, // commas decide: "1 2" is one field
        {"1,2 3\n", {"", ""}, {{1, N}}, {}, {{1, 2, NaN}}},
        {"1,x,3\n", {"", "", ""}, {{1, N, 3}}, {}, {{1, 2, NaN}}},
        // Fewer and more fields than before.
        {"1,2\n3\n4,5,6\n", {"", "", ""}, {{1, 2, A}, {3, A, A}, {4, 5, 6}}, {}},
        // `nan`, as printf and boards print a failed reading: a gap, not a bad field.
        {"1,nan,3\n-NaN\n", {"", "", ""}, {{1, N, 3}, {N, A, A}}, {}},
        {"nan,NAN\n2,+nan\n", {"", ""}, {{N, N}, {2, N}}, {}}, // names but not a header
        {"a:nan,b:1\n", {"a", "b"}, {{N, 1}}, {}},
        {"nana\n", {}, {}, {}, {{1, 0, NaN}}},
        // A line without a value is no row; one value is still one curve, as ever.
        {"1\nfoo bar\n,\n2\n", {""}, {{1}, {2}}, {}, {{2, 0, NaN}, {3, 0, NaN}}},
        {"oops\n1\n", {""}, {{1}}, {}, {{1, 0, NaN}}}, // one word is no header
        // Labels: any order, any subset, ':' or '=', names with spaces between commas.
        {"temp:21.5,hum:40\nhum=41;temp=22\nhum:42\n", {"temp", "hum"}, {{21.5, 40}, {22, 41}, {A, 42}}, {}},
        {"temp:1\nhum:2\ntemp:3\n", {"temp", "hum"}, {{1, A}, {A, 2}, {3, A}}, {}},
        {"room temp: 21, out side = 3\n", {"room temp", "out side"}, {{21, 3}}, {}},
        {"a:1 b=2\n", {"a", "b"}, {{1, 2}}, {}},
        {"a:,b:1\na:zz,b:2\n", {"a", "b"}, {{A, 1}, {N, 2}}, {}, {{2, 1, NaN}}},
        {"a:1,,b:2\n", {"a", "b"}, {{1, 2}}, {}},
        {"a:1,5\nb:2\n", {"b"}, {{2}}, {}, {{1, 0, BadReason::Mixed}}}, // nothing kept from a mixed line
        {"a:1 5\n", {}, {}, {}, {{1, 0, BadReason::Mixed}}},
        {"a: 1\n", {}, {}, {}, {{1, 0, BadReason::Mixed}}}, // blanks separate: "1" is bare
        {"a:1,a:2\n", {}, {}, {}, {{1, 0, BadReason::NameTwice}}},
        {"a:x,b:y\n", {}, {}, {}, {{1, 0, NaN}}},
        // Bare lines feed curves by position, whoever named them.
        {"a:1\n2,3\n", {"a", ""}, {{1, A}, {2, 3}}, {}},
        // A header names the columns.
        {"when,temp,hum\n1,2,3\n4,,6\n", {"when", "temp", "hum"}, {{1, 2, 3}, {4, A, 6}}, {}},
        {"when temp\n1 2\n", {"when", "temp"}, {{1, 2}}, {}},
        {"# made by hand\n\nbad\na,b\n1,2\n", {"a", "b"}, {{1, 2}}, {}, {{3, 0, NaN}}},
        {"a,b\n1,2,3\n4,5\n", {"a", "b", ""}, {{1, 2, 3}, {4, 5, A}}, {}},
        {"a,b\nb:5\nc:6\n", {"a", "b", "c"}, {{A, 5, A}, {A, A, 6}}, {}},
        {"a,a\n1,2\n", {"", ""}, {{1, 2}}, {}, {{1, 0, BadReason::NameTwice}}},
        // Headers as programs print them: the last names line before data is
        // the header (a line grouping the columns above it makes curves of
        // its own, never fed); after data, one printed again is skipped and
        // any other names line is bad.
        {"a,b\nc,d\n1,2\n", {"a", "b", "c", "d"}, {{A, A, 1, 2}}, {}},
        {"x,a\n# again\nx,a,b\n0,1,2\n", {"a", "b"}, {{1, 2}}, {0}},
        {"g h\na b\n1 2\ng h\na b\n3 4\n", {"g", "h", "a", "b"}, {{A, A, 1, 2}, {A, A, 3, 4}}, {}},
        {"a b\n1 2\nb a\n3 4\nx,a\n", {"a", "b"}, {{1, 2}, {3, 4}}, {},
         {{3, 0, BadReason::HeaderAfterValues}, {5, 0, BadReason::HeaderAfterValues}}},
        {"a,b\n1,2\n a , b \n", {"a", "b"}, {{1, 2}}, {}}, // the same names, however spaced
        {"a,,b\n", {}, {}, {}, {{1, 0, NaN}}},
        // The x column.
        {"x,temp,hum\n0,1,2\n1,3,\n2,nan,4\n", {"temp", "hum"}, {{1, 2}, {3, A}, {N, 4}}, {0, 1, 2}},
        {"x,a\nnan,1\n", {"a"}, {}, {}, {{2, 0, NaN}}},
        {"hum,x,temp\n1,0.5,2\n", {"hum", "temp"}, {{1, 2}}, {0.5}},
        {"x,a\n5,1\n4,2\n5,3\n", {"a"}, {{1}, {3}}, {5, 5}, {{3, 0, BadReason::XGoesBack}}},
        {"x,a\n,1\nq,2\n1\n1,\n2,4\n", {"a"}, {{4}}, {2}, {{2, 0, NaN}, {3, 0, NaN}, {4, 0, NaN}, {5, 0, NaN}}},
        {"x,a\nx:1,a:2\na:3\nx:0,a:4\n", {"a"}, {{2}}, {1}, {{3, 0, NaN}, {4, 0, BadReason::XGoesBack}}},
        {"x,a,b\n0,1,2\n", {"a", "b"}, {{1, 2}}, {0}},
        {"x,1,2\n0,3,4\n", {"1", "2"}, {{3, 4}}, {0}},
        {"x,x\n", {}, {}, {}, {{1, 0, BadReason::NameTwice}}},
        // A time column is the X column: seconds since a start stay plain
        // numbers; date-times and Unix seconds make X a time.
        {"time,temp,hum\n1,2,3\n4,,6\n", {"temp", "hum"}, {{2, 3}, {A, 6}}, {1, 4}},
        {"time temp\n0.1 2\n0.2 3\n", {"temp"}, {{2}, {3}}, {0.1, 0.2}},
        {"t,a\n2026-12-16T18:37:23Z,1\n2026-12-16 18:37:23.5,2\n", {"a"}, {{1}, {2}}, {T, T + 0.5}, {}, true},
        {"time;a\n2026-12-16T19:37:23+01:00;1\n2026-12-16T17:37:24-0100;2\n2026-12-16;3\n", {"a"},
         {{1}, {2}}, {T, T + 1}, {{4, 0, BadReason::XGoesBack}}, true},
        {"time,a\n1797446243,1\n1797446243.25,2\n", {"a"}, {{1}, {2}}, {T, T + 0.25}, {}, true},
        {"time,a\n2026-02-29T00:00:00,1\n2026-12-16T18:37:23,2\n", {"a"}, {{2}}, {T}, {{2, 0, NaN}}, true},
        {"time,a\ntime:2026-12-16T18:37:23,a:1\na:2,time:2026-12-16T18:37:23.000000001\n", {"a"}, {{1}, {2}},
         {T, T + 1e-9}, {}, true},
        {"a,time,t\n1,2,3\n", {"a", "t"}, {{1, 3}}, {2}}, // only the first X column is X
        // A date-time on a bad line makes no time of the next line's number.
        {"time,a\ntime:2026-12-16,time:1,a:1\n5,2\n", {"a"}, {{2}}, {5}, {{2, 0, BadReason::NameTwice}}},
        {"x,time\n1,2\n", {"time"}, {{2}}, {1}},
        {"time,a\ntime:18:37:23,a:1\n", {"a"}, {}, {}, {{2, 0, NaN}}}, // a time of day alone is no X
        {"a,b\n2026-12-16T18:37:23,1\n", {"a", "b"}, {}, {}, {{2, 0, BadReason::Mixed}}}, // a label, outside a time column
        // Our saved form: one unnamed curve.
        {"x,y\n0,100\n1,-2.5\n2,1e-300\n", {""}, {{100}, {-2.5}, {1e-300}}, {0, 1, 2}},
        {"x,y\n24,\n,5\n1,2,3\n", {"", ""}, {{2, 3}}, {1}, {{2, 0, NaN}, {3, 0, NaN}}},
        {"time,y\n2026-12-16T18:37:23Z,5\n", {""}, {{5}}, {T}, {}, true},
        // Quoted fields, as CSV has them: separators and "" inside, never a label or the X column.
        {"x,\"x\",y,z\n0,1,2,3\n", {"x", "y", "z"}, {{1, 2, 3}}, {0}},
        {"x,x,y\n", {}, {}, {}, {{1, 0, BadReason::NameTwice}}},
        {"time,\"time\",\"t\"\n1,2,3\n", {"time", "t"}, {{2, 3}}, {1}},
        {"x, \"a,b\" ,\"c;d\",\"say \"\"hi\"\"\",\" pad \"\n0,1,2,3,4\n", {"a,b", "c;d", "say \"hi\"", " pad "},
         {{1, 2, 3, 4}}, {0}},
        {"\"a:1\",\"b=c\"\n1,2\n", {"a:1", "b=c"}, {{1, 2}}, {}},
        {"\"a b\" c\n\"1\" 2\n", {"a b", "c"}, {{1, 2}}, {}},
        {"\"1\";\"2\"\n\"3\",\"q\"\n", {"", ""}, {{1, 2}, {3, N}}, {}, {{2, 2, NaN}}},
        {"x,\"y\"\n0,5\n", {"y"}, {{5}}, {0}}, // a curve named y, not the saved form
        {"x,\"a\",\"a\"\n", {}, {}, {}, {{1, 0, BadReason::NameTwice}}},
        {"\"a,b\n\"a\"b,c\n", {"\"a", "b", "\"a\"b", "c"}, {}, {}}, // not closed, or more after it: a plain byte
        {"a:\"1\"\n", {}, {}, {}, {{1, 0, NaN}}},
        // Saved with the X column first, curves may be numbers: their places.
        {"x,1,2\n0,3,4\n", {"1", "2"}, {{3, 4}}, {0}},
        {"time,1,2\n2026-12-16T18:37:23Z,3,4\n", {"1", "2"}, {{3, 4}}, {T}, {}, true},
        {"a,1\n", {"", ""}, {{N, 1}}, {}, {{1, 1, NaN}}},
        // A header after values.
        {"1\nx,a\n2\n", {""}, {{1}, {2}}, {}, {{2, 0, BadReason::HeaderAfterValues}}},
        {"1\nx,y\n1,5\n", {"", ""}, {{1, A}, {1, 5}}, {}, {{2, 0, BadReason::HeaderAfterValues}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("input \"" + Printable(c.text, 200) + "\"");
        Table want{c.names, c.rows, c.x, c.reports, c.time};
        if (want.x.empty())
            want.x.assign(c.rows.size(), N);
        EXPECT_EQ(curve::test::Difference(want, Read({c.text})), "");
        EXPECT_EQ(curve::test::Difference(want, curve::test::ModelTable({c.text})), "") << "the model disagrees";
    }
}

// vmstat prints a line grouping its columns, then their names, and both
// again every screenful: the names are the header, the rows are read under
// them, and nothing is reported. Its real output, and the real program.
TEST(LineFormat, VmstatsHeadersAreReadAsItPrintsThem)
{
    const std::vector<std::string> names{"r",  "b",  "swpd", "free", "buff", "cache", "si", "so", "bi",
                                         "bo", "in", "cs",   "us",   "sy",   "id",    "wa", "st"};
    const std::string group = "procs -----------memory---------- ---swap-- -----io---- -system-- ------cpu-----\n";
    const std::string header = " r  b   swpd   free   buff  cache   si   so    bi    bo   in   cs us sy id wa st\n";
    const std::string printed =
        group + header + " 3  0      0 18823940  23876 5420472    0    0   636  2591  340  440 69 23  8  0  0\n" +
        " 2  0      0 18823940  23876 5420472    0    0     0     0  443  186 41 10 49  0  0\n" + group + header +
        " 2  0      0 18823940  23876 5420472    0    0     0     0  435  178 40 12 49  0  0\n";
    const Table t = Read({printed}, 7);
    EXPECT_EQ(curve::test::Difference(curve::test::ModelTable({printed}), t), "");
    EXPECT_TRUE(t.reports.empty());
    ASSERT_GE(t.names.size(), names.size());
    EXPECT_EQ(std::vector<std::string>(t.names.end() - static_cast<std::ptrdiff_t>(names.size()), t.names.end()),
              names);
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[2][t.names.size() - 3], 49); // id

    // The program itself, when there is one, through a real pipe.
    FILE* vmstat = ::popen("vmstat 1 2 2>/dev/null", "r");
    ASSERT_NE(vmstat, nullptr);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, vmstat)) > 0;)
        text.append(buffer, n);
    if (::pclose(vmstat) != 0 || text.empty())
        GTEST_SKIP() << "no vmstat here";
    // Its second line names the columns (their number varies by version).
    std::vector<std::string> printedNames;
    const std::size_t from = text.find('\n') + 1;
    std::istringstream second(text.substr(from, text.find('\n', from) - from));
    for (std::string name; second >> name;)
        printedNames.push_back(name);
    const Table real = Read({text});
    EXPECT_TRUE(real.reports.empty()) << text;
    ASSERT_GE(real.names.size(), printedNames.size()) << text;
    EXPECT_EQ(std::vector<std::string>(real.names.end() - static_cast<std::ptrdiff_t>(printedNames.size()),
                                       real.names.end()),
              printedNames)
        << text;
    EXPECT_EQ(real.rows.size(), 2u) << text;
}

TEST(LineFormat, ARestartReadsTheHeaderAgainAndKeepsCurvesAndTheLastX)
{
    // The new start names a known curve and a new one: "b" keeps its curve.
    Table t = Read({"a,b\n1,2\n", "b,c\n3,4\n"});
    EXPECT_EQ(t.names, (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_TRUE(curve::test::SameDoubles(t.rows[1], {A, 3, 4}));

    // Without a header the k-th field feeds the k-th curve again.
    t = Read({"1,2\n", "3,4\n"});
    EXPECT_EQ(t.names.size(), 2u);
    EXPECT_TRUE(curve::test::SameDoubles(t.rows[1], {3, 4}));

    // A file rewritten with X from 0 again gives bad lines until it passes the last X.
    t = Read({"x,a\n5,1\n", "x,a\n4,2\n6,3\n"});
    EXPECT_TRUE(curve::test::SameDoubles(t.x, {5, 6}));
    EXPECT_EQ(t.reports, (std::vector<Report>{{2, 0, BadReason::XGoesBack}}));

    // X given, then counted: handed over in blocks of their own kind.
    t = Read({"x,a\n5,1\n", "7\n"});
    EXPECT_TRUE(curve::test::SameDoubles(t.x, {5, N}));
}

// A line that would pass the most curves is reported and leaves the curves
// as they were, however it came: by position, by labels or as a header.
TEST(LineFormat, NoLineMakesMoreThanTheMostCurves)
{
    const auto fields = [](std::size_t n, const std::string& prefix) {
        std::string line;
        for (std::size_t k = 0; k < n; ++k)
            line += (k ? "," : "") + prefix + std::to_string(k) + (prefix.empty() ? "" : ":1");
        return line + "\n";
    };
    constexpr std::size_t Most = LineReader::MaxCurves;
    constexpr auto TooMany = BadReason::TooManyCurves;
    const struct {
        const char* what;
        std::string text;
        std::size_t curves;
        std::vector<Report> reports;
    } cases[] = {
        {"the most, by position", fields(Most, ""), Most, {}},
        {"one more, by position", fields(Most + 1, ""), 0, {{1, 0, TooMany}}},
        {"one more on a later line", "1\n" + fields(Most + 1, ""), 1, {{2, 0, TooMany}}},
        {"one more, by labels", "a:1\n" + fields(Most, "n"), 1, {{2, 0, TooMany}}},
        {"a header of one more", "x," + fields(Most + 1, "h"), 0, {{1, 0, TooMany}}},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        if (text.starts_with("x,")) // a header: the names without their values
            for (std::size_t at; (at = text.find(":1")) != std::string::npos;)
                text.erase(at, 2);
        const Table t = Read({text});
        EXPECT_EQ(t.names.size(), c.curves) << c.what;
        EXPECT_EQ(t.reports, c.reports) << c.what;
        EXPECT_EQ(curve::test::Difference(t, curve::test::ModelTable({text})), "") << c.what << ": the model disagrees";
    }
}

// Blocks as the window gets them: every known curve has a column of Count()
// values, and only the curves a block made known are named in it.
TEST(LineFormat, EachBlockHoldsEveryKnownCurveAndNamesOnlyItsNewOnes)
{
    LineReader reader(nullptr);
    Rows first;
    reader.Feed("when,temp\n1,2\n", first);
    EXPECT_EQ(first.names, (std::vector<std::string>{"when", "temp"}));
    ASSERT_EQ(first.columns.size(), 2u);
    EXPECT_EQ(first.Count(), 1u);

    Rows second;
    reader.Feed("3,4\n5,6,7\n", second);
    EXPECT_EQ(second.names, (std::vector<std::string>{""})); // the third curve, made known here
    ASSERT_EQ(second.columns.size(), 3u);
    EXPECT_TRUE(curve::test::SameDoubles(second.columns[2], {A, 7})); // no value before it was known
    EXPECT_TRUE(second.x.empty());

    Rows third;
    reader.Feed("8\n", third);
    EXPECT_TRUE(third.names.empty());
    ASSERT_EQ(third.columns.size(), 3u);
    EXPECT_TRUE(curve::test::SameDoubles(third.columns[1], {A}));

    // A header alone is handed over: its names come before any row.
    LineReader named(nullptr);
    Rows header;
    named.Feed("x,a,b\n", header);
    EXPECT_EQ(header.Count(), 0u);
    EXPECT_FALSE(header.Empty());
    EXPECT_EQ(header.names.size(), 2u);

    // A block kept across a restart, from X counted to X given, says every row's X.
    LineReader kept(nullptr);
    Rows both;
    kept.Feed("1\n2\n", both);
    kept.Restart();
    kept.Feed("x,a\n10,3\n", both);
    EXPECT_TRUE(curve::test::SameDoubles(both.x, {0, 1, 10}));
}

// The quick road for plain lines of several numbers gives the very same
// rows, bit for bit, as the general path (taken here by feeding a byte at a
// time) and the same doubles as strtod.
TEST(LineFormat, PlainLinesOfSeveralNumbersAreReadAsTheGeneralPathReadsThem)
{
    std::uint64_t state = 88172645463325252ull;
    const auto next = [&] {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return state;
    };
    const char* const commas[] = {",", ";", " , ", "\t;"};
    const char* const blanks[] = {" ", "\t", "  \t "};
    std::string text;
    std::vector<std::vector<std::string>> lines;
    for (int i = 0; i < 20000; ++i) {
        const bool comma = next() % 2;
        std::vector<std::string> fields(1 + next() % 8);
        std::string line;
        for (std::size_t k = 0; k < fields.size(); ++k) {
            std::string digits = std::to_string(next() % 100000000000000000ull).substr(0, 1 + next() % 17);
            const std::size_t point = next() % (digits.size() + 1);
            if (point > 0 && point < digits.size())
                digits.insert(point, ".");
            fields[k] = (next() % 3 == 0 ? "-" : "") + digits;
            if (k > 0)
                line += comma ? commas[next() % 4] : blanks[next() % 3];
            line += fields[k];
        }
        text += line + (next() % 4 == 0 ? "\r\n" : "\n");
        lines.push_back(fields);
    }

    Rows quick;
    LineReader whole([](const BadLine& b) { ADD_FAILURE() << "line " << b.number << " read as bad"; });
    whole.Feed(text, quick);
    Rows general;
    LineReader bytes(nullptr);
    for (char c : text)
        bytes.Feed(std::string_view(&c, 1), general);
    ASSERT_EQ(quick.Count(), lines.size());
    ASSERT_EQ(general.columns.size(), quick.columns.size());
    for (std::size_t c = 0; c < quick.columns.size(); ++c)
        EXPECT_TRUE(curve::test::SameDoubles(quick.columns[c], general.columns[c])) << "curve " << c;
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (std::size_t k = 0; k < quick.columns.size(); ++k) {
            const double want = k < lines[i].size() ? std::strtod(lines[i][k].c_str(), nullptr) : A;
            ASSERT_EQ(std::memcmp(&quick.columns[k][i], &want, sizeof want), 0)
                << "line " << i + 1 << " field " << k + 1;
        }
}

// Short random inputs from the format's own pieces, cut anywhere and
// restarted now and then: the reader finds what the model finds.
TEST(LineFormat, TheReaderAgreesWithThePlainModel)
{
    const char* const pieces[] = {"1", "-2.5", "3e2", "x", "y", "a", "b", "temp", ":", "=", ",", ";", " ", "\t",
                                  "\n", "\n", "\n", "\r", "#", "", "7", "0", "q", ".5", "x,y\n", "x,a\n", "a,b\n", "nan", "-NaN",
                                  "\"", "\"\"", "\"a,b\"", "time,1\n"};
    std::uint64_t state = 2463534242ull;
    const auto next = [&] {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return state;
    };
    for (int round = 0; round < 20000; ++round) {
        std::vector<std::string> files(1 + next() % 3 / 2);
        for (auto& f : files)
            for (int n = static_cast<int>(next() % 40); n > 0; --n)
                f += pieces[next() % std::size(pieces)];
        const std::vector<std::string_view> views(files.begin(), files.end());
        const Table want = curve::test::ModelTable(views);
        // Whole, where plain lines take the quick road, or cut in small pieces.
        const std::string difference = curve::test::Difference(want, Read(views, next() % 10));
        if (!difference.empty()) {
            std::string shown;
            for (auto& f : files)
                shown += "[" + Printable(f, 300) + "]";
            FAIL() << difference << " for " << shown;
        }
    }
}

TEST(BadLineReport, NamesTheFieldAndWhyALineWasSkipped)
{
    std::vector<std::string> lines;
    BadLineReport report("data.txt", [&](const std::string& l) { lines.push_back(l); });
    report.Bad({3, "abc", false, BadReason::NotANumber, 2}, 0);
    report.Bad({4, "x,a", false, BadReason::HeaderAfterValues}, 0);
    report.Bad({5, "3,1", false, BadReason::XGoesBack}, 0);
    report.Bad({6, "a:1,2", false, BadReason::Mixed}, 0);
    report.Bad({7, "a:1,a:\x1b", false, BadReason::NameTwice}, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "curve: data.txt:3: field 2: not a number, left missing: \"abc\"",
                         "curve: data.txt:4: skipped, a header after the first values: \"x,a\"",
                         "curve: data.txt:5: skipped, x goes back: \"3,1\"",
                         "curve: data.txt:6: skipped, labelled and unlabelled values mixed: \"a:1,2\"",
                         "curve: data.txt:7: skipped, a name given twice: \"a:1,a:\\x1B\" (further bad lines are "
                         "counted, once a second)",
                     }));
    // Past the first five, fields and lines are counted apart.
    report.Bad({8, "q", false, BadReason::NotANumber, 1}, 0.5);
    report.Bad({9, "q", false, BadReason::NotANumber, 3}, 0.5);
    report.Bad({10, "q", false}, 0.5);
    report.Tick(1.0);
    EXPECT_EQ(lines.back(),
              "curve: data.txt: skipped 1 more bad line, 2 more bad fields left missing, the last at line 10");
    report.Bad({11, "q", false, BadReason::NotANumber, 1}, 1.5);
    report.Flush();
    EXPECT_EQ(lines.back(), "curve: data.txt: 1 more bad field left missing, the last at line 11");
}

} // namespace
