// MQTT: topics to curves without a broker, then the real source against a
// mosquitto broker of the test's own on loopback, stopped and started again.
#include "FreePort.h"
#include "source/BadLines.h"
#include "source/MqttClient.h"
#include "source/Source.h"
#include "source/TopicCurves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace curve::source;
using namespace std::string_literals;

namespace {

using curve::test::FreeTcpPort;

// Blocks merged as the window merges them: a curve made later has no value on the rows before it.
struct Table {
    std::vector<std::string> names;
    std::vector<std::vector<double>> columns;
    std::size_t rows = 0;

    void Add(const Rows& block)
    {
        ASSERT_LE(block.names.size(), block.columns.size());
        ASSERT_EQ(block.columns.size(), names.size() + block.names.size()) << "a column for each curve known";
        names.insert(names.end(), block.names.begin(), block.names.end());
        columns.resize(names.size(), std::vector<double>(rows, Absent));
        for (std::size_t k = 0; k < block.columns.size(); ++k) {
            ASSERT_EQ(block.columns[k].size(), block.Count());
            columns[k].insert(columns[k].end(), block.columns[k].begin(), block.columns[k].end());
        }
        rows += block.Count();
    }

    // A curve's values (its last `last`), "-" where it has none: "21.5 - 22".
    std::string Column(const std::string& name, std::size_t last = SIZE_MAX) const
    {
        std::ostringstream out;
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (names[k] != name)
                continue;
            const std::size_t from = columns[k].size() - std::min(last, columns[k].size());
            for (std::size_t i = from; i < columns[k].size(); ++i) {
                out << (i > from ? " " : "");
                std::isnan(columns[k][i]) ? out << "-" : out << columns[k][i];
            }
            return out.str();
        }
        return "(no curve " + name + ")";
    }
};

struct Message {
    std::string topic, payload;
};

struct Reported {
    std::string place, text;
    std::uint64_t number;
    BadReason reason;
};

std::function<void(const BadLine&)> Into(std::vector<Reported>& bad)
{
    return [&bad](const BadLine& b) { bad.push_back({std::string(b.place), std::string(b.text), b.number, b.reason}); };
}

// Each message a block of its own when `blockEach`, else all in one.
Table Read(const std::vector<Message>& messages, std::vector<Reported>* bad = nullptr, bool blockEach = false)
{
    std::vector<Reported> ignored;
    TopicCurves curves(Into(bad ? *bad : ignored));
    Table table;
    Rows block;
    for (const auto& m : messages) {
        curves.Feed(m.topic, m.payload, block);
        if (blockEach) {
            table.Add(block);
            block = {};
        }
    }
    if (!blockEach)
        table.Add(block);
    return table;
}

