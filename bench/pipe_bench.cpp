// The program as a user runs it: the real binary fed through a real pipe (and
// a followed file), on a display server of its own, beside a bare Qt widget
// reading the same pipe (bare_pipe, the floor) and a minimal QCustomPlot
// program reading it (qcp_pipe). Everything is observed from outside: the
// display server's damage events say when pixels change, /proc says what
// CPU each process and the server used, XTest clicks and types as a user.
//
//   pipe_bench [--rounds R] [--values N] [--flood SECONDS] [--skip ingest,rates,latency,flood,following]
//
// Prints min/median/max over alternated rounds and judges the goals on the
// median. CURVE_BINARY (set by CMake) names the program; --curve overrides it.
#include "OwnDisplay.h"
#include "ProcCpu.h"
#include "ProgramUnderTest.h"
#include "RoundStats.h"
#include "ScreenObserver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace bench;

// Which program a measurement runs. Ours is the only one that can follow a file or have its stderr
// redirected; the other two read their standard input.
enum class Kind { Ours, Bare, Qcp };
const char* Name(Kind k) { return k == Kind::Ours ? "ours" : k == Kind::Bare ? "bare widget" : "QCustomPlot"; }

// What every measurement needs to know. `here` is put directly in front of the helper programs'
// names, so it has to end in a slash. `form` gives each control's rectangle by name, `xvfb` is the
// process whose CPU counts as the X server's, and `flood` is in seconds.
struct Setup {
    std::string display, curve, here, scratch;
    pid_t xvfb = -1;
    std::map<std::string, Rect> form;
    long values = 10'000'000;
    double flood = 60;
};

// A program reading `in` (a pipe's read end), or following `file` (ours only).
pid_t Launch(const Setup& s, Kind k, int in, const std::string& file = {}, int err = -1)
{
    // "-" makes the program read its standard input; with a file name it follows that file and
    // `in` stays -1.
    if (k == Kind::Ours)
        return Spawn({s.curve, file.empty() ? "-" : file}, s.display, in, -1, err);
    return Spawn({s.here + (k == Kind::Bare ? "bare_pipe" : "qcp_pipe")}, s.display, in);
}

Rect ChartOf(const Setup& s, Kind k)
{
    // The form only describes our window. For the other two the chart is taken to be the 400x250
    // area at the window's origin.
    return k == Kind::Ours ? s.form.at("Chart1") : Rect{0, 0, 400, 250};
}

// With WNOHANG, 0 means the child is still running. Once it has ended, this call reaps it, so the
// pid must not be signalled afterwards; asking again gives -1, which also reads as not running.
bool Running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

// A random walk with two decimals, as a sensor might print it.
class Walk {
public:
    std::string Next()
    {
        value_ += step_(rng_);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f\n", value_);
        return buf;
    }
    // Goes on from where the walk stands, so preloaded lines and the single values written after
    // them form one continuous curve.
    std::string Lines(long n)
    {
        std::string out;
        for (long i = 0; i < n; ++i)
            out += Next();
        return out;
    }

private:
    // The fixed seed makes every Walk yield the same sequence, so all programs and rounds are fed
    // identical values.
    std::mt19937_64 rng_{7};
    std::uniform_real_distribution<double> step_{-1, 1};
    double value_ = 100;
};

// ---- ingest: N values until drawn, start-up included, against cat | wc -l

double CatWc(const std::string& file)
{
    int p[2];
    // O_CLOEXEC keeps a child from inheriting the pipe end it does not use. A stray write end
    // would keep the reader from ever seeing the end of its input.
    if (pipe2(p, O_CLOEXEC) != 0)
        return NAN;
    const double t0 = Now();
    const pid_t cat = Spawn({"cat", file}, "", -1, p[1]);
    const pid_t wc = Spawn({"wc", "-l"}, "", p[0]);
    // The parent has to give up its own ends before it waits: as long as it held the write end, wc
    // would see no end of file and the second waitpid would not return.
    close(p[0]);
    close(p[1]);
    waitpid(cat, nullptr, 0);
    waitpid(wc, nullptr, 0);
    return Now() - t0;
}

