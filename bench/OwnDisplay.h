#pragma once
// A display server of the benchmark's own (Xvfb with openbox), free of the
// developer's windows, and the programs it starts on it.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

// The folder of the running executable, where its sibling programs are built.
inline std::string Here()
{
    char self[4096] = {};
    const auto len = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, len > 0 ? static_cast<std::size_t>(len) : 0);
    return path.substr(0, path.rfind('/') + 1);
}

// Starts `args` on `display` (none: as is), its standard input `in` (-1:
// /dev/null), output `out` and errors `err` (-1: discarded). Pipe
// ends the caller keeps should be close-on-exec, or a reader never sees the end.
inline pid_t Spawn(const std::vector<std::string>& args, const std::string& display, int in = -1, int out = -1,
                   int err = -1)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (!display.empty())
        setenv("DISPLAY", display.c_str(), 1);
    const int quiet = open("/dev/null", O_RDWR);
    dup2(in >= 0 ? in : quiet, 0);
    dup2(out >= 0 ? out : quiet, 1);
    dup2(err >= 0 ? err : quiet, 2);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// Polls `ok` every 50 ms for up to `seconds`.
template <class F>
bool WaitFor(F ok, double seconds)
{
    for (int i = 0; i < seconds * 20; ++i) {
        if (ok())
            return true;
        usleep(50'000);
    }
    return ok();
}

inline bool CommandSays(const std::string& command, const char* text)
{
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    char buf[4096];
    std::string out;
    while (std::fgets(buf, sizeof buf, pipe))
        out += buf;
    pclose(pipe);
    return out.find(text) != std::string::npos;
}

struct OwnDisplay {
    std::string name; // ":N", empty when it did not start
    pid_t xvfb = -1, wm = -1;

    // Xvfb picks a free number itself and names it once it listens, so
    // nothing started at the same moment takes the same one. -noreset: else
    // the server resets whenever its last client leaves, refusing whoever
    // connects meanwhile.
    static OwnDisplay Start(const char* screen = "1920x1080x24")
    {
        OwnDisplay d;
        int said[2];
        if (pipe(said) != 0)
            return d;
        d.xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(said[1]), "-screen", "0", screen, "-nolisten", "tcp",
                        "-noreset"},
                       "", -1, -1);
        close(said[1]);
        std::string number;
        pollfd ready{said[0], POLLIN, 0};
        char c = 0;
        while (poll(&ready, 1, 20'000) > 0 && read(said[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(said[0]);
        if (number.empty() || c != '\n' ||
            !WaitFor([&] { return CommandSays("DISPLAY=:" + number + " xdpyinfo 2>/dev/null", "dimensions"); }, 20)) {
            std::fprintf(stderr, "Xvfb did not start (display :%s)\n", number.c_str());
            d.Stop();
            return d;
        }
        d.name = ":" + number;
        d.wm = Spawn({"openbox"}, d.name);
        if (!WaitFor([&] { return CommandSays("DISPLAY=" + d.name + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null",
                                              "window id"); },
                     20))
            std::fprintf(stderr, "openbox did not come up; measuring without a window manager\n");
        return d;
    }

    void Stop()
    {
        for (pid_t* p : {&wm, &xvfb})
            if (*p > 0) {
                kill(*p, SIGTERM);
                waitpid(*p, nullptr, 0);
                *p = -1;
            }
    }
};

} // namespace bench
