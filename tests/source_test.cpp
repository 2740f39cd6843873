// Data sources: what a line means, lines however the bytes are cut, bad-line
// reports on a hand-driven clock, the held values of a stopped feed, and the
// reading thread on a real pipe, a real file, UDP and TCP on loopback, and a
// pseudo-terminal as a serial port.
#include "FreePort.h"
#include "source/Backoff.h"
#include "source/BadLines.h"
#include "source/LineReader.h"
#include "source/MqttClient.h"
#include "source/SerialPort.h"
#include "source/Source.h"
#include "source/TcpClient.h"
#include "source/ValueFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace curve::source;

namespace {

using curve::test::FreeTcpPort;

using namespace std::string_literals;

struct LineCase {
    std::string line;
    std::optional<double> value; // nothing: a bad line
};

TEST(ValueFormat, EachLineIsAValueOrBad)
{
    const std::vector<LineCase> cases{
        {"3", 3},
        {"-0.25", -0.25},
        {"1e-3", 1e-3},
        {"+7", 7},
        {"1E3", 1000},
        {"-2.5e+2", -250},
        {".5", 0.5},
        {"5.", 5},
        {"  42  ", 42},
        {"\t42\t", 42},
        {"42\r", 42},
        {" 42 \r", 42},
        {"-0", -0.0},
        {"123456789012345", 123456789012345.0},
        {"1234567890123456789", 1234567890123456789.0}, // past the integer shortcut
        {"0.1", 0.1},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"4.9e-324", 4.9e-324},
        {"nan", {}},
        {"NaN", {}},
        {"-nan", {}},
        {"inf", {}},
        {"-Infinity", {}},
        {"1e400", {}},
        {"-1e400", {}},
        {"1e-400", 0.0}, // too small for a double: the nearest one
        {"-1e-400", -0.0},
        {"0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001", 0.0},
        {"1" + std::string(400, '0') + "e-10", {}},      // large despite its negative exponent
        {"0." + std::string(400, '0') + "1e+50", 0.0},  // small despite its positive exponent
        {"1e-99999999999999999999", 0.0},
        {"1,5", {}},
        {"0x10", {}},
        {"１２", {}}, // full-width digits
        {"+-5", {}},
        {"--5", {}},
        {"+", {}},
        {"-", {}},
        {".", {}},
        {"1e", {}},
        {"1 2", {}},
        {"12abc", {}},
        {"\xff\xfe", {}},
        {"4\0"s "2", {}},
        {"x,y", {}}, // a header is only a header as the first line
        {std::string(2000, '9'), {}}, // out of range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("line \"" + Printable(c.line) + "\"");
        const LineMeaning m = ReadLine(c.line, false);
        if (c.value) {
            ASSERT_EQ(m.kind, LineKind::Value);
            EXPECT_EQ(m.value, *c.value);
            EXPECT_EQ(std::signbit(m.value), std::signbit(*c.value));
        } else {
            EXPECT_NE(m.kind, LineKind::Value);
            EXPECT_NE(m.kind, LineKind::Skip);
        }
    }
}

TEST(ValueFormat, BlankAndCommentLinesAreSkipped)
{
    for (const std::string line : {"", " ", "\t", "\r", "# a comment", "  # indented", "#"})
        EXPECT_EQ(ReadLine(line, false).kind, LineKind::Skip) << "line \"" << Printable(line) << "\"";
}

TEST(ValueFormat, SavedRowsGiveTheirSecondNumber)
{
    EXPECT_EQ(ReadLine("x,y", false).kind, LineKind::Header);
    const LineMeaning row = ReadLine("24,-0.125\r", true);
    ASSERT_EQ(row.kind, LineKind::Value);
    EXPECT_EQ(row.value, -0.125);
    for (const std::string bad : {"24", "24,", ",5", "a,5", "5,b", "1,2,3", "1,nan"})
        EXPECT_EQ(ReadLine(bad, true).kind, LineKind::Bad) << bad;
}

