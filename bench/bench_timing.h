// Helpers the whole-command benchmarks share: wall seconds, a shell command, the best of three
// runs (the machine may be shared), and files and command output.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// A path quoted for the shell, a whole file's bytes, and what a command printed.
inline std::string quoted_path(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

inline std::vector<uint8_t> read_all(const std::filesystem::path& p)
{
    // One read of the whole file: a character-by-character copy costs more than the work timed.
    std::error_code error;
    const auto size = std::filesystem::file_size(p, error);
    std::vector<uint8_t> bytes(error ? 0 : size_t(size));
    std::ifstream in(p, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

inline std::string output_of(const std::string& command)
{
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        pclose(p);
    }
    return out;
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
