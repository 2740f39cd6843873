// The whole process, end to end: the program's window (window_ticks) and a
// minimal QCustomPlot program (qcp_ticks) ticking every millisecond on a
// display server of their own (Xvfb with openbox, started here), their CPU
// per tick and the server's, in alternated rounds. Prints min/median/max
// and judges the goals on the median, saying whether the minimum holds too.
//
//   window_bench [--rounds R] [--seconds S]
#include "OwnDisplay.h"
#include "RoundStats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace bench;

// The figures one run of a ticking program prints. They start as NaN, so a program that failed or
// printed nothing is not mistaken for one that cost nothing: the NaN carries through Total and the
// ratios, and a goal judged on it counts as missed.
struct Run {
    double ticks = NAN, paints = NAN, proc = NAN, x = NAN, paint = NAN;
    double Total() const { return proc + x; }
};

// Runs one command through the shell and reads its figures from standard output until the program
// closes it. If the pipe cannot be opened, the Run comes back all NaN; callers still store it,
// which keeps entry i of every key belonging to round i.
Run RunOne(const std::string& command)
{
    Run r;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return r;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        double t, p, proc, x, paint;
        // A line counts only when all four numbers were read, so a cut-off line leaves the fields
        // as they were. Lines of neither form are passed over.
        if (std::sscanf(line, "ticks %lf paints %lf proc_us %lf x_us %lf", &t, &p, &proc, &x) == 4) {
            r.ticks = t;
            r.paints = p;
            r.proc = proc;
            r.x = x;
        } else if (std::sscanf(line, "paint_us %lf", &paint) == 1) {
            r.paint = paint;
        }
    }
    // Waits for the program to end, so two measured programs do not run at the same time and share
    // the processor.
    pclose(pipe);
    return r;
}

// One size of window and starting curve that both programs are measured at.
struct Case {
    bool full;
    long points;
    // Serves both as the label in the tables and as the tail of the key in runs, for example
    // "window 1000" under "ours window 1000". The lookups below rebuild the same text, and a key
    // that differs would quietly create an empty entry in the map.
    std::string Name() const { return std::string(full ? "full screen" : "window") + " " + std::to_string(points); }
};

} // namespace