// Value for value, bit for bit: NaN matches NaN, zeros keep their sign.
bool SameValues(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

bool SameRows(const Rows& a, const Rows& b)
{
    return SameValues(a.x, b.x) && a.names == b.names && a.columns.size() == b.columns.size() &&
           std::equal(a.columns.begin(), a.columns.end(), b.columns.begin(), SameValues);
}

// The values of the one curve in `rows`; a marker that matches nothing expected otherwise.
std::vector<double> OneCurve(const Rows& rows)
{
    if (rows.columns.size() != 1)
        return {-12345.678, double(rows.columns.size())};
    return rows.columns.front();
}

// What a reader given the whole text at once, then ended, finds.
struct Reading {
    Rows values;
    std::vector<std::pair<std::uint64_t, std::string>> bad;
    bool operator==(const Reading& o) const { return SameRows(values, o.values) && bad == o.bad; }
};

Reading ReadAll(const std::vector<std::string_view>& chunks)
{
    Reading r;
    LineReader reader([&](const BadLine& b) { r.bad.emplace_back(b.number, std::string(b.text)); });
    for (auto c : chunks)
        reader.Feed(c, r.values);
    reader.End(r.values);
    return r;
}

TEST(LineReader, TheSameLinesHoweverTheBytesAreCut)
{
    const std::string text = "1\n# note\n\n-2.5\r\nbad\r\n  3e2 \n\xff\n4";
    const Reading whole = ReadAll({text});
    EXPECT_EQ(OneCurve(whole.values), (std::vector<double>{1, -2.5, 300, 4}));
    EXPECT_EQ(whole.bad, (std::vector<std::pair<std::uint64_t, std::string>>{{5, "bad"}, {7, "\xff"}})); // no CR shown
    for (std::size_t i = 0; i <= text.size(); ++i)
        for (std::size_t j = i; j <= text.size(); ++j) {
            const std::string_view t = text;
            ASSERT_EQ(ReadAll({t.substr(0, i), t.substr(i, j - i), t.substr(j)}), whole) << "cut at " << i << ", " << j;
        }

    // Several values a line, labels and a header.
    const std::string fields = "when;temp\r\n1; 2\nx:3,temp:4\n\n5 6 7\n8,,9\nbad,10\n11";
    const Reading all = ReadAll({fields});
    // Past the header's columns, a field starts a curve of its own.
    EXPECT_EQ(all.values.names, (std::vector<std::string>{"when", "temp", "x", ""}));
    EXPECT_EQ(all.values.Count(), 6u);
    EXPECT_EQ(all.bad, (std::vector<std::pair<std::uint64_t, std::string>>{{7, "bad"}}));
    for (std::size_t i = 0; i <= fields.size(); ++i)
        for (std::size_t j = i; j <= fields.size(); ++j) {
            const std::string_view t = fields;
            ASSERT_EQ(ReadAll({t.substr(0, i), t.substr(i, j - i), t.substr(j)}), all) << "cut at " << i << ", " << j;
        }
}

// Many instruments end a line with a CR alone: it ends the line at once, as
// LF and CR LF do, on the quick road and the general one, and a CR LF cut
// between reads is one line end (no empty line, no line counted twice).
TEST(LineReader, ACarriageReturnAloneEndsALineAsItComes)
{
    const struct {
        const char* what;
        std::string text;
        std::vector<double> values;
        std::vector<std::pair<std::uint64_t, std::string>> bad;
    } cases[] = {
        {"plain", "1\r2\r3\r", {1, 2, 3}, {}},
        {"every end mixed", "1\r2\r\nbad\r\n3\n\r4\rbad\r5\r", {1, 2, 3, 4, 5}, {{3, "bad"}, {7, "bad"}}},
        {"two CRs are two ends", "1\r\rbad\r\r\n2\r", {1, 2}, {{3, "bad"}}},
        {"the general way", "a:1\r a:2 \r\n# note\ra:3\rq\r", {1, 2, 3}, {{5, "q"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each value is there as soon as its CR came, before any later byte.
        Rows out;
        LineReader reader(nullptr);
        for (std::size_t from = 0, cr; (cr = c.text.find('\r', from)) != std::string::npos; from = cr + 1)
            reader.Feed(std::string_view(c.text).substr(from, cr + 1 - from), out);
        EXPECT_EQ(out.Count(), c.values.size()) << "before the input ended";

        const Reading whole = ReadAll({c.text});
        EXPECT_EQ(out.columns.at(0), c.values);
        EXPECT_EQ(whole.values.columns.at(0), c.values);
        EXPECT_EQ(whole.bad, c.bad);
        for (std::size_t i = 0; i <= c.text.size(); ++i)
            for (std::size_t j = i; j <= c.text.size(); ++j) {
                const std::string_view t = c.text;
                ASSERT_EQ(ReadAll({t.substr(0, i), t.substr(i, j - i), t.substr(j)}), whole)
                    << "cut at " << i << ", " << j;
            }
    }
}

// Plain decimals take a quicker road than the general parser; they must come
// out as the very same doubles, bit for bit, at the edges of that road and on
// either side of them.
TEST(LineReader, PlainDecimalsGiveTheSameDoublesAsTheGeneralParser)
{
    std::vector<std::string> lines = {"0.1", "0.3", "-0.0", "-0", "+7", "7\r", "0005", "2.675",
                                      "123456789012345", "-999999999999999", "1234567890123456",
                                      "99999999.9999999", "0.00000000000001", "0.000000000000001",
                                      "9007199254740993", "4.35", "1.", ".5", "-.5", "1e3"};
    // Random decimals of up to 17 digits, the point anywhere among them.
    std::uint64_t state = 88172645463325252ull;
    const auto next = [&] {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 100000; ++i) {
        std::string digits = std::to_string(next() % 100000000000000000ull).substr(0, 1 + next() % 17);
        const std::size_t point = next() % (digits.size() + 1);
        if (point > 0 && point < digits.size())
            digits.insert(point, ".");
        lines.push_back((next() % 2 ? "-" : "") + digits);
    }
    std::string text;
    for (const auto& l : lines)
        text += l + "\n";
    Rows rows;
    LineReader reader([](const BadLine& b) { ADD_FAILURE() << "line " << b.number << " read as bad"; });
    reader.Feed(text, rows);
    const std::vector<double> got = OneCurve(rows);
    ASSERT_EQ(got.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double want = std::strtod(lines[i].c_str(), nullptr);
        EXPECT_EQ(std::memcmp(&got[i], &want, sizeof want), 0) << lines[i] << ": got " << got[i] << ", want " << want;
    }
}

TEST(LineReader, ALastLineWithoutNewlineCountsOnlyWhenTheInputEnds)
{
    Rows out;
    LineReader reader(nullptr);
    reader.Feed("1\n2", out);
    EXPECT_EQ(OneCurve(out), (std::vector<double>{1}));
    reader.Feed("3", out);
    EXPECT_EQ(OneCurve(out), (std::vector<double>{1}));
    reader.End(out);
    EXPECT_EQ(OneCurve(out), (std::vector<double>{1, 23}));
}

TEST(LineReader, AnOverlongLineIsToldOnceItPassesTheLimitAndSkippedToItsEnd)
{
    std::vector<std::pair<std::uint64_t, std::string>> bad;
    bool tooLong = false;
    Rows out;
    LineReader reader([&](const BadLine& b) {
        bad.emplace_back(b.number, std::string(b.text));
        tooLong = b.tooLong;
    });
    reader.Feed("1\n", out);
    const std::string block(64 * 1024, '7');
    for (std::size_t i = 1; i <= 40; ++i) { // 2.5 MiB of one line, in pieces
        reader.Feed(block, out);
        // Told as it passes the limit, not when (if ever) its newline comes.
        ASSERT_EQ(bad.size(), i * block.size() > LineReader::MaxLine ? 1u : 0u) << "after " << i << " pieces";
    }
    reader.Feed("\n2\n", out);
    reader.End(out);
    EXPECT_EQ(OneCurve(out), (std::vector<double>{1, 2})); // the values round it are kept, in order
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].first, 2u);
    EXPECT_TRUE(tooLong);
    EXPECT_EQ(bad[0].second, std::string(LineReader::KeptOfLongLine, '7'));
    EXPECT_EQ(reader.Lines(), 3u);

    // One that never ends (/dev/zero) is told once, and not again at the input's end;
    // one that comes whole, newline and all, is told once too.
    for (const bool ends : {false, true}) {
        out = {};
        bad.clear();
        LineReader endless([&](const BadLine& b) { bad.emplace_back(b.number, std::string(b.text)); });
        const std::string zeros(LineReader::MaxLine + 1, '\0');
        endless.Feed(zeros + (ends ? "\n3\n" : ""), out);
        ASSERT_EQ(bad.size(), 1u);
        endless.Feed(zeros, out);
        endless.End(out);
        EXPECT_EQ(bad.size(), ends ? 2u : 1u);
        EXPECT_EQ(bad[0], (std::pair<std::uint64_t, std::string>{1, std::string(LineReader::KeptOfLongLine, '\0')}));
        EXPECT_EQ(OneCurve(out), ends ? std::vector<double>{3} : OneCurve(Rows{}));
    }

    // One just within the limit is read (and, being digits, is a value).
    out = {};
    bad.clear();
    LineReader fits([&](const BadLine& b) { bad.emplace_back(b.number, std::string(b.text)); });
    fits.Feed(std::string(LineReader::MaxLine - 3, ' ') + "5\r\n", out);
    EXPECT_EQ(OneCurve(out), (std::vector<double>{5}));
    EXPECT_TRUE(bad.empty());
}

// The limit is a line's bytes before its end, a CR ending it counted: a line of
// exactly MaxLine is a value, one byte more is told and skipped. So whether
// it comes whole (the quick road for plain numbers) or with the limit falling
// between reads, just before, on or after the limit's byte.
TEST(LineReader, ALineOfExactlyTheLimitIsKeptAndOneMoreByteIsTold)
{
    using Cuts = std::vector<std::size_t>; // offsets into the line
    const std::size_t limit = LineReader::MaxLine;
    const std::vector<Cuts> cutsAt{
        {}, {1}, {limit - 1}, {limit}, {limit + 1}, {1, limit}, {limit - 1, limit + 1}, {limit, limit + 1},
    };
    // Each a line of `n` bytes ending in the value 5 or starting with it.
    const std::vector<std::pair<const char*, std::function<std::string(std::size_t)>>> shapes{
        {"value first", [](std::size_t n) { return "5" + std::string(n - 1, ' '); }},
        {"value last", [](std::size_t n) { return std::string(n - 1, ' ') + "5"; }},
        {"with its CR", [](std::size_t n) { return std::string(n - 2, ' ') + "5\r"; }},
        {"fields", [](std::size_t n) { return "5," + std::string(n - 3, ' ') + "5"; }},
        {"plain, with its CR", [](std::size_t n) { return "5" + std::string(n - 3, ' ') + "5\r"; }},
    };
    for (const auto& [shape, make] : shapes)
        for (const std::size_t n : {limit, limit + 1})
            for (const std::string after : {"\n", ""}) {
                const std::string line = make(n);
                ASSERT_EQ(line.size(), n);
                if (after.empty() && !line.ends_with('\r'))
                    continue; // a CR alone ends only a line that has one
                const std::string text = "1\n" + line + after + "2\n";
                const std::size_t start = 2;
                for (const Cuts& cuts : cutsAt) {
                    std::string trace = std::string(shape) + (after.empty() ? " alone" : "") + ", " +
                                        std::to_string(n) + " bytes, cut at";
                    for (const std::size_t at : cuts)
                        trace += " " + std::to_string(at);
                    SCOPED_TRACE(trace);
                    std::vector<std::string_view> chunks;
                    std::size_t from = 0;
                    for (const std::size_t at : cuts) {
                        chunks.push_back(std::string_view(text).substr(from, start + at - from));
                        from = start + at;
                    }
                    chunks.push_back(std::string_view(text).substr(from));
                    const Reading got = ReadAll(chunks);
                    if (n == limit) {
                        EXPECT_EQ(got.values.Count(), 3u);
                        EXPECT_EQ(got.values.columns.at(0), (std::vector<double>{1, 5, 2}));
                        EXPECT_TRUE(got.bad.empty());
                    } else {
                        EXPECT_EQ(got.values.Count(), 2u);
                        EXPECT_EQ(got.values.columns.at(0), (std::vector<double>{1, 2}));
                        EXPECT_EQ(got.bad, (std::vector<std::pair<std::uint64_t, std::string>>{
                                               {2, line.substr(0, LineReader::KeptOfLongLine)}}));
                    }
                }
            }
}

TEST(LineReader, ASavedFileReadsBackAsItsValues)
{
    const Reading saved = ReadAll({"x,y\n0,100\n1,-2.5\n2,1e-300\n"});
    EXPECT_EQ(OneCurve(saved.values), (std::vector<double>{100, -2.5, 1e-300}));
    EXPECT_TRUE(saved.bad.empty());
    // Only as the first line: later it is a bad line, and the rows after it
    // are plain rows, here of two curves.
    const Reading late = ReadAll({"5\nx,y\n1,5\n"});
    ASSERT_EQ(late.values.columns.size(), 2u);
    EXPECT_TRUE(SameValues(late.values.columns[0], {5, 1}));
    EXPECT_TRUE(SameValues(late.values.columns[1], {Absent, 5}));
    EXPECT_TRUE(late.values.x.empty());
    EXPECT_EQ(late.bad, (std::vector<std::pair<std::uint64_t, std::string>>{{2, "x,y"}}));
    // Comments and blank lines may come first.
    EXPECT_EQ(OneCurve(ReadAll({"# saved\n\nx,y\n0,7\n"}).values), (std::vector<double>{7}));
}

TEST(LineReader, RestartReadsFromTheBeginningAgain)
{
    std::vector<std::uint64_t> badAt;
    Rows out;
    LineReader reader([&](const BadLine& b) { badAt.push_back(b.number); });
    reader.Feed("x,y\n0,1\nhalf", out);
    reader.Restart();
    reader.Feed("2\nbad\n", out);
    EXPECT_EQ(OneCurve(out), (std::vector<double>{1, 2})); // plain values again, the held half gone
    EXPECT_EQ(badAt, (std::vector<std::uint64_t>{2}));
}

// A byte-order mark says how the input is encoded, only at its start (and
// at its start again after a restart); elsewhere those bytes are a bad line.
TEST(LineReader, ALeadingByteOrderMarkIsIgnored)
{
    using Bad = std::vector<std::pair<std::uint64_t, std::string>>;
    struct Case {
        std::string text;
        std::vector<double> values;
        Bad bad;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF" "1\n2\n", {1, 2}, {}},
        {"\xEF\xBB\xBF" "3", {3}, {}},
        {"\xEF\xBB\xBF", {}, {}},
        {"\xEF\xBB\xBF" "x,y\n0,4\n", {4}, {}}, // the saved header is still the first line
        {"1\n\xEF\xBB\xBF" "2\n", {1}, {{2, "\xEF\xBB\xBF" "2"}}},
        {"\xEF\xBB\xBF\xEF\xBB\xBF" "5\n", {}, {{1, "\xEF\xBB\xBF" "5"}}},
        {"\xEF\xBB" "6\n7\n", {7}, {{1, "\xEF\xBB" "6"}}}, // only the start of one
        {"\xEF", {}, {{1, "\xEF"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text \"" + Printable(c.text) + "\"");
        const Reading whole = ReadAll({c.text});
        EXPECT_EQ(OneCurve(whole.values), c.values.empty() ? OneCurve(Rows{}) : c.values);
        EXPECT_EQ(whole.bad, c.bad);
        for (std::size_t i = 0; i <= c.text.size(); ++i)
            for (std::size_t j = i; j <= c.text.size(); ++j) {
                const std::string_view t = c.text;
                ASSERT_EQ(ReadAll({t.substr(0, i), t.substr(i, j - i), t.substr(j)}), whole) << "cut at " << i << ", " << j;
            }
    }

    // A file rewritten with its mark again.
    Rows out;
    std::vector<std::uint64_t> badAt;
    LineReader reader([&](const BadLine& b) { badAt.push_back(b.number); });
    reader.Feed("\xEF\xBB\xBF" "1\n", out);
    reader.Restart();
    reader.Feed("\xEF\xBB", out);
    reader.Feed("\xBF" "2\n", out);
    reader.End(out);
    EXPECT_EQ(OneCurve(out), (std::vector<double>{1, 2}));
    EXPECT_TRUE(badAt.empty());
}

TEST(Printable, ShowsWhatATerminalWouldHideOrReorder)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"abc", "abc"},
        {"曲线", "曲线"},
        {"a\tb", "a\\tb"},
        {"a\x1b[31mred", "a\\x1B[31mred"},
        {"nul\0x"s, "nul\\x00x"},
        {"\x7f", "\\x7F"},
        {"\xc2\x85", "\\u0085"},               // C1 control
        {"\xe2\x80\xae" "evil", "\\u202Eevil"}, // right-to-left override
        {"\xe2\x81\xa6" "a", "\\u2066a"},       // the isolates, first to last
        {"\xe2\x81\xa7" "a", "\\u2067a"},
        {"\xe2\x81\xa8" "a", "\\u2068a"},
        {"a\xe2\x81\xa9", "a\\u2069"},
        {"\xff\xfe", "\\xFF\\xFE"},
        {"\xc3", "\\xC3"},              // cut sequence
        {"\xc0\xaf", "\\xC0\\xAF"},     // overlong
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"}, // surrogate
        {"say \"hi\"\\", "say \\\"hi\\\"\\\\"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Printable(in), out) << out;
    EXPECT_EQ(Printable(std::string(100, 'a'), 60), std::string(60, 'a') + "…");
    EXPECT_EQ(Printable("曲线曲线", 3), "曲线曲…"); // cut between characters, never inside one
}

TEST(BadLineReport, TheFirstFewOneByOneThenASummaryAtMostEverySecond)
{
    std::vector<std::string> lines;
    BadLineReport report("data.txt", [&](const std::string& l) { lines.push_back(l); });
    double now = 100;
    for (std::uint64_t n = 1; n <= 5; ++n)
        report.Bad({n * 10, "oops", false}, now);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "curve: data.txt:10: skipped, not a number: \"oops\"");
    EXPECT_NE(lines[4].find("counted"), std::string::npos);

    // A flood within the same second says nothing more...
    for (std::uint64_t n = 6; n < 100006; ++n)
        report.Bad({n * 10, "oops", false}, now + 0.5);
    EXPECT_EQ(lines.size(), 5u);
    // ...until a second has passed since the last line.
    report.Tick(now + 1.0);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[5], "curve: data.txt: skipped 100000 more bad lines, the last at line 1000050");
    report.Tick(now + 1.5);
    report.Bad({2000000, "x", false}, now + 1.6);
    EXPECT_EQ(lines.size(), 6u);
    report.Flush(); // the input ended: the rest is told
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[6], "curve: data.txt: skipped 1 more bad line, the last at line 2000000");
    report.Flush();
    EXPECT_EQ(lines.size(), 7u);
    EXPECT_EQ(report.Total(), 100006u);
}

