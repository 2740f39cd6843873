// MQTT through a real broker: 100 topics, each publishing 100 messages a
// second for ten seconds, into one source subscribed to them all. Reports
// what arrived, how late the last came, and the CPU this process (the source
// and the publisher) and the broker used. Needs mosquitto; no Qt.
#include "FreePort.h"
#include "source/Source.h"

#include <mosquitto.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn does not pass the environment on by itself; main hands the broker this process's
// own.
extern char** environ;

namespace {

using curve::test::FreeTcpPort;

constexpr int Topics = 100;
constexpr int PerSecond = 100; // each topic
constexpr int Seconds = 10;

using Clock = std::chrono::steady_clock;

// Seconds of CPU a process used, user and system, from /proc.
double ProcessCpu(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The command name stands in parentheses and may itself hold spaces or a ')', so parsing
    // starts after the last one. Two characters on is field 3, which is why the count below begins
    // at 3.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    // Fields 14 and 15 are user and system time in clock ticks: 150 and 50 of them at 100 ticks a
    // second make 2.0 s.
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14)
            ticks += std::stod(field);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double OwnCpu()
{
    // RUSAGE_SELF sums all threads, so the publisher's network thread and any thread of the source
    // are counted along with the loops in main.
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    return use.ru_utime.tv_sec + use.ru_utime.tv_usec * 1e-6 + use.ru_stime.tv_sec + use.ru_stime.tv_usec * 1e-6;
}

} // namespace

int main()
{
    const char* broker = "/usr/sbin/mosquitto";
    if (::access(broker, X_OK) != 0) {
        std::fprintf(stderr, "mqtt_bench: needs %s (Debian: mosquitto)\n", broker);
        // 77 is the exit status that common test harnesses take to mean "skipped", which keeps an
        // absent broker apart from a failed run.
        return 77;
    }
    const std::uint16_t port = FreeTcpPort();
    const auto dir = std::filesystem::temp_directory_path() / ("curve-mqtt-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // broker is spawned to read the file.
    std::ofstream(dir / "broker.conf") << "listener " << port << " 127.0.0.1\nallow_anonymous true\nlog_dest none\n";
    const std::string conf = (dir / "broker.conf").string();
    char* argv[] = {const_cast<char*>(broker), const_cast<char*>("-c"), const_cast<char*>(conf.c_str()), nullptr};
    pid_t brokerPid = -1;
    if (::posix_spawn(&brokerPid, broker, nullptr, nullptr, argv, environ) != 0)
        return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    std::string error;
    auto source = curve::source::Source::Open("mqtt://127.0.0.1:" + std::to_string(port) + "/bench/#", error);
    if (!source) {
        std::fprintf(stderr, "mqtt_bench: %s\n", error.c_str());
        return 1;
    }
    // Neither the messages nor the callback given to Start are used; the loops below poll Take()
    // for the rows.
    source->SetMessageSink([](const std::string&) {});
    source->Start([] {});
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // connected and subscribed

    mosquitto_lib_init();
    mosquitto* publisher = mosquitto_new(nullptr, true, nullptr);
    // loop_start runs the network traffic on a thread of its own, so this thread is free to keep
    // time. It returns 0 on success, hence the bare test.
    if (mosquitto_connect(publisher, "127.0.0.1", port, 60) != MOSQ_ERR_SUCCESS || mosquitto_loop_start(publisher))
        return 1;
    // Read once everything is connected, so that start-up is not charged to the messages.
    const double brokerBefore = ProcessCpu(brokerPid), ownBefore = OwnCpu();
    const auto start = Clock::now();
    std::size_t got = 0;
    const auto take = [&] {
        for (const auto& block : source->Take())
            got += block.Count();
    };
    const int total = Topics * PerSecond * Seconds;
    for (int i = 0; i < PerSecond * Seconds; ++i) {
        for (int t = 0; t < Topics; ++t) {
            const std::string topic = "bench/t" + std::to_string(t), payload = std::to_string(i);
            // QoS 0 and not retained: nothing is acknowledged or sent again, so a lost message
            // shows up as a row missing from the total.
            mosquitto_publish(publisher, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 0,
                              false);
        }
        take();
        // The deadline counts from the start and not from the previous pass, so one slow pass does
        // not delay the rest: pass 0 ends at 10 ms, pass 999 at 10 s.
        std::this_thread::sleep_until(start + std::chrono::microseconds(1'000'000 / PerSecond * (i + 1)));
    }
    const auto sent = Clock::now();
    // Ends as soon as all 100,000 rows are in, or after five seconds; if rows are missing, the
    // lateness printed is therefore about 5000 ms.
    while (got < static_cast<std::size_t>(total) && Clock::now() - sent < std::chrono::seconds(5)) {
        take();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double late = std::chrono::duration<double>(Clock::now() - sent).count();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // Must come before the teardown: the broker's /proc entry has to exist still, and the cost of
    // disconnecting stays out of the figures.
    const double own = OwnCpu() - ownBefore, brokerCpu = ProcessCpu(brokerPid) - brokerBefore;
    mosquitto_loop_stop(publisher, true);
    mosquitto_destroy(publisher);
    source->Stop();
    ::kill(brokerPid, SIGTERM);
    ::waitpid(brokerPid, nullptr, 0);
    std::filesystem::remove_all(dir);

    std::printf("%d topics x %d messages/s for %d s: %zu of %d rows arrived, the last %.0f ms after the last sent\n",
                Topics, PerSecond, Seconds, got, total, late * 1000);
    std::printf("CPU: this process (source, publisher, taker) %.1f%%, broker %.1f%% of one core\n",
                100 * own / elapsed, 100 * brokerCpu / elapsed);
    return got == static_cast<std::size_t>(total) ? 0 : 1;
}
