// The program's own arguments beside Qt's, and the addresses a source may be.
#include "app/Arguments.h"
#include "source/TcpAddress.h"
#include "source/SerialPort.h"
#include "source/MqttClient.h"
#include "source/UdpSocket.h"

#include <gtest/gtest.h>

using curve::app::Invocation;
using curve::app::ReadArguments;
using curve::app::ReadSpan;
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
        {{"udp://:9000", "--keep", "10"}, Action::Run, "udp://:9000"},
        {{"tcp://localhost:9000"}, Action::Run, "tcp://localhost:9000"},
        {{"tcp-listen://:9000", "--keep", "10"}, Action::Run, "tcp-listen://:9000"},
        {{"serial:/dev/ttyACM0", "--baud", "9600"}, Action::Run, "serial:/dev/ttyACM0"},
        {{"--password-file", "pw", "mqtt://me@h/t"}, Action::Run, "mqtt://me@h/t"},
        {{"--password-file=pw", "mqtt://me@h/t"}, Action::Run, "mqtt://me@h/t"},
        {{"--password-file", "pw"}, Action::Usage, {}},
        {{"mqtt://me@h/t", "--password-file"}, Action::Usage, {}},
        {{"--password-file=", "mqtt://me@h/t"}, Action::Usage, {}},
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

