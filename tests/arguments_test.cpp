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

TEST(Arguments, ProblemsNameWhatWasWrong)
{
    EXPECT_EQ(ReadArguments({"--frobnicate"}).problem, "unknown option --frobnicate");
    EXPECT_EQ(ReadArguments({"a", "b"}).problem, "one source at most (got 2)");
    EXPECT_EQ(ReadArguments({"-display"}).problem, "option -display needs a value");
}

} // namespace
