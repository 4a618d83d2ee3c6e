// Helpers of the video filter benchmarks: a clip of raw frames held in memory, a filter's own
// time (the chain's less its reads of the clip), FFmpeg's time for a graph (less a null run),
// and the printed row of ours (one thread, then the pool) beside FFmpeg's.
// The one-thread figures on both sides are CPU seconds (this process's, the child's rusage):
// wall time less wall time swung from 0.05 to 0.3 s for the same graph on a busy machine.
#pragma once

#include "bench/bench_timing.h"
#include "framework/frame_format.h"
#include "framework/kx_worker_pool.h"
#include "framework/space_frame.h"
#include "framework/space_video.h"
#include "framework/vid_rdr_cfg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include <time.h>

namespace fbench {

constexpr int width = 720;
constexpr int height = 480;

inline uint32_t code(const char* t)
{
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
           uint32_t(uint8_t(t[3]));
}

// A raw layout: ffmpeg's pixel format and our frame type with the same planes ('RGBA' as
// gbrap: the filters treat the colour layers alike).
struct layout {
    const char* pix_fmt;
    const char* type;
    int planes;
    bool half_chroma;
};
inline constexpr layout yuv420 = {"yuv420p", "Y22 ", 3, true};
inline constexpr layout planar_rgba = {"gbrap", "RGBA", 4, false};

inline size_t frame_bytes(const layout& l)
{
    return l.half_chroma ? size_t(width) * height * 3 / 2 : size_t(width) * height * size_t(l.planes);
}

// A clip of frames held in memory: frame n is the one whose span holds the asked time.
class memory_clip : public space_video {
public:
    memory_clip(const std::vector<uint8_t>& data, int32_t scale, int32_t duration, const layout& l = yuv420)
        : scale(scale), duration(duration), count(int32_t(data.size() / frame_bytes(l)))
    {
        out_info = frame_format::get_info(code(l.type), width, height, frame_insets(0));
        for (int32_t n = 0; n < count; ++n) {
            frames.emplace_back(frame_format::create_frame(code(l.type), width, height, frame_insets(0)));
            frames.back()->allocate(nullptr, nullptr);
            const uint8_t* p = data.data() + size_t(n) * frame_bytes(l);
            for (int32_t k = 0; k < l.planes; ++k) {
                const int32_t w = k && l.half_chroma ? width / 2 : width;
                const int32_t h = k && l.half_chroma ? height / 2 : height;
                for (int32_t y = 0; y < h; ++y, p += w)
                    std::memcpy(frames.back()->get_rows(k)[y], p, size_t(w));
            }
        }
    }

    const char* get_compression_name() override { return "memory"; }
    int32_t get_timescale() override { return scale; }
    int32_t get_duration() override { return duration * count; }
    int32_t get_frame_count() override { return count; }
    int32_t get_frame_duration() override { return duration; }
    video_config* get_config() override { return new vid_rdr_cfg(0, 0); }
    void prepare_frame(space_frame& f) override { f.allocate(nullptr, nullptr); }
    void get_frame(space_frame& f) override
    {
        const int32_t t = f.get_time_value();
        const int32_t n = t < 0 ? 0 : std::min(t / duration, count - 1);
        f.allocate(nullptr, nullptr);
        if (copies)
            space_frame::copy_from(f, *frames[size_t(n)], true);
        f.set_frame_time(frame_time(n, n * duration, duration, scale));
        ++reads;
    }