// From the start until the last change to the chart's pixels once the
// program has read everything and gone idle.
double Ingest(const Setup& s, Observer& screen, Kind k, const std::string& file, bool follow)
{
    // When following a file there is neither pipe nor cat, and both ends stay -1.
    int p[2] = {-1, -1};
    if (!follow && pipe2(p, O_CLOEXEC) != 0)
        return NAN;
    const double t0 = Now();
    const pid_t cat = follow ? -1 : Spawn({"cat", file}, "", -1, p[1]);
    const pid_t prog = Launch(s, k, follow ? -1 : p[0], follow ? file : std::string{});
    if (!follow) {
        close(p[0]);
        close(p[1]);
    }
    const Window w = screen.WaitForClient(prog, 30);
    // Stays NaN if no window turns up, so a failed run cannot pass for a fast one.
    double drawn = NAN;
    if (w) {
        screen.Watch(w, ChartOf(s, k));
        const double until = Now() + 300;
        bool fed = follow;
        while (Now() < until) {
            // The end of cat means that all bytes are in the pipe, not that the program has read
            // them; hence the wait for it to go idle. Once `fed` is true the short-circuit avoids
            // waiting for a child that is already reaped.
            fed = fed || waitpid(cat, nullptr, WNOHANG) == cat;
            if (fed) {
                WaitIdle(screen, prog);
                screen.Pump(0.25);
                // Finished when the chart has been still for a quarter of a second. That wait is
                // not part of the result: with the last change 1.80 s after the start, the loop
                // ends past 2.05 s and 1.80 is returned.
                if (!std::isnan(screen.LastDamage()) && Now() - screen.LastDamage() > 0.25)
                    break;
            }
            screen.Pump(0.05);
        }
        // If the chart never changed, LastDamage is NaN and so is the difference.
        drawn = screen.LastDamage() - t0;
        screen.Unwatch();
    }
    End(prog);
    if (cat > 0)
        End(cat);
    return drawn;
}

// ---- CPU per value at a rate, and the latency from a write to pixels

struct Live {
    // Microseconds of CPU, keyed by rate, with one entry a round. Both maps are filled together,
    // so equal indices belong to the same run.
    std::map<int, std::vector<double>> procUs, xUs; // per value, by rate
    std::vector<double> latencyMs;
};

const int Rates[] = {10, 100, 1000, 10000};
// Slow rates run longer to gather enough values: 100 values at 10/s, 500 at 100/s, 3000 at 1000/s
// and 30,000 at 10,000/s.
double SecondsAt(int rate) { return rate <= 10 ? 10 : rate <= 100 ? 5 : 3; }

void Latency(Observer& screen, Window w, Rect chart, int fd, Walk& walk, int samples, std::vector<double>& out)
{
    // Pauses vary between 20 and 40 ms, so the writes do not settle at one fixed point of a
    // periodic repaint. The fixed seed gives each program the same pauses.
    std::mt19937 jitter(3);
    screen.Watch(w, chart);
    for (int i = 0; i < samples; ++i) {
        screen.Pump(0.02 + 0.02 * std::uniform_real_distribution<double>(0, 1)(jitter));
        // Taken before the write, so time spent blocked on a full pipe counts as latency too.
        const double t = Now();
        if (!WriteAll(fd, walk.Next()))
            break;
        const double seen = screen.Pump(1.0);
        // A value whose change was not seen is kept as NaN and not dropped, so the number of
        // samples still shows it.
        out.push_back(std::isnan(seen) ? NAN : (seen - t) * 1e3);
    }
    screen.Unwatch();
}