int main(int argc, char** argv)
{
    int rounds = 3;
    double seconds = 2;
    // Options are read in pairs of name and value; an unknown name is skipped with its value, and
    // a last argument without a partner is ignored. A round count that is not a number reads as 0
    // and is raised to 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
    }
    OwnDisplay own = OwnDisplay::Start();
    if (own.name.empty())
        return 1;
    const std::string display = own.name;
    const pid_t xvfb = own.xvfb;

    const std::vector<Case> cases = {{false, 1'000},     {false, 10'000}, {false, 100'000}, {false, 1'000'000},
                                     {true, 1'000},      {true, 10'000},  {true, 100'000},  {true, 1'000'000}};
    // The program names are appended to this directly, so it has to end where a file name can
    // follow. The commands put the path in single quotes, which keeps a blank in it from splitting
    // the shell's words.
    const std::string here = Here();
    std::map<std::string, std::vector<Run>> runs; // "ours window 1000", "floor window timer"
    const char* floors[] = {"timer", "post", "update"};
    // Every program runs once in each round, so a slow change in the machine's load spreads over
    // all of them instead of falling on one. The index of a run in its vector is its round, which
    // the pairing in per relies on.
    for (int round = 0; round < rounds; ++round) {
        std::fprintf(stderr, "round %d of %d\n", round + 1, rounds);
        for (bool full : {false, true})
            for (const char* what : floors)
                runs[std::string("floor ") + (full ? "full screen " : "window ") + what].push_back(
                    RunOne("DISPLAY=" + display + " QT_QPA_PLATFORM=xcb '" + here + "floor_ticks' --what " + what +
                           " --interval 1 --seconds " + std::to_string(seconds) + " --xpid " + std::to_string(xvfb) +
                           (full ? " --full" : "") + " 2>/dev/null"));
        for (const Case& c : cases)
            for (int k = 0; k < 2; ++k) {
                // In round 0 the first run (k = 0) is ours and the second is QCustomPlot's; in
                // round 1 k = 0 gives true == false, so QCustomPlot goes first.
                const bool ours = (k == 0) == (round % 2 == 0); // alternate who goes first
                const std::string command = "DISPLAY=" + display + " QT_QPA_PLATFORM=xcb '" + here +
                                            (ours ? "window_ticks" : "qcp_ticks") + "' --points " +
                                            std::to_string(c.points) + " --interval 1 --seconds " +
                                            std::to_string(seconds) + " --xpid " + std::to_string(xvfb) +
                                            (c.full ? " --full" : "") + " 2>/dev/null";
                runs[(ours ? "ours " : "qcp ") + c.Name()].push_back(RunOne(command));
            }
    }
    // All measuring is done by now; what follows works on the collected runs alone and needs no
    // display.
    own.Stop();

    // Picks one figure out of every round's run under a key and summarises it over the rounds.
    const auto stat = [&](const std::string& key, auto field) {
        std::vector<double> v;
        for (const Run& r : runs[key])
            v.push_back(field(r));
        return Of(v);
    };
    const auto total = [](const Run& r) { return r.Total(); };
    std::printf("\nWhole process, one point a tick (1 ms timer), CPU microseconds per tick, min/median/max of %d "
                "rounds\n",
                rounds);
    std::printf("%-18s %-18s %-16s %-18s %-7s %-16s %-20s %-16s\n", "case", "ours process", "ours X",
                "ours process+X", "paints", "ours paint", "QCustomPlot proc+X", "QCP/ours");
    for (const Case& c : cases) {
        const std::string o = "ours " + c.Name(), q = "qcp " + c.Name();
        // The ratio is taken within each round and then summarised, not formed from the two
        // medians, so both sides of a quotient were measured close together. A round with 500 us
        // for QCustomPlot and 20 us for ours gives 25.
        std::vector<double> ratio;
        for (std::size_t i = 0; i < runs[o].size() && i < runs[q].size(); ++i)
            ratio.push_back(runs[q][i].Total() / runs[o][i].Total());
        std::printf("%-18s %-18s %-16s %-18s %-7s %-16s %-20s %-16s\n", c.Name().c_str(),
                    Cell(stat(o, [](const Run& r) { return r.proc; })).c_str(),
                    Cell(stat(o, [](const Run& r) { return r.x; })).c_str(), Cell(stat(o, total)).c_str(),
                    Cell(stat(o, [](const Run& r) { return r.paints / r.ticks; }), "%.2f").c_str(),
                    Cell(stat(o, [](const Run& r) { return r.paint; })).c_str(), Cell(stat(q, total)).c_str(),
                    Cell(Of(ratio), "%.1f").c_str());
    }
    std::printf("(paints: the chart's paints per tick. ours paint: the chart's own paint into an image at that\n"
                "size, after each new point.)\n");

    std::printf("\nThe floor: a bare Qt widget of the same size with the same timer, CPU microseconds per tick\n");
    std::printf("%-26s %-18s %-16s %-18s\n", "case", "process", "X", "process+X");
    for (bool full : {false, true})
        for (const char* what : floors) {
            // Must be spelled as when the runs were stored. The six characters of "floor " are cut
            // off again for the table.
            const std::string key = std::string("floor ") + (full ? "full screen " : "window ") + what;
            std::printf("%-26s %-18s %-16s %-18s\n", key.substr(6).c_str(),
                        Cell(stat(key, [](const Run& r) { return r.proc; })).c_str(),
                        Cell(stat(key, [](const Run& r) { return r.x; })).c_str(), Cell(stat(key, total)).c_str());
        }
    std::printf("(timer: the timer alone. post: and one queued call, the least a tick that changes no pixel\n"
                "needs. update: and a repaint of a widget whose paint draws nothing.)\n");

    std::printf("\nGoals, min/median/max of the rounds, judged on the median (and whether the worst round holds "
                "too)\n");
    bool allMet = true;
    // Prints one goal and folds its verdict into allMet. With a bound of at most 1.5 and rounds of
    // 1.2, 1.4 and 1.6, the median 1.4 is met while the worst round, 1.6, does not hold; only the
    // median counts for allMet. A NaN never passes, whichever way the bound points.
    const auto goal = [&](const std::string& what, const std::vector<double>& values, double bound, bool atMost) {
        const Stats s = Of(values);
        const auto ok = [&](double v) { return !std::isnan(v) && (atMost ? v <= bound : v >= bound); };
        // The worst round, for "the minimum holds": the highest ratio of an at-most goal.
        const double worst = atMost ? s.max : s.min;
        std::printf("  %-52s %-16s %s %-6g %-7s worst round %.2f: %s\n", what.c_str(), Cell(s, "%.2f").c_str(),
                    atMost ? "<=" : ">=", bound, ok(s.median) ? "met" : "MISSED", worst,
                    ok(worst) ? "holds" : "does not hold");
        allMet = allMet && ok(s.median);
    };
    // Divides a figure of one key by a figure of another, round by round. Both keys may be the
    // same, which compares two figures of a single run.
    const auto per = [&](const std::string& a, auto fa, const std::string& b, auto fb) {
        std::vector<double> v;
        for (std::size_t i = 0; i < runs[a].size() && i < runs[b].size(); ++i)
            v.push_back(fa(runs[a][i]) / fb(runs[b][i]));
        return v;
    };
    for (bool full : {false, true})
        for (long n : {100'000L, 1'000'000L}) {
            const std::string o = "ours " + Case{full, n}.Name();
            goal("process+X / chart paint, " + Case{full, n}.Name(), per(o, total, o, [](const Run& r) { return r.paint; }),
                 1.5, true);
        }
    // Nearly every tick at 10^6 changes no pixel; at 10^3 every one repaints.
    for (bool full : {false, true}) {
        // The long curve is the one whose ticks hardly ever change a pixel, the short one the one
        // that repaints, so the quotients show how little an invisible point costs. A 5 us tick
        // against a 200 us one gives 0.025, inside the 0.05 bound.
        const std::string still = "ours " + Case{full, 1'000'000}.Name(), moving = "ours " + Case{full, 1'000}.Name();
        goal("X: tick at 10^6 / repainted tick at 10^3, " + std::string(full ? "full screen" : "window"),
             per(still, [](const Run& r) { return r.x; }, moving, [](const Run& r) { return r.x; }), 0.05, true);
        goal("process: tick at 10^6 / repainted tick at 10^3, " + std::string(full ? "full screen" : "window"),
             per(still, [](const Run& r) { return r.proc; }, moving, [](const Run& r) { return r.proc; }), 0.10, true);
    }
    // The same against what Qt's own turn costs: the floor's timer and queued call taken off.
    for (bool full : {false, true}) {
        const std::string where = full ? "full screen" : "window";
        const std::string still = "ours " + Case{full, 1'000'000}.Name(), moving = "ours " + Case{full, 1'000}.Name();
        // Dividing by a constant 1 makes per return the plain microseconds, here for the note
        // printed at the end of the line.
        const std::vector<double> floor = per("floor " + where + " post", [](const Run& r) { return r.proc; },
                                              "floor " + where + " post", [](const Run&) { return 1.0; });
        // Subtracting floor / moving from still / moving leaves (still - floor) / moving for each
        // round; the repainted tick below the line keeps its whole cost. With 30 us still, a floor
        // of 20 us and 400 us moving, 0.075 - 0.05 gives 0.025.
        std::vector<double> v = per(still, [](const Run& r) { return r.proc; }, moving, [](const Run& r) { return r.proc; });
        const std::vector<double> f = per("floor " + where + " post", [](const Run& r) { return r.proc; }, moving,
                                          [](const Run& r) { return r.proc; });
        for (std::size_t i = 0; i < v.size() && i < f.size(); ++i)
            v[i] -= f[i];
        const Stats s = Of(v), fs = Of(floor);
        std::printf("  %-52s %-16s (not a goal: the floor's timer and queued call, %s us, taken off)\n",
                    ("process above the floor: tick at 10^6 / repainted, " + where).c_str(), Cell(s, "%.2f").c_str(),
                    Cell(fs).c_str());
    }
    // A full-screen chart at 10^4 points against 10^3, the chart's own paint.
    const auto paint = [](const Run& r) { return r.paint; };
    goal("chart paint, full screen 10000 / full screen 1000",
         per("ours " + Case{true, 10'000}.Name(), paint, "ours " + Case{true, 1'000}.Name(), paint), 1.3, true);
    // An at-least goal: QCustomPlot's process and server time over ours must reach the bound, so 1
    // asks that ours be no dearer, and the worst round is the lowest ratio.
    const auto ahead = [&](bool full, long n, double bound) {
        const std::string name = Case{full, n}.Name();
        goal("QCustomPlot / ours, " + name, per("qcp " + name, total, "ours " + name, total), bound, false);
    };
    ahead(false, 1'000'000, 25);
    ahead(true, 1'000'000, 10);
    ahead(true, 10'000, 2);
    ahead(false, 1'000, 1);
    ahead(true, 1'000, 1);
    // The verdict is only printed. The exit status is 0 whether or not the goals were met, so a
    // script has to read this line.
    std::printf("%s\n", allMet ? "All goals met." : "Not every goal met.");
    return 0;
}