TEST(BadLineReport, AnOverlongLineSaysSo)
{
    std::string said;
    BadLineReport report("standard input", [&](const std::string& l) { said = l; });
    report.Bad({3, "1234", true}, 0);
    EXPECT_EQ(said, "curve: standard input:3: a line longer than 1 MiB, skipped until its end: \"1234\"");
}

// ---- the reading thread ----------------------------------------------------

// Collects what a source hands over; waits for a state with a generous deadline.
class Collector {
public:
    explicit Collector(Source& s) : source_(s)
    {
        s.SetMessageSink([this](const std::string& l) {
            std::lock_guard lock(m_);
            messages_.push_back(l);
            cv_.notify_all();
        });
        s.Start([this] {
            std::lock_guard lock(m_);
            woken_ = true;
            cv_.notify_all();
        });
    }

    bool WaitFor(const std::function<bool(const std::vector<double>&, const std::vector<std::string>&)>& done)
    {
        std::unique_lock lock(m_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            if (woken_) {
                woken_ = false;
                lock.unlock();
                auto batches = source_.Take(); // as the window does, off the lock
                lock.lock();
                for (auto& b : batches)
                    if (!b.columns.empty())
                        values_.insert(values_.end(), b.columns[0].begin(), b.columns[0].end());
            }
            if (done(values_, messages_))
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // Woken by news, or now and then for states that send none (the source's end).
            cv_.wait_for(lock, std::chrono::milliseconds(20));
        }
    }

    std::vector<double> Values()
    {
        std::lock_guard lock(m_);
        return values_;
    }

    std::vector<std::string> Messages()
    {
        std::lock_guard lock(m_);
        return messages_;
    }

private:
    Source& source_;
    std::mutex m_;
    std::condition_variable cv_;
    bool woken_ = false;
    std::vector<double> values_;
    std::vector<std::string> messages_;
};

std::vector<double> Count(int from, int to)
{
    std::vector<double> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

void Append(const std::filesystem::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::app) << text << std::flush;
}

// A source reading "-" from a fresh pipe; fds[1] is the writing end.
std::unique_ptr<Source> OpenPipe(int fds[2], std::string& error)
{
    if (::pipe(fds) != 0)
        return nullptr;
    const int saved = ::dup(0);
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    auto source = Source::Open("-", error);
    ::dup2(saved, 0);
    ::close(saved);
    return source;
}

class SourceThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("curve-source-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(SourceThread, OpeningWhatCannotBeReadSaysWhy)
{
    std::string error;
    EXPECT_EQ(Source::Open((dir / "missing.txt").string(), error), nullptr);
    EXPECT_EQ(error, "cannot read " + (dir / "missing.txt").string() + ": No such file or directory");
    EXPECT_EQ(Source::Open(dir.string(), error), nullptr);
    EXPECT_EQ(error, "cannot read " + dir.string() + ": Is a directory");
}

TEST_F(SourceThread, APipeIsReadAsItArrivesAndToItsEnd)
{
    int fds[2];
    std::string error;
    auto source = OpenPipe(fds, error);
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(source->Name(), "standard input");
    Collector got(*source);
    const auto write = [&](const std::string& s) { ASSERT_EQ(::write(fds[1], s.data(), s.size()), ssize_t(s.size())); };
    write("1\n2\n");
    EXPECT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() == 2; })) << "values before the input ends";
    write("oops\n3\n4"); // the last without a newline
    ::close(fds[1]);
    EXPECT_TRUE(got.WaitFor([](auto& v, auto& m) { return v.size() == 4 && m.size() == 1; }));
    EXPECT_EQ(got.Values(), Count(1, 4));
    source->Stop();
    EXPECT_TRUE(source->Ended());
}

// Takes the source's blocks into `blocks` until they hold `rows` rows, for at most 20 s.
bool TakeUntil(Source& source, std::vector<Rows>& blocks, std::size_t rows)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::size_t have = 0;
    while (have < rows && std::chrono::steady_clock::now() < deadline) {
        for (auto& b : source.Take())
            blocks.push_back(std::move(b));
        have = 0;
        for (auto& b : blocks)
            have += b.Count();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return have == rows;
}

// Blocks from the thread keep their shape: every known curve a column, each
// curve named in the block that made it known.
TEST_F(SourceThread, APipeOfSeveralValuesHandsOverRowsOfCurves)
{
    int fds[2];
    std::string error;
    auto source = OpenPipe(fds, error);
    ASSERT_TRUE(source) << error;
    source->SetMessageSink([](const std::string&) {});
    source->Start([] {});
    std::vector<Rows> blocks;
    const auto takeUntil = [&](std::size_t rows) { return TakeUntil(*source, blocks, rows); };
    const auto write = [&](const std::string& s) { ASSERT_EQ(::write(fds[1], s.data(), s.size()), ssize_t(s.size())); };
    write("when,temp\n1,2\n");
    ASSERT_TRUE(takeUntil(1));
    write("3,4,5\n6\n");
    ::close(fds[1]);
    ASSERT_TRUE(takeUntil(3));
    source->Stop();
    std::vector<std::string> names;
    std::vector<std::vector<double>> columns(3);
    for (const auto& b : blocks) {
        names.insert(names.end(), b.names.begin(), b.names.end());
        ASSERT_EQ(b.columns.size(), names.size());
        for (std::size_t c = 0; c < columns.size(); ++c)
            for (std::size_t i = 0; i < b.Count(); ++i)
                columns[c].push_back(c < b.columns.size() ? b.columns[c].at(i) : Absent);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"when", "temp", ""}));
    EXPECT_TRUE(SameValues(columns[0], {1, 3, 6}));
    EXPECT_TRUE(SameValues(columns[1], {2, 4, Absent}));
    EXPECT_TRUE(SameValues(columns[2], {Absent, 5, Absent}));
}

// With an arrival clock each read's rows get its time as X, stamped on the
// reading thread; a clock that goes back is held at the last time.
TEST_F(SourceThread, ArrivalTimesAreEachReadsXAndNeverGoBack)
{
    int fds[2];
    std::string error;
    auto source = OpenPipe(fds, error);
    ASSERT_TRUE(source) << error;
    source->SetMessageSink([](const std::string&) {});
    const std::vector<double> times{1797446243.25, 1797446000, 1797446250};
    std::atomic<std::size_t> asked{0};
    std::thread::id clockThread;
    source->SetArrivalClock([&] {
        clockThread = std::this_thread::get_id();
        return times[std::min(asked++, times.size() - 1)];
    });
    source->Start([] {});
    std::vector<Rows> blocks;
    const auto takeUntil = [&](std::size_t rows) { return TakeUntil(*source, blocks, rows); };
    // Each write is one read: under PIPE_BUF a write is whole.
    const auto write = [&](const std::string& s) { ASSERT_EQ(::write(fds[1], s.data(), s.size()), ssize_t(s.size())); };
    write("1\n2\n");
    ASSERT_TRUE(takeUntil(2));
    write("3\n");
    ASSERT_TRUE(takeUntil(3));
    write("4,5\n");
    ASSERT_TRUE(takeUntil(4));
    source->Stop();
    std::vector<double> x;
    for (const auto& b : blocks) {
        EXPECT_TRUE(b.time);
        ASSERT_EQ(b.x.size(), b.Count());
        x.insert(x.end(), b.x.begin(), b.x.end());
    }
    EXPECT_TRUE(SameValues(x, {times[0], times[0], times[0], times[2]}));
    EXPECT_NE(clockThread, std::this_thread::get_id());
}

// A block cut into slices by Take says in every slice that its X are
// times: the window turns its axis to times with the first slice taken.
TEST_F(SourceThread, EverySliceCutFromATimedBlockIsTimed)
{
    int fds[2];
    std::string error;
    auto source = OpenPipe(fds, error);
    ASSERT_TRUE(source) << error;
    source->SetArrivalClock([] { return 1797446243.0; });
    std::atomic<bool> woken{false};
    source->Start([&] { woken = true; });
    const std::string text = "1\n2\n3\n"; // one write, one read: a block of three rows
    ASSERT_EQ(::write(fds[1], text.data(), text.size()), ssize_t(text.size()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!woken && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(woken);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("slice " + std::to_string(i));
        bool more = false;
        const std::vector<Rows> slices = source->Take(1, more);
        ASSERT_EQ(slices.size(), 1u);
        EXPECT_TRUE(slices[0].time);
        EXPECT_EQ(slices[0].x, std::vector<double>{1797446243.0});
        EXPECT_EQ(slices[0].columns, (std::vector<std::vector<double>>{{double(i + 1)}}));
        EXPECT_EQ(more, i < 2);
    }
    source->Stop();
    ::close(fds[1]);
}

TEST_F(SourceThread, StopsAtOnceWhileThePipeStaysOpen)
{
    int fds[2];
    std::string error;
    auto source = OpenPipe(fds, error);
    ASSERT_TRUE(source);
    source->Start([] {});
    source->Stop(); // returns though nothing was written and the writer is still there
    EXPECT_FALSE(source->Ended());
    ::close(fds[1]);
}

// With a bad-line summary due, the reading thread wakes after a quiet second
// to tell it; then it must still wait where a stop reaches it, not in a read.
TEST_F(SourceThread, StopsAtOnceAfterAQuietSecond)
{
    int fds[2];
    std::string error;
    auto source = OpenPipe(fds, error);
    ASSERT_TRUE(source);
    Collector got(*source);
    // Six bad lines: five told one by one, the sixth left for a summary.
    const std::string text = "a\nb\nc\nd\ne\nf\n1\n";
    ASSERT_EQ(::write(fds[1], text.data(), text.size()), ssize_t(text.size()));
    EXPECT_TRUE(got.WaitFor([](auto& v, auto& m) { return v.size() == 1 && m.size() == 5; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // time passing is what is tested
    EXPECT_TRUE(got.WaitFor([](auto&, auto& m) {
        return m.size() == 6 && m.back() == "curve: standard input: skipped 1 more bad line, the last at line 6";
    })) << "the summary is due after a quiet second";
    auto stopped = std::async(std::launch::async, [&] { source->Stop(); });
    const bool quick = stopped.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    ::close(fds[1]); // ends a read the thread should never have been in
    stopped.wait();
    EXPECT_TRUE(quick) << "Stop waited for the input";
}

TEST_F(SourceThread, AFileRewrittenFromItsStartBeforeWeLookedIsReadAgain)
{
    const auto path = dir / "rewritten.txt";
    Append(path, "1\n2\n3\n");
    std::string error;
    auto source = Source::Open(path.string(), error);
    ASSERT_TRUE(source) << error;
    Collector got(*source);
    EXPECT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() == 3; }));
    // Truncated and written again, longer than before, in one go: the size
    // alone cannot tell, the changed start does.
    std::ofstream(path, std::ios::trunc) << "10\n20\n30\n40\n" << std::flush;
    EXPECT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() == 7; }));
    EXPECT_EQ(got.Values(), (std::vector<double>{1, 2, 3, 10, 20, 30, 40}));
    source->Stop();
}