void RunLive(const Setup& s, Observer& screen, Kind k, Live& live, bool rates, bool latency)
{
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0)
        return;
    const pid_t prog = Launch(s, k, p[0]);
    // Leaves the program holding the only read end.
    close(p[0]);
    Walk walk;
    const Window w = screen.WaitForClient(prog, 30);
    // Latency comes first, while the curve has about 1000 points; the rates then need the curve
    // filled up to a million. Swapping the two would measure latency on the large curve.
    if (w && WriteAll(p[1], walk.Lines(1000))) {
        WaitIdle(screen, prog);
        // At 10^3 points every value moves the curve's columns: each one is drawn.
        if (latency)
            Latency(screen, w, ChartOf(s, k), p[1], walk, 100, live.latencyMs);
        // The 1000 lines above are already in. If latency ran as well, its 100 samples come on
        // top, which gives 1,000,100 points.
        if (rates && WriteAll(p[1], walk.Lines(1'000'000 - 1000))) {
            WaitIdle(screen, prog);
            for (int rate : Rates) {
                const long n = static_cast<long>(rate * SecondsAt(rate));
                // Read only once the program is idle, so that the work of loading the million
                // points is not charged to the first rate.
                const double c0 = CpuNs(prog), x0 = CpuNs(s.xvfb), start = Now();
                for (long i = 0; i < n; ++i) {
                    // Each value has its own due time counted from the start, so a late write does
                    // not push back the others: at 1000/s, value 250 is due at 0.25 s.
                    SleepUntil(start + static_cast<double>(i) / rate);
                    WriteAll(p[1], walk.Next());
                    screen.Pump(0);
                }
                // The extra 0.2 s lets the repaint for the last values fall inside the measured
                // CPU time.
                SleepUntil(start + static_cast<double>(n) / rate + 0.2);
                // Nanoseconds to microseconds, then per value: 30 ms of CPU over 3000 values is 10
                // us each.
                live.procUs[rate].push_back((CpuNs(prog) - c0) / 1e3 / static_cast<double>(n));
                live.xUs[rate].push_back((CpuNs(s.xvfb) - x0) / 1e3 / static_cast<double>(n));
            }
        }
    }
    close(p[1]);
    End(prog);
}

// Ours following a file of 10^3 lines: the latency from an append to pixels.
void FileLatency(const Setup& s, Observer& screen, std::vector<double>& out)
{
    const std::string file = s.scratch + "/followed.txt";
    Walk walk;
    {
        // The inner scope closes the stream, so all 1000 lines are in the file before the program
        // opens it.
        std::ofstream f(file, std::ios::trunc);
        f << walk.Lines(1000);
    }
    // With O_APPEND each write lands at the end of the file, as a program adding to a log would
    // do.
    const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    const pid_t prog = Launch(s, Kind::Ours, -1, file);
    if (const Window w = screen.WaitForClient(prog, 30)) {
        WaitIdle(screen, prog);
        Latency(screen, w, ChartOf(s, Kind::Ours), fd, walk, 100, out);
    }
    close(fd);
    End(prog);
}

// ---- following the newest: --last 10^4 of 10^7 against 10^4 points in all

struct Following {
    std::vector<double> last, all; // process + X server, ms of CPU per second of streaming
};

// Ours reading `preload` values, then 1000 a second for 5 s with its window
// filling the screen: the CPU of the program and the X server per second.
double StreamCost(const Setup& s, Observer& screen, const std::vector<std::string>& options, long preload)
{
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0)
        return NAN;
    std::vector<std::string> args{s.curve};
    // The options go before the "-" that names standard input as the source.
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("-");
    const pid_t prog = Spawn(args, s.display, p[0]);
    close(p[0]);
    Walk walk;
    double cost = NAN;
    if (const Window w = screen.WaitForClient(prog, 30)) {
        const std::string size = "DISPLAY=" + s.display + " xdotool windowsize " + std::to_string(w) + " 100% 100%";
        // `fed` carries any failure forward: if the resize or a write fails, the remaining writes
        // are skipped and the cost stays NaN.
        bool fed = std::system(size.c_str()) == 0;
        // Built and written at most a million lines at a time, so the text of 10^7 values is not
        // held in memory at once. A preload of 10,000 is a single, smaller chunk.
        for (long done = 0; fed && done < preload; done += 1'000'000)
            fed = WriteAll(p[1], walk.Lines(std::min(1'000'000L, preload - done)));
        // The preload must be fully digested before c0 is read, or its cost would count as
        // streaming.
        WaitIdle(screen, prog, 300);
        constexpr int Rate = 1000;
        constexpr double Seconds = 5;
        const double c0 = CpuNs(prog), x0 = CpuNs(s.xvfb), start = Now();
        for (long i = 0; fed && i < static_cast<long>(Rate * Seconds); ++i) {
            SleepUntil(start + static_cast<double>(i) / Rate);
            fed = WriteAll(p[1], walk.Next());
            screen.Pump(0);
        }
        SleepUntil(start + Seconds + 0.2);
        // Nanoseconds of both processes to milliseconds, then per second: 500 ms of CPU over the 5
        // s is reported as 100.
        if (fed)
            cost = (CpuNs(prog) - c0 + CpuNs(s.xvfb) - x0) / 1e6 / Seconds;
    }
    close(p[1]);
    End(prog);
    return cost;
}