TEST(TopicCurves, EachTopicIsACurveOrACurveAField)
{
    const struct {
        const char* what;
        std::vector<Message> messages;
        std::vector<std::pair<std::string, std::string>> curves; // name, values
    } cases[] = {
        {"a single value is the topic",
         {{"lab/t1", "21.5"}, {"lab/t2", "3\n"}, {"lab/t1", "22"}},
         {{"lab/t1", "21.5 - 22"}, {"lab/t2", "- 3 -"}}},
        {"labelled fields are the topic and the label",
         {{"lab/t1", "temp:21.5,hum:40"}, {"lab/t1", "hum:41"}, {"lab/t2", "temp=5"}},
         {{"lab/t1/temp", "21.5 - -"}, {"lab/t1/hum", "40 41 -"}, {"lab/t2/temp", "- - 5"}}},
        {"several lines in one message are rows of their own",
         {{"a", "1\n2\r\n# a comment\n\n3"}, {"b", "4\n"}},
         {{"a", "1 2 3 -"}, {"b", "- - - 4"}}},
        {"a header names the topic's columns, for its later messages only",
         {{"a", "temp,hum"}, {"b", "1,2"}, {"a", "21,40\n22,41"}},
         {{"a/temp", "- 21 22"}, {"a/hum", "- 40 41"}, {"b/1", "1 - -"}, {"b/2", "2 - -"}}},
        {"a header's x is read but X stays the row count",
         {{"a", "x,v\n10,1\n20,2"}, {"b", "3"}},
         {{"a/v", "1 2 -"}, {"b", "- - 3"}}},
        {"a single value first, then more: the rest numbered",
         {{"a", "1"}, {"a", "2,3"}},
         {{"a", "1 2"}, {"a/2", "- 3"}}},
        {"topics that look alike stay apart",
         {{"a/b", "1"}, {"a", "b:2"}, {"a/b/", "3"}},
         {{"a/b", "1 - -"}, {"a/b/", "- - 3"}}},
        {"a bad message makes no row and no curve",
         {{"a", "oops"}, {"a", ""}, {"a", "1"}},
         {{"a", "1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool blockEach : {false, true}) {
            SCOPED_TRACE(blockEach ? "a block each message" : "one block");
            const Table table = Read(c.messages, nullptr, blockEach);
            for (const auto& [name, values] : c.curves)
                EXPECT_EQ(table.Column(name), values) << name;
        }
    }
    // Two curves may share a name (a/b and a's b), still two curves.
    const Table same = Read({{"a/b", "1"}, {"a", "b:2"}});
    EXPECT_EQ(same.names, (std::vector<std::string>{"a/b", "a/b"}));
    EXPECT_EQ(same.rows, 2u);
}

TEST(TopicCurves, BadLinesSayTheirTopicAndItsLineNumber)
{
    std::vector<Reported> bad;
    Read({{"a", "1\n2"}, {"b", "x"}, {"a", "3\ny\n4"}}, &bad);
    ASSERT_EQ(bad.size(), 2u);
    EXPECT_EQ(bad[0].place, "b");
    EXPECT_EQ(bad[0].number, 1u);
    EXPECT_EQ(bad[1].place, "a");
    EXPECT_EQ(bad[1].number, 4u) << "a's lines counted across its messages";
    EXPECT_EQ(bad[1].text, "y");

    std::string told;
    BadLineReport report("mqtt://h/#", [&](const std::string& l) { told = l; });
    report.Bad({4, "y", false, BadReason::NotANumber, 0, "lab/\x1b[2J"}, 0);
    EXPECT_EQ(told, "curve: mqtt://h/#: lab/\\x1B[2J:4: skipped, not a number: \"y\"");
}

TEST(TopicCurves, AMessageOverTheLimitIsDroppedWhole)
{
    std::vector<Reported> bad;
    TopicCurves curves(Into(bad));
    curves.SetMostMessage(8);
    Rows block;
    curves.Feed("a", "1\n2\n3\n4\n", block);  // 8 bytes: kept
    curves.Feed("a", "5\n6\n7\n8\n9", block); // 9 bytes: none of it
    curves.Feed("b", "123456789", block);
    Table table;
    table.Add(block);
    EXPECT_EQ(table.Column("a"), "1 2 3 4");
    EXPECT_EQ(table.names.size(), 1u) << "b made no curve";
    ASSERT_EQ(bad.size(), 2u);
    EXPECT_EQ(bad[0].reason, BadReason::MessageTooLarge);
    EXPECT_EQ(bad[0].place, "a");
    EXPECT_EQ(bad[0].number, 5u);
    EXPECT_EQ(bad[0].text, "5");
    EXPECT_EQ(bad[1].place, "b");
}

// A row costs a value for every curve: a long message of short lines under
// many curves is handed over in blocks as it is read, not held whole.
TEST(TopicCurves, ALongMessageIsHandedOverInBlocks)
{
    constexpr std::size_t Curves = 200, Lines = 25000;
    std::string wide; // longer than a piece, so cut between pieces
    for (std::size_t k = 0; k < Curves; ++k)
        wide += (k ? ",sensor_" : "sensor_") + std::to_string(k) + "_reading_of_the_day:1";
    ASSERT_GT(wide.size(), TopicCurves::Piece);
    std::string many;
    for (std::size_t i = 0; i < Lines; ++i)
        many += "sensor_7_reading_of_the_day:" + std::to_string(i) + "\n";
    TopicCurves curves(nullptr);
    Table table;
    std::size_t largest = 0;
    const auto handOver = [&](Rows& block) {
        largest = std::max(largest, block.Count() * block.columns.size());
        table.Add(block);
        block = {};
    };
    Rows block;
    curves.Feed("t", wide, block, handOver);
    curves.Feed("t", many, block, handOver);
    handOver(block);
    EXPECT_EQ(table.names.size(), Curves);
    EXPECT_EQ(table.rows, Lines + 1);
    EXPECT_EQ(table.columns[7].back(), double(Lines - 1));
    EXPECT_EQ(table.columns[0][0], 1);
    // At most a block and the rows of one piece (a line at least two bytes).
    EXPECT_LE(largest, TopicCurves::MostBlock + TopicCurves::Piece / 2 * Curves);
}

// One cap for all topics: their curves together, and the topics themselves.
TEST(TopicCurves, TheCurvesOfAllTopicsShareTheCap)
{
    constexpr std::size_t Most = LineReader::MaxCurves;
    std::vector<Reported> bad;
    TopicCurves curves(Into(bad));
    Rows block;
    curves.Feed("wide", "a:1,b:2", block);
    for (std::size_t i = 0; curves.Curves() < Most - 1; ++i)
        curves.Feed("t" + std::to_string(i), "1", block);
    EXPECT_TRUE(bad.empty());
    curves.Feed("wide", "c:3,d:4", block); // two more do not fit
    curves.Feed("wide", "c:3", block);     // one does
    EXPECT_EQ(curves.Curves(), Most);
    curves.Feed("one-too-many", "5", block);
    curves.Feed("wide", "a:6", block); // known curves still take values
    EXPECT_EQ(curves.Curves(), Most);
    ASSERT_EQ(bad.size(), 2u);
    EXPECT_EQ(bad[0].place, "wide");
    EXPECT_EQ(bad[0].reason, BadReason::TooManyCurves);
    EXPECT_EQ(bad[1].place, "one-too-many");
    EXPECT_EQ(bad[1].reason, BadReason::TooManyCurves);
    Table table;
    table.Add(block);
    EXPECT_EQ(table.names.size(), Most);
    EXPECT_EQ(table.names.back(), "wide/c");
    EXPECT_EQ(table.columns.back()[Most - 2], 3) << "the row of c:3";
    EXPECT_EQ(table.columns[0].back(), 6);
}

// Topics with no good line yet hold a reader each: they are capped too.
TEST(TopicCurves, TopicsAreCappedThoughTheyMadeNoCurve)
{
    std::vector<Reported> bad;
    TopicCurves curves(Into(bad));
    Rows block;
    for (std::size_t i = 0; i < TopicCurves::MaxTopics; ++i)
        curves.Feed("t" + std::to_string(i), "junk", block);
    EXPECT_EQ(curves.Topics(), TopicCurves::MaxTopics);
    bad.clear();
    curves.Feed("late", "1", block);
    EXPECT_EQ(curves.Topics(), TopicCurves::MaxTopics);
    EXPECT_EQ(curves.Curves(), 0u);
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0].reason, BadReason::TooManyCurves);
    curves.Feed("t0", "2", block); // a known topic still makes its curve
    EXPECT_EQ(curves.Curves(), 1u);
}

