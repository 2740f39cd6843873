// The program's newer sources as a user runs them, each beside the same
// values through a pipe into the same binary, on a display server of its own
// and watched from outside as pipe_bench watches it:
//
// - MQTT: a mosquitto broker started on a free loopback port, curve
//   subscribed to bench/#, 100 topics each published 100 times a second (one
//   value a message, QoS 0) by a libmosquitto client in this process. Beside
//   it the same 10^4 values a second through a pipe twice: as 100 labelled
//   fields a line every 10 ms (the same values into the same curves), and as
//   one labelled field a line, 10^4 lines a second (the same rows as the
//   topics make: one value and 99 gaps each). Then the latency from a
//   publish, or a write, to the chart's first changed pixel.
// - A serial port at 115200 baud: a pseudo-terminal pair made here, curve on
//   its terminal end, lines written at the line's byte rate; beside it the
//   same lines at the same pace through a pipe. Every line is checked by
//   saving the chart's data (Ctrl+S, as a user does) and comparing it.
//
//   source_bench_outside [--rounds R] [--mqtt-seconds S] [--serial-seconds S]
//                        [--skip mqtt,latency,serial] [--curve PATH]
#include "FreePort.h"
#include "OwnDisplay.h"
#include "ProcCpu.h"
#include "ProgramUnderTest.h"
#include "RoundStats.h"
#include "ScreenObserver.h"

#include <mosquitto.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using curve::test::FreeTcpPort;

using namespace bench;

constexpr int Topics = 100;
constexpr int PerTopic = 100; // messages a second, each topic
constexpr double Baud = 115200;
constexpr double BytesPerSecond = Baud / 10; // 8N1: ten bits a byte

