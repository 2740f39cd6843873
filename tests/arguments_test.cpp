// The program's own arguments beside Qt's.
#include "app/Arguments.h"

#include <gtest/gtest.h>

using curve::app::Invocation;
using curve::app::ReadArguments;
using Action = Invocation::Action;

namespace {

struct ArgsCase {
    std::vector<std::string_view> args;
    Action action;
    std::optional<std::string> source;
};

TEST(Arguments, SourcesOptionsAndQtsOwn)
{
    const std::vector<ArgsCase> cases{
        {{}, Action::Run, {}},
        {{"-"}, Action::Run, "-"},
        {{"data.txt"}, Action::Run, "data.txt"},
        {{"-platform", "offscreen", "data.txt"}, Action::Run, "data.txt"},
        {{"data.txt", "--platform", "xcb", "-display", ":1"}, Action::Run, "data.txt"},
        {{"-platform", "wayland", "-"}, Action::Run, "-"},
        {{"-style=fusion", "-reverse", "x"}, Action::Run, "x"},
        {{"-qwindowgeometry", "100x100", "-qmljsdebugger=port:1"}, Action::Run, {}},
        {{"--", "-weird-name"}, Action::Run, "-weird-name"},
        {{"--help"}, Action::Help, {}},
        {{"-h"}, Action::Help, {}},
        {{"data.txt", "--help"}, Action::Help, {}},
        {{"--version"}, Action::Version, {}},
        {{"a", "b"}, Action::Usage, {}},
        {{"-", "-"}, Action::Usage, {}},
        {{"--frobnicate"}, Action::Usage, {}},
        {{"-x"}, Action::Usage, {}},
        {{"-reverse=1"}, Action::Usage, {}},
        {{"-platform=xcb"}, Action::Usage, {}}, // Qt reads no value glued on here
        {{"--stylesheet=a.qss", "-"}, Action::Run, "-"},
        {{"-platform"}, Action::Usage, {}}, // its value is missing
        {{"--help", "--frobnicate"}, Action::Usage, {}},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (auto a : c.args)
            shown += std::string(a) + " ";
        SCOPED_TRACE("curve " + shown);
        const Invocation inv = ReadArguments(c.args);
        EXPECT_EQ(inv.action, c.action);
        EXPECT_EQ(inv.source, c.source);
        EXPECT_EQ(inv.problem.empty(), c.action != Action::Usage);
    }
}

TEST(Arguments, TheMemoryLimitTakesASize)
{
    constexpr std::uint64_t K = 1024, M = K * K, G = M * K;
    const struct {
        std::vector<std::string_view> args;
        std::optional<std::uint64_t> bytes; // nothing: a usage error
    } cases[] = {
        {{"--max-memory", "64M", "-"}, 64 * M},
        {{"--max-memory=2G", "data.txt"}, 2 * G},
        {{"-", "--max-memory", "512k"}, 512 * K},
        {{"--max-memory", "1.5GiB", "-"}, 3 * G / 2},
        {{"--max-memory", "100000", "-"}, 100000},
        {{"--max-memory", "8MB", "-"}, 8 * M},
        {{"--max-memory", "1T", "-"}, G * K},
        {{"--max-memory", "0", "-"}, {}},
        {{"--max-memory", "-5M", "-"}, {}},
        {{"--max-memory", "M", "-"}, {}},
        {{"--max-memory", "64X", "-"}, {}},
        {{"--max-memory", "1..5G", "-"}, {}},
        {{"--max-memory", "64MM", "-"}, {}},
        {{"--max-memory"}, {}},
        {{"--max-memory", "64M"}, {}}, // nothing to limit without a source
    };
    for (const auto& c : cases) {
        std::string shown;
        for (auto a : c.args)
            shown += std::string(a) + " ";
        SCOPED_TRACE("curve " + shown);
        const Invocation inv = ReadArguments(c.args);
        EXPECT_EQ(inv.action, c.bytes ? Action::Run : Action::Usage);
        EXPECT_EQ(inv.maxMemory, c.bytes);
    }
    EXPECT_EQ(ReadArguments({"--max-memory", "lots", "-"}).problem,
              "--max-memory takes a size such as 512M or 2G, not \"lots\"");
}

TEST(Arguments, KeepTakesAWholeNumberOfPoints)
{
    const struct {
        std::vector<std::string_view> args;
        std::optional<std::size_t> keep; // nothing: a usage error
    } cases[] = {
        {{"--keep", "1000", "-"}, 1000},
        {{"--keep=1", "data.txt"}, 1},
        {{"-", "--keep", "18446744"}, 18446744},
        {{"--keep", "0", "-"}, {}},
        {{"--keep", "-5", "-"}, {}},
        {{"--keep", "1.5", "-"}, {}},
        {{"--keep", "1e3", "-"}, {}},
        {{"--keep", "10k", "-"}, {}},
        {{"--keep", "", "-"}, {}},
        {{"--keep", "99999999999999999999", "-"}, {}}, // past counting
        {{"--keep"}, {}},
        {{"--keep", "1000"}, {}}, // nothing to keep without a source
    };
    for (const auto& c : cases) {
        std::string shown;
        for (auto a : c.args)
            shown += std::string(a) + " ";
        SCOPED_TRACE("curve " + shown);
        const Invocation inv = ReadArguments(c.args);
        EXPECT_EQ(inv.action, c.keep ? Action::Run : Action::Usage);
        EXPECT_EQ(inv.keep, c.keep);
    }
    EXPECT_EQ(ReadArguments({"--keep", "lots", "-"}).problem,
              "--keep takes a whole number of points, 1 or more, not \"lots\"");
    EXPECT_EQ(ReadArguments({"-"}).keep, std::nullopt);
}

TEST(Arguments, ProblemsNameWhatWasWrong)
{
    EXPECT_EQ(ReadArguments({"--frobnicate"}).problem, "unknown option --frobnicate");
    EXPECT_EQ(ReadArguments({"a", "b"}).problem, "one source at most (got 2)");
    EXPECT_EQ(ReadArguments({"-display"}).problem, "option -display needs a value");
}

} // namespace