// Appends through a followed symbolic link into another folder come as
// promptly as a plain file's: with the look by the clock put off for an
// hour, only a change notice can bring them. Turned to a file in a third
// folder, the link is followed there.
TEST_F(SourceThread, AFileFollowedThroughASymbolicLinkIsWatchedWhereItLives)
{
    for (const char* folder : {"links", "a", "b"})
        std::filesystem::create_directories(dir / folder);
    const auto link = dir / "links" / "data";
    Append(dir / "a" / "data.txt", "1\n");
    std::filesystem::create_symlink(dir / "a" / "data.txt", link);
    std::string error;
    auto source = Source::Open(link.string(), error);
    ASSERT_TRUE(source) << error;
    source->SetLookEvery(3'600'000);
    Collector got(*source);
    EXPECT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() == 1; }));
    Append(dir / "a" / "data.txt", "2\n");
    EXPECT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() == 2; })) << "an append through the link";

    Append(dir / "b" / "other.txt", "10\n");
    std::filesystem::create_symlink(dir / "b" / "other.txt", dir / "links" / "new");
    std::filesystem::rename(dir / "links" / "new", link);
    EXPECT_TRUE(got.WaitFor([](auto& v, auto& m) {
        return v.size() == 3 && m.back().find("was replaced; reading it again from the start") != std::string::npos;
    }));
    Append(dir / "b" / "other.txt", "11\n");
    EXPECT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() == 4; })) << "an append where the link now leads";
    EXPECT_EQ(got.Values(), (std::vector<double>{1, 2, 10, 11}));
    source->Stop();
}

// Rewritten in place, larger, keeping its first line: neither its size nor
// its start tells, the bytes before where it was read to do.
TEST_F(SourceThread, AFileRewrittenWithTheSameStartIsReadAgain)
{
    const auto path = dir / "rewritten.txt";
    const std::string start = "# " + std::string(100, '=') + "\n"; // longer than any kept start
    Append(path, start + "1\n2\n3\n");
    std::string error;
    auto source = Source::Open(path.string(), error);
    ASSERT_TRUE(source) << error;
    Collector got(*source);
    EXPECT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() == 3; }));
    const std::string text = start + "7\n8\n9\n10\n";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 0), ssize_t(text.size())); // never shorter on the way
    ::close(fd);
    EXPECT_TRUE(got.WaitFor([](auto& v, auto& m) {
        return v.size() == 7 && !m.empty() && m.back().find("was rewritten; reading it again from the start") != std::string::npos;
    }));
    EXPECT_EQ(got.Values(), (std::vector<double>{1, 2, 3, 7, 8, 9, 10}));
    source->Stop();
}

// /proc files say they are empty and are made anew on each read: read once, not again and again.
TEST_F(SourceThread, AFileThatSaysItIsEmptyIsReadOnce)
{
    std::string error;
    auto source = Source::Open("/proc/sys/kernel/pid_max", error);
    ASSERT_TRUE(source) << error;
    Collector got(*source);
    EXPECT_TRUE(got.WaitFor([&](auto& v, auto&) { return v.size() == 1 && source->Ended(); }));
    EXPECT_GT(got.Values().at(0), 0);
    source->Stop();
    EXPECT_EQ(got.Values().size(), 1u);
}

// `: > log; curve log`: a file empty when opened is a log yet to be written,
// not one that says it is empty: it is followed, and appends come by notice.
TEST_F(SourceThread, AFileEmptyWhenOpenedIsFollowed)
{
    const auto path = dir / "log.txt";
    Append(path, "");
    std::string error;
    auto source = Source::Open(path.string(), error);
    ASSERT_TRUE(source) << error;
    source->SetLookEvery(3'600'000);
    Collector got(*source);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // its first read, of nothing, is done
    EXPECT_FALSE(source->Ended());
    Append(path, "1\n");
    EXPECT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() == 1; }));
    Append(path, "2\n3\n");
    EXPECT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() == 3; }));
    EXPECT_EQ(got.Values(), Count(1, 3));
    EXPECT_FALSE(source->Ended());
    source->Stop();
}

// A named pipe opens at once, without a writer, waits for one, takes writers
// while any is there and ends, its last line kept, when the last one leaves.
TEST_F(SourceThread, ANamedPipeWaitsForAWriterAndIsReadToItsEnd)
{
    const auto path = dir / "fifo";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::string error;
    auto opened = std::async(std::launch::async, [&] { return Source::Open(path.string(), error); });
    ASSERT_EQ(opened.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "open waited for a writer";
    auto source = opened.get();
    ASSERT_TRUE(source) << error;
    Collector got(*source);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // no writer yet is no end
    EXPECT_FALSE(source->Ended());
    const int first = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(first, 0);
    ASSERT_EQ(::write(first, "1\n", 2), 2);
    const int second = ::open(path.c_str(), O_WRONLY); // comes before the first leaves
    ASSERT_GE(second, 0);
    ::close(first);
    EXPECT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() == 1; }));
    ASSERT_EQ(::write(second, "2\n3", 3), 3);
    ::close(second);
    EXPECT_TRUE(got.WaitFor([&](auto& v, auto&) { return v.size() == 3 && source->Ended(); }));
    EXPECT_EQ(got.Values(), Count(1, 3));
    source->Stop();
}

// `curve /dev/stdin` or `curve <(cmd)`: a pipe named through /proc ends
// though its writer left before it was opened.
TEST_F(SourceThread, APipeNamedThroughProcEndsOnceItsWriterHasLeft)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "4\n5", 3), 3);
    ::close(fds[1]);
    std::string error;
    auto source = Source::Open("/proc/self/fd/" + std::to_string(fds[0]), error);
    ::close(fds[0]);
    ASSERT_TRUE(source) << error;
    Collector got(*source);
    EXPECT_TRUE(got.WaitFor([&](auto& v, auto&) { return v.size() == 2 && source->Ended(); }));
    EXPECT_EQ(got.Values(), Count(4, 5));
    source->Stop();
}

TEST_F(SourceThread, AFileIsFollowedThroughAppendsTruncationAndReplacement)
{
    const auto path = dir / "log.txt";
    Append(path, "1\n2\n");
    std::string error;
    auto source = Source::Open(path.string(), error);
    ASSERT_TRUE(source) << error;
    Collector got(*source);
    EXPECT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() == 2; }));
    Append(path, "3\n");
    Append(path, "4");
    Append(path, "0\n"); // a line written in two goes is one value
    EXPECT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() == 4; }));
    EXPECT_EQ(got.Values(), (std::vector<double>{1, 2, 3, 40}));

    std::filesystem::resize_file(path, 0);
    Append(path, "5\n");
    EXPECT_TRUE(got.WaitFor([](auto& v, auto& m) {
        return v.size() == 5 && !m.empty() && m.back().find("was truncated; reading it again from the start") != std::string::npos;
    }));

    // Rotation: the file moves away and a new one takes its name.
    std::filesystem::rename(path, dir / "log.txt.1");
    Append(dir / "log.txt.1", "6\n"); // still written to the old one meanwhile
    EXPECT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() == 6; }));
    Append(path, "7\n8\n");
    EXPECT_TRUE(got.WaitFor([](auto& v, auto& m) {
        return v.size() == 8 && m.back().find("was replaced; reading it again from the start") != std::string::npos;
    }));
    EXPECT_EQ(got.Values(), (std::vector<double>{1, 2, 3, 40, 5, 6, 7, 8}));
    source->Stop();
}

} // namespace