struct Setup {
    std::string display, curve, scratch;
    pid_t xvfb = -1;
    Rect chart;
    double mqttSeconds = 10, serialSeconds = 60;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A random walk per curve with two decimals, as sensors print them.
class Walks {
public:
    explicit Walks(int curves) : values_(static_cast<std::size_t>(curves), 100.0) {}
    std::string Next(int curve)
    {
        double& v = values_[static_cast<std::size_t>(curve)];
        v += step_(rng_);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", v);
        return buf;
    }

private:
    std::vector<double> values_;
    std::mt19937_64 rng_{7};
    std::uniform_real_distribution<double> step_{-1, 1};
};

// ---- the broker and the publisher

bool Accepts(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    where.sin_port = htons(port);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
    close(fd);
    return ok;
}

struct Broker {
    pid_t pid = -1;
    std::uint16_t port = 0;
};

Broker StartBroker(const Setup& s)
{
    Broker b;
    b.port = FreeTcpPort();
    const std::string conf = s.scratch + "/broker.conf";
    std::ofstream(conf) << "listener " << b.port << " 127.0.0.1\nallow_anonymous true\nlog_dest none\n";
    b.pid = Spawn({"/usr/sbin/mosquitto", "-c", conf}, "");
    if (!WaitFor([&] { return Accepts(b.port); }, 10)) {
        End(b.pid);
        b.pid = -1;
    }
    return b;
}

class Publisher {
public:
    explicit Publisher(std::uint16_t port) : m_(mosquitto_new(nullptr, true, nullptr))
    {
        ok_ = m_ && mosquitto_connect(m_, "127.0.0.1", port, 60) == MOSQ_ERR_SUCCESS &&
              mosquitto_loop_start(m_) == MOSQ_ERR_SUCCESS;
    }
    ~Publisher()
    {
        if (!m_)
            return;
        mosquitto_disconnect(m_);
        mosquitto_loop_stop(m_, false);
        mosquitto_destroy(m_);
    }
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    bool Ok() const { return ok_; }
    void Publish(int topic, const std::string& payload)
    {
        const std::string name = "bench/t" + std::to_string(topic);
        mosquitto_publish(m_, nullptr, name.c_str(), static_cast<int>(payload.size()), payload.data(), 0, false);
    }

private:
    mosquitto* m_;
    bool ok_ = false;
};

// ---- one run of the program and what it cost

// How the values reach the program.
enum class Way { Mqtt, PipeWide, PipeNarrow };
const char* Name(Way w)
{
    if (w == Way::Mqtt)
        return "MQTT, 100 topics";
    return w == Way::PipeWide ? "pipe, 100 fields a line" : "pipe, 1 field a line";
}

struct Run {
    pid_t pid = -1;
    int in = -1; // a pipe's write end, or -1
    Window w = 0;
    std::string err; // its standard error, a file
};

Run Launch(const Setup& s, Observer& screen, const std::vector<std::string>& args, bool piped, const char* tag)
{
    Run r;
    int p[2] = {-1, -1};
    if (piped && pipe2(p, O_CLOEXEC) != 0)
        return r;
    r.err = s.scratch + "/" + tag + ".err";
    const int err = open(r.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<std::string> argv{s.curve};
    argv.insert(argv.end(), args.begin(), args.end());
    r.pid = Spawn(argv, s.display, p[0], -1, err);
    close(err);
    if (piped)
        close(p[0]);
    r.in = p[1];
    r.w = screen.WaitForClient(r.pid, 30);
    return r;
}

void Finish(Run& r)
{
    if (r.in >= 0)
        close(r.in);
    End(r.pid);
}

// One tick's values, 100 curves: sent the chosen way.
void SendTick(Way way, Run& r, Publisher* pub, Walks& walks)
{
    std::string text;
    for (int t = 0; t < Topics; ++t) {
        const std::string v = walks.Next(t);
        if (way == Way::Mqtt)
            pub->Publish(t, v);
        else
            text += "t" + std::to_string(t) + ":" + v + (way == Way::PipeWide && t + 1 < Topics ? "," : "\n");
    }
    if (way != Way::Mqtt)
        WriteAll(r.in, text);
}

// Ticks until the chart's pixels change: the subscription is in place, the curves made.
bool SendUntilDrawn(Way way, const Setup& s, Observer& screen, Run& r, Publisher* pub, Walks& walks)
{
    screen.Watch(r.w, s.chart);
    bool drawn = false;
    for (int i = 0; i < 100 && !drawn; ++i) {
        SendTick(way, r, pub, walks);
        drawn = !std::isnan(screen.Pump(0.1));
    }
    screen.Unwatch();
    return drawn;
}

struct Cost {
    std::vector<double> procUs, xUs; // per value, by round
    std::vector<double> residentMb;  // the program's at the end
};

// What a process holds in memory now (VmRSS), in MB.
double ResidentMb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024;
    return NAN;
}

// 100 curves × 100 values a second for `seconds`: CPU of the program and of the server per value.
void Rate(const Setup& s, Observer& screen, Way way, std::uint16_t port, Cost& out)
{
    std::unique_ptr<Publisher> pub;
    std::vector<std::string> args{"-"};
    if (way == Way::Mqtt) {
        pub = std::make_unique<Publisher>(port);
        args = {"mqtt://127.0.0.1:" + std::to_string(port) + "/bench/#"};
    }
    Run r = Launch(s, screen, args, way != Way::Mqtt, "rate");
    Walks walks(Topics);
    if (!r.w || (pub && !pub->Ok()) || !SendUntilDrawn(way, s, screen, r, pub.get(), walks)) {
        std::fprintf(stderr, "%s: the program did not draw\n", Name(way));
        Finish(r);
        return;
    }
    WaitIdle(screen, r.pid);
    const long ticks = static_cast<long>(s.mqttSeconds * PerTopic);
    const double c0 = CpuNs(r.pid), x0 = CpuNs(s.xvfb), start = Now();
    for (long i = 0; i < ticks; ++i) {
        SleepUntil(start + static_cast<double>(i) / PerTopic);
        SendTick(way, r, pub.get(), walks);
        screen.Pump(0);
    }
    SleepUntil(start + s.mqttSeconds + 0.2);
    const double values = static_cast<double>(ticks) * Topics;
    out.procUs.push_back((CpuNs(r.pid) - c0) / 1e3 / values);
    out.xUs.push_back((CpuNs(s.xvfb) - x0) / 1e3 / values);
    out.residentMb.push_back(ResidentMb(r.pid));
    const std::string err = ReadFile(r.err);
    if (!err.empty())
        std::fprintf(stderr, "%s said: %s", Name(way), err.c_str());
    Finish(r);
}

// ---- latency: one curve of 10^3 points, a value every 20 to 40 ms

void SendOne(Run& r, Publisher* pub, const std::string& v)
{
    if (pub)
        pub->Publish(0, v);
    else
        WriteAll(r.in, v + "\n");
}

void Latency(const Setup& s, Observer& screen, bool mqtt, std::uint16_t port, std::vector<double>& out)
{
    std::unique_ptr<Publisher> pub = mqtt ? std::make_unique<Publisher>(port) : nullptr;
    const std::vector<std::string> args{mqtt ? "mqtt://127.0.0.1:" + std::to_string(port) + "/bench/#" : "-"};
    Run r = Launch(s, screen, args, !mqtt, "latency");
    Walks walk(1);
    screen.Watch(r.w, s.chart);
    bool drawn = false;
    for (int i = 0; r.w && i < 100 && !drawn; ++i) { // until subscribed
        SendOne(r, pub.get(), walk.Next(0));
        drawn = !std::isnan(screen.Pump(0.1));
    }
    for (int i = 0; drawn && i < 1000; ++i)
        SendOne(r, pub.get(), walk.Next(0));
    WaitIdle(screen, r.pid);
    std::mt19937 jitter(3);
    for (int i = 0; drawn && i < 100; ++i) {
        screen.Pump(0.02 + 0.02 * std::uniform_real_distribution<double>(0, 1)(jitter));
        const double t = Now();
        SendOne(r, pub.get(), walk.Next(0));
        const double seen = screen.Pump(1.0);
        out.push_back(std::isnan(seen) ? NAN : (seen - t) * 1e3);
    }
    screen.Unwatch();
    Finish(r);
}

// ---- a serial port at 115200 baud

// Line k: 0.000 to 99.999 over and over, so a lost or doubled line shows.
std::string SerialLine(long k)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f\n", static_cast<double>(k % 100'000) / 1000);
    return buf;
}