    int64_t reads = 0;
    // Off: frames keep what they hold, so a filter that does no pixel work is timed alone.
    bool copies = true;

private:
    int32_t scale;
    int32_t duration;
    int32_t count;
    std::vector<std::unique_ptr<space_frame>> frames;
};

inline std::vector<uint8_t> read_all(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// This process's CPU seconds (every thread's).
inline double process_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

enum class measure { cpu, wall };

// Seconds to pull `frames` frames `step` ticks apart from the track: CPU seconds for work on
// this thread alone, wall seconds for the pool (whose point is the elapsed time).
inline double pull_time(space_video& track, int32_t frames, int32_t step, measure by = measure::cpu)
{
    std::unique_ptr<space_frame> out(frame_format::create_frame_for_info(track.get_frame_info()));
    out->allocate(nullptr, nullptr);
    const auto start = bench::clock_type::now();
    const double cpu_start = process_cpu_seconds();
    for (int32_t k = 0; k < frames; ++k) {
        out->set_time(k * step);
        track.get_frame(*out);
    }
    return by == measure::cpu ? process_cpu_seconds() - cpu_start : bench::seconds_since(start);
}

// The filter's own seconds: the chain's time less its reads of the clip, each costed at the
// clip's own time per frame. Both are the best of rounds taken in turn, so a busy spell of a
// shared machine slows both alike.
inline double own_time(memory_clip& clip, space_video& top, int32_t frames, int32_t step,
                       measure by = measure::cpu)
{
    double chain = 1e30;
    double per_read = 1e30;
    int64_t reads = 0;
    for (int round = 0; round < 3; ++round) {
        clip.reads = 0;
        chain = std::min(chain, pull_time(top, frames, step, by));
        reads = clip.reads;
        per_read = std::min(per_read, pull_time(clip, frames, clip.get_frame_duration(), by) / frames);
    }
    return chain - double(reads) * per_read;
}

// The best of rounds of two pieces of work timed in turn.
inline void best_in_turns(const std::function<double()>& a, double& best_a, const std::function<double()>& b, double& best_b)
{
    best_a = best_b = 1e30;
    for (int round = 0; round < 15; ++round) {
        best_a = std::min(best_a, a());
        best_b = std::min(best_b, b());
    }
}

// FFmpeg's CPU seconds for the filter graph on the raw file: the graph's run less a null run.
// A cheap filter runs `repeats` times in a chain and its time is divided back: the null run's
// own spread (reading the raw file, starting the process) is then small beside the filter's.
// A filter that cannot be chained (one that halves the picture) reads the file `loops` times
// instead, and its time is divided back alike.
inline double ffmpeg_time(const std::filesystem::path& raw, const char* rate, const std::string& graph,
                          const layout& l = yuv420, int repeats = 1, int loops = 1)
{
    const std::string input = "ffmpeg -v error -threads 1 -filter_threads 1 -stream_loop " + std::to_string(loops - 1) +
                              " -f rawvideo -pix_fmt " + std::string(l.pix_fmt) + " -s 720x480 -r " + std::string(rate) +
                              " -i '" + raw.string() + "' -vf ";
    std::string chain = graph;
    for (int k = 1; k < repeats; ++k)
        chain += "," + graph;
    const auto cpu_of = [](const std::string& command) { return bench::measure_command(command).cpu; };
    const double with = bench::best_of_three([&] { return cpu_of(input + chain + " -f null -"); });
    const double without = bench::best_of_three([&] { return cpu_of(input + "null -f null -"); });
    return std::max(with - without, 1e-6) / repeats / loops;
}

struct clip_files {
    std::filesystem::path raw;
    std::vector<uint8_t> data;
};

inline clip_files make_clip(const std::filesystem::path& dir, const char* name, const std::string& source_and_graph,
                            const layout& l = yuv420)
{
    clip_files c{dir / name, {}};
    bench::run("ffmpeg -v error -y " + source_and_graph + " -pix_fmt " + l.pix_fmt + " -f rawvideo '" + c.raw.string() + "'");
    c.data = read_all(c.raw);
    return c;
}

// Ours on one thread and on the pool beside FFmpeg's graph; the ratio's limit is printed.
inline void row(const char* what, memory_clip& clip, space_video& top, int32_t frames, int32_t step, double theirs,
         const char* versus, double limit)
{
    const double one = own_time(clip, top, frames, step);
    kx_worker_pool::install_default();
    const double pool = own_time(clip, top, frames, step, measure::wall);
    kx_worker_pool::uninstall();
    std::printf("%-34s ours %.3f s CPU (pool %.3f s wall), %s %.3f s CPU: ratio %.2f (pool %.2f), limit %.1f\n", what,
                one, pool,
                versus, theirs, one / theirs, pool / theirs, limit);
}

// Ours alone, where no FFmpeg filter does the same work from the same frames: no ratio.
inline void row_alone(const char* what, memory_clip& clip, space_video& top, int32_t frames, int32_t step,
                      const char* why)
{
    const double one = own_time(clip, top, frames, step);
    kx_worker_pool::install_default();
    const double pool = own_time(clip, top, frames, step, measure::wall);
    kx_worker_pool::uninstall();
    std::printf("%-34s ours %.3f s CPU (pool %.3f s wall); no ratio: %s\n", what, one, pool, why);
}

template <class filter, class config>
std::unique_ptr<filter> make(space_video* upstream, const config& settings)
{
    auto f = std::make_unique<filter>(upstream);
    f->init(&settings);
    return f;
}

}  // namespace fbench