// A producer faster than the window is held back by its pipe: the thread
// stops reading once MostWaiting values wait, and the window takes them a
// slice at a time, every value in order, nothing dropped.
TEST_F(SourceThread, AFastProducerIsHeldBackAndTakenInSlices)
{
    int fds[2];
    std::string error;
    auto source = OpenPipe(fds, error);
    ASSERT_TRUE(source) << error;
    source->SetMessageSink([](const std::string&) {});
    std::atomic<int> wakes{0};
    source->Start([&] { ++wakes; });
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    // Three times what may wait, in two-column lines; written until the pipe refuses more.
    const std::size_t rows = 3 * Source::MostWaiting / 2;
    std::string text;
    for (std::size_t i = 0; i < rows; ++i)
        text += std::to_string(i) + "," + std::to_string(i % 10) + "\n";
    std::size_t written = 0;
    const auto push = [&] {
        while (written < text.size()) {
            const ssize_t n = ::write(fds[1], text.data() + written, text.size() - written);
            if (n <= 0)
                return;
            written += static_cast<std::size_t>(n);
        }
    };
    // A second of writing whenever the pipe takes more: it stops taking.
    for (int i = 0; i < 100 && written < text.size(); ++i) {
        push();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_LT(written, text.size()) << "the thread read on while nothing was taken";
    EXPECT_GT(wakes, 0);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<double> first, second;
    constexpr std::size_t Slice = 1000;
    while (first.size() < rows && std::chrono::steady_clock::now() < deadline) {
        bool more = false;
        std::size_t taken = 0;
        for (Rows& r : source->Take(Slice, more)) {
            ASSERT_EQ(r.columns.size(), 2u);
            taken += r.Count() * 2;
            first.insert(first.end(), r.columns[0].begin(), r.columns[0].end());
            second.insert(second.end(), r.columns[1].begin(), r.columns[1].end());
        }
        EXPECT_LE(taken, Slice);
        push();
        if (written == text.size() && fds[1] >= 0) {
            ::close(fds[1]);
            fds[1] = -1;
        }
        if (!more && taken == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(first.size(), rows);
    for (std::size_t i = 0; i < rows; ++i) {
        ASSERT_EQ(first[i], double(i));
        ASSERT_EQ(second[i], double(i % 10));
    }
    source->Stop();
}

// Started before the window is there to take anything, the thread reads
// ahead past what may wait once someone takes, so start-up and reading
// overlap; the wake given later hears of what waits, and nothing is lost.
TEST_F(SourceThread, StartedWithoutAWakeItReadsAheadAndTellsTheWakeGivenLater)
{
    int fds[2];
    std::string error;
    auto source = OpenPipe(fds, error);
    ASSERT_TRUE(source) << error;
    source->SetMessageSink([](const std::string&) {});
    source->Start();
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    const std::size_t rows = 3 * Source::MostWaiting / 2;
    static_assert(3 * Source::MostWaiting / 2 < Source::MostAhead / 2);
    std::string text;
    for (std::size_t i = 0; i < rows; ++i)
        text += std::to_string(i) + "\n";
    std::size_t written = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (written < text.size() && std::chrono::steady_clock::now() < deadline) {
        const ssize_t n = ::write(fds[1], text.data() + written, text.size() - written);
        if (n > 0)
            written += static_cast<std::size_t>(n);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(written, text.size()) << "the thread stopped reading ahead at what may wait once someone takes";
    ::close(fds[1]);

    std::atomic<int> wakes{0};
    source->Start([&] { ++wakes; });
    while (wakes == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(wakes, 0);
    std::vector<double> got;
    while (got.size() < rows && std::chrono::steady_clock::now() < deadline) {
        for (Rows& r : source->Take())
            got.insert(got.end(), r.columns.at(0).begin(), r.columns.at(0).end());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(got.size(), rows);
    for (std::size_t i = 0; i < rows; ++i)
        ASSERT_EQ(got[i], double(i));
    source->Stop();
}

// ---- datagrams ---------------------------------------------------------------

// A socket of `family` bound on loopback to `port` (0: any free one); -1 when the system has no such loopback.
// Loopback's address in `family` at `port`, written into `where`; its size.
socklen_t LoopbackAddress(int family, std::uint16_t port, sockaddr_storage& where)
{
    where = {};
    if (family == AF_INET) {
        auto& in = reinterpret_cast<sockaddr_in&>(where);
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        in.sin_port = htons(port);
        return sizeof in;
    }
    auto& in6 = reinterpret_cast<sockaddr_in6&>(where);
    in6.sin6_family = AF_INET6;
    in6.sin6_addr = in6addr_loopback;
    in6.sin6_port = htons(port);
    return sizeof in6;
}

int BoundOnLoopback(int family, int type, std::uint16_t port)
{
    const int fd = ::socket(family, type | SOCK_CLOEXEC, 0);
    sockaddr_storage where;
    const socklen_t size = LoopbackAddress(family, port, where);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&where), size) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::uint16_t PortOf(int fd)
{
    sockaddr_storage where{};
    socklen_t size = sizeof where;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &size);
    return ntohs(where.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(where).sin_port
                                            : reinterpret_cast<sockaddr_in6&>(where).sin6_port);
}

// A port on loopback nobody listened on a moment ago.
std::uint16_t FreeUdpPort(int family = AF_INET)
{
    const int fd = BoundOnLoopback(family, SOCK_DGRAM, 0);
    const std::uint16_t port = fd >= 0 ? PortOf(fd) : 0;
    ::close(fd);
    return port;
}

// A sender of its own: its datagrams come from a port of their own.
class Sender {
public:
    explicit Sender(std::uint16_t to, int family = AF_INET) : fd_(BoundOnLoopback(family, SOCK_DGRAM, 0)), to_(to), family_(family) {}
    ~Sender() { ::close(fd_); }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    bool Send(std::string_view bytes)
    {
        sockaddr_storage where;
        const socklen_t size = LoopbackAddress(family_, to_, where);
        return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&where), size) ==
               ssize_t(bytes.size());
    }

private:
    int fd_;
    std::uint16_t to_;
    int family_;
};

std::string Loopback(std::uint16_t port) { return "udp://127.0.0.1:" + std::to_string(port); }

TEST_F(SourceThread, DatagramsFromSeveralSendersArriveAsRows)
{
    const std::uint16_t port = FreeUdpPort();
    std::string error;
    auto source = Source::Open(Loopback(port), error);
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(source->Name(), Loopback(port));
    Collector got(*source);
    Sender a(port), b(port);
    ASSERT_TRUE(a.Send("1\n2\n"));  // several lines in one
    ASSERT_TRUE(b.Send("3"));       // the last line without its newline
    ASSERT_TRUE(a.Send("4\r\n5"));
    ASSERT_TRUE(b.Send(""));        // nothing at all
    ASSERT_TRUE(b.Send("# a comment\n6\n\n"));
    EXPECT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() >= 6; }));
    EXPECT_EQ(got.Values(), Count(1, 6));
    EXPECT_EQ(got.Messages(), std::vector<std::string>{});
    source->Stop();
    EXPECT_FALSE(source->Ended()) << "a port is listened on until stopped";
}

// The reader goes on from datagram to datagram, whoever sent it: a header
// names the columns of the rows that follow.
TEST_F(SourceThread, AHeaderInOneDatagramNamesTheColumnsOfTheNext)
{
    const std::uint16_t port = FreeUdpPort();
    std::string error;
    auto source = Source::Open(Loopback(port), error);
    ASSERT_TRUE(source) << error;
    source->SetMessageSink([](const std::string&) {});
    source->Start([] {});
    Sender a(port), b(port);
    ASSERT_TRUE(a.Send("temp,hum\n"));
    ASSERT_TRUE(b.Send("21.5,40\n22,41"));
    std::vector<std::string> names;
    std::vector<double> temp, hum;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (temp.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        for (auto& block : source->Take()) {
            names.insert(names.end(), block.names.begin(), block.names.end());
            ASSERT_EQ(block.columns.size(), 2u);
            temp.insert(temp.end(), block.columns[0].begin(), block.columns[0].end());
            hum.insert(hum.end(), block.columns[1].begin(), block.columns[1].end());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    source->Stop();
    EXPECT_EQ(names, (std::vector<std::string>{"temp", "hum"}));
    EXPECT_EQ(temp, (std::vector<double>{21.5, 22}));
    EXPECT_EQ(hum, (std::vector<double>{40, 41}));
}

// Whatever a datagram holds, the worst it does is a line in the report: a
// cut one gives no row, not even from its whole lines, and a flood of them
// is counted, not told one by one.
TEST_F(SourceThread, GarbageAndCutDatagramsChangeNothingButTheReport)
{
    const std::uint16_t port = FreeUdpPort();
    std::string error;
    auto source = Source::Open(Loopback(port), error);
    ASSERT_TRUE(source) << error;
    source->SetMostDatagram(64);
    Collector got(*source);
    Sender sender(port);
    std::string large;
    while (large.size() <= 64)
        large += "2\n";
    ASSERT_TRUE(sender.Send("1\n"));
    ASSERT_TRUE(sender.Send("\x00\xff\xfe\x01\x7f"s));
    ASSERT_TRUE(sender.Send(large));
    ASSERT_TRUE(sender.Send(std::string(64, '3'))); // exactly fits: read, not cut
    ASSERT_TRUE(sender.Send("4\n"));
    EXPECT_TRUE(got.WaitFor([](auto& v, auto& m) { return v.size() >= 3 && m.size() >= 2; }));
    EXPECT_EQ(got.Values(), (std::vector<double>{1, std::stod(std::string(64, '3')), 4}));
    const std::string name = "curve: " + Loopback(port);
    auto told = got.Messages();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], name + ":2: skipped, not a number: \"\\x00\\xFF\\xFE\\x01\\x7F\"");
    EXPECT_TRUE(told[1].starts_with(name + ":3: a datagram too large to read whole, dropped: \"2\\x0A2\\x0A")) << told[1];

    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(sender.Send(large));
    ASSERT_TRUE(sender.Send("5"));
    EXPECT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() == 4; }));
    source->Stop();
    told = got.Messages();
    ASSERT_EQ(told.size(), 6u) << "three more one by one, then a count";
    EXPECT_EQ(told[5], name + ": skipped 7 more bad lines, the last at line 5");
    EXPECT_EQ(got.Values().back(), 5);
}