// A pseudo-terminal: the board's end kept here, the terminal's path for curve.
struct Pty {
    int board = -1;
    std::string path;
};

Pty OpenPty()
{
    Pty p;
    p.board = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p.board < 0 || grantpt(p.board) != 0 || unlockpt(p.board) != 0)
        return p;
    p.path = ptsname(p.board);
    return p;
}

struct Paced {
    long lines = 0;
    double late = 0; // seconds behind the line's pace at the end: the reader held the writer back
};

// Whole lines at the byte rate, written every 10 ms.
Paced WritePaced(int fd, double seconds, Observer& screen)
{
    Paced out;
    std::size_t sent = 0;
    const double start = Now();
    for (int tick = 1; tick <= static_cast<int>(seconds * 100); ++tick) {
        SleepUntil(start + tick / 100.0);
        const double due = (Now() - start) * BytesPerSecond;
        std::string text;
        for (std::string line = SerialLine(out.lines); static_cast<double>(sent + line.size()) <= due;
             line = SerialLine(out.lines)) {
            text += line;
            sent += line.size();
            ++out.lines;
        }
        if (!WriteAll(fd, text))
            break;
        screen.Pump(0);
    }
    out.late = std::max(0.0, Now() - start - seconds);
    return out;
}

// The chart's data through Save data… as a user saves it: Ctrl+S, the path typed, Enter.
bool SaveData(const Setup& s, Observer& screen, const Run& r, const std::string& path)
{
    const std::string x = "DISPLAY=" + s.display + " xdotool ";
    const std::string window = std::to_string(r.w);
    if (std::system((x + "windowactivate --sync " + window + " key --clearmodifiers ctrl+s").c_str()) != 0)
        return false;
    if (!WaitFor([&] { return screen.Clients(r.pid).size() > 1; }, 20))
        return false;
    usleep(500'000); // the dialog takes the focus
    const std::string type = x + "key ctrl+a && " + x + "type --delay 5 '" + path + "' && " + x + "key Return";
    if (std::system(type.c_str()) != 0)
        return false;
    return WaitFor([&] { return screen.Clients(r.pid).size() == 1 && access(path.c_str(), R_OK) == 0; }, 60);
}

// How many of the `lines` written the saved data holds in order, and the first that differs.
std::string CheckSaved(const std::string& path, long lines)
{
    std::ifstream in(path);
    std::string row;
    std::getline(in, row); // the header
    long k = 0;
    for (; std::getline(in, row); ++k) {
        const double want = std::stod(SerialLine(k));
        const double got = std::stod(row.substr(row.find(',') + 1));
        if (k >= lines || std::fabs(got - want) > 1e-9) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "row %ld holds %s, not %.3f", k, row.c_str(), want);
            return buf;
        }
    }
    char buf[96];
    std::snprintf(buf, sizeof buf, "%ld of %ld lines kept, in order", k, lines);
    return buf;
}

