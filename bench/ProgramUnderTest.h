#pragma once
// The program a benchmark runs from outside: fed, waited for and ended.
#include "ProcCpu.h"
#include "ScreenObserver.h"

#include <cstddef>
#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

inline void End(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

inline bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Until `pid` has used under 2 % of a core for a quarter of a second: what
// arrived is handled (a caret's blink costs far less).
inline void WaitIdle(Observer& screen, pid_t pid, double seconds = 60)
{
    const double until = Now() + seconds;
    double before = CpuNs(pid), since = Now();
    while (Now() < until) {
        screen.Pump(0.05);
        if (Now() - since < 0.25)
            continue;
        if (CpuNs(pid) - before < 0.02 * (Now() - since) * 1e9)
            return;
        before = CpuNs(pid);
        since = Now();
    }
}

} // namespace bench
