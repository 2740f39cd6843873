/*
 * Checks which displays are chosen from the command-line arguments and the environment, and how a
 * failed start is worded. Each table row goes through ChooseDisplay, and both the described
 * targets and the reason for having none are compared as text. The StartFailure tests take a
 * choice made the same way and add a complaint in Qt's words. Arguments and variables are handed
 * in as plain values, so a row states its whole input.
 */
#include "app/DisplayChoice.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

using namespace curve::app;

namespace {

struct Case {
    const char* name;
    // Without the program's name: the first entry is already an argument. The views point at
    // string literals, which outlive the table.
    std::vector<std::string_view> args;
    // Filled by position: DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM. {} leaves a variable unset,
    // so {{}, "wayland-0", "xcb"} has no DISPLAY.
    DisplayEnv env;
    std::string tried;   // DescribeTargets of the targets, or "" when none
    std::string missing; // the reason when there is none
};

// The decision as it is reported: which displays, from where, in which order.
const Case kCases[] = {
    {"x11 from the environment", {}, {":0", {}, {}}, "display :0 (X11, from DISPLAY)", ""},
    {"wayland from the environment",
     {},
     {{}, "wayland-0", {}},
     "display wayland-0 (Wayland, from WAYLAND_DISPLAY)",
     ""},
    {"both: wayland first, x11 as fallback",
     {},
     {":0", "wayland-1", {}},
     "display wayland-1 (Wayland, from WAYLAND_DISPLAY) or display :0 (X11, from DISPLAY)",
     ""},
    {"nothing set", {}, {}, "", "neither DISPLAY nor WAYLAND_DISPLAY is set"},
    {"empty variables count as unset", {}, {"", "", ""}, "", "neither DISPLAY nor WAYLAND_DISPLAY is set"},
    {"-display without DISPLAY", {"-display", ":1"}, {}, "display :1 (X11, from -display)", ""},
    {"-display wins over DISPLAY", {"-display", ":251"}, {":250", {}, {}}, "display :251 (X11, from -display)", ""},
    {"--display, the last one counts",
     {"--display", ":3", "-display", ":4"},
     {},
     "display :4 (X11, from -display)",
     ""},
    {"-display with no value is ignored", {"-display"}, {":0", {}, {}}, "display :0 (X11, from DISPLAY)", ""},
    {"-platform offscreen needs no display", {"-platform", "offscreen"}, {}, "the offscreen platform", ""},
    {"--platform too", {"--platform", "minimal"}, {}, "the minimal platform", ""},
    {"-platform xcb with -display",
     {"-platform", "xcb", "-display", ":7"},
     {{}, "wayland-0", {}},
     "display :7 (X11, from -display)",
     ""},
    {"-platform xcb without any X display",
     {"-platform", "xcb"},
     {{}, "wayland-0", {}},
     "",
     "-platform is xcb but DISPLAY is not set"},
    {"-platform wins over QT_QPA_PLATFORM",
     {"-platform", "wayland"},
     {":0", "wayland-0", "xcb"},
     "display wayland-0 (Wayland, from WAYLAND_DISPLAY)",
     ""},
    {"QT_QPA_PLATFORM=xcb keeps to X", {}, {":0", "wayland-0", "xcb"}, "display :0 (X11, from DISPLAY)", ""},
    {"QT_QPA_PLATFORM=xcb without DISPLAY",
     {},
     {{}, "wayland-0", "xcb"},
     "",
     "QT_QPA_PLATFORM is xcb but DISPLAY is not set"},
    {"QT_QPA_PLATFORM=wayland without WAYLAND_DISPLAY",
     {},
     {":0", {}, "wayland"},
     "",
     "QT_QPA_PLATFORM is wayland but WAYLAND_DISPLAY is not set"},
    {"wayland-egl is Wayland too", {}, {{}, "w", "wayland-egl"}, "display w (Wayland, from WAYLAND_DISPLAY)", ""},
    {"a list is tried in order, unreachable entries dropped",
     {},
     {":0", {}, "wayland;xcb"},
     "display :0 (X11, from DISPLAY)",
     ""},
    {"a list with nothing reachable names every variable",
     {},
     {{}, {}, "wayland;xcb"},
     "",
     "QT_QPA_PLATFORM is wayland;xcb but WAYLAND_DISPLAY is not set and DISPLAY is not set"},
    {"plugin arguments after a colon", {}, {{}, {}, "vnc:size=800x600"}, "the vnc platform", ""},
    {"a list of separators names no platform", {}, {":0", {}, ";;"}, "", "QT_QPA_PLATFORM is ;; but names no platform"},
    {"other arguments change nothing",
     {"foo", "-x", "--bar", "display", "platform"},
     {":0", {}, {}},
     "display :0 (X11, from DISPLAY)",
     ""},
};

// GoogleTest finds this through the namespace of Case, so it has to stay beside the struct.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class DisplayChoiceTest : public testing::TestWithParam<Case> {};

TEST_P(DisplayChoiceTest, TriesWhatQtTries)
{
    const Case& c = GetParam();
    const DisplayChoice choice = ChooseDisplay(c.args, c.env);
    // An empty list is compared as "" without asking DescribeTargets. Both fields are checked for
    // each row, so a row with targets also demands an empty reason, and a row without any demands
    // the exact one.
    EXPECT_EQ(choice.targets.empty() ? "" : DescribeTargets(choice.targets), c.tried);
    EXPECT_EQ(choice.missing, c.missing);
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique.
// "-display wins over DISPLAY" becomes "_display_wins_over_DISPLAY"; two rows whose names differ
// only in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Cases, DisplayChoiceTest, testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    // The cast below is needed because isalnum is undefined for a negative char other than EOF.
    for (const char ch : std::string_view(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

TEST(StartFailure, NamesTheDisplayTriedAndQtsFirstLine)
{
    // DISPLAY holds :250 while the argument says :251, so the message can only be right if it
    // names the display that was chosen. Of Qt's two lines only the first may appear.
    const DisplayChoice choice = ChooseDisplay({"-display", ":251"}, {":250", {}, {}});
    EXPECT_EQ(StartFailure(choice, "could not connect to display :251\nsecond line"),
              "cannot open a window on display :251 (X11, from -display): could not connect to display :251");
}

// Whichever Wayland plugin was asked for, alone or in a list, a missing one is a missing package.
TEST(StartFailure, AMissingWaylandPluginNamesThePackage)
{
    struct Ask {
        std::vector<std::string_view> args;
        const char* platformVariable; // QT_QPA_PLATFORM
        const char* plugin;           // the one Qt says it cannot find
    };
    const Ask asks[] = {
        {{}, nullptr, "wayland"},
        {{}, "wayland", "wayland"},
        {{}, "wayland;xcb", "wayland"},
        {{}, "wayland-egl", "wayland-egl"},
        {{}, "wayland-egl;xcb", "wayland-egl"},
        {{"-platform", "wayland;xcb"}, nullptr, "wayland"},
        {{"-platform", "wayland-egl"}, nullptr, "wayland-egl"},
    };
    for (const Ask& a : asks) {
        // Both displays are set in each row, so X is there to fall back on when the platform
        // allows it. The expected message still names only the Wayland display, the one whose
        // plugin is missing.
        DisplayEnv env{":0", "wayland-5", {}};
        // Left unset when null, so that in the last two rows the platform comes from the arguments
        // alone.
        if (a.platformVariable)
            env.qpaPlatform = a.platformVariable;
        const DisplayChoice choice = ChooseDisplay(a.args, env);
        // For "wayland-egl" the complaint names that plugin, yet the advice expected below is the
        // same package.
        const std::string complaint = std::string("Could not find the Qt platform plugin \"") + a.plugin + "\" in \"\"";
        EXPECT_EQ(StartFailure(choice, complaint),
                  "cannot open a window on display wayland-5 (Wayland, from WAYLAND_DISPLAY): "
                  "Qt's Wayland platform plugin is missing; install the package qt6-wayland")
            << "platform " << (a.platformVariable ? a.platformVariable : "from the arguments") << ", "
            << a.plugin << " missing";
    }
}

TEST(StartFailure, AnotherMissingPluginIsReportedAsQtSaysIt)
{
    // Only DISPLAY is set, so the one target is an X display. Its missing plugin gets no package
    // advice: Qt's sentence must come through word for word.
    const DisplayChoice choice = ChooseDisplay({}, {":0", {}, {}});
    EXPECT_EQ(StartFailure(choice, "Could not find the Qt platform plugin \"xcb\" in \"\""),
              "cannot open a window on display :0 (X11, from DISPLAY): Could not find the Qt platform plugin \"xcb\" "
              "in \"\"");
}

} // namespace