struct SerialCost {
    Cost cost;
    std::vector<std::string> notes;
};

void Serial(const Setup& s, Observer& screen, bool throughPort, SerialCost& out)
{
    Pty pty = throughPort ? OpenPty() : Pty{};
    std::vector<std::string> args{"-"};
    if (throughPort)
        args = {"--baud", "115200", "serial:" + pty.path};
    Run r = Launch(s, screen, args, !throughPort, throughPort ? "serial" : "paced");
    const int fd = throughPort ? pty.board : r.in;
    if (!r.w || fd < 0) {
        out.notes.push_back("the program did not start");
        Finish(r);
        close(pty.board);
        return;
    }
    WaitIdle(screen, r.pid);
    const double c0 = CpuNs(r.pid), x0 = CpuNs(s.xvfb);
    const Paced paced = WritePaced(fd, s.serialSeconds, screen);
    SleepUntil(Now() + 0.2);
    out.cost.procUs.push_back((CpuNs(r.pid) - c0) / 1e3 / static_cast<double>(paced.lines));
    out.cost.xUs.push_back((CpuNs(s.xvfb) - x0) / 1e3 / static_cast<double>(paced.lines));
    out.cost.residentMb.push_back(ResidentMb(r.pid));
    WaitIdle(screen, r.pid);
    const std::string csv = s.scratch + "/saved.csv";
    unlink(csv.c_str());
    std::string note =
        SaveData(s, screen, r, csv) ? CheckSaved(csv, paced.lines) : "Save data… did not write the file";
    char late[64];
    std::snprintf(late, sizeof late, ", the writer %.2f s behind its pace", paced.late);
    note += late;
    if (const std::string err = ReadFile(r.err); !err.empty())
        note += "; standard error: " + err.substr(0, err.find('\n'));
    out.notes.push_back(note);
    Finish(r);
    close(pty.board);
}

// ---- printing

bool allMet = true;

void Goal(const std::string& what, double value, double bound, const char* unit = "")
{
    const bool ok = !std::isnan(value) && value <= bound;
    std::printf("  %-58s %-10.2f <= %g%-3s %s\n", what.c_str(), value, bound, unit, ok ? "met" : "MISSED");
    allMet = allMet && ok;
}

