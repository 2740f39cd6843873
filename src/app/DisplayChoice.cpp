#include "DisplayChoice.h"

#include <algorithm>

namespace curve::app {

namespace {

std::optional<std::string> NonEmpty(const std::optional<std::string>& v)
{
    return v && !v->empty() ? v : std::nullopt;
}

// The value after the last "-name" or "--name", as Qt reads its own options.
std::optional<std::string> LastOption(const std::vector<std::string_view>& args, std::string_view name)
{
    std::optional<std::string> value;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        std::string_view a = args[i];
        if (a.starts_with("--"))
            a.remove_prefix(1);
        if (a.starts_with('-') && a.substr(1) == name)
            value = std::string(args[++i]);
    }
    return value;
}

bool IsWayland(std::string_view platform)
{
    return platform.starts_with("wayland");
}

// The display each kind of platform would reach, and where X's came from.
struct Displays {
    std::optional<std::string> x11;
    std::string x11Source;
    std::optional<std::string> wayland;
};

Displays FindDisplays(const std::vector<std::string_view>& args, const DisplayEnv& env)
{
    const auto x11Option = LastOption(args, "display");
    Displays displays;
    displays.x11 = x11Option ? x11Option : NonEmpty(env.display);
    displays.x11Source = x11Option ? "-display" : "DISPLAY";
    displays.wayland = NonEmpty(env.waylandDisplay);
    return displays;
}

// Qt's default: Wayland first when a Wayland display is announced, then X.
DisplayChoice DefaultChoice(const Displays& displays)
{
    DisplayChoice choice;
    if (displays.wayland)
        choice.targets.push_back({"wayland", *displays.wayland, "WAYLAND_DISPLAY"});
    if (displays.x11)
        choice.targets.push_back({"xcb", *displays.x11, displays.x11Source});
    if (choice.targets.empty())
        choice.missing = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return choice;
}

// One platform of a list: its target, or the variable it lacks in `unset`.
void AddListed(const std::string& platform, const Displays& displays, DisplayChoice& choice,
               std::vector<std::string>& unset)
{
    if (platform.empty())
        return;
    if (platform == "xcb") {
        if (displays.x11)
            choice.targets.push_back({platform, *displays.x11, displays.x11Source});
        else
            unset.push_back("DISPLAY");
    } else if (IsWayland(platform)) {
        if (displays.wayland)
            choice.targets.push_back({platform, *displays.wayland, "WAYLAND_DISPLAY"});
        else
            unset.push_back("WAYLAND_DISPLAY");
    } else {
        choice.targets.push_back({platform, "", ""}); // offscreen, vnc, eglfs, ...: no display to reach
    }
}

// Why a list of platforms left nothing to try.
std::string NothingListed(const std::string& listSource, const std::string& list, const std::vector<std::string>& unset)
{
    std::string why = listSource + " is " + list + " but ";
    if (unset.empty())
        why += "names no platform";
    for (std::size_t i = 0; i < unset.size(); ++i)
        why += (i ? " and " : "") + unset[i] + " is not set";
    return why;
}

} // namespace

DisplayChoice ChooseDisplay(const std::vector<std::string_view>& args, const DisplayEnv& env)
{
    const Displays displays = FindDisplays(args, env);
    auto list = LastOption(args, "platform");
    std::string listSource = "-platform";
    if (!list && NonEmpty(env.qpaPlatform)) {
        list = env.qpaPlatform;
        listSource = "QT_QPA_PLATFORM";
    }
    if (!list)
        return DefaultChoice(displays);

    // A list such as "wayland;xcb" is tried in order; "name:arguments" names its plugin first.
    DisplayChoice choice;
    std::vector<std::string> unset;
    std::string_view rest = *list;
    while (!rest.empty()) {
        const std::string_view entry = rest.substr(0, rest.find(';'));
        rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
        AddListed(std::string(entry.substr(0, entry.find(':'))), displays, choice, unset);
    }
    if (choice.targets.empty())
        choice.missing = NothingListed(listSource, *list, unset);
    return choice;
}

std::string DescribeTargets(const std::vector<DisplayTarget>& targets)
{
    std::string text;
    for (const DisplayTarget& t : targets) {
        if (!text.empty())
            text += " or ";
        if (t.platform == "xcb")
            text += "display " + t.display + " (X11, from " + t.source + ")";
        else if (IsWayland(t.platform))
            text += "display " + t.display + " (Wayland, from " + t.source + ")";
        else
            text += "the " + t.platform + " platform";
    }
    return text.empty() ? "(none)" : text;
}

std::string StartFailure(const DisplayChoice& choice, std::string_view qtComplaint)
{
    const std::string_view cause = qtComplaint.substr(0, qtComplaint.find('\n'));
    // Qt looks for its Wayland plugin by name; a missing plugin is a missing package.
    if (cause.find("Could not find the Qt platform plugin \"wayland") != std::string_view::npos) {
        const auto wayland = std::find_if(choice.targets.begin(), choice.targets.end(),
                                          [](const DisplayTarget& t) { return IsWayland(t.platform); });
        if (wayland != choice.targets.end())
            return "cannot open a window on " + DescribeTargets({*wayland}) +
                   ": Qt's Wayland platform plugin is missing; install the package qt6-wayland";
    }
    return "cannot open a window on " + DescribeTargets(choice.targets) + ": " + std::string(cause);
}

} // namespace curve::app
