#pragma once
// The program's own command line, read beside Qt's options: at most one
// source (a file, or "-" for standard input), --help and --version.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace curve::app {

struct Invocation {
    enum class Action { Run, Help, Version, Usage };
    Action action = Action::Run;
    std::optional<std::string> source; // Run: the file or "-"
    std::string problem;               // Usage: what was wrong
};

// `args` without the program's name. Qt's own options (one or two dashes,
// with their values) are left to Qt; "--" ends the options.
Invocation ReadArguments(const std::vector<std::string_view>& args);

// The text --help prints.
std::string UsageText();

} // namespace curve::app