std::vector<double> Sum(const Cost& c)
{
    std::vector<double> v;
    for (std::size_t i = 0; i < c.procUs.size() && i < c.xUs.size(); ++i)
        v.push_back(c.procUs[i] + c.xUs[i]);
    return v;
}

void PrintCost(const char* who, const Cost& c)
{
    std::printf("  %-28s %-22s %-22s %-22s %s\n", who, Cell(Of(c.procUs), "%.2f").c_str(),
                Cell(Of(c.xUs), "%.2f").c_str(), Cell(Of(Sum(c)), "%.2f").c_str(), Cell(Of(c.residentMb)).c_str());
}

std::string Load()
{
    const std::string text = ReadFile("/proc/loadavg");
    return text.substr(0, text.find(' ', text.find(' ', text.find(' ') + 1) + 1));
}

struct Results {
    std::map<Way, Cost> rate;
    std::vector<double> mqttMs, pipeMs;
    SerialCost serial, paced;
};

void PrintMqtt(const Setup& s, Results& r)
{
    std::printf("\n100 curves x 100 values a second for %.0f s: CPU per value (microseconds)\n", s.mqttSeconds);
    std::printf("  %-28s %-22s %-22s %-22s %s\n", "", "process", "X server", "process+X", "resident MB at the end");
    for (Way w : {Way::Mqtt, Way::PipeWide, Way::PipeNarrow})
        PrintCost(Name(w), r.rate[w]);
}

void PrintSerial(const Setup& s, Results& r)
{
    std::printf("\nLines such as 12.345 at 115200 baud (%.0f bytes/s) for %.0f s: CPU per value (microseconds)\n",
                BytesPerSecond, s.serialSeconds);
    std::printf("  %-28s %-22s %-22s %-22s %s\n", "", "process", "X server", "process+X", "resident MB at the end");
    PrintCost("serial port (pty)", r.serial.cost);
    PrintCost("pipe, same pace", r.paced.cost);
    for (const std::string& n : r.serial.notes)
        std::printf("  serial: %s\n", n.c_str());
    for (const std::string& n : r.paced.notes)
        std::printf("  pipe:   %s\n", n.c_str());
}

double Over(const std::vector<double>& a, const std::vector<double>& b) { return Of(a).median / Of(b).median; }

void Judge(bool mqtt, bool latency, bool serial, Results& r)
{
    std::printf("\nGoals, on the median of the rounds\n");
    if (mqtt) {
        Goal("CPU per value, process, MQTT / pipe 100 fields",
             Over(r.rate[Way::Mqtt].procUs, r.rate[Way::PipeWide].procUs), 1.5);
        Goal("CPU per value, process+X, MQTT / pipe 100 fields",
             Over(Sum(r.rate[Way::Mqtt]), Sum(r.rate[Way::PipeWide])), 1.5);
        Goal("  the same rows: MQTT / pipe 1 field a line, process+X",
             Over(Sum(r.rate[Way::Mqtt]), Sum(r.rate[Way::PipeNarrow])), 1.5);
    }
    if (latency)
        Goal("latency publish to pixels, MQTT, p95", Percentile(r.mqttMs, 95), 16.7, " ms");
    if (serial) {
        Goal("CPU per value, process, serial / pipe", Over(r.serial.cost.procUs, r.paced.cost.procUs), 1.5);
        Goal("CPU per value, process+X, serial / pipe", Over(Sum(r.serial.cost), Sum(r.paced.cost)), 1.5);
    }
    std::printf("%s\n", allMet ? "All goals met." : "Not every goal met.");
}

} // namespace

