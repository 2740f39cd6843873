#pragma once
// CPU time of a whole process, read from outside: the benchmarks measure the
// program and the display server alike, without asking either.
#include <cstdio>
#include <dirent.h>
#include <string>

namespace bench {

// Nanoseconds on a CPU of every thread of a process (0: this one), from /proc:
// per-thread scheduler time is exact to the nanosecond, unlike the 10 ms ticks.
inline double CpuNs(long pid)
{
    const std::string dir = pid == 0 ? "/proc/self/task" : "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return total;
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        if (std::FILE* f = std::fopen((dir + "/" + e->d_name + "/schedstat").c_str(), "r")) {
            double ns = 0;
            if (std::fscanf(f, "%lf", &ns) == 1)
                total += ns;
            std::fclose(f);
        }
    }
    closedir(d);
    return total;
}

} // namespace bench
