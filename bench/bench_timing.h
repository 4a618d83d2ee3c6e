// Timing helpers the whole-command benchmarks share: wall seconds, a shell command, and the
// best of three runs (the machine may be shared).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

using clock_type = std::chrono::steady_clock;

inline double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

inline bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Wall seconds of one shell command; a failure is said on stderr.
inline double time_command(const std::string& command)
{
    const auto start = clock_type::now();
    if (!run(command))
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    return seconds_since(start);
}

template <typename F>
double best_of_three(F f)
{
    double best = 1e30;
    for (int i = 0; i < 3; ++i)
        best = std::min(best, f());
    return best;
}

}  // namespace bench