void RunFollowing(const Setup& s, Observer& screen, Following& f, int round)
{
    // The order swaps each round: round 0 starts with --last, round 1 with the short curve. Either
    // way both vectors grow by one entry a round, which lets Ratio pair them by index.
    for (int j = 0; j < 2; ++j) {
        if ((j + round) % 2 == 0)
            f.last.push_back(StreamCost(s, screen, {"--last", "10000"}, 10'000'000));
        else
            f.all.push_back(StreamCost(s, screen, {}, 10'000));
    }
}

// ---- under a flood: yes 1 | curve -

struct Flood {
    // Close and kill times run until the process has ended; windowGoneMs until its window has left
    // the screen, measured for clicks only.
    std::vector<double> clickMs, typedMs, closeMs, killMs, windowGoneMs;
    int lateClicks = 0, lateTyped = 0; // taken after reading paused at the memory limit
    std::string note;
};

bool Paused(const std::string& errFile)
{
    // Reads the whole of the program's stderr afresh on each call. The phrase below has to match
    // the program's own message word for word, or the pause goes unnoticed.
    std::ifstream in(errFile);
    std::stringstream text;
    text << in.rdbuf();
    return text.str().find("paused at the memory limit") != std::string::npos;
}

// One running flood. Both processes belong to whoever called StartFlood, who must pass this to
// StopFlood; a `w` of 0 means the window did not appear.
struct Flooded {
    pid_t yes = -1, prog = -1;
    Window w = 0;
    std::string err;
};

Flooded StartFlood(const Setup& s, Observer& screen)
{
    Flooded f;
    f.err = s.scratch + "/flood.err";
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0)
        return f;
    // O_TRUNC clears the previous flood's messages, so that Paused cannot find an old one.
    const int err = open(f.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    f.yes = Spawn({"yes", "1"}, "", -1, p[1]);
    f.prog = Launch(s, Kind::Ours, p[0], {}, err);
    // The children keep their own copies. If the parent held on to the read end, `yes` would block
    // on a full pipe after the program had gone, and would not be stopped by the broken pipe.
    close(p[0]);
    close(p[1]);
    close(err);
    f.w = screen.WaitForClient(f.prog, 30);
    return f;
}

void StopFlood(Flooded& f)
{
    // Skips a program that has ended: Running has then reaped it, and its pid may already belong
    // to another process.
    if (f.prog > 0 && Running(f.prog))
        End(f.prog);
    End(f.yes);
}

void ClearEntry(const Setup& s, Observer& screen, Window w)
{
    const Rect edit = s.form.at("Edit1");
    screen.Click(w, edit.CenterX(), edit.CenterY());
    usleep(50'000);
    // The cursor goes to the end first, because each backspace removes the character before it.
    // Twelve are enough: the longest value typed is 2^30, with ten digits.
    screen.Key(XK_End);
    for (int i = 0; i < 12; ++i)
        screen.Key(XK_BackSpace);
}

// A click on BtnInput with the entry empty: until its notice is on screen.
double ClickProbe(const Setup& s, Observer& screen, const Flooded& f)
{
    ClearEntry(s, screen, f.w);
    const Rect button = s.form.at("BtnInput");
    screen.Click(f.w, button.CenterX(), button.CenterY());
    const double t0 = Now();
    Window box = 0;
    while (!box && Now() - t0 < 10) {
        // Any window of the program other than its main one is taken to be the notice.
        for (Window c : screen.Clients(f.prog))
            if (c != f.w)
                box = c;
        if (!box)
            usleep(500);
    }
    const double took = box ? (Now() - t0) * 1e3 : NAN;
    if (box) {
        // Return dismisses the notice. The wait below lasts until only the main window is left, or
        // else the next probe would find this box and report it as its own.
        screen.Key(XK_Return);
        for (const double until = Now() + 10; Now() < until && screen.Clients(f.prog).size() > 1;)
            usleep(2000);
    }
    return took;
}

// Where the curve's highest point is drawn: the columns reaching the top row.
struct Peak {
    // `top` is a pixel row, so smaller means higher. The others are columns: `first` and `last`
    // bound the peak, `rightmost` is the last column with any curve in it. -1 means no curve was
    // found.
    int top = -1, first = -1, last = -1, rightmost = -1;
};

Peak FindPeak(const std::vector<int>& topRed)
{
    Peak p;
    for (std::size_t x = 0; x < topRed.size(); ++x)
        if (topRed[x] >= 0) {
            if (p.top < 0 || topRed[x] < p.top)
                p.top = topRed[x];
            p.rightmost = static_cast<int>(x);
        }
    // A second pass, since the highest row must be known first. One row of slack absorbs rounding:
    // for rows {-1, 40, 12, 13, 40}, top is 12, first 2, last 3 and rightmost 4.
    for (std::size_t x = 0; x < topRed.size(); ++x)
        if (topRed[x] >= 0 && topRed[x] <= p.top + 1) {
            if (p.first < 0)
                p.first = static_cast<int>(x);
            p.last = static_cast<int>(x);
        }
    return p;
}

// Types 2^k and clicks BtnInput: until the chart shows it. The values are
// all 1 but for the typed ones, each twice the last, so the new one is the
// only point at the top (the last drops to half height) and sits to the
// right of the last, once the flood has moved that one left.
double TypedProbe(const Setup& s, Observer& screen, const Flooded& f, long value)
{
    const Rect chart = s.form.at("Chart1");
    Peak before = FindPeak(screen.TopRed(f.w, chart));
    // The old peak must have moved at least nine columns away from the newest data, or the new
    // point could not be told from it: with the curve ending at column 390, the peak may be at 381
    // at most. An empty chart fails this test too, as -1 is not below -9.
    for (const double until = Now() + 5; before.last >= before.rightmost - 8 && Now() < until;) {
        usleep(20'000);
        before = FindPeak(screen.TopRed(f.w, chart));
    }
    if (before.last >= before.rightmost - 8)
        return NAN; // the flood stopped moving the curve
    ClearEntry(s, screen, f.w);
    screen.Type(std::to_string(value));
    const Rect button = s.form.at("BtnInput");
    screen.Click(f.w, button.CenterX(), button.CenterY());
    const double t0 = Now();
    while (Now() - t0 < 10) {
        const std::vector<int> top = screen.TopRed(f.w, chart);
        const Peak now = FindPeak(top);
        // The axis rescales to the new value, twice the old, so the old peak sinks. More than ten
        // rows counts as a drop.
        const bool oldDropped = before.last >= 0 && top[static_cast<std::size_t>(before.last)] > before.top + 10;
        // All three must hold: a peak at least four columns further right, at about the old
        // height, and the old one sunk. The old peak merely scrolling left meets none of the first
        // condition.
        if (now.first > before.last + 3 && now.top <= before.top + 2 && oldDropped)
            return (Now() - t0) * 1e3;
        usleep(1000);
    }
    return NAN;
}

Flood RunFlood(const Setup& s, Observer& screen)
{
    Flood out;
    Flooded f = StartFlood(s, screen);
    if (!f.w) {
        out.note = "the program's window did not appear";
        StopFlood(f);
        return out;
    }
    usleep(2'000'000);
    // Warm-up: the first typed value lifts the axis above the flood's 1s.
    ClearEntry(s, screen, f.w);
    screen.Type("2");
    const Rect button = s.form.at("BtnInput");
    screen.Click(f.w, button.CenterX(), button.CenterY());
    usleep(1'000'000);
    // The warm-up put in 2; each later value doubles the one before, which TypedProbe relies on.
    long value = 4;
    const double start = Now();
    // Even turns click and odd turns type. The bound on `value` ends the loop after 2^30 even if
    // time is left, which allows 29 typed values.
    for (int i = 0; Now() - start < s.flood && value < (1L << 31); ++i) {
        // Asked before the probe, so a sample counts as late only if reading had already paused
        // when it began.
        const bool paused = Paused(f.err);
        if (i % 2 == 0) {
            out.clickMs.push_back(ClickProbe(s, screen, f));
            out.lateClicks += paused;
        } else {
            const double t = TypedProbe(s, screen, f, value);
            value *= 2;
            if (std::isnan(t) && paused)
                break; // at the limit nothing moves the old point away
            out.typedMs.push_back(t);
            out.lateTyped += paused;
        }
        usleep(300'000);
    }
    StopFlood(f);
    // Closing: a fresh flood each time, 关闭 clicked after three seconds;
    // beside it the floor, the same process killed: the system's teardown
    // of its memory alone.
    for (int i = 0; i < 10; ++i) {
        Flooded g = StartFlood(s, screen);
        if (!g.w) {
            StopFlood(g);
            continue;
        }
        usleep(3'000'000);
        // Ten floods give five closings and five kills, taken in turn, less those whose window
        // never came up.
        const bool byButton = i % 2 == 0;
        const Rect close = s.form.at("BtnClose");
        if (byButton)
            screen.Click(g.w, close.CenterX(), close.CenterY());
        else
            kill(g.prog, SIGKILL);
        const double t0 = Now();
        double gone = NAN; // the window off the screen: what the user sees
        bool running = true;
        // Running reaps the process when it ends, and the result is kept because asking a second
        // time could not tell how it ended. After 30 s `running` is still true and the sample
        // becomes NaN.
        while ((running = Running(g.prog)) && Now() - t0 < 30) {
            if (byButton && std::isnan(gone) && screen.Clients(g.prog).empty())
                gone = (Now() - t0) * 1e3;
            usleep(500);
        }
        (byButton ? out.closeMs : out.killMs).push_back(running ? NAN : (Now() - t0) * 1e3);
        // If the process ended before a poll saw the window vanish, the time of its end is used,
        // since the window cannot outlast it.
        if (byButton)
            out.windowGoneMs.push_back(std::isnan(gone) ? (Now() - t0) * 1e3 : gone);
        // A reaped pid is replaced by -1 so that StopFlood leaves it alone.
        g.prog = running ? g.prog : -1;
        StopFlood(g);
    }
    return out;
}

// ---- printing

bool allMet = true;

void Goal(const std::string& what, const std::vector<double>& values, double bound, bool atMost, const char* unit = "")
{
    const Stats st = Of(values);
    // NaN has to be ruled out explicitly, so that a measurement that failed counts as a missed
    // goal and not as a met one.
    const auto ok = [&](double v) { return !std::isnan(v) && (atMost ? v <= bound : v >= bound); };
    std::printf("  %-58s %-22s %s %g%-3s %s\n", what.c_str(), Cell(st, "%.2f").c_str(), atMost ? "<=" : ">=", bound,
                unit, ok(st.median) ? "met" : "MISSED");
    allMet = allMet && ok(st.median);
}

std::vector<double> Ratio(const std::vector<double>& a, const std::vector<double>& b)
{
    // Divides round by round, so that drift of the machine between rounds largely cancels. This
    // needs one entry per round in each vector, in the same order; surplus entries of the longer
    // one are ignored.
    std::vector<double> r;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        r.push_back(a[i] / b[i]);
    return r;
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
    // Arguments are read as pairs of name and value; an unknown name is skipped together with its
    // value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--rounds")
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--values")
            s.values = std::atol(argv[i + 1]);
        else if (a == "--flood")
            s.flood = std::atof(argv[i + 1]);
        else if (a == "--skip")
            skip = argv[i + 1];
        else if (a == "--curve")
            s.curve = argv[i + 1];
    }
    const auto wanted = [&](const char* part) { return skip.find(part) == std::string::npos; };
    s.here = Here();
    s.form = ReadForm(form);
    if (s.curve.empty() || !s.form.count("Chart1") || !s.form.count("BtnInput")) {
        std::fprintf(stderr, "pipe_bench: need the program (--curve) and its form (%s)\n", form.c_str());
        return 1;
    }
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char scratch[] = "/tmp/pipe_bench.XXXXXX";
    if (!mkdtemp(scratch))
        return 1;
    s.scratch = scratch;
    // Has to be set before the programs are started, as a running process does not see later
    // changes to its parent's environment.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS"); // no screen reader: what most users run

    OwnDisplay own = OwnDisplay::Start();
    if (own.name.empty())
        return 1;
    s.display = own.name;
    s.xvfb = own.xvfb;
    // Held by pointer so that it can be destroyed at a chosen moment, ahead of the display server
    // it is connected to.
    auto observer = std::make_unique<Observer>(s.display);
    Observer& screen = *observer;

    // The input, made once and read from the page cache by every round.
    const std::string seq = s.scratch + "/seq.txt";
    if (std::system(("seq 1 " + std::to_string(s.values) + " > " + seq + " && cat " + seq + " > /dev/null").c_str()) != 0) {
        std::fprintf(stderr, "pipe_bench: could not write %s\n", seq.c_str());
        return 1;
    }

    // The goals look entries up by these names, so the strings used when storing and when judging
    // must agree; a misspelt one would quietly create an empty entry.
    std::map<std::string, std::vector<double>> ingest; // seconds, by who
    std::map<Kind, Live> live;
    std::vector<double> fileLatency;
    Following following;
    const Kind kinds[] = {Kind::Ours, Kind::Bare, Kind::Qcp};
    for (int round = 0; round < rounds; ++round) {
        std::fprintf(stderr, "round %d of %d\n", round + 1, rounds);
        if (wanted("ingest"))
            ingest["cat | wc -l"].push_back(CatWc(seq));
        for (int j = 0; j < 3; ++j) {
            // Round 0 runs ours, bare, QCustomPlot; round 1 bare, QCustomPlot, ours; round 2
            // QCustomPlot, ours, bare.
            const Kind k = kinds[(j + round) % 3]; // alternate who goes first
            if (wanted("ingest")) {
                ingest[Name(k)].push_back(Ingest(s, screen, k, seq, false));
                if (k == Kind::Ours)
                    ingest["ours, followed file"].push_back(Ingest(s, screen, k, seq, true));
            }
            if (wanted("rates") || wanted("latency"))
                RunLive(s, screen, k, live[k], wanted("rates"), wanted("latency"));
        }
        if (wanted("latency"))
            FileLatency(s, screen, fileLatency);
        if (wanted("following"))
            RunFollowing(s, screen, following, round);
    }

    std::printf("\nThe program as a user runs it: fed through a pipe on Xvfb (1920x1080) with openbox, beside a bare\n"
                "Qt widget reading the same pipe and repainting (the floor) and a minimal QCustomPlot program\n"
                "reading it; %d alternated rounds, min/median/max.\n",
                rounds);
    if (wanted("ingest")) {
        std::printf("\n%ld values (seq) until drawn, start-up included, seconds\n", s.values);
        for (const auto& [who, v] : ingest)
            std::printf("  %-22s %s\n", who.c_str(), Cell(Of(v), "%.3f").c_str());
    }
    if (wanted("rates")) {
        std::printf("\nCPU per value (microseconds), values written one a line at a steady rate onto 10^6 points\n");
        std::printf("  %-8s %-20s %-20s %-20s %-20s %-20s %-20s\n", "rate/s", "ours process", "ours X",
                    "bare process", "bare X", "QCP process", "QCP X");
        for (int rate : Rates)
            std::printf("  %-8d %-20s %-20s %-20s %-20s %-20s %-20s\n", rate, Cell(Of(live[Kind::Ours].procUs[rate])).c_str(),
                        Cell(Of(live[Kind::Ours].xUs[rate])).c_str(), Cell(Of(live[Kind::Bare].procUs[rate])).c_str(),
                        Cell(Of(live[Kind::Bare].xUs[rate])).c_str(), Cell(Of(live[Kind::Qcp].procUs[rate])).c_str(),
                        Cell(Of(live[Kind::Qcp].xUs[rate])).c_str());
    }
    if (wanted("latency")) {
        std::printf("\nFrom a value written to the first changed pixel of the chart, at 10^3 points (ms),\n"
                    "min/median/p95/max (samples)\n");
        for (Kind k : kinds)
            std::printf("  %-22s %s\n", Name(k), Dist(live[k].latencyMs).c_str());
        std::printf("  %-22s %s\n", "ours, followed file", Dist(fileLatency).c_str());
    }

    if (wanted("following")) {
        std::printf("\nFollowing the newest at 1000 values a second for 5 s, the window filling the screen:\n"
                    "ms of CPU (process + X server) per second of streaming\n");
        std::printf("  %-44s %s\n", "--last 10000, after 10^7 values", Cell(Of(following.last)).c_str());
        std::printf("  %-44s %s\n", "--last unset, after 10^4 values", Cell(Of(following.all)).c_str());
    }

    // Stays empty when the flood is skipped, which also leaves out its goals below.
    std::optional<Flood> flood;
    if (wanted("flood")) {
        std::fprintf(stderr, "under a flood, %.0f s\n", s.flood);
        flood = RunFlood(s, screen);
        std::printf("\nUnder yes 1 | curve - (ms), min/median/p95/max (samples)\n");
        std::printf("  %-44s %s, %d after reading paused at the memory limit\n",
                    "a click on BtnInput until its notice shows", Dist(flood->clickMs).c_str(), flood->lateClicks);
        std::printf("  %-44s %s, %d after the pause\n", "a typed value until the chart shows it",
                    Dist(flood->typedMs).c_str(), flood->lateTyped);
        std::printf("  %-44s %s\n", "after 3 s, a click on 关闭 until it ended", Dist(flood->closeMs).c_str());
        std::printf("  %-44s %s\n", "  and until its window was off the screen", Dist(flood->windowGoneMs).c_str());
        std::printf("  %-44s %s\n", "the floor: after 3 s, killed until it ended", Dist(flood->killMs).c_str());
        if (!flood->note.empty())
            std::printf("  (%s)\n", flood->note.c_str());
    }

    std::printf("\nGoals, judged on the median of the rounds\n");
    if (wanted("ingest")) {
        Goal("ingest until drawn / cat | wc -l, pipe", Ratio(ingest["ours"], ingest["cat | wc -l"]), 2.5, true);
        Goal("ingest until drawn / cat | wc -l, followed file", Ratio(ingest["ours, followed file"], ingest["cat | wc -l"]),
             2.5, true);
    }
    if (wanted("rates"))
        for (int rate : Rates) {
            // The program's and the X server's cost added run by run, so work moved from one to
            // the other does not look like a saving.
            const auto sum = [&](Kind k) {
                std::vector<double> v;
                for (std::size_t i = 0; i < live[k].procUs[rate].size(); ++i)
                    v.push_back(live[k].procUs[rate][i] + live[k].xUs[rate][i]);
                return v;
            };
            Goal("CPU per value, process, ours / bare, " + std::to_string(rate) + "/s",
                 Ratio(live[Kind::Ours].procUs[rate], live[Kind::Bare].procUs[rate]), 1.5, true);
            Goal("CPU per value, process+X, ours / bare, " + std::to_string(rate) + "/s",
                 Ratio(sum(Kind::Ours), sum(Kind::Bare)), 1.5, true);
            // The one goal with a lower bound: a ratio of at least 1 means that ours costs no more
            // than QCustomPlot.
            Goal("CPU per value, process+X, QCP / ours, " + std::to_string(rate) + "/s",
                 Ratio(sum(Kind::Qcp), sum(Kind::Ours)), 1, false);
        }
    if (wanted("latency")) {
        const auto& o = live[Kind::Ours].latencyMs;
        const auto& b = live[Kind::Bare].latencyMs;
        // The samples of all rounds are pooled, up to 100 a round, so this is one ratio of two
        // medians and not a median of ratios per round.
        Goal("latency ours / bare, median", {Of(o).median / Of(b).median}, 1.5, true);
        Goal("latency ours / bare, p95", {Percentile(o, 95) / Percentile(b, 95)}, 1.5, true);
    }
    if (wanted("following"))
        Goal("following: --last 10^4 of 10^7 / 10^4 points in all", Ratio(following.last, following.all), 1, true);
    if (flood) {
        Goal("flood: click to notice, p95", {Percentile(flood->clickMs, 95)}, 50, true, " ms");
        Goal("flood: typed value to pixels, p95", {Percentile(flood->typedMs, 95)}, 100, true, " ms");
        Goal("flood: close to exit, p95", {Percentile(flood->closeMs, 95)}, 100, true, " ms");
    }
    std::printf("%s\n", allMet ? "All goals met." : "Not every goal met.");
    observer.reset(); // before its server goes
    own.Stop();
    // The exit status tells only whether the scratch directory could be removed; how the goals
    // went is in the printed report.
    return std::system(("rm -rf " + s.scratch).c_str()) == 0 ? 0 : 1;
}