TEST_F(SourceThread, ListeningWhereItCannotSaysWhyInOneLine)
{
    const int taken = BoundOnLoopback(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(taken, 0);
    const std::string inUse = Loopback(PortOf(taken));
    const int takenTcp = BoundOnLoopback(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::listen(takenTcp, 1), 0);
    const std::string tcpInUse = "tcp-listen://127.0.0.1:" + std::to_string(PortOf(takenTcp));
    const struct {
        std::string arg;
        std::string error;
    } cases[] = {
        {inUse, "cannot listen on " + inUse + ": Address already in use"},
        {"udp://127.0.0.1:0", "cannot listen on udp://127.0.0.1:0: the port is a number from 1 to 65535, not \"0\""},
        {"udp://localhost:9000", "cannot listen on udp://localhost:9000: \"localhost\" is not a numeric IPv4 address"},
        {"http://example.org/data", "cannot listen on http://example.org/data: unknown scheme \"http\" (udp://, "
                                    "tcp://, tcp-listen://, mqtt:// and mqtts:// are known)"},
        {"foo://\x1b[2J:1", "cannot listen on foo://\\x1B[2J:1: unknown scheme \"foo\" (udp://, tcp://, "
                             "tcp-listen://, mqtt:// and mqtts:// are known)"},
        {tcpInUse, "cannot listen on " + tcpInUse + ": Address already in use"},
        {"tcp-listen://localhost:9000", "cannot listen on tcp-listen://localhost:9000: \"localhost\" is not a "
                                        "numeric IPv4 address"},
        {"tcp://:9000", "cannot connect to tcp://:9000: no host: the address is tcp://HOST:PORT"},
        {"tcp://bad\thost:9000", "cannot connect to tcp://bad\\thost:9000: \"bad\\thost\" is neither a host name "
                                 "nor a numeric address"},
        {"mqtt://127.0.0.1/", "cannot subscribe to mqtt://127.0.0.1/: no topic: the address ends as /TOPIC, such as "
                              "/lab/# or /+/temp"},
        {"mqtt://me:secret@127.0.0.1/t",
         "cannot subscribe to mqtt://me:***@127.0.0.1/t: a password does not go in the address, where the "
         "process list shows it: give it in CURVE_MQTT_PASSWORD or --password-file FILE"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(Source::Open(c.arg, error), nullptr) << c.arg;
        EXPECT_EQ(error, c.error);
    }
    ::close(taken);
    ::close(takenTcp);
}

// Stopped, it stops at once though nothing came, and the port is free again once it goes.
TEST_F(SourceThread, AListeningSourceStopsAtOnceAndGivesUpItsPort)
{
    const std::uint16_t port = FreeUdpPort();
    std::string error;
    auto source = Source::Open(Loopback(port), error);
    ASSERT_TRUE(source) << error;
    source->SetMessageSink([](const std::string&) {});
    source->Start([] {});
    auto stopped = std::async(std::launch::async, [&] { source->Stop(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    stopped.wait();
    source.reset();
    source = Source::Open(Loopback(port), error);
    EXPECT_TRUE(source) << error;
}

TEST_F(SourceThread, AnIPv6LoopbackIsListenedOnToo)
{
    const std::uint16_t port = FreeUdpPort(AF_INET6);
    if (port == 0)
        GTEST_SKIP() << "no IPv6 loopback here";
    std::string error;
    auto source = Source::Open("udp://[::1]:" + std::to_string(port), error);
    ASSERT_TRUE(source) << error;
    Collector got(*source);
    ASSERT_TRUE(Sender(port, AF_INET6).Send("7\n8"));
    EXPECT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() == 2; }));
    EXPECT_EQ(got.Values(), (std::vector<double>{7, 8}));
    source->Stop();
}

// ---- TCP ---------------------------------------------------------------------

namespace {

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Waits for `fd` to turn readable, at most 20 s.
bool Readable(int fd)
{
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, 20000) == 1;
}

// A server on loopback taking one connection at a time.
class Server {
public:
    explicit Server(std::uint16_t port) : listening_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        const int on = 1; // the port again at once, though the last connection lingers
        ::setsockopt(listening_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_storage where;
        const socklen_t size = LoopbackAddress(AF_INET, port, where);
        listens_ = ::bind(listening_, reinterpret_cast<sockaddr*>(&where), size) == 0 && ::listen(listening_, 4) == 0;
    }
    ~Server()
    {
        Close();
        StopListening();
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool Accept()
    {
        if (!listens_ || !Readable(listening_))
            return false;
        connection_ = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
        return connection_ >= 0;
    }
    bool Send(std::string_view bytes) { return WriteAll(connection_, bytes); }
    int Connection() const { return connection_; }
    void Close()
    {
        if (connection_ >= 0)
            ::close(std::exchange(connection_, -1));
    }
    // The connection was closed by hand.
    void Forget() { connection_ = -1; }
    void StopListening()
    {
        if (listening_ >= 0)
            ::close(std::exchange(listening_, -1));
    }

private:
    int listening_;
    bool listens_ = false;
    int connection_ = -1;
};

// A client connected to `port` on loopback; -1 if it could not.
int Connected(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage where;
    const socklen_t size = LoopbackAddress(AF_INET, port, where);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&where), size) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Closed with a reset instead of an orderly close.
void Reset(int fd)
{
    const linger now{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    ::close(fd);
}

std::vector<double> Sorted(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

// Refused, then served, dropped and served again: every connection's values,
// a line cut by the drop ended there rather than glued to the next
// connection's first, a header allowed again, and each change of state told
// once however many attempts it took.
TEST_F(SourceThread, AClientConnectsWhenTheServerComesAndAgainAfterItGoes)
{
    const std::uint16_t port = FreeTcpPort();
    const std::string name = "tcp://127.0.0.1:" + std::to_string(port);
    std::string error;
    auto source = Source::Open(name, error);
    ASSERT_TRUE(source) << error;
    EXPECT_EQ(source->Name(), name);
    Collector got(*source);
    const std::string refused = "curve: " + name + ": connection refused; trying again";
    const std::string connected = "curve: " + name + ": connected";
    const std::string closed = "curve: " + name + ": the server closed the connection; trying again";
    ASSERT_TRUE(got.WaitFor([](auto&, auto& m) { return !m.empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(400)); // attempts at 100, 200 ms: not told again
    EXPECT_EQ(got.Messages(), std::vector<std::string>{refused});

    auto server = std::make_unique<Server>(port);
    ASSERT_TRUE(server->Accept());
    ASSERT_TRUE(server->Send("v,w\n1,0\n2,0\n3"));
    server->StopListening(); // the next attempt is refused
    server->Close();
    EXPECT_TRUE(got.WaitFor([](auto& v, auto& m) { return v.size() >= 3 && m.size() >= 4; }));
    EXPECT_EQ(got.Values(), Count(1, 3));

    server = std::make_unique<Server>(port);
    ASSERT_TRUE(server->Accept());
    ASSERT_TRUE(server->Send("v,w\n4,0\n5,0\n"));
    EXPECT_TRUE(got.WaitFor([](auto& v, auto& m) { return v.size() >= 5 && m.size() >= 5; }));
    source->Stop();
    EXPECT_EQ(got.Values(), Count(1, 5));
    EXPECT_EQ(got.Messages(), (std::vector<std::string>{refused, connected, closed, refused, connected}));
    EXPECT_FALSE(source->Ended()) << "a server is waited for until stopped";
}

// How a connection ends decides its unfinished last line: an orderly close
// ends it as a pipe's end does; after a reset it may be only part of what
// was sent (3 of 300), so it is dropped and told, never plotted.
TEST_F(SourceThread, AConnectionsCutLineIsDroppedAfterAResetOnly)
{
    const struct {
        bool listen;
        bool reset;
        std::vector<double> values;
        std::vector<std::string> told; // after "curve: NAME"
    } cases[] = {
        {false, false, {100, 200, 3}, {": connected", ": the server closed the connection; trying again"}},
        {false, true, {100, 200},
         {": connected", ":3: cut off by a connection reset, dropped: \"3\"",
          ": connection reset by peer; trying again"}},
        {true, false, {100, 200, 3}, {}},
        {true, true, {100, 200}, {":3: cut off by a connection reset, dropped: \"3\""}},
    };
    for (const auto& c : cases) {
        const std::uint16_t port = FreeTcpPort();
        const std::string name = (c.listen ? "tcp-listen://127.0.0.1:" : "tcp://127.0.0.1:") + std::to_string(port);
        SCOPED_TRACE(name + (c.reset ? " reset" : " closed"));
        std::optional<Server> server;
        if (!c.listen)
            server.emplace(port);
        std::string error;
        auto source = Source::Open(name, error);
        ASSERT_TRUE(source) << error;
        Collector got(*source);
        int peer = -1;
        if (c.listen) {
            peer = Connected(port);
        } else {
            ASSERT_TRUE(server->Accept());
            peer = server->Connection();
        }
        ASSERT_GE(peer, 0);
        ASSERT_TRUE(WriteAll(peer, "100\n200\n3"));
        ASSERT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() >= 2; }));
        if (server) {
            server->StopListening(); // the next attempt is refused
            server->Forget();
        }
        if (c.reset)
            Reset(peer);
        else
            ::close(peer);
        // The last line's fate is told before the connection's end is.
        EXPECT_TRUE(got.WaitFor([&](auto&, auto& m) { return m.size() >= c.told.size(); }));
        EXPECT_TRUE(got.WaitFor([&](auto& v, auto&) { return v.size() >= c.values.size(); }));
        source->Stop();
        EXPECT_EQ(got.Values(), c.values);
        std::vector<std::string> told;
        for (const auto& line : c.told)
            told.push_back("curve: " + name + line);
        auto messages = got.Messages();
        messages.resize(std::min(messages.size(), told.size())); // a refused attempt may follow
        EXPECT_EQ(messages, told);
    }
}

// A name that is not found may be found later (the network coming up): it
// is told and tried again, not an error that ends the program.
TEST_F(SourceThread, AHostNotFoundIsToldAndTriedAgain)
{
    const std::string name = "tcp://no-such-host.invalid:9000";
    std::string error;
    auto source = Source::Open(name, error);
    ASSERT_TRUE(source) << error;
    Collector got(*source);
    ASSERT_TRUE(got.WaitFor([](auto&, auto& m) { return !m.empty(); }));
    const std::string told = got.Messages().front();
    EXPECT_TRUE(told.starts_with("curve: " + name + ": cannot look up no-such-host.invalid: ")) << told;
    EXPECT_TRUE(told.ends_with("; trying again")) << told;
    source->Stop();
}

// A resolver that answers only when let go, for the local host.
struct HeldResolver {
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline bool released = false;
    static inline int asked = 0;

    static int Resolve(const char*, const char* service, const addrinfo* hints, addrinfo** found)
    {
        std::unique_lock lock(mutex);
        ++asked;
        changed.notify_all();
        changed.wait(lock, [] { return released; });
        return ::getaddrinfo("127.0.0.1", service, hints, found);
    }
    static void Release()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    static void WaitAsked(int n)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [n] { return asked >= n; });
    }
};

// A name is looked up on a thread of its own: while the resolver does not
// answer, the client waits on its descriptor like for anything else, and it
// can go at once (it would hang here otherwise, the resolver being let go
// only after); the answer, once it comes, is connected to.
TEST(TcpClient, ANameThatDoesNotAnswerHoldsNothingUp)
{
    const std::uint16_t port = FreeTcpPort();
    Server server(port);
    std::vector<char> buffer(64);
    const TcpAddress address{false, TcpAddress::Family::Name, "slow.example", port};
    {
        TcpClient gone(address, &HeldResolver::Resolve);
        EXPECT_TRUE(gone.Advance(buffer, 0).news.empty());
        HeldResolver::WaitAsked(1);
        pollfd ready{gone.Fd(), POLLIN, 0};
        EXPECT_EQ(::poll(&ready, 1, 50), 0) << "nothing to do while the name is looked up";
        EXPECT_EQ(gone.Due(0), -1);
    }
    TcpClient client(address, &HeldResolver::Resolve);
    client.Advance(buffer, 0);
    HeldResolver::WaitAsked(2);
    HeldResolver::Release();
    std::string news;
    for (int turn = 0; turn < 10 && news.empty(); ++turn) {
        ASSERT_TRUE(Readable(client.Fd()));
        news = client.Advance(buffer, 0).news;
    }
    EXPECT_EQ(news, "connected");
    EXPECT_TRUE(server.Accept());
}

// The pause before trying a connection again, on a clock the test sets: for
// each client's policy, it doubles from the first to the most, counts from
// the failure, and is the first again after a reset (an attempt already due
// later stays where it is).
TEST(Backoff, PausesDoubleToTheMostAndAResetMakesThemSmallAgain)
{
    enum class Event { Look, Fail, Reset };
    Backoff tcp(TcpClient::FirstPause, TcpClient::MostPause), mqtt(MqttClient::FirstPause, MqttClient::MostPause);
    const struct {
        Backoff& policy;
        Event event;
        double now;
        int left; // ms until the next attempt, after the event
    } steps[] = {
        {tcp, Event::Look, 0, 0}, // nothing failed: at once
        {tcp, Event::Fail, 0, 100},
        {tcp, Event::Look, 0.05, 50},
        {tcp, Event::Look, 0.1, 0},
        {tcp, Event::Fail, 1, 200},
        {tcp, Event::Fail, 2, 400},
        {tcp, Event::Fail, 3, 800},
        {tcp, Event::Fail, 4, 1600},
        {tcp, Event::Fail, 6, 3000},
        {tcp, Event::Fail, 10, 3000},
        {tcp, Event::Reset, 11, 2000},
        {tcp, Event::Fail, 13, 100},
        {tcp, Event::Fail, 14, 200},
        {mqtt, Event::Fail, 0, 250},
        {mqtt, Event::Fail, 1, 500},
        {mqtt, Event::Fail, 2, 1000},
        {mqtt, Event::Fail, 3, 2000},
        {mqtt, Event::Fail, 5, 4000},
        {mqtt, Event::Fail, 9, 4000},
        {mqtt, Event::Look, 12.5, 500},
        {mqtt, Event::Reset, 13, 0},
        {mqtt, Event::Fail, 13, 250},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(::testing::Message() << (&step.policy == &tcp ? "tcp" : "mqtt") << " at " << step.now);
        if (step.event == Event::Fail)
            step.policy.Failed(step.now);
        else if (step.event == Event::Reset)
            step.policy.Reset();
        EXPECT_NEAR(step.policy.MillisecondsLeft(step.now), step.left, 1); // rounded up
        EXPECT_EQ(step.policy.IsDue(step.now), step.left == 0);
    }
}

// Each attempt made at `now` (the test's clock), until the client waits
// for its next one or is connected; what it told.
std::string AttemptAt(TcpClient& client, double now)
{
    std::vector<char> buffer(64);
    std::string told = client.Advance(buffer, now).news;
    while (client.Due(now) < 0 && told != "connected") {
        if (!Readable(client.Fd()))
            return "(no answer)";
        told = client.Advance(buffer, now).news;
    }
    return told;
}

// After a long outage the pause is at its most; a connection that brought
// bytes makes it small again, so its drop is tried again at once rather than
// after 3 s. One that brought nothing does not: a server taking connections
// and closing them at once is not hammered.
TEST(TcpClient, ThePauseIsSmallAgainOnceAConnectionBroughtBytes)
{
    const std::uint16_t port = FreeTcpPort();
    TcpClient client({false, TcpAddress::Family::IPv4, "127.0.0.1", port});
    std::vector<char> buffer(64);
    double now = 0;
    for (int attempt = 0; attempt < 7; ++attempt) { // 0.1, 0.2, ... 3 s
        EXPECT_EQ(AttemptAt(client, now), attempt == 0 ? "connection refused; trying again" : "");
        now += client.Due(now) / 1000.0;
    }
    ASSERT_EQ(client.Due(now - 3), 3000);

    Server server(port);
    for (const bool bytes : {false, true}) {
        SCOPED_TRACE(bytes ? "bytes came" : "nothing came");
        ASSERT_EQ(AttemptAt(client, now), "connected");
        ASSERT_TRUE(server.Accept());
        if (bytes) {
            ASSERT_TRUE(server.Send("1\n"));
            ASSERT_TRUE(Readable(client.Fd()));
            EXPECT_EQ(client.Advance(buffer, now).read, 2u);
        }
        server.Close();
        ASSERT_TRUE(Readable(client.Fd()));
        EXPECT_TRUE(client.Advance(buffer, now).dropped);
        EXPECT_EQ(client.Due(now), bytes ? 100 : 3000);
        now += client.Due(now) / 1000.0;
    }
}

// Clients writing parts of lines in turn: each line comes out as its client
// wrote it, never with another's bytes inside; a client's unfinished last
// line counts once it leaves.
TEST_F(SourceThread, ListenedClientsEachGiveWholeLines)
{
    const std::uint16_t port = FreeTcpPort();
    const std::string name = "tcp-listen://127.0.0.1:" + std::to_string(port);
    std::string error;
    auto source = Source::Open(name, error);
    ASSERT_TRUE(source) << error;
    Collector got(*source);
    int clients[3];
    std::vector<std::string> texts(3);
    std::vector<double> expected;
    for (int k = 0; k < 3; ++k) {
        clients[k] = Connected(port);
        ASSERT_GE(clients[k], 0);
        for (int j = 1; j <= 4; ++j) {
            texts[k] += std::to_string((k + 1) * 1000 + j) + "\n";
            expected.push_back((k + 1) * 1000 + j);
        }
    }
    texts[1] += "2099"; // left unfinished
    expected.push_back(2099);
    for (std::size_t i = 0; i < texts[1].size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            if (i < texts[k].size()) {
                ASSERT_TRUE(WriteAll(clients[k], texts[k].substr(i, 1)));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // each byte read apart
    }
    for (int fd : clients)
        ::close(fd);
    EXPECT_TRUE(got.WaitFor([&](auto& v, auto&) { return v.size() >= expected.size(); }));
    source->Stop();
    EXPECT_EQ(Sorted(got.Values()), Sorted(expected));
    EXPECT_EQ(got.Messages(), std::vector<std::string>{});
}

// A client's line ends at LF, CR alone or CR LF (here cut between reads):
// each line is read as soon as its end came, the client still connected.
TEST_F(SourceThread, ListenedClientsLinesEndAtACarriageReturnToo)
{
    const std::uint16_t port = FreeTcpPort();
    const std::string name = "tcp-listen://127.0.0.1:" + std::to_string(port);
    std::string error;
    auto source = Source::Open(name, error);
    ASSERT_TRUE(source) << error;
    Collector got(*source);
    const char* const ends[] = {"\n", "\r", "\r\n"};
    int clients[3];
    std::vector<std::string> texts(3);
    std::vector<double> expected;
    for (int k = 0; k < 3; ++k) {
        clients[k] = Connected(port);
        ASSERT_GE(clients[k], 0);
        for (int j = 1; j <= 3; ++j) {
            texts[k] += std::to_string((k + 1) * 10 + j) + ends[k];
            expected.push_back((k + 1) * 10 + j);
        }
    }
    for (std::size_t i = 0; i < texts[2].size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            if (i < texts[k].size()) {
                ASSERT_TRUE(WriteAll(clients[k], texts[k].substr(i, 1)));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // each byte read apart
    }
    EXPECT_TRUE(got.WaitFor([&](auto& v, auto&) { return v.size() >= expected.size(); }));
    for (int fd : clients)
        ::close(fd);
    source->Stop();
    EXPECT_EQ(Sorted(got.Values()), Sorted(expected));
    EXPECT_EQ(got.Messages(), std::vector<std::string>{});
}

// A client's line past 1 MiB is told as soon as it passes it, not held to
// its end, and skipped; exactly 1 MiB is a line. Bytes that are no number
// are a bad line. Neither touches another client's lines.
TEST_F(SourceThread, AListenedClientsLongLinesAndGarbageChangeNothingButTheReport)
{
    const std::uint16_t port = FreeTcpPort();
    const std::string name = "tcp-listen://127.0.0.1:" + std::to_string(port);
    std::string error;
    auto source = Source::Open(name, error);
    ASSERT_TRUE(source) << error;
    Collector got(*source);
    const int a = Connected(port), b = Connected(port);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_TRUE(WriteAll(a, "1\n" + std::string(LineReader::MaxLine + 1, '5')));
    ASSERT_TRUE(got.WaitFor([](auto&, auto& m) { return !m.empty(); })) << "told before the line's end";
    ASSERT_TRUE(WriteAll(b, "\x00\xff\xfe\n3\n"s));
    ASSERT_TRUE(got.WaitFor([](auto&, auto& m) { return m.size() >= 2; }));
    ASSERT_TRUE(WriteAll(a, std::string(LineReader::MaxLine, '5') + "\n2\n"));
    ASSERT_TRUE(WriteAll(b, std::string(LineReader::MaxLine - 1, ' ') + "4\n"));
    ::close(a);
    ::close(b);
    EXPECT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() >= 4; }));
    source->Stop();
    EXPECT_EQ(Sorted(got.Values()), (std::vector<double>{1, 2, 3, 4}));
    const auto told = got.Messages();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_TRUE(told[0].starts_with("curve: " + name + ":2: a line longer than 1 MiB, skipped until its end: \"555"))
        << told[0];
    EXPECT_EQ(told[1], "curve: " + name + ":3: skipped, not a number: \"\\x00\\xFF\\xFE\"");
}