int main(int argc, char** argv)
{
    Setup s;
    int rounds = 3;
    std::string skip;
#ifdef CURVE_BINARY
    s.curve = CURVE_BINARY;
#endif
    std::string form;
#ifdef CURVE_FORM
    form = CURVE_FORM;
#endif
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--mqtt-seconds")
            s.mqttSeconds = std::atof(argv[i + 1]);
        else if (a == "--serial-seconds")
            s.serialSeconds = std::atof(argv[i + 1]);
        else if (a == "--skip")
            skip = argv[i + 1];
        else if (a == "--curve")
            s.curve = argv[i + 1];
    }
    const auto wanted = [&](const char* part) { return skip.find(part) == std::string::npos; };
    const auto places = ReadForm(form);
    if (s.curve.empty() || !places.count("Chart1")) {
        std::fprintf(stderr, "source_bench_outside: need the program (--curve) and its form (%s)\n", form.c_str());
        return 1;
    }
    s.chart = places.at("Chart1");
    const bool mqtt = wanted("mqtt"), latency = wanted("latency"), serial = wanted("serial");
    if ((mqtt || latency) && access("/usr/sbin/mosquitto", X_OK) != 0) {
        std::fprintf(stderr, "source_bench_outside: needs /usr/sbin/mosquitto (Debian: mosquitto)\n");
        return 77;
    }
    char scratch[] = "/tmp/source_bench_outside.XXXXXX";
    if (!mkdtemp(scratch))
        return 1;
    s.scratch = scratch;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    const std::string runtime = s.scratch + "/run"; // Qt's, so it says nothing about its absence
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS"); // no screen reader: what most users run
    mosquitto_lib_init();

    OwnDisplay own = OwnDisplay::Start();
    if (own.name.empty())
        return 1;
    s.display = own.name;
    s.xvfb = own.xvfb;
    auto observer = std::make_unique<Observer>(s.display);
    Observer& screen = *observer;
    const Broker broker = mqtt || latency ? StartBroker(s) : Broker{};
    if ((mqtt || latency) && broker.pid < 0) {
        std::fprintf(stderr, "source_bench_outside: the broker did not start\n");
        return 1;
    }

    Results res;
    const std::string loadBefore = Load();
    for (int round = 0; round < rounds; ++round) {
        std::fprintf(stderr, "round %d of %d\n", round + 1, rounds);
        const Way ways[] = {Way::Mqtt, Way::PipeWide, Way::PipeNarrow};
        for (int j = 0; mqtt && j < 3; ++j) {
            const Way w = ways[(j + round) % 3]; // alternate who goes first
            Rate(s, screen, w, broker.port, res.rate[w]);
        }
        if (latency) {
            Latency(s, screen, round % 2 == 0, broker.port, round % 2 == 0 ? res.mqttMs : res.pipeMs);
            Latency(s, screen, round % 2 != 0, broker.port, round % 2 != 0 ? res.mqttMs : res.pipeMs);
        }
        if (serial) {
            Serial(s, screen, round % 2 == 0, round % 2 == 0 ? res.serial : res.paced);
            Serial(s, screen, round % 2 != 0, round % 2 != 0 ? res.serial : res.paced);
        }
    }

    std::printf("\nThe program's sources on Xvfb (1920x1080) with openbox, each beside a pipe into the same binary;\n"
                "%d alternated rounds, min/median/max. Load average before: %s, after: %s.\n",
                rounds, loadBefore.c_str(), Load().c_str());
    if (mqtt)
        PrintMqtt(s, res);
    if (latency) {
        std::printf("\nFrom a value sent to the first changed pixel of the chart, at 10^3 points (ms),\n"
                    "min/median/p95/max (samples)\n");
        std::printf("  %-28s %s\n", "MQTT, publish", Dist(res.mqttMs).c_str());
        std::printf("  %-28s %s\n", "pipe, write", Dist(res.pipeMs).c_str());
    }
    if (serial)
        PrintSerial(s, res);
    Judge(mqtt, latency, serial, res);
    End(broker.pid);
    observer.reset(); // before its server goes
    own.Stop();
    mosquitto_lib_cleanup();
    return std::system(("rm -rf " + s.scratch).c_str()) == 0 ? 0 : 1;
}