TEST(PasswordFile, ItsFirstLineIsThePassword)
{
    const auto path = std::filesystem::temp_directory_path() / ("curve-password-" + std::to_string(::getpid()));
    const struct {
        std::string text, password;
    } cases[] = {
        {"s3cret\nsecond line", "s3cret"},
        {"s3cret\r\n", "s3cret"},
        {"with spaces \n", "with spaces "},
        {"no newline", "no newline"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::ofstream(path) << c.text;
        std::string password = "left from before", error;
        EXPECT_TRUE(ReadPasswordFile(path.string(), password, error)) << error;
        EXPECT_EQ(password, c.password) << c.text;
    }
    std::filesystem::remove(path);
    std::string password, error;
    EXPECT_FALSE(ReadPasswordFile(path.string(), password, error));
    EXPECT_EQ(error, "cannot read the password in " + path.string() + ": No such file or directory");
}

// A program on the PATH, or empty.
std::string Found(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0)
            return dir + "/" + name;
    for (const char* dir : {"/usr/sbin", "/sbin"}) // the broker lives in sbin
        if (::access((std::string(dir) + "/" + name).c_str(), X_OK) == 0)
            return std::string(dir) + "/" + name;
    return {};
}

// `quiet`: its standard error, progress and all, goes nowhere.
pid_t Spawn(const std::vector<std::string>& args, bool quiet = false)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (quiet)
        ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

