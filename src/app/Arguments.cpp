/*
 * Turns the command line into one Invocation, or into a Usage one that carries the problem to
 * tell. ReadArguments walks the arguments with a single index, which the readers move past any
 * value they take, so a value is not read again as an argument; what they learn gathers in a
 * Reading. The first problem ends the walk and drops everything read so far. Only after the last
 * argument does Finish weigh help, version, the number of sources and the options that need one.
 * The program's own options are rows of one table, while Qt's are checked for their form and
 * stepped over.
 */
#include "Arguments.h"

#include "source/SerialPort.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

namespace curve::app {

namespace {

// The options QGuiApplication, QApplication and the X11 and Wayland plugins
// read, and whether a value follows.
constexpr std::array<std::string_view, 17> QtWithValue{
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "display", "geometry", "title", "icon", "name", "style", "stylesheet", "session",
    "visual", "qmljsdebugger",
};
// Those Qt also reads as "-name=value".
constexpr std::array<std::string_view, 3> QtWithInlineValue{"style", "stylesheet", "qmljsdebugger"};
// These take no value, so SkipQtOption leaves the argument after them to be read in its own right
// and refuses them with an "=".
constexpr std::array<std::string_view, 6> QtFlags{
    "reverse", "widgetcount", "sync", "nograb", "dograb", "testability",
};

// The lists are constexpr arrays of different lengths; auto& takes each by reference without
// naming its size.
bool Listed(auto& list, std::string_view name) { return std::find(list.begin(), list.end(), name) != list.end(); }

// Our own options with a value: `--name VALUE` or `--name=VALUE`.
bool Is(std::string_view arg, std::string_view name)
{
    // The character after the name must be the end or "=", so "--last=5" is --last but "--lastly"
    // is not. The size is tested first, which keeps the index inside the text.
    return arg.starts_with(name) && (arg.size() == name.size() || arg[name.size()] == '=');
}

// The value of the option at args[i], moving i past a value given apart; nothing when it is missing.
std::optional<std::string_view> ValueOf(const std::vector<std::string_view>& args, std::size_t& i)
{
    // For "--keep=5" this gives "5" and leaves i alone; for "--keep" "5" it gives the next
    // argument and leaves i on it, so the caller's loop steps past both. The next argument is
    // taken even when it starts with a dash: in "--keep --time" the value is "--time", which
    // ReadCount then refuses.
    const std::string_view arg = args[i];
    // The first "=" splits, so a value may hold further ones. "--keep=" gives an empty value,
    // which is not the same as a missing one: it goes on to the option's own reader.
    if (const auto eq = arg.find('='); eq != std::string_view::npos)
        return arg.substr(eq + 1);
    if (++i >= args.size())
        return std::nullopt;
    return args[i];
}

// Digits alone, at least 1; nothing when too large to count.
std::optional<std::size_t> ReadCount(std::string_view text)
{
    // Eighteen digits are at most 999999999999999999, well below the 64-bit limit of about 1.8e19,
    // so stoull below cannot throw for range. The digit test also keeps out the signs and leading
    // blanks that stoull would accept.
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const auto n = static_cast<std::size_t>(std::stoull(std::string(text)));
    if (n == 0)
        return std::nullopt;
    return n;
}

// A finite number in the C locale, the whole text.
std::optional<double> ReadNumber(std::string_view text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    // std::from_chars takes a minus but no leading plus, so the plus is stepped over here.
    const char* from = text.data() + (text.starts_with('+') ? 1 : 0);
    const auto [at, error] = std::from_chars(from, end, value);
    // Reading must stop exactly at the end, which refuses "5x" and "1 2". The finite test is
    // needed because from_chars also reads "inf" and "nan" as numbers.
    if (text.empty() || error != std::errc{} || at != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

// Reads MIN:MAX, where an end left out comes back as nullopt. Each call with a colon sets both
// ends, so a later ":100" also clears a minimum given earlier. On a refusal the ends may already
// have been overwritten, so the caller must not use them then.
bool ReadRange(std::string_view text, std::optional<double>& min, std::optional<double>& max)
{
    const auto colon = text.find(':');
    // A lone ":" names neither end and is refused. An accepted range therefore has at least one
    // end set, which the --y row uses to tell whether the option was given.
    if (colon == std::string_view::npos || text.size() == 1)
        return false;
    const std::string_view low = text.substr(0, colon), high = text.substr(colon + 1);
    min = low.empty() ? std::nullopt : ReadNumber(low);
    max = high.empty() ? std::nullopt : ReadNumber(high);
    // An end that has text but did not read as a number is an error, while an empty one is merely
    // open; after ReadNumber both are nullopt, so the text has to be asked again.
    if ((!low.empty() && !min) || (!high.empty() && !max))
        return false;
    // Only a range with both ends can be the wrong way round: "0:100" passes, "100:0" and "5:5" do
    // not, since an axis needs some height.
    return !(min && max && *min >= *max);
}

// Reads a number with a unit into seconds: "500ms" gives 0.5, "5min" gives 300 and "2h" gives
// 7200. A bare number is refused, which lets TakeLast tell a time from a count of points.
std::optional<double> ReadSpan(std::string_view text)
{
    // "ms" before "s", which it ends with.
    static constexpr std::pair<std::string_view, double> Units[] = {{"ms", 0.001}, {"min", 60}, {"s", 1}, {"h", 3600}};
    // The first unit that fits decides, and a bad number before it ends the search. Were "s" tried
    // first, "500ms" would leave "500m" and be refused.
    for (const auto& [unit, seconds] : Units) {
        if (!text.ends_with(unit))
            continue;
        const std::string_view number = text.substr(0, text.size() - unit.size());
        // A time has to start with a digit, so signs, ".5s" and words such as "inf" stop here
        // before ReadNumber.
        if (number.empty() || !(number.front() >= '0' && number.front() <= '9'))
            return std::nullopt;
        const auto n = ReadNumber(number);
        // Checked on the product, since a large finite number can still overflow once multiplied
        // by 3600. Zero is refused as well.
        if (!n || !(*n * seconds > 0) || !std::isfinite(*n * seconds))
            return std::nullopt;
        return *n * seconds;
    }
    return std::nullopt;
}

// Reads a size in bytes with an optional unit in either case: "512M", "512MB" and "512MiB" all
// give 536870912, and "1.5G" gives 1610612736. Units are powers of 1024. A sign, a blank before
// the unit or an unknown letter is refused.
std::optional<std::uint64_t> ReadSize(std::string_view text)
{
    std::size_t digits = 0;
    while (digits < text.size() && ((text[digits] >= '0' && text[digits] <= '9') || text[digits] == '.'))
        ++digits;
    const std::string number(text.substr(0, digits));
    // The scan above lets dots through freely, so a leading dot and a second one are caught here,
    // before strtod would stop quietly at the second.
    if (number.empty() || number.front() == '.' || std::count(number.begin(), number.end(), '.') > 1)
        return std::nullopt;
    std::string unit(text.substr(digits));
    // The cast to unsigned char is required: std::toupper is undefined for a negative char, which
    // a byte of a UTF-8 character can be.
    for (char& c : unit)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // "MIB" and "MB" both become "M". A lone "B" is kept by the length test and cleared below,
    // where it means plain bytes.
    if (unit.ends_with("IB"))
        unit.resize(unit.size() - 2);
    else if (unit.size() > 1 && unit.ends_with("B"))
        unit.pop_back();
    static constexpr std::string_view Units = "KMGT";
    double scale = 1;
    if (unit == "B")
        unit.clear();
    if (unit.size() > 1)
        return std::nullopt;
    if (unit.size() == 1) {
        const auto at = Units.find(unit.front());
        if (at == std::string_view::npos)
            return std::nullopt;
        // The place in Units gives the power: K is at 0 and becomes 1024, G is at 2 and becomes
        // 1024 cubed.
        scale = std::pow(1024.0, static_cast<double>(at + 1));
    }
    const double bytes = std::strtod(number.c_str(), nullptr) * scale;
    // The upper bound keeps the conversion to 64 bits in range, and an infinite product fails it
    // too. Less than one byte is refused, so "0.5" fails while "0.5K" gives 512.
    if (!(bytes >= 1) || bytes > 1e18)
        return std::nullopt;
    return static_cast<std::uint64_t>(bytes);
}

namespace {

// Our own options, in the order their "goes with" problems are told: a flag
// turns its field on; an option with a value has it read by `take`.
struct OwnOption {
    // Spelled with its dashes, as it is compared with the whole argument. The views here point at
    // string literals, so a row owns nothing.
    std::string_view name;
    // Set for a flag and null for an option with a value. This one pointer decides how a row is
    // matched, read and asked about, so a row without it must have both take and given, which are
    // called without a null test.
    bool Invocation::*flag = nullptr;
    std::string_view needs = {}; // the problem when the value is missing
    // Sets what the value says; false when it is refused.
    bool (*take)(Invocation& inv, std::string_view value) = nullptr;
    // The problem a refused value is told with, before `, not "VALUE"`;
    // empty when only a missing (or empty) value is wrong.
    std::string_view refused = {};
    // Tells from the finished Invocation whether the option was used; flags need none, as their
    // field answers that.
    bool (*given)(const Invocation& inv) = nullptr;
    std::string_view goesWith = {}; // the problem when no source is given
};

// The readers from here on share one form: store what the value says and return whether it was
// accepted. A refused value may leave the field empty, which does no harm because the whole
// Invocation is then replaced by Usage.
bool TakeMaxMemory(Invocation& inv, std::string_view value)
{
    inv.maxMemory = ReadSize(value);
    return inv.maxMemory.has_value();
}

bool TakeKeep(Invocation& inv, std::string_view value)
{
    inv.keep = ReadCount(value);
    return inv.keep.has_value();
}

bool TakeBaud(Invocation& inv, std::string_view value)
{
    const auto n = ReadCount(value);
    // The upper limit is tested before the cast, because ReadCount lets through numbers of up to
    // 18 digits that would be cut short in an unsigned and might then look like a standard rate.
    if (!n || *n > 4000000 || !source::StandardBaud(static_cast<unsigned>(*n)))
        return false;
    inv.baud = static_cast<unsigned>(*n);
    return true;
}

bool TakePasswordFile(Invocation& inv, std::string_view value)
{
    // "--password-file=" lands here. Its row has no refused text, so TakeOwn answers with the same
    // words as for a missing value.
    if (value.empty())
        return false;
    inv.passwordFile = std::string(value);
    return true;
}

// A count of points, else a time: the later --last wins, whichever its kind.
bool TakeLast(Invocation& inv, std::string_view value)
{
    // Both fields are written on each call, so at most one is ever set: "1000" fills last and
    // clears lastSeconds, "30s" does the opposite.
    inv.last = ReadCount(value);
    inv.lastSeconds = inv.last ? std::nullopt : ReadSpan(value);
    return inv.last || inv.lastSeconds;
}

bool TakeY(Invocation& inv, std::string_view value)
{
    return ReadRange(value, inv.yMin, inv.yMax);
}

// One row for each option; FindOwn, TakeOwn and Finish all work from it. Rows are searched from
// the top and Finish reports the first one given, so their order decides which message is shown
// when several options lack a source: --keep is told before --baud, however they were typed.
// UsageText is written by hand, so a new row needs its lines there too.
constexpr OwnOption OwnOptions[] = {
    {.name = "--max-memory",
     .needs = "option --max-memory needs a size, such as 512M or 2G",
     .take = TakeMaxMemory,
     .refused = "--max-memory takes a size such as 512M or 2G",
     .given = [](const Invocation& inv) { return inv.maxMemory.has_value(); },
     .goesWith = "--max-memory goes with a source (FILE, -, a DEVICE or an address)"},
    {.name = "--keep",
     .needs = "option --keep needs a number of points, such as 100000",
     .take = TakeKeep,
     .refused = "--keep takes a whole number of points, 1 or more",
     .given = [](const Invocation& inv) { return inv.keep.has_value(); },
     .goesWith = "--keep goes with a source (FILE, -, a DEVICE or an address)"},
    {.name = "--baud",
     .needs = "option --baud needs a rate, such as 9600 or 115200",
     .take = TakeBaud,
     .refused = "--baud takes a standard rate from 50 to 4000000, such as 9600 or 115200",
     .given = [](const Invocation& inv) { return inv.baud.has_value(); },
     .goesWith = "--baud goes with a serial port (DEVICE or serial:PATH)"},
    {.name = "--password-file",
     .needs = "option --password-file needs a file, whose first line is the password",
     .take = TakePasswordFile,
     .given = [](const Invocation& inv) { return inv.passwordFile.has_value(); },
     .goesWith = "--password-file goes with a source, mqtt://USER@HOST/TOPIC"},
    {.name = "--last",
     .needs = "option --last needs a number of points, such as 1000, or a time, such as 30s",
     .take = TakeLast,
     .refused = "--last takes a whole number of points, 1 or more, or a time in ms, s, min or h (30s, 5min)",
     .given = [](const Invocation& inv) { return inv.last || inv.lastSeconds; },
     .goesWith = "--last goes with a source (FILE, -, a DEVICE or an address)"},
    {.name = "--time",
     .flag = &Invocation::time,
     .goesWith = "--time goes with a source (FILE, -, a DEVICE or an address)"},
    {.name = "--y",
     .needs = "option --y needs a range, such as 0:100, 0: or :100",
     .take = TakeY,
     .refused = "--y takes MIN:MAX with MIN below MAX, either left out (0:100, 0:, :100)",
     .given = [](const Invocation& inv) { return inv.yMin || inv.yMax; },
     .goesWith = "--y goes with a source (FILE, -, a DEVICE or an address)"},
    {.name = "--stats",
     .flag = &Invocation::statistics,
     .goesWith = "--stats goes with a source (FILE, -, a DEVICE or an address)"},
    {.name = "--log-y",
     .flag = &Invocation::logY,
     .goesWith = "--log-y goes with a source (FILE, -, a DEVICE or an address)"},
};

// A flag is its name alone; an option with a value may have it glued on.
const OwnOption* FindOwn(std::string_view arg)
{
    // A flag with a value glued on, such as "--time=1", matches no row and ends up told as an
    // unknown option by SkipQtOption.
    for (const OwnOption& option : OwnOptions)
        if (option.flag ? arg == option.name : Is(arg, option.name))
            return &option;
    return nullptr;
}

bool Given(const OwnOption& option, const Invocation& inv)
{
    return option.flag ? inv.*option.flag : option.given(inv);
}

// The problem with the option at args[i], if any; i moves past a value given apart.
std::optional<std::string> TakeOwn(const OwnOption& option, const std::vector<std::string_view>& args, std::size_t& i,
                                   Invocation& inv)
{
    // Repeating a flag changes nothing, while a repeated option with a value is read again and
    // replaces the earlier one.
    if (option.flag) {
        inv.*option.flag = true;
        return std::nullopt;
    }
    const auto value = ValueOf(args, i);
    if (!value)
        return std::string(option.needs);
    if (option.take(inv, *value))
        return std::nullopt;
    if (option.refused.empty())
        return std::string(option.needs);
    // Quotes the value as typed, so "--keep 0" is answered with: --keep takes a whole number of
    // points, 1 or more, not "0".
    return std::string(option.refused) + ", not \"" + std::string(*value) + "\"";
}

// Qt's own options are left to Qt, with their values; anything else is unknown.
std::optional<std::string> SkipQtOption(const std::vector<std::string_view>& args, std::size_t& i)
{
    const std::string_view arg = args[i];
    // One dash or two are both accepted before a Qt name. The caller only comes here with an
    // argument that starts with a dash, so cutting off one character is right otherwise.
    std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
    const auto eq = name.find('=');
    const bool inlineValue = eq != std::string_view::npos;
    if (inlineValue)
        name = name.substr(0, eq);
    // "-style=fusion" passes and i stays; "-platform xcb" passes and i moves to "xcb";
    // "-platform=xcb" is not a form in the list, so it falls through to the unknown option at the
    // end.
    if (Listed(QtWithValue, name) && (!inlineValue || Listed(QtWithInlineValue, name))) {
        if (!inlineValue && ++i >= args.size())
            return "option " + std::string(arg) + " needs a value";
        return std::nullopt;
    }
    if (Listed(QtFlags, name) && !inlineValue)
        return std::nullopt;
    return "unknown option " + std::string(arg);
}

// Qt's options that give the first window its place and size.
bool PlacesWindow(std::string_view arg)
{
    // Compares the whole name without splitting at "=", because a geometry with a glued value is
    // refused by SkipQtOption anyway.
    const std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
    return name == "geometry" || name == "qwindowgeometry";
}

// What the arguments said so far.
struct Reading {
    // Filled argument by argument; its action is settled only in Finish.
    Invocation inv;
    bool help = false, version = false, optionsEnded = false;
    // Every source is kept, not just the first, so that Finish can say how many there were. They
    // are copies, independent of the argument views.
    std::vector<std::string> sources;
};

// The problem with args[i], if any; i moves past a value it takes.
std::optional<std::string> ReadArgument(const std::vector<std::string_view>& args, std::size_t& i, Reading& reading)
{
    const std::string_view arg = args[i];
    // A lone "-" is a source, standard input, so it is tested before anything that starts with a
    // dash. After "--" everything is a source, even "--help" or a second "--", which lets a file
    // with a leading dash be named.
    if (reading.optionsEnded || arg == "-" || !arg.starts_with('-'))
        reading.sources.emplace_back(arg);
    else if (arg == "--")
        reading.optionsEnded = true;
    else if (arg == "--help" || arg == "-h")
        reading.help = true;
    else if (arg == "--version")
        reading.version = true;
    else if (const OwnOption* option = FindOwn(arg))
        return TakeOwn(*option, args, i, reading.inv);
    else {
        // Only ever turned on, so a later option that places nothing does not undo an earlier
        // geometry.
        reading.inv.placed |= PlacesWindow(arg);
        return SkipQtOption(args, i);
    }
    return std::nullopt;
}

// Starts from a fresh Invocation, so none of the options read before the problem reach the caller.
Invocation Usage(std::string problem)
{
    Invocation inv;
    inv.action = Invocation::Action::Usage;
    inv.problem = std::move(problem);
    return inv;
}

// Once every argument was read: --help and --version first, then the source
// and what needs one.
Invocation Finish(Reading reading)
{
    Invocation& inv = reading.inv;
    // These win over a wrong number of sources and over options without one, and help wins over
    // version. A bad argument does not get this far: "--help --bogus" already ended in Usage.
    if (reading.help || reading.version) {
        inv.action = reading.help ? Invocation::Action::Help : Invocation::Action::Version;
        return inv;
    }
    if (reading.sources.size() > 1)
        return Usage("one source at most (got " + std::to_string(reading.sources.size()) + ")");
    // With a source the goesWith texts are not consulted; they are for the case below, where
    // options were given but nothing to apply them to.
    if (reading.sources.size() == 1) {
        inv.source = std::move(reading.sources.front());
        return inv;
    }
    for (const OwnOption& option : OwnOptions)
        if (Given(option, inv))
            return Usage(std::string(option.goesWith));
    return inv;
}

} // namespace

// The program's own name must not be among the arguments, as the walk starts at the first entry
// and would take it for a source.
Invocation ReadArguments(const std::vector<std::string_view>& args)
{
    Reading reading;
    // The loop's step comes on top of any move made by ReadArgument: with "--keep 5 data.txt", i
    // goes from 0 to 1 inside the call and then to 2, the file.
    for (std::size_t i = 0; i < args.size(); ++i)
        if (auto problem = ReadArgument(args, i, reading))
            return Usage(std::move(*problem));
    return Finish(std::move(reading));
}

std::string UsageText()
{
    // A raw string: line breaks and blanks are printed as they stand, and the text ends at the
    // first closing parenthesis directly followed by a double quote, so that pair must not occur
    // inside it. The limits it names, such as the baud range, repeat the checks above and have to
    // be changed along with them.
    return R"(Usage: curve [Qt options] [--max-memory SIZE] [--keep N] [--last N|TIME] [--time]
             [--y MIN:MAX] [--log-y] [--stats] [--baud RATE] [--password-file FILE]
             [FILE | - | DEVICE | ADDRESS]
Plots a live curve in a window.

Without an argument the curve starts with 25 sample values and a timer
adds one every second.
  FILE       plot the values in FILE, then follow it as it grows; when it is
             truncated or replaced it is read again from its start
  -          plot the values read from standard input
  udp://[HOST]:PORT
             listen for datagrams on PORT, each whole lines of values:
             udp://:PORT on every interface, udp://127.0.0.1:PORT on this
             machine only, udp://[::1]:PORT over IPv6 (numeric addresses)
  tcp://HOST:PORT
             connect to a TCP server and read its lines; HOST a name or an
             address (IPv6 in brackets). A refused or dropped connection is
             told and tried again, after a pause growing up to 3 seconds
  tcp-listen://[ADDRESS]:PORT
             listen for TCP clients, up to 1000 at once, each sending lines:
             tcp-listen://:PORT on every interface,
             tcp-listen://127.0.0.1:PORT on this machine only
  DEVICE, serial:PATH
             read a serial port (a terminal device such as /dev/ttyACM0, or
             any PATH) raw, 8N1; when it goes away the curves stay and it is
             read again once it is back; the chart's menu can release it
             (for a firmware upload) and reconnect
  --baud RATE
             the serial port's rate, a standard one from 50 to 4000000;
             115200 by default
  mqtt://[USER@]HOST[:PORT]/TOPIC
             subscribe to TOPIC on an MQTT broker (port 1883; mqtts:// for
             TLS, port 8883); + stands for a level, # for all below. Each
             message is whole lines; each topic a curve, or topic/field for
             labelled or several fields. A broker away is tried again
  --password-file FILE
             the password for USER is the first line of FILE; else it is
             read from CURVE_MQTT_PASSWORD, never from the address
  --max-memory SIZE
             let the points take at most SIZE (512M, 2G; powers of 1024);
             by default half the memory available when the program starts.
             At the limit reading pauses, says so, and keeps what it read
  --keep N   keep only the newest N points of each curve (N a whole
             number, 1 or more): the oldest are dropped as new ones come,
             and each point kept keeps its X
  --last N   show only the newest N points (all are kept): the X axis
             moves as they come; e.g. --last 1000
  --last TIME
             with a unit (30s, 500ms, 5min, 2h): the newest TIME of X, once
             X is a time (--time, or a time column); all points until then
  --time     each line's X is its arrival time (the clock when its bytes
             were read; the lines of one read share it; never going back),
             and the X axis shows times
  --y MIN:MAX
             fix the vertical axis; either end may be left out and then
             fits the points shown (--y 0:100, --y 0:, --y :100). Without
             it both ends fit the points shown; values beyond a fixed end
             are drawn clipped at the edge
  --log-y    a logarithmic vertical axis (also in the chart's menu): a value
             not above 0 has no place on it, so its curve breaks there, and
             the statistics line counts such values; e.g. --log-y --y 1:
  --stats    show under the chart each curve's minimum, maximum, mean and
             last value over the X range shown (the chart's menu, Statistics,
             shows and hides them)
  -h, --help print this help and exit
  --version  print the version and exit
Qt's own options, such as -platform wayland or -display :1, work beside these.

Values: decimal numbers in the C locale (3, -0.25, 1e-3, +7), one or more
per line, a curve each. A line with a comma or semicolon is split at each
(blanks around a field ignored); any other at runs of spaces and tabs. The
k-th field goes to the k-th curve; an empty field, or a line with fewer,
leaves that curve without a point there (its line is drawn across), nan
makes a gap in it, and a line with more fields adds curves.
Labelled fields, name:value or name=value (temp:21.5,hum:40), go to the
curve of that name, in any order and number; a line may not mix them with
bare numbers. A first line of two or more names (when,temp,hum), or one
whose first field is x, names the columns; a column x gives each row's X,
which may not go back. So does a column time or t, whose values may be
ISO 8601 date-times (2026-12-16T18:37:23.25Z; no zone is UTC) or seconds:
the X axis shows times in local time when they are date-times or numbers
from 1e8 on (Unix time). Empty lines and lines starting with # are skipped; a
file saved with "Save data…" reads back as the same curve. A line without a
number is skipped and reported on standard error, and so is a field that is
not a number (its curve gets a gap on that line).

On the chart: drag right-down to zoom, left-up to undo, right-drag to scroll;
a right click opens Copy picture (Ctrl+Shift+C), Save picture… (Ctrl+Shift+S),
Save data… (Ctrl+S) and Statistics. While a source's points come, a zoom or scroll holds
the view; End on the chart (or Follow the newest) follows them again.

Exit status: 0 when the window is closed; 1 when no window can be opened;
2 for a bad argument, an unreadable source, a port that cannot be listened
on, a serial port that cannot be opened at its rate, an unreadable password
file or a broken form description. A TCP server or MQTT broker that refuses
or whose name is not found is tried again, not an error.
)";
}

} // namespace curve::app