// The address a client socket `fd` has, as the listener tells it.
std::string AddressOf(int fd)
{
    sockaddr_in where{};
    socklen_t size = sizeof where;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &size);
    return "127.0.0.1:" + std::to_string(ntohs(where.sin_port));
}

// What is held for clients' unfinished lines is counted (the window adds it
// to the points against the memory limit) and bounded: a client whose line
// would take it past the most is closed and told, with its address; the
// others read on.
TEST_F(SourceThread, ClientsUnfinishedLinesAreCountedAndBounded)
{
    const std::uint16_t port = FreeTcpPort();
    const std::string name = "tcp-listen://127.0.0.1:" + std::to_string(port);
    std::string error;
    auto source = Source::Open(name, error);
    ASSERT_TRUE(source) << error;
    source->SetMostHeld(1000);
    Collector got(*source);
    const int a = Connected(port), b = Connected(port);
    ASSERT_TRUE(WriteAll(a, "1\n" + std::string(600, ' ')));
    ASSERT_TRUE(got.WaitFor([&](auto& v, auto&) { return v.size() == 1 && source->HeldBytes() == 600; }));
    ASSERT_TRUE(WriteAll(b, std::string(300, ' ')));
    ASSERT_TRUE(got.WaitFor([&](auto&, auto&) { return source->HeldBytes() == 900; }));
    ASSERT_TRUE(WriteAll(b, std::string(101, ' '))); // 1001: past the most
    ASSERT_TRUE(got.WaitFor([](auto&, auto& m) { return !m.empty(); }));
    EXPECT_EQ(got.Messages(), std::vector<std::string>{"curve: " + name + ": " + AddressOf(b) +
                                                       " closed: its unfinished line would take what is held for "
                                                       "clients' lines past 1000 bytes; the line is dropped"});
    ASSERT_TRUE(Readable(b));
    char byte;
    EXPECT_LE(::read(b, &byte, 1), 0) << "closed by the listener";
    EXPECT_TRUE(got.WaitFor([&](auto&, auto&) { return source->HeldBytes() == 600; })) << "its line let go";
    ASSERT_TRUE(WriteAll(a, "5\n"));
    EXPECT_TRUE(got.WaitFor([&](auto& v, auto&) { return v.size() == 2 && source->HeldBytes() == 0; }));
    source->Stop();
    EXPECT_EQ(got.Values(), (std::vector<double>{1, 5}));
    ::close(a);
    ::close(b);
}

// Idle clients filling every place lock nobody out: each new client takes
// the place of the one silent the longest (told once, with its address),
// never of one that sends; a client leaving makes room without closing any.
TEST_F(SourceThread, AtTheMostClientsTheOneSilentLongestMakesRoom)
{
    const std::uint16_t port = FreeTcpPort();
    const std::string name = "tcp-listen://127.0.0.1:" + std::to_string(port);
    std::string error;
    auto source = Source::Open(name, error);
    ASSERT_TRUE(source) << error;
    source->SetMostClients(3);
    Collector got(*source);
    int idle[3];
    for (int& fd : idle) {
        fd = Connected(port);
        ASSERT_GE(fd, 0);
    }
    const auto closedByListener = [](int fd) {
        char byte;
        return Readable(fd) && ::read(fd, &byte, 1) <= 0;
    };
    const int first = Connected(port);
    ASSERT_TRUE(WriteAll(first, "1\n"));
    ASSERT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() >= 1; }));
    EXPECT_TRUE(closedByListener(idle[0]));
    const int second = Connected(port);
    ASSERT_TRUE(WriteAll(second, "2\n"));
    ASSERT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() >= 2; }));
    EXPECT_TRUE(closedByListener(idle[1]));
    ASSERT_TRUE(WriteAll(first, "3\n")); // still served
    ASSERT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() >= 3; }));
    ::close(second); // leaves: room for the next without closing anyone
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // its leave seen before the next comes
    const int third = Connected(port);
    ASSERT_TRUE(WriteAll(third, "4\n"));
    ASSERT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() >= 4; }));
    pollfd stillOpen{idle[2], POLLIN, 0};
    EXPECT_EQ(::poll(&stillOpen, 1, 100), 0) << "the last idle client keeps its place";
    source->Stop();
    EXPECT_EQ(got.Values(), Count(1, 4));
    EXPECT_EQ(got.Messages(), std::vector<std::string>{"curve: " + name + ": 3 clients at once: " + AddressOf(idle[0]) +
                                                       ", silent the longest, closed to make room for a new one "
                                                       "(and so on, untold)"});
    for (int fd : idle)
        ::close(fd);
    ::close(first);
    ::close(third);
}