bool Accepts(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    where.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
    ::close(fd);
    return ok;
}

template <class Done> bool Eventually(Done done, std::chrono::seconds within = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A mosquitto broker of our own on a free loopback port, which a test may stop and start again there.
class Broker : public ::testing::Test {
protected:
    void SetUp() override
    {
        broker_ = Found("mosquitto");
        publisher_ = Found("mosquitto_pub");
        if (broker_.empty() || publisher_.empty())
            GTEST_SKIP() << "needs mosquitto and mosquitto_pub (Debian: mosquitto, mosquitto-clients)";
        dir_ = std::filesystem::temp_directory_path() / ("curve-mqtt-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        port = FreeTcpPort();
        Configure("allow_anonymous true\n");
        StartBroker();
    }
    void TearDown() override
    {
        StopBroker();
        if (!dir_.empty())
            std::filesystem::remove_all(dir_);
    }

    void Configure(const std::string& access)
    {
        std::ofstream(dir_ / "broker.conf") << "listener " << port << " 127.0.0.1\nlog_dest none\n" << access;
    }
    std::filesystem::path File(const std::string& name) const { return dir_ / name; }
    // The broker started again keeping what it retains on disk across restarts.
    void StartKeepingOnDisk()
    {
        StopBroker();
        const auto store = File("store");
        std::filesystem::create_directories(store);
        // Started as root, the broker writes it as the user it becomes.
        std::filesystem::permissions(store, std::filesystem::perms::all, std::filesystem::perm_options::add);
        Configure("allow_anonymous true\npersistence true\npersistence_location " + store.string() + "/\n");
        StartBroker();
    }
    // The broker stopped and set to let in only "me" with the password
    // "s3cret" once started again; false without mosquitto_passwd.
    bool LetsOnlyMeIn()
    {
        const std::string passwd = Found("mosquitto_passwd");
        if (passwd.empty())
            return false;
        StopBroker();
        const pid_t made = Spawn({passwd, "-c", "-b", File("passwords").string(), "me", "s3cret"});
        if (made <= 0) {
            ADD_FAILURE() << "mosquitto_passwd did not start";
            return false;
        }
        ::waitpid(made, nullptr, 0);
        Configure("allow_anonymous false\npassword_file " + File("passwords").string() + "\n");
        return true;
    }
    void StartBroker()
    {
        pid_ = Spawn({broker_, "-c", (dir_ / "broker.conf").string()});
        ASSERT_GT(pid_, 0);
        ASSERT_TRUE(Eventually([&] { return Accepts(port); })) << "the broker never listened on " << port;
    }
    // Asked to end, so it keeps what it was told to keep; one that has not
    // ended within seconds (a busy machine, a signal it missed) is killed,
    // so no test waits for it for ever.
    void StopBroker()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        if (!Eventually([&] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; }, std::chrono::seconds(10))) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    void Publish(const std::string& topic, const std::string& payload)
    {
        std::vector<std::string> args{publisher_, "-h", "127.0.0.1", "-p", std::to_string(port)};
        args.insert(args.end(), {"-t", topic, "-m", payload});
        args.insert(args.end(), publishAs.begin(), publishAs.end());
        const pid_t pid = Spawn(args);
        ASSERT_GT(pid, 0);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "mosquitto_pub " << topic;
    }
    std::string Address(const std::string& filter) const
    {
        return "mqtt://127.0.0.1:" + std::to_string(port) + "/" + filter;
    }

    std::uint16_t port = 0;
    std::vector<std::string> publishAs; // -u USER -P PASSWORD

private:
    std::string broker_, publisher_;
    std::filesystem::path dir_;
    pid_t pid_ = -1;
};

// The source as the window takes it, with what it says.
class Watched {
public:
    explicit Watched(Source& source) : source_(source)
    {
        source.SetMessageSink([this](const std::string& l) {
            std::lock_guard lock(m_);
            messages_.push_back(l);
        });
        source.Start([] {});
    }
    // Takes what waits until `done` holds of it.
    bool Until(const std::function<bool(const Table&, const std::vector<std::string>&)>& done)
    {
        return Eventually([&] {
            for (const auto& block : source_.Take())
                table_.Add(block);
            std::lock_guard lock(m_);
            return done(table_, messages_);
        });
    }
    // Until a row has come, `publish` called again each try: the subscription
    // is made once connected, so a first message may come before it.
    bool Reaches(const std::function<void()>& publish)
    {
        for (int i = 0; i < 100; ++i) {
            publish();
            const std::size_t rows = table_.rows;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
            while (std::chrono::steady_clock::now() < deadline) {
                for (const auto& block : source_.Take())
                    table_.Add(block);
                if (table_.rows > rows)
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        return false;
    }
    const Table& Got() const { return table_; }
    std::vector<std::string> Messages()
    {
        std::lock_guard lock(m_);
        return messages_;
    }

private:
    Source& source_;
    Table table_;
    std::mutex m_;
    std::vector<std::string> messages_;
};

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(Broker, WildcardTopicsBecomeNamedCurves)
{
    std::string error;
    auto source = Source::Open(Address("lab/#"), error);
    ASSERT_TRUE(source) << error;
    Watched got(*source);
    ASSERT_TRUE(got.Reaches([&] { Publish("lab/sync", "0"); }));
    Publish("lab/t1", "temp:21.5,hum:40");
    Publish("lab/t2", "7\n8");
    Publish("elsewhere", "99"); // not subscribed to
    Publish("lab/t1", "hum:41");
    EXPECT_TRUE(got.Until([](const Table& t, auto&) { return t.Column("lab/t1/hum").ends_with("41"); }));
    const Table& t = got.Got();
    EXPECT_EQ(t.names, (std::vector<std::string>{"lab/sync", "lab/t1/temp", "lab/t1/hum", "lab/t2"}));
    EXPECT_EQ(t.Column("lab/t1/temp", 4), "21.5 - - -");
    EXPECT_EQ(t.Column("lab/t1/hum", 4), "40 - - 41");
    EXPECT_EQ(t.Column("lab/t2", 4), "- 7 8 -");
    EXPECT_TRUE(Has(got.Messages(), "curve: " + Address("lab/#") + ": connected"));
    source->Stop();
}

// The broker gone and back on its port: said once each way, and the curves
// carry on, subscribed again; no curve is made twice.
TEST_F(Broker, ABrokerGoneAndBackIsSubscribedToAgain)
{
    std::string error;
    const std::string name = "curve: " + Address("lab/+");
    auto source = Source::Open(Address("lab/+"), error);
    ASSERT_TRUE(source) << error;
    Watched got(*source);
    ASSERT_TRUE(got.Reaches([&] { Publish("lab/t1", "1"); }));
    StopBroker();
    EXPECT_TRUE(got.Until([&](auto&, auto& m) { return Has(m, name + ": broker unreachable; trying again"); }));
    std::this_thread::sleep_for(std::chrono::seconds(2)); // a few tries while it is away
    StartBroker();
    EXPECT_TRUE(got.Until([&](auto&, auto& m) { return std::count(m.begin(), m.end(), name + ": connected") == 2; }));
    ASSERT_TRUE(got.Reaches([&] { Publish("lab/t1", "2"); }));
    Publish("lab/t2", "3");
    EXPECT_TRUE(got.Until([](const Table& t, auto&) { return t.Column("lab/t2", 1) == "3"; }));
    EXPECT_EQ(got.Got().names, (std::vector<std::string>{"lab/t1"s, "lab/t2"s}));
    EXPECT_EQ(got.Got().Column("lab/t1").back(), '-');
    EXPECT_TRUE(got.Got().Column("lab/t1").ends_with("2 -"));
    const auto told = got.Messages();
    EXPECT_EQ(std::count(told.begin(), told.end(), name + ": broker unreachable; trying again"), 1) << "said once";
    source->Stop();
}

// What the broker retained comes again each time we subscribe: on the first
// subscription it is the latest reading and taken; after the broker came
// back (it kept the message on disk) it is a replay, so readings 5, 6 stay
// 5, 6 rather than growing a stale 6 at every reconnection.
TEST_F(Broker, ARetainedReadingIsTakenOnceAcrossAReconnection)
{
    ASSERT_NO_FATAL_FAILURE(StartKeepingOnDisk());
    // The broker replays what it kept: the newest reading, kept too (a), or
    // the first while the newest was not kept (b).
    struct Case {
        std::string filter, topic;
        bool newestKept;
    };
    for (const Case& c : {Case{"a/#", "a/t", true}, Case{"b/#", "b/t", false}}) {
        SCOPED_TRACE(c.topic);
        publishAs = {"-r"};
        Publish(c.topic, "5"); // before we subscribe
        std::string error;
        const std::string name = "curve: " + Address(c.filter);
        auto source = Source::Open(Address(c.filter), error);
        ASSERT_TRUE(source) << error;
        Watched got(*source);
        ASSERT_TRUE(got.Until([&](const Table& t, auto&) { return t.Column(c.topic) == "5"; }));
        if (!c.newestKept)
            publishAs = {};
        Publish(c.topic, "6");
        ASSERT_TRUE(got.Until([&](const Table& t, auto&) { return t.Column(c.topic) == "5 6"; }));
        StopBroker();
        ASSERT_NO_FATAL_FAILURE(StartBroker());
        EXPECT_TRUE(got.Until([&](auto&, auto& m) { return std::count(m.begin(), m.end(), name + ": connected") == 2; }));
        publishAs = {};
        // Once a message after the resubscription is in, the replay would be too.
        ASSERT_TRUE(got.Reaches([&] { Publish(c.filter.substr(0, 2) + "mark", "1"); }));
        source->Stop();
        std::istringstream column(got.Got().Column(c.topic));
        std::vector<std::string> readings;
        for (std::string value; column >> value;)
            if (value != "-")
                readings.push_back(value);
        EXPECT_EQ(readings, (std::vector<std::string>{"5", "6"}));
    }
}

// Stepped at `now` (the test's clock) until the client waits for its next
// attempt; how long that is, in ms. `done`, when given, ends it sooner.
int StepUntilPaused(MqttClient& client, double now, const std::function<bool()>& done = {})
{
    int wait = client.Step(now, 16);
    for (int turn = 0; turn < 500 && client.Fd() >= 0 && !(done && done()); ++turn) {
        pollfd ready{client.Fd(), static_cast<short>(POLLIN | (client.WantsWrite() ? POLLOUT : 0)), 0};
        ::poll(&ready, 1, 20);
        wait = client.Step(now, 16);
    }
    return wait;
}

// A reading kept by the broker while we were away is new, though it comes
// as a replay does: the client, stepped by hand, is away until stepped again.
TEST_F(Broker, ARetainedReadingPublishedWhileAwayIsTaken)
{
    ASSERT_NO_FATAL_FAILURE(StartKeepingOnDisk());
    publishAs = {"-r"};
    Publish("lab/t", "5");
    std::string error;
    auto client = MqttClient::Make(*ReadMqttAddress(Address("lab/#"), error), error);
    ASSERT_TRUE(client) << error;
    std::vector<std::string> got;
    client->SetHandlers([&](std::string_view, std::string_view payload) { got.emplace_back(payload); },
                        [](const std::string&) {});
    double now = 0;
    const auto stepUntil = [&](std::size_t readings) {
        for (int attempt = 0; attempt < 4 && got.size() < readings; ++attempt)
            now += StepUntilPaused(*client, now, [&] { return got.size() >= readings; }) / 1000.0;
    };
    stepUntil(1);
    Publish("lab/t", "6");
    stepUntil(2);
    ASSERT_EQ(got, (std::vector<std::string>{"5", "6"}));
    StopBroker();
    ASSERT_NO_FATAL_FAILURE(StartBroker());
    Publish("lab/t", "7"); // kept by the broker before the client is stepped again
    stepUntil(3);
    EXPECT_EQ(got, (std::vector<std::string>{"5", "6", "7"}));
}

// A broker away long enough brings the pause to its most; once connected it
// is the first again, so a loss right after is tried again at once rather
// than after 4 s, and messages are not lost meanwhile.
TEST_F(Broker, ThePauseIsSmallAgainOnceConnected)
{
    StopBroker();
    std::string error;
    auto client = MqttClient::Make(*ReadMqttAddress(Address("#"), error), error);
    ASSERT_TRUE(client) << error;
    std::vector<std::string> told;
    client->SetHandlers([](std::string_view, std::string_view) {}, [&](const std::string& n) { told.push_back(n); });
    double now = 0;
    int wait = 0;
    for (int attempt = 0; attempt < 6; ++attempt) { // 0.25, 0.5, ... 4 s
        wait = StepUntilPaused(*client, now);
        now += wait / 1000.0;
    }
    ASSERT_EQ(wait, 4000);
    ASSERT_NO_FATAL_FAILURE(StartBroker());
    StepUntilPaused(*client, now, [&] { return told.back() == "connected"; });
    ASSERT_EQ(told.back(), "connected");
    StopBroker();
    EXPECT_EQ(StepUntilPaused(*client, now), 250);
}

// No broker at first is no error: it may come.
TEST_F(Broker, ABrokerNotThereAtFirstIsWaitedFor)
{
    StopBroker();
    std::string error;
    auto source = Source::Open(Address("#"), error);
    ASSERT_TRUE(source) << error;
    Watched got(*source);
    EXPECT_TRUE(got.Until([&](auto&, auto& m) { return !m.empty(); }));
    EXPECT_EQ(got.Messages().front(), "curve: " + Address("#") + ": broker unreachable; trying again");
    StartBroker();
    ASSERT_TRUE(got.Reaches([&] { Publish("a", "1"); }));
    // Stopped while connected, it stops at once.
    const auto before = std::chrono::steady_clock::now();
    source->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

// A broker given by name: looked up apart before each attempt, then
// connected to; a name not found says why and is tried again.
TEST_F(Broker, ABrokerByNameIsLookedUpAndANameNotFoundSaysWhy)
{
    std::string error;
    const std::string byName = "mqtt://localhost:" + std::to_string(port) + "/#";
    auto source = Source::Open(byName, error);
    ASSERT_TRUE(source) << error;
    Watched got(*source);
    ASSERT_TRUE(got.Reaches([&] { Publish("a", "1"); }));
    EXPECT_TRUE(Has(got.Messages(), "curve: " + byName + ": connected"));
    source->Stop();

    const std::string nowhere = "mqtt://no-such-host.invalid:" + std::to_string(port) + "/#";
    auto lost = Source::Open(nowhere, error);
    ASSERT_TRUE(lost) << error;
    Watched told(*lost);
    EXPECT_TRUE(told.Until([&](auto&, auto& m) { return !m.empty(); }));
    const std::string first = told.Messages().front();
    EXPECT_TRUE(first.starts_with("curve: " + nowhere + ": broker unreachable (cannot look up no-such-host.invalid: "))
        << first;
    EXPECT_TRUE(first.ends_with("); trying again")) << first;
    lost->Stop();
}

// Whatever a message holds, the worst it does is a line in the report.
TEST_F(Broker, BadAndOversizedMessagesChangeNothingButTheReport)
{
    std::string error;
    auto source = Source::Open(Address("#"), error);
    ASSERT_TRUE(source) << error;
    source->SetMostMessage(16);
    Watched got(*source);
    ASSERT_TRUE(got.Reaches([&] { Publish("a", "1"); }));
    Publish("b", "\x01\x7fgarbage");
    Publish("a", std::string(17, '2'));
    Publish("a", "3");
    EXPECT_TRUE(got.Until([](const Table& t, auto&) { return t.Column("a", 1) == "3"; }));
    const std::string name = "curve: " + Address("#");
    const auto told = got.Messages();
    const std::string all = ::testing::PrintToString(told);
    EXPECT_TRUE(Has(told, name + ": b:1: skipped, not a number: \"\\x01\\x7Fgarbage\"")) << all;
    EXPECT_TRUE(std::any_of(told.begin(), told.end(), [&](const std::string& l) {
        return l.starts_with(name + ": a:") && l.find("a message larger than 1 MiB, dropped: \"2222") != l.npos;
    })) << all;
    EXPECT_EQ(got.Got().names, std::vector<std::string>{"a"});
    source->Stop();
}

// The password given apart logs the user in; without it the broker's refusal
// is said once, and the password is never shown.
TEST_F(Broker, AUserLogsInWithThePasswordGivenApart)
{
    if (!LetsOnlyMeIn())
        GTEST_SKIP() << "needs mosquitto_passwd (Debian: mosquitto)";
    ASSERT_NO_FATAL_FAILURE(StartBroker());
    publishAs = {"-u", "me", "-P", "s3cret"};
    const std::string address = Address("#").replace(0, 7, "mqtt://me@");
    const std::string name = "curve: " + address;
    std::string error;

    auto refused = Source::Open(address, error);
    ASSERT_TRUE(refused) << error;
    EXPECT_TRUE(refused->TakesPassword());
    Watched without(*refused);
    EXPECT_TRUE(without.Until([&](auto&, auto& m) { return !m.empty(); }));
    std::this_thread::sleep_for(std::chrono::seconds(1)); // tried again meanwhile
    refused->Stop();
    const auto told = without.Messages();
    ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
    EXPECT_TRUE(told[0].starts_with(name + ": broker refused us (") && told[0].ends_with("); trying again")) << told[0];

    auto source = Source::Open(address, error);
    ASSERT_TRUE(source) << error;
    source->SetPassword("s3cret");
    Watched got(*source);
    ASSERT_TRUE(got.Reaches([&] { Publish("a", "1"); }));
    for (const auto& line : got.Messages())
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    source->Stop();
}

// A broker away, then back but refusing us: each told once, and the state
// the window shows is the one that holds now.
TEST_F(Broker, ARefusalAfterAnOutageIsToldToo)
{
    if (!LetsOnlyMeIn())
        GTEST_SKIP() << "needs mosquitto_passwd (Debian: mosquitto)";
    const std::string address = Address("#").replace(0, 7, "mqtt://me@");
    const std::string name = "curve: " + address + ": ";
    std::string error;
    auto source = Source::Open(address, error);
    ASSERT_TRUE(source) << error;
    source->SetPassword("wrong");
    Watched got(*source);
    ASSERT_TRUE(got.Until([&](auto&, auto& m) { return !m.empty(); }));
    EXPECT_EQ(source->Status(), "broker unreachable; trying again");
    ASSERT_NO_FATAL_FAILURE(StartBroker());
    ASSERT_TRUE(got.Until([&](auto&, auto& m) { return m.size() >= 2; }));
    std::this_thread::sleep_for(std::chrono::seconds(1)); // tried again meanwhile
    source->Stop();
    const auto told = got.Messages();
    ASSERT_EQ(told.size(), 2u) << ::testing::PrintToString(told);
    EXPECT_EQ(told[0], name + "broker unreachable; trying again");
    EXPECT_TRUE(told[1].starts_with(name + "broker refused us (") && told[1].ends_with("); trying again")) << told[1];
    EXPECT_EQ(name + source->Status(), told[1]);
}

// mqtts:// speaks TLS and checks the certificate: one signed by nobody the
// system trusts is refused, and said once with why.
TEST_F(Broker, AnUntrustedCertificateIsRefused)
{
    const std::string openssl = Found("openssl");
    if (openssl.empty())
        GTEST_SKIP() << "needs openssl to make a certificate";
    StopBroker();
    const std::string key = File("key.pem").string(), cert = File("cert.pem").string();
    const pid_t made = Spawn({openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                              "-subj", "/CN=127.0.0.1", "-days", "1"},
                             true);
    ASSERT_GT(made, 0);
    int status = 0;
    ::waitpid(made, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Started as root, the broker reads it as the user it becomes.
    std::filesystem::permissions(key, std::filesystem::perms::others_read, std::filesystem::perm_options::add);
    Configure("allow_anonymous true\ncertfile " + cert + "\nkeyfile " + key + "\n");
    ASSERT_NO_FATAL_FAILURE(StartBroker());
    const std::string address = Address("#").replace(0, 4, "mqtts");
    std::string error;
    auto source = Source::Open(address, error);
    ASSERT_TRUE(source) << error;
    Watched got(*source);
    EXPECT_TRUE(got.Until([&](auto&, auto& m) { return !m.empty(); }));
    std::this_thread::sleep_for(std::chrono::seconds(1)); // tried again meanwhile
    source->Stop();
    const std::string told = "curve: " + address + ": broker unreachable (A TLS error occurred.); trying again";
    EXPECT_EQ(got.Messages(), std::vector<std::string>{told});
}

} // namespace
