// The editing-application bridge against the same exchanges by other means, between two
// processes in both cases:
//  - 10,000 request round trips with the peer program (event requests it answers with "no
//    further event") beside 10,000 one-byte ping-pongs over a pair of pipes with a child;
//  - 300 frames of 640 x 480 asked for and read where they lie in the shared block (the peer
//    writes each one first) beside copying the same 1.2 MB from a local buffer 300 times.
// Prints each side's time, the ratio and the overhead per exchange. Run it from the build's bin
// folder (it starts zentrel-nle-peer from there).
#include "base/kx_exception.h"
#include "sources/bridges/zavodoro_rdr.h"

#include "bench_peer.h"
#include "bench_timing.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::clock_type;
using bench::seconds_since;

double pipe_ping_pong(int count)
{
    int to_child[2], to_parent[2];
    if (pipe(to_child) != 0 || pipe(to_parent) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        char c;
        while (read(to_child[0], &c, 1) == 1 && c != 'q')
            if (write(to_parent[1], &c, 1) != 1)
                break;
        _exit(0);
    }
    char c = 'p';
    const auto start = clock_type::now();
    for (int i = 0; i < count; ++i)
        if (write(to_child[1], &c, 1) != 1 || read(to_parent[0], &c, 1) != 1)
            return -1;
    const double took = seconds_since(start);
    c = 'q';
    [[maybe_unused]] ssize_t n = write(to_child[1], &c, 1);
    waitpid(pid, nullptr, 0);
    for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]})
        close(fd);
    return took;
}

}  // namespace

// Reads a row of pixels where it lies, as a consumer converting them would.
uint64_t read_row(const uint8_t* row, size_t bytes)
{
    uint64_t sum = 0;
    for (size_t i = 0; i + 8 <= bytes; i += 8) {
        uint64_t word;
        std::memcpy(&word, row + i, 8);
        sum += word;
    }
    return sum;
}

uint64_t sink = 0;  // printed, so the reads are not left out

int main()
{
    char folder_template[] = "/tmp/zentrel-bridge-bench.XXXXXX";
    if (!mkdtemp(folder_template))
        return 1;
    const std::filesystem::path folder = folder_template;
    setenv("ZENTREL_BRIDGE_TAG", ("bench" + std::to_string(getpid())).c_str(), 1);
    int status = 0;
    try {
        const int round_trips = 10000;
        const pid_t peer = bench::start_peer("zentrel-nle-peer", {"--video", "640x480"}, folder / "ready");
        double bridge = 0, frames_bridge = 0;
        const int frames = 300;
        std::vector<uint8_t> local(640 * 480 * 4, 7), copy(local.size());
        {
            zavodoro_rdr reader;
            const auto start = clock_type::now();
            for (int i = 0; i < round_trips; ++i)
                reader.request_event(-1);
            bridge = seconds_since(start);
            const auto frame_start = clock_type::now();
            for (int i = 0; i < frames; ++i) {
                const zavodoro_rdr::reply& r = reader.request_frame(i % 30);
                for (int row = 0; row < 480; ++row)
                    sink += read_row(r.data + size_t(row) * r.record.row_bytes, 2560);
            }
            frames_bridge = seconds_since(frame_start);
        }
        bench::stop_peer(peer);
        const double pipes = pipe_ping_pong(round_trips);
        const auto copy_start = clock_type::now();
        for (int i = 0; i < frames; ++i) {
            local[size_t(i)] = uint8_t(i);  // keeps the copies from being merged
            std::memcpy(copy.data(), local.data(), local.size());
            sink += copy[size_t(i)];
        }
        const double frames_local = seconds_since(copy_start);
        std::printf("request round trips   %6d  bridge %.3f s  pipes %.3f s  ratio %.2f  (%.1f us a trip)\n",
                    round_trips, bridge, pipes, bridge / pipes, 1e6 * bridge / round_trips);
        std::printf("640x480 frames        %6d  bridge %.3f s  local copy %.3f s  ratio %.2f  (overhead %.1f us a frame)\n",
                    frames, frames_bridge, frames_local, frames_bridge / frames_local,
                    1e6 * (frames_bridge - frames_local) / frames);
        std::printf("(checksum %llu)\n", static_cast<unsigned long long>(sink));
    } catch (const kx_exception& e) {
        std::fprintf(stderr, "bench_bridge: %s\n", e.message.c_str());
        status = 1;
    }
    std::filesystem::remove_all(folder);
    return status;
}