// Qt places the first window where -geometry says; the program then leaves it there.
TEST(Arguments, QtsGeometryPlacesTheWindow)
{
    const std::vector<std::pair<std::vector<std::string_view>, bool>> cases{
        {{"-"}, false},
        {{"-geometry", "800x600+0+0", "-"}, true},
        {{"--geometry", "800x600", "-"}, true},
        {{"-qwindowgeometry", "800x600", "-"}, true},
        {{"-display", ":1", "-"}, false},
        {{"--", "-geometry"}, false}, // a file of that name
    };
    for (const auto& [args, placed] : cases) {
        SCOPED_TRACE(std::string(args.front()));
        EXPECT_EQ(ReadArguments(args).placed, placed);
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

TEST(Arguments, BaudTakesAStandardRate)
{
    const struct {
        std::vector<std::string_view> args;
        std::optional<unsigned> baud; // nothing: a usage error
    } cases[] = {
        {{"--baud", "9600", "/dev/ttyACM0"}, 9600},
        {{"--baud=50", "serial:/dev/ttyUSB0"}, 50},
        {{"/dev/ttyS0", "--baud", "4000000"}, 4000000},
        {{"--baud", "921600", "-"}, 921600}, // whether the source is a port is known once it is opened
        {{"--baud", "9601", "/dev/ttyACM0"}, {}},
        {{"--baud", "0", "/dev/ttyACM0"}, {}},
        {{"--baud", "4000001", "/dev/ttyACM0"}, {}},
        {{"--baud", "4294976896", "/dev/ttyACM0"}, {}}, // 9600 were it cut to 32 bits
        {{"--baud", "9600.0", "/dev/ttyACM0"}, {}},
        {{"--baud", "", "/dev/ttyACM0"}, {}},
        {{"--baud"}, {}},
        {{"--baud", "9600"}, {}}, // no port to set
    };
    for (const auto& c : cases) {
        std::string shown;
        for (auto a : c.args)
            shown += std::string(a) + " ";
        SCOPED_TRACE("curve " + shown);
        const Invocation inv = ReadArguments(c.args);
        EXPECT_EQ(inv.action, c.baud ? Action::Run : Action::Usage);
        EXPECT_EQ(inv.baud, c.baud);
    }
    EXPECT_EQ(ReadArguments({"--baud", "1234", "/dev/ttyACM0"}).problem,
              "--baud takes a standard rate from 50 to 4000000, such as 9600 or 115200, not \"1234\"");
    EXPECT_EQ(ReadArguments({"/dev/ttyACM0"}).baud, std::nullopt);
}

TEST(Arguments, SerialPathIsWhatFollowsSerialColon)
{
    using curve::source::SerialPath;
    EXPECT_EQ(SerialPath("serial:/dev/ttyACM0"), "/dev/ttyACM0");
    EXPECT_EQ(SerialPath("serial:ttyUSB0"), "ttyUSB0"); // relative to where we are
    EXPECT_EQ(SerialPath("serial:"), std::nullopt);
    EXPECT_EQ(SerialPath("Serial:/dev/ttyACM0"), std::nullopt);
    EXPECT_EQ(SerialPath("/dev/ttyACM0"), std::nullopt);
    EXPECT_EQ(SerialPath("./serial:x"), std::nullopt); // the way to a file named so
}

// --last counts as --keep does (that table covers the number's forms), or
// takes a time with its unit.
TEST(Arguments, LastTakesAWholeNumberOfPointsOrATime)
{
    EXPECT_EQ(ReadArguments({"--last", "100", "-"}).last, 100u);
    EXPECT_EQ(ReadArguments({"--last=1", "data.txt"}).last, 1u);
    EXPECT_EQ(ReadArguments({"-"}).last, std::nullopt);
    const struct {
        std::string_view text;
        std::optional<double> seconds;
    } spans[] = {
        {"30s", 30}, {"500ms", 0.5}, {"5min", 300}, {"2h", 7200}, {"1.5s", 1.5}, {"1e3ms", 1},
        {"0s", {}},  {"-5s", {}},    {"s", {}},     {".5s", {}},  {"30", {}},    {"30sec", {}},
        {"30 s", {}}, {"30m", {}},   {"30S", {}},   {"2hh", {}},  {"nanms", {}}, {"1e999s", {}},
    };
    for (const auto& [text, seconds] : spans) {
        SCOPED_TRACE(std::string(text));
        EXPECT_EQ(ReadSpan(text), seconds);
        const Invocation inv = ReadArguments({"--last", text, "-"});
        if (text == "30")
            continue; // a count of points
        EXPECT_EQ(inv.lastSeconds, seconds);
        EXPECT_EQ(inv.action, seconds ? Action::Run : Action::Usage);
        EXPECT_EQ(inv.last, std::nullopt);
    }
    // The later --last wins, whichever its kind.
    EXPECT_EQ(ReadArguments({"--last", "30s", "--last", "100", "-"}).lastSeconds, std::nullopt);
    EXPECT_EQ(ReadArguments({"--last", "100", "--last", "30s", "-"}).last, std::nullopt);
    for (const auto& args : std::vector<std::vector<std::string_view>>{
             {"--last", "0", "-"}, {"--last", "30x", "-"}, {"--last", "-"}, {"--last"}, {"--last", "100"},
             {"--last", "30s"}}) {
        SCOPED_TRACE(args.size() > 1 ? std::string(args[1]) : "--last alone");
        EXPECT_EQ(ReadArguments(args).action, Action::Usage);
    }
    EXPECT_EQ(ReadArguments({"--last", "30x", "-"}).problem,
              "--last takes a whole number of points, 1 or more, or a time in ms, s, min or h (30s, 5min), not "
              "\"30x\"");
    EXPECT_EQ(ReadArguments({"--last", "100"}).problem, "--last goes with a source (FILE, -, a DEVICE or an address)");
}

// --stats and --log-y are flags, and like the other settings of a source need one.
TEST(Arguments, FlagsThatGoWithASource)
{
    const struct {
        std::string flag;
        bool Invocation::*field;
    } flags[] = {{"--stats", &Invocation::statistics}, {"--log-y", &Invocation::logY}};
    for (const auto& f : flags) {
        SCOPED_TRACE(f.flag);
        EXPECT_TRUE(ReadArguments({f.flag, "-"}).*f.field);
        EXPECT_TRUE(ReadArguments({"data.txt", f.flag}).*f.field);
        EXPECT_FALSE(ReadArguments({"-"}).*f.field);
        EXPECT_EQ(ReadArguments({f.flag}).problem, f.flag + " goes with a source (FILE, -, a DEVICE or an address)");
        const std::string valued = f.flag + "=yes";
        EXPECT_EQ(ReadArguments({valued, "-"}).problem, "unknown option " + valued);
        EXPECT_EQ(ReadArguments({"--", f.flag}).source, f.flag); // a file of that name
    }
}

TEST(Arguments, TimeTakesArrivalTimesForX)
{
    EXPECT_TRUE(ReadArguments({"--time", "-"}).time);
    EXPECT_FALSE(ReadArguments({"-"}).time);
    const Invocation alone = ReadArguments({"--time"});
    EXPECT_EQ(alone.action, Action::Usage);
    EXPECT_EQ(alone.problem, "--time goes with a source (FILE, -, a DEVICE or an address)");
    EXPECT_EQ(ReadArguments({"--time=1", "-"}).action, Action::Usage); // no value
}

TEST(Arguments, YFixesEitherEndOfTheVerticalAxis)
{
    const std::optional<double> none;
    const struct {
        std::string_view range;
        bool good;
        std::optional<double> min, max;
    } cases[] = {
        {"0:100", true, 0, 100},
        {"-1.5:2e3", true, -1.5, 2000},
        {"+1:+2", true, 1, 2},
        {"0:", true, 0, none},
        {":100", true, none, 100},
        {"-1e-3:0", true, -0.001, 0},
        {":", false, none, none},
        {"", false, none, none},
        {"5", false, none, none},
        {"5:5", false, none, none}, // nothing between
        {"10:0", false, none, none}, // upside down
        {"a:1", false, none, none},
        {"0:1x", false, none, none},
        {"0,5:1", false, none, none}, // the C locale only
        {"0:inf", false, none, none},
        {"nan:1", false, none, none},
        {"1e999:", false, none, none},
        {"0:1:2", false, none, none},
        {" 0:1", false, none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("--y \"" + std::string(c.range) + "\"");
        const Invocation inv = ReadArguments({"--y", c.range, "-"});
        ASSERT_EQ(inv.action, c.good ? Action::Run : Action::Usage);
        EXPECT_EQ(inv.yMin, c.min);
        EXPECT_EQ(inv.yMax, c.max);
    }
    EXPECT_EQ(ReadArguments({"--y=0:", "-"}).yMin, 0.0);
    EXPECT_EQ(ReadArguments({"--y", "10:0", "-"}).problem,
              "--y takes MIN:MAX with MIN below MAX, either left out (0:100, 0:, :100), not \"10:0\"");
    EXPECT_EQ(ReadArguments({"--y"}).problem, "option --y needs a range, such as 0:100, 0: or :100");
    EXPECT_EQ(ReadArguments({"--y", "0:1"}).problem, "--y goes with a source (FILE, -, a DEVICE or an address)");
}

// Each option's words for a value left out, and for a setting without a
// source to apply to; several such settings: the first in a fixed order.
TEST(Arguments, EachOptionSaysWhatItLacks)
{
    const struct {
        std::vector<std::string_view> args;
        std::string_view problem;
    } cases[] = {
        {{"-", "--max-memory"}, "option --max-memory needs a size, such as 512M or 2G"},
        {{"-", "--keep"}, "option --keep needs a number of points, such as 100000"},
        {{"-", "--baud"}, "option --baud needs a rate, such as 9600 or 115200"},
        {{"-", "--password-file"}, "option --password-file needs a file, whose first line is the password"},
        {{"--password-file", "", "mqtt://me@h/t"},
         "option --password-file needs a file, whose first line is the password"},
        {{"-", "--last"}, "option --last needs a number of points, such as 1000, or a time, such as 30s"},
        {{"--max-memory", "1G"}, "--max-memory goes with a source (FILE, -, a DEVICE or an address)"},
        {{"--keep", "10"}, "--keep goes with a source (FILE, -, a DEVICE or an address)"},
        {{"--baud", "9600"}, "--baud goes with a serial port (DEVICE or serial:PATH)"},
        {{"--password-file", "pw"}, "--password-file goes with a source, mqtt://USER@HOST/TOPIC"},
        {{"--last", "30s"}, "--last goes with a source (FILE, -, a DEVICE or an address)"},
        {{"--y", ":1"}, "--y goes with a source (FILE, -, a DEVICE or an address)"},
        {{"--log-y", "--stats", "--y", "0:", "--time", "--last", "5", "--password-file", "pw", "--baud", "50", "--keep",
          "1", "--max-memory", "1G"},
         "--max-memory goes with a source (FILE, -, a DEVICE or an address)"},
        {{"--log-y", "--stats", "--y", "0:", "--time", "--last", "5", "--password-file", "pw", "--baud", "50"},
         "--baud goes with a serial port (DEVICE or serial:PATH)"},
        {{"--log-y", "--stats", "--y", "0:", "--time"}, "--time goes with a source (FILE, -, a DEVICE or an address)"},
        {{"--log-y", "--stats"}, "--stats goes with a source (FILE, -, a DEVICE or an address)"},
        {{"--stats", "--keep", "0"}, "--keep takes a whole number of points, 1 or more, not \"0\""}, // read in order
        {{"--stats", "--help"}, ""}, // help needs no source
    };
    for (const auto& c : cases) {
        std::string shown;
        for (auto a : c.args)
            shown += std::string(a) + " ";
        SCOPED_TRACE("curve " + shown);
        EXPECT_EQ(ReadArguments(c.args).problem, c.problem);
    }
}

TEST(Arguments, ProblemsNameWhatWasWrong)
{
    EXPECT_EQ(ReadArguments({"--frobnicate"}).problem, "unknown option --frobnicate");
    EXPECT_EQ(ReadArguments({"a", "b"}).problem, "one source at most (got 2)");
    EXPECT_EQ(ReadArguments({"-display"}).problem, "option -display needs a value");
}

using curve::source::ReadUdpAddress;
using curve::source::SchemeOf;
using curve::source::UdpAddress;
using Family = UdpAddress::Family;

TEST(SourceAddress, AnAddressIsARecognisedSchemeNotAFileName)
{
    const struct {
        std::string_view arg;
        std::optional<std::string_view> scheme;
    } cases[] = {
        {"udp://:9000", "udp"},      {"foo://x", "foo"},        {"svn+ssh://h/p", "svn+ssh"},
        {"data.txt", {}},            {"./udp://:9000", {}},     {"-", {}},
        {"1udp://:9000", {}},        {"://x", {}},              {"a b://x", {}},
        {"dir/udp://:9000", {}},     {"udp:/:9000", {}},        {"udp:9000", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SchemeOf(c.arg), c.scheme) << c.arg;
}

TEST(SourceAddress, UdpAddressesGood)
{
    const struct {
        std::string_view arg;
        Family family;
        std::string host;
        std::uint16_t port;
    } cases[] = {
        {"udp://:9000", Family::Any, "", 9000},
        {"udp://127.0.0.1:1", Family::IPv4, "127.0.0.1", 1},
        {"udp://0.0.0.0:65535", Family::IPv4, "0.0.0.0", 65535},
        {"UDP://10.1.2.3:05000", Family::IPv4, "10.1.2.3", 5000},
        {"udp://[::1]:9000", Family::IPv6, "::1", 9000},
        {"udp://[::]:9000", Family::IPv6, "::", 9000},
        {"udp://[::ffff:127.0.0.1]:9000", Family::IPv6, "::ffff:127.0.0.1", 9000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.arg));
        std::string error;
        const auto address = ReadUdpAddress(c.arg, error);
        ASSERT_TRUE(address) << error;
        EXPECT_EQ(address->family, c.family);
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
    }
}

TEST(SourceAddress, UdpAddressesBadSayWhy)
{
    const std::string port = "the port is a number from 1 to 65535, not ";
    const std::string noPort = "no port: the address ends as udp://[HOST]:PORT";
    const struct {
        std::string_view arg;
        std::string error;
    } cases[] = {
        {"foo://:9000", "unknown scheme \"foo\" (udp://, tcp://, tcp-listen://, mqtt:// and mqtts:// are known)"},
        {"udp-listen://127.0.0.1:9000",
         "unknown scheme \"udp-listen\" (udp://, tcp://, tcp-listen://, mqtt:// and mqtts:// are known)"},
        {"udp://", noPort},
        {"udp://127.0.0.1", noPort},
        {"udp://[::1]", noPort},
        {"udp://[::1]9000", noPort},
        {"udp://:", port + "\"\""},
        {"udp://:0", port + "\"0\""},
        {"udp://:65536", port + "\"65536\""},
        {"udp://:100000", port + "\"100000\""},
        {"udp://:-1", port + "\"-1\""},
        {"udp://: 9000", port + "\" 9000\""},
        {"udp://:9000/data", port + "\"9000/data\""},
        {"udp://:0x10", port + "\"0x10\""},
        {"udp://localhost:9000", "\"localhost\" is not a numeric IPv4 address"},
        {"udp://256.0.0.1:9000", "\"256.0.0.1\" is not a numeric IPv4 address"},
        {"udp://1.2.3:9000", "\"1.2.3\" is not a numeric IPv4 address"},
        {"udp://[127.0.0.1]:9000", "\"127.0.0.1\" is not a numeric IPv6 address"},
        {"udp://[]:9000", "\"\" is not a numeric IPv6 address"},
        {"udp://::1:9000", "an IPv6 address goes in brackets, as in udp://[::1]:PORT"},
        {"udp://[::1:9000", "an IPv6 address in brackets lacks its ]"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ReadUdpAddress(c.arg, error)) << c.arg;
        EXPECT_EQ(error, c.error) << c.arg;
    }
}

using curve::source::ReadTcpAddress;
using curve::source::TcpAddress;

TEST(SourceAddress, TcpAddressesGood)
{
    using TcpFamily = TcpAddress::Family;
    const struct {
        std::string_view arg;
        bool listen;
        TcpFamily family;
        std::string host;
        std::uint16_t port;
    } cases[] = {
        {"tcp://localhost:9000", false, TcpFamily::Name, "localhost", 9000},
        {"tcp://sensor-1.lab.example.org.:1", false, TcpFamily::Name, "sensor-1.lab.example.org.", 1},
        {"tcp://my_box:65535", false, TcpFamily::Name, "my_box", 65535},
        {"tcp://127.0.0.1:9000", false, TcpFamily::IPv4, "127.0.0.1", 9000},
        {"tcp://[::1]:9000", false, TcpFamily::IPv6, "::1", 9000},
        {"TCP://[2001:db8::1]:9000", false, TcpFamily::IPv6, "2001:db8::1", 9000},
        {"tcp-listen://:9000", true, TcpFamily::Any, "", 9000},
        {"tcp-listen://127.0.0.1:09000", true, TcpFamily::IPv4, "127.0.0.1", 9000},
        {"Tcp-Listen://[::]:9000", true, TcpFamily::IPv6, "::", 9000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.arg));
        std::string error;
        const auto address = ReadTcpAddress(c.arg, error);
        ASSERT_TRUE(address) << error;
        EXPECT_EQ(address->listen, c.listen);
        EXPECT_EQ(address->family, c.family);
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
    }
}

TEST(SourceAddress, TcpAddressesBadSayWhy)
{
    const std::string port = "the port is a number from 1 to 65535, not ";
    const struct {
        std::string_view arg;
        std::string error;
    } cases[] = {
        {"udp://:9000", "not an address, as tcp://HOST:PORT or tcp-listen://[ADDRESS]:PORT is"},
        {"tcp://:9000", "no host: the address is tcp://HOST:PORT"},
        {"tcp://localhost", "no port: the address ends as tcp://HOST:PORT"},
        {"tcp-listen://", "no port: the address ends as tcp-listen://[ADDRESS]:PORT"},
        {"tcp://[::1]9000", "no port: the address ends as tcp://HOST:PORT"},
        {"tcp://[::1:9000", "an IPv6 address in brackets lacks its ]"},
        {"tcp://::1:9000", "an IPv6 address goes in brackets, as in tcp://[::1]:PORT"},
        {"tcp://[127.0.0.1]:9000", "\"127.0.0.1\" is not a numeric IPv6 address"},
        {"tcp://localhost:0", port + "\"0\""},
        {"tcp://localhost:65536", port + "\"65536\""},
        {"tcp://localhost:9000/data", port + "\"9000/data\""},
        {"tcp://localhost:http", port + "\"http\""},
        {"tcp://256.0.0.1:9000", "\"256.0.0.1\" is not a numeric IPv4 address"},
        {"tcp://1.2.3:9000", "\"1.2.3\" is not a numeric IPv4 address"},
        {"tcp://bad host:9000", "\"bad host\" is neither a host name nor a numeric address"},
        {"tcp://-x.org:9000", "\"-x.org\" is neither a host name nor a numeric address"},
        {"tcp://a..b:9000", "\"a..b\" is neither a host name nor a numeric address"},
        {"tcp://user@host:9000", "\"user@host\" is neither a host name nor a numeric address"},
        {"tcp-listen://localhost:9000", "\"localhost\" is not a numeric IPv4 address"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ReadTcpAddress(c.arg, error)) << c.arg;
        EXPECT_EQ(error, c.error) << c.arg;
    }
}

using curve::source::MqttAddress;
using curve::source::ReadMqttAddress;

TEST(SourceAddress, MqttAddressesGood)
{
    const struct {
        std::string_view arg;
        bool tls;
        std::string user, host;
        std::uint16_t port;
        std::string filter;
    } cases[] = {
        {"mqtt://broker/lab/t1", false, "", "broker", 1883, "lab/t1"},
        {"mqtts://broker/lab/t1", true, "", "broker", 8883, "lab/t1"},
        {"MQTT://127.0.0.1:1884/#", false, "", "127.0.0.1", 1884, "#"},
        {"mqtt://me@broker.example.org/lab/+/temp", false, "me", "broker.example.org", 1883, "lab/+/temp"},
        {"mqtts://me@[::1]:8884/+", true, "me", "::1", 8884, "+"},
        {"mqtt://[::1]/a/b/#", false, "", "::1", 1883, "a/b/#"},
        {"mqtt://h/a b/ü/", false, "", "h", 1883, "a b/ü/"}, // any text, an empty last level too
        {"mqtt://h//x", false, "", "h", 1883, "/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.arg));
        std::string error;
        const auto address = ReadMqttAddress(c.arg, error);
        ASSERT_TRUE(address) << error;
        EXPECT_EQ(address->tls, c.tls);
        EXPECT_EQ(address->user, c.user);
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
        EXPECT_EQ(address->filter, c.filter);
    }
}

TEST(SourceAddress, MqttAddressesBadSayWhy)
{
    const std::string port = "the port is a number from 1 to 65535, not ";
    const std::string noTopic = "no topic: the address ends as /TOPIC, such as /lab/# or /+/temp";
    const std::string password = "a password does not go in the address, where the process list shows it: give it "
                                 "in CURVE_MQTT_PASSWORD or --password-file FILE";
    const struct {
        std::string_view arg;
        std::string error;
    } cases[] = {
        {"mqtt://broker", noTopic},
        {"mqtt://broker/", noTopic},
        {"mqtt://broker:1883", noTopic},
        {"mqtt://me:secret@broker/t", password},
        {"mqtt://me:@broker/t", password},
        {"mqtt://@broker/t", "an empty user before @"},
        {"mqtt:///t", "no broker: the address is mqtt://[USER@]HOST[:PORT]/TOPIC"},
        {"mqtt://:1883/t", "no broker: the address is mqtt://[USER@]HOST[:PORT]/TOPIC"},
        {"mqtt://h:/t", port + "\"\""},
        {"mqtt://h:0/t", port + "\"0\""},
        {"mqtt://h:65536/t", port + "\"65536\""},
        {"mqtt://h:x1/t", port + "\"x1\""},
        {"mqtt://[::1]:/t", port + "\"\""},
        {"mqtt://::1/t", "an IPv6 address goes in brackets, as in mqtt://[::1]/TOPIC"},
        {"mqtt://[::1/t", "an IPv6 address in brackets lacks its ]"},
        {"mqtt://[::1]x/t", "after ] comes :PORT or /TOPIC"},
        {"mqtt://h:1:2/t", "an IPv6 address goes in brackets, as in mqtt://[::1]/TOPIC"},
        {"mqtt://[::1]:1:2/t", port + "\"1:2\""},
        {"mqtt://h/lab/#/t", "# stands only for the whole last level of a topic, as in lab/#"},
        {"mqtt://h/lab#", "# stands only for the whole last level of a topic, as in lab/#"},
        {"mqtt://h/lab+/t", "+ stands only for a whole level of a topic, as in +/temp"},
        {"mqttx://h/t", "not an address, as mqtt://[USER@]HOST[:PORT]/TOPIC is"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ReadMqttAddress(c.arg, error)) << c.arg;
        EXPECT_EQ(error, c.error) << c.arg;
    }
}

TEST(SourceAddress, APasswordInTheAddressIsNeverShown)
{
    using curve::source::WithoutPassword;
    EXPECT_EQ(WithoutPassword("mqtt://me:secret@h/t"), "mqtt://me:***@h/t");
    EXPECT_EQ(WithoutPassword("mqtt://me:a@b@h:1/t@x"), "mqtt://me:***@h:1/t@x");
    EXPECT_EQ(WithoutPassword("mqtt://me@h:1/a:b@c"), "mqtt://me@h:1/a:b@c");
    EXPECT_EQ(WithoutPassword("mqtt://h:1/t"), "mqtt://h:1/t");
}

} // namespace