// Whatever a TCP source waits for (a client's next bytes, a quiet server's,
// the next attempt), a stop ends it at once, and a listened port is free again.
TEST_F(SourceThread, TcpSourcesStopAtOnceWhateverTheyWaitFor)
{
    const std::uint16_t port = FreeTcpPort();
    Server quiet(port);
    const std::uint16_t listened = FreeTcpPort();
    const std::uint16_t nobody = FreeTcpPort();
    const struct {
        std::string arg;
        std::function<int()> connect; // a client held open while it waits, or nothing
        std::string told;             // what it says once waiting
    } cases[] = {
        {"tcp-listen://127.0.0.1:" + std::to_string(listened), [&] { return Connected(listened); }, ""},
        {"tcp://127.0.0.1:" + std::to_string(port), [&] { return quiet.Accept() ? -1 : -2; }, "connected"},
        {"tcp://127.0.0.1:" + std::to_string(nobody), [] { return -1; }, "connection refused; trying again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        std::string error;
        auto source = Source::Open(c.arg, error);
        ASSERT_TRUE(source) << error;
        Collector got(*source);
        const int client = c.connect();
        EXPECT_NE(client, -2);
        if (!c.told.empty()) {
            EXPECT_TRUE(got.WaitFor([](auto&, auto& m) { return !m.empty(); }));
        }
        EXPECT_EQ(got.Messages(), c.told.empty() ? std::vector<std::string>{}
                                                 : std::vector<std::string>{"curve: " + c.arg + ": " + c.told});
        auto stopped = std::async(std::launch::async, [&] { source->Stop(); });
        EXPECT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        stopped.wait();
        source.reset();
        if (client >= 0)
            ::close(client);
    }
    std::string error;
    EXPECT_TRUE(Source::Open(cases[0].arg, error)) << "the port given up: " << error;
}

// A name is looked up and its addresses tried in turn: where localhost has
// an IPv6 address too, nobody listens there and the IPv4 one serves.
TEST_F(SourceThread, AClientTriesEachAddressOfAName)
{
    const std::uint16_t port = FreeTcpPort();
    Server server(port); // IPv4 loopback only
    const std::string name = "tcp://localhost:" + std::to_string(port);
    std::string error;
    auto source = Source::Open(name, error);
    ASSERT_TRUE(source) << error;
    Collector got(*source);
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(server.Send("6\n7\n"));
    EXPECT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() >= 2; }));
    source->Stop();
    EXPECT_EQ(got.Values(), (std::vector<double>{6, 7}));
    EXPECT_EQ(got.Messages(), std::vector<std::string>{"curve: " + name + ": connected"});
}

// ---- a serial port: a pseudo-terminal's far end is a terminal device -------

namespace {

// The board's side of a pseudo-terminal; Port() is the device curve opens.
class Board {
public:
    Board() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            port_ = ::ptsname(master_);
    }
    ~Board() { Unplug(); }
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    const std::string& Port() const { return port_; }
    bool Send(std::string_view bytes) { return ::write(master_, bytes.data(), bytes.size()) == ssize_t(bytes.size()); }
    // Whoever has the port open is hung up on, and the device goes.
    void Unplug()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

private:
    int master_;
    std::string port_;
};

bool Said(const std::vector<std::string>& messages, const std::string& line)
{
    return std::find(messages.begin(), messages.end(), line) != messages.end();
}

// Whether this process has `path` open.
bool OpenHere(const std::string& path)
{
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(fd.path(), error) == path)
            return true;
    }
    return false;
}

} // namespace

// Reached through a link, as /dev/serial/by-id names a board: unplugged, the
// curves stay; a board plugged in under the same name is read again without
// the line the unplugging cut; released, the port is closed until Reconnect.
TEST_F(SourceThread, ASerialPortIsReadAgainWhenItComesBackOrIsTakenBack)
{
    auto board = std::make_unique<Board>();
    ASSERT_FALSE(board->Port().empty());
    const auto link = dir / "ttyACM0";
    std::filesystem::create_symlink(board->Port(), link);
    std::string error;
    auto source = Source::Open(link.string(), error, 9600);
    ASSERT_TRUE(source) << error;
    EXPECT_TRUE(source->IsSerialPort());
    {
        const int other = ::open(board->Port().c_str(), O_RDONLY | O_NOCTTY);
        termios t{};
        ASSERT_EQ(::tcgetattr(other, &t), 0);
        ::close(other);
        EXPECT_EQ(::cfgetispeed(&t), speed_t(B9600));
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw";
        EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL | CLOCAL), tcflag_t(CS8 | CLOCAL))
            << "8N1, no flow control, DTR left up when closed";
    }
    Collector got(*source);
    const std::string name = link.string();
    const auto state = [&](Source::PortState s) { return [&source, s](auto&, auto&) { return source->State() == s; }; };

    ASSERT_TRUE(board->Send("1\n2\n3"));
    ASSERT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() == 2; }));
    board->Unplug();
    const std::string gone = "curve: " + name + ": disconnected; waiting for it to come back";
    EXPECT_TRUE(got.WaitFor([&](auto&, auto& m) { return Said(m, gone); }));
    EXPECT_EQ(source->State(), Source::PortState::Disconnected);

    board = std::make_unique<Board>(); // another device, under the same name
    std::filesystem::create_symlink(board->Port(), dir / "new");
    std::filesystem::rename(dir / "new", link);
    // The state changes before the word goes out: wait for the word.
    EXPECT_TRUE(got.WaitFor([&](auto&, auto& m) { return Said(m, "curve: " + name + ": connected again"); }));
    EXPECT_EQ(source->State(), Source::PortState::Connected);
    ASSERT_TRUE(board->Send("4\n"));
    ASSERT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() == 3; }));
    EXPECT_EQ(got.Values(), (std::vector<double>{1, 2, 4})) << "3 was cut, not read as 34";

    source->Release();
    EXPECT_TRUE(got.WaitFor(state(Source::PortState::Released)));
    EXPECT_FALSE(OpenHere(board->Port())) << "closed, free for an uploader";
    source->Reconnect();
    EXPECT_TRUE(got.WaitFor(state(Source::PortState::Connected)));
    EXPECT_TRUE(OpenHere(board->Port()));
    ASSERT_TRUE(board->Send("6\n"));
    ASSERT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() >= 4; }));
    EXPECT_EQ(got.Values(), (std::vector<double>{1, 2, 4, 6}));
    EXPECT_EQ(got.Messages(), (std::vector<std::string>{gone, "curve: " + name + ": connected again",
                                                        "curve: " + name + ": port released until Reconnect",
                                                        "curve: " + name + ": connected again"}));
    source->Stop();
}

// Released before it started, it lets go at once and waits for Reconnect
// alone: a stop still ends it at once.
TEST_F(SourceThread, AReleasedPortStopsAtOnce)
{
    Board board;
    std::string error;
    auto source = Source::Open("serial:" + board.Port(), error);
    ASSERT_TRUE(source) << error;
    source->Release();
    Collector got(*source);
    ASSERT_TRUE(got.WaitFor([&](auto&, auto&) { return source->State() == Source::PortState::Released; }));
    auto stopped = std::async(std::launch::async, [&] { source->Stop(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// Reconnect while the device is away: said so, and it is looked for until
// it is back.
TEST_F(SourceThread, AReconnectedPortThatIsAwayIsWaitedFor)
{
    auto board = std::make_unique<Board>();
    ASSERT_FALSE(board->Port().empty());
    const auto link = dir / "ttyUSB0";
    std::filesystem::create_symlink(board->Port(), link);
    std::string error;
    auto source = Source::Open(link.string(), error);
    ASSERT_TRUE(source) << error;
    source->Release();
    Collector got(*source);
    ASSERT_TRUE(got.WaitFor([&](auto&, auto&) { return source->State() == Source::PortState::Released; }));
    board->Unplug();
    source->Reconnect();
    const std::string name = link.string(), away = "curve: " + name + ": disconnected; waiting for it to come back";
    EXPECT_TRUE(got.WaitFor([&](auto&, auto& m) { return Said(m, away); }));
    EXPECT_EQ(source->State(), Source::PortState::Disconnected);

    board = std::make_unique<Board>();
    std::filesystem::create_symlink(board->Port(), dir / "new");
    std::filesystem::rename(dir / "new", link);
    EXPECT_TRUE(got.WaitFor([&](auto&, auto& m) { return Said(m, "curve: " + name + ": connected again"); }));
    ASSERT_TRUE(board->Send("5\n"));
    ASSERT_TRUE(got.WaitFor([](auto& v, auto&) { return v.size() == 1; }));
    EXPECT_EQ(got.Values(), std::vector<double>{5});
    EXPECT_EQ(got.Messages(), (std::vector<std::string>{"curve: " + name + ": port released until Reconnect", away,
                                                        "curve: " + name + ": connected again"}));
    source->Stop();
}

TEST_F(SourceThread, OpeningASerialPortThatCannotBeSaysWhyInOneLine)
{
    Board board;
    const std::string file = (dir / "data.txt").string();
    std::ofstream(file) << "1\n";
    const std::string missing = (dir / "ttyACM9").string();
    const struct {
        std::string arg;
        std::optional<unsigned> baud;
        std::string error;
    } cases[] = {
        {"serial:" + missing, {}, "cannot open " + missing + ": No such file or directory"},
        {"serial:" + file, {}, "cannot open " + file + ": not a terminal device, as a serial port is"},
        {board.Port(), 1234, "cannot open " + board.Port() + ": 1234 is not a standard baud rate"},
        {file, 9600, "cannot read " + file + ": not a serial port, which --baud is for"},
        {"/dev/null", 9600, "cannot read /dev/null: not a serial port, which --baud is for"},
        {"udp://:9000", 9600, "cannot listen on udp://:9000: not a serial port, which --baud is for"},
        {"tcp-listen://127.0.0.1:0", 9600,
         "cannot listen on tcp-listen://127.0.0.1:0: not a serial port, which --baud is for"},
        {"tcp://127.0.0.1:1", 9600, "cannot connect to tcp://127.0.0.1:1: not a serial port, which --baud is for"},
        {"mqtt://me:secret@127.0.0.1/t", 9600,
         "cannot subscribe to mqtt://me:***@127.0.0.1/t: not a serial port, which --baud is for"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(Source::Open(c.arg, error, c.baud), nullptr) << c.arg;
        EXPECT_EQ(error, c.error);
    }
}
