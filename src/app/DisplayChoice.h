#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace curve::app {

// The variables that decide where Qt opens its windows; unset and empty are the same.
struct DisplayEnv {
    std::optional<std::string> display;        // DISPLAY
    std::optional<std::string> waylandDisplay; // WAYLAND_DISPLAY
    std::optional<std::string> qpaPlatform;    // QT_QPA_PLATFORM
};

// One platform Qt will try, in the order it tries them.
struct DisplayTarget {
    std::string platform; // "xcb", "wayland", "offscreen", ...
    std::string display;  // what it connects to; empty for platforms that need no display
    std::string source;   // where that name came from: "DISPLAY", "-display", "WAYLAND_DISPLAY"

    bool operator==(const DisplayTarget&) const = default;
};

struct DisplayChoice {
    std::vector<DisplayTarget> targets; // empty: there is nothing to open a window on
    std::string missing;                // why, when targets is empty
};

// Works out what Qt will try from its own options (-platform, -display, either
// with one or two dashes, the last one counting) and the environment. Every
// other argument is ignored, as the program takes none of its own.
DisplayChoice ChooseDisplay(const std::vector<std::string_view>& args, const DisplayEnv& env);

// "display :1 (X11, from -display)",
// "display wayland-0 (Wayland, from WAYLAND_DISPLAY) or display :0 (X11, from DISPLAY)".
std::string DescribeTargets(const std::vector<DisplayTarget>& targets);

// The one line for a start Qt gave up on, from the first thing Qt complained about.
std::string StartFailure(const DisplayChoice& choice, std::string_view qtComplaint);

} // namespace curve::app
