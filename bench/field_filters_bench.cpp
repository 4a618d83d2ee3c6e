// The deinterlacing, telecine and frame-rate filters beside the nearest FFmpeg filters on the
// same frames in the same run: 10 seconds of 720 x 480 4:2:0 frames held in memory. Our side
// is each filter's own time (the chain's minus its reader's); FFmpeg's is
// `ffmpeg -threads 1 -filter_threads 1 -f rawvideo ... -vf F -f null -` minus the same with
// `-vf null`, best of three. Ours on one thread, then on the worker pool. Prints times and
// ratios (ours / theirs): below 1.0 means ours is faster.
#include "bench/bench_timing.h"
#include "engine/time_stats.h"
#include "filters/adapt_deint_filter.h"
#include "filters/deint_filter.h"
#include "filters/framerate_filter.h"
#include "filters/half_height_filter.h"
#include "filters/intelecine_filter.h"
#include "filters/performance_tap.h"
#include "filters/telecine_filter.h"
#include "filters/vid_cache_filter.h"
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

namespace {

constexpr int width = 720;
constexpr int height = 480;
constexpr size_t frame_bytes = size_t(width) * height * 3 / 2;

uint32_t code(const char* t)
{
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
           uint32_t(uint8_t(t[3]));
}

// A clip of frames held in memory: frame n is the one whose span holds the asked time.
class memory_clip : public space_video {
public:
    memory_clip(const std::vector<uint8_t>& data, int32_t scale, int32_t duration)
        : scale(scale), duration(duration), count(int32_t(data.size() / frame_bytes))
    {
        out_info = frame_format::get_info(code("Y22 "), width, height, frame_insets(0));
        for (int32_t n = 0; n < count; ++n) {
            frames.emplace_back(frame_format::create_frame(code("Y22 "), width, height, frame_insets(0)));
            frames.back()->allocate(nullptr, nullptr);
            const uint8_t* p = data.data() + size_t(n) * frame_bytes;
            for (int32_t l = 0; l < 3; ++l) {
                const int32_t w = l ? width / 2 : width;
                const int32_t h = l ? height / 2 : height;
                for (int32_t y = 0; y < h; ++y, p += w)
                    std::memcpy(frames.back()->get_rows(l)[y], p, size_t(w));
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

std::vector<uint8_t> read_all(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Seconds to pull `frames` frames `step` ticks apart from the track.
double pull_time(space_video& track, int32_t frames, int32_t step)
{
    std::unique_ptr<space_frame> out(frame_format::create_frame_for_info(track.get_frame_info()));
    out->allocate(nullptr, nullptr);
    const auto start = bench::clock_type::now();
    for (int32_t k = 0; k < frames; ++k) {
        out->set_time(k * step);
        track.get_frame(*out);
    }
    return bench::seconds_since(start);
}

// The filter's own seconds: the chain's time less its reads of the clip, each costed at the
// clip's own time per frame. Both are the best of rounds taken in turn, so a busy spell of a
// shared machine slows both alike.
double own_time(memory_clip& clip, space_video& top, int32_t frames, int32_t step)
{
    double chain = 1e30;
    double per_read = 1e30;
    int64_t reads = 0;
    for (int round = 0; round < 3; ++round) {
        clip.reads = 0;
        chain = std::min(chain, pull_time(top, frames, step));
        reads = clip.reads;
        per_read = std::min(per_read, pull_time(clip, frames, clip.get_frame_duration()) / frames);
    }
    return chain - double(reads) * per_read;
}

// The best of rounds of two pieces of work timed in turn.
void best_in_turns(const std::function<double()>& a, double& best_a, const std::function<double()>& b, double& best_b)
{
    best_a = best_b = 1e30;
    for (int round = 0; round < 15; ++round) {
        best_a = std::min(best_a, a());
        best_b = std::min(best_b, b());
    }
}

// FFmpeg's seconds for the filter graph on the raw file: the graph's run less a null run.
double ffmpeg_time(const std::filesystem::path& raw, const char* rate, const std::string& graph)
{
    const std::string input = "ffmpeg -v error -threads 1 -filter_threads 1 -f rawvideo -pix_fmt yuv420p -s 720x480 -r " +
                              std::string(rate) + " -i '" + raw.string() + "' -vf ";
    const double with = bench::best_of_three([&] { return bench::time_command(input + graph + " -f null -"); });
    const double without = bench::best_of_three([&] { return bench::time_command(input + "null -f null -"); });
    return std::max(with - without, 1e-6);
}

struct clip_files {
    std::filesystem::path raw;
    std::vector<uint8_t> data;
};

clip_files make_clip(const std::filesystem::path& dir, const char* name, const std::string& source_and_graph)
{
    clip_files c{dir / name, {}};
    bench::run("ffmpeg -v error -y " + source_and_graph + " -pix_fmt yuv420p -f rawvideo '" + c.raw.string() + "'");
    c.data = read_all(c.raw);
    return c;
}

// Ours on one thread and on the pool beside FFmpeg's graph; the ratio's limit is printed.
void row(const char* what, memory_clip& clip, space_video& top, int32_t frames, int32_t step, double theirs,
         const char* versus, double limit)
{
    const double one = own_time(clip, top, frames, step);
    kx_worker_pool::install_default();
    const double pool = own_time(clip, top, frames, step);
    kx_worker_pool::uninstall();
    std::printf("%-34s ours %.3f s (pool %.3f s), %s %.3f s: ratio %.2f (pool %.2f), limit %.1f\n", what, one, pool,
                versus, theirs, one / theirs, pool / theirs, limit);
}

template <class filter, class config>
std::unique_ptr<filter> make(space_video* upstream, const config& settings)
{
    auto f = std::make_unique<filter>(upstream);
    f->init(&settings);
    return f;
}

}  // namespace

int main()
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zentrel-field-bench";
    std::filesystem::create_directories(dir);
    const clip_files woven = make_clip(dir, "woven.yuv",
                                       "-f lavfi -i testsrc2=size=720x480:rate=60000/1001 -vf tinterlace=interleave_top "
                                       "-frames:v 300");
    const clip_files film = make_clip(dir, "film.yuv", "-f lavfi -i testsrc2=size=720x480:rate=24000/1001 -frames:v 240");
    const clip_files telecined =
        make_clip(dir, "telecined.yuv",
                  "-f lavfi -i testsrc2=size=720x480:rate=24000/1001 -vf telecine=first_field=top:pattern=23 -frames:v 300");

    memory_clip interlaced(woven.data, 30000, 1001);
    const int32_t frames = 300;
    {
        // FFmpeg's field filter only points into the frame it gets; the copy after it makes
        // the half-height frame that ours makes.
        auto f = make<half_height_filter>(&interlaced, half_height_filter::half_height_config(0));
        row("half-height", interlaced, *f, frames, 1001, ffmpeg_time(woven.raw, "30000/1001", "field=bottom,copy"),
            "field=bottom,copy", 1.0);
    }
    const double yadif = ffmpeg_time(woven.raw, "30000/1001", "yadif");
    std::printf("pp=ci %.3f s beside yadif %.3f s\n", ffmpeg_time(woven.raw, "30000/1001", "pp=ci"), yadif);
    for (int16_t method : {0, 1, 2, 3}) {
        auto f = make<deint_filter>(&interlaced, deint_filter::deint_config(method, 0));
        const std::string what = "deinterlace method " + std::to_string(method);
        row(what.c_str(), interlaced, *f, frames, 1001, yadif, "yadif", 1.0);
    }
    {
        const double bwdif = ffmpeg_time(woven.raw, "30000/1001", "bwdif=mode=send_frame");
        for (int16_t method : {0, 1}) {
            adapt_deint_filter::adapt_deint_config config(500, 0, 0);
            config.method = method;
            auto f = make<adapt_deint_filter>(&interlaced, config);
            const std::string what = "adaptive deinterlace method " + std::to_string(method);
            row(what.c_str(), interlaced, *f, frames, 1001, bwdif, "bwdif", 1.5);
        }
    }
    {
        memory_clip clip(film.data, 24000, 1001);
        auto t = make<telecine_filter>(&clip, telecine_filter::telecine_config(600));
        row("telecine", clip, *t, frames, 20,
            ffmpeg_time(film.raw, "24000/1001", "telecine=first_field=top:pattern=23"), "telecine", 1.0);
    }
    {
        // 300 telecined frames back to 240: the frame-rate filter, the inverse telecine and
        // the cache, as the video path stacks them.
        memory_clip clip(telecined.data, 30000, 1001);
        auto rate = make<framerate_filter>(&clip, framerate_filter::framerate_config(600, 2997, 20, 100));
        auto ivtc = make<intelecine_filter>(rate.get(), intelecine_filter::intelecine_config(600, 25));
        auto cache = make<vid_cache_filter>(ivtc.get(), vid_cache_filter::vid_cache_config(1));
        const double pullup = ffmpeg_time(telecined.raw, "30000/1001", "pullup");
        std::printf("pullup %.3f s\n", pullup);
        row("inverse telecine (rate, cache)", clip, *cache, 240, 25,
            ffmpeg_time(telecined.raw, "30000/1001", "fieldmatch,decimate"), "fieldmatch,decimate", 1.0);

        // The frame-rate filter beside fps, per frame: twenty of each in a row, so their small
        // cost stands above the noise of reading the frames.
        std::vector<std::unique_ptr<framerate_filter>> rates;
        rates.push_back(make<framerate_filter>(&clip, framerate_filter::framerate_config(600, 2997, 20, 100)));
        std::string graph = "fps=30000/1001";
        for (int i = 1; i < 20; ++i) {
            rates.push_back(make<framerate_filter>(rates.back().get(), framerate_filter::framerate_config(600, -1, 20, -1)));
            graph += ",fps=30000/1001";
        }
        clip.copies = false;
        double reader = 0;
        double chain = 0;
        best_in_turns([&] { return pull_time(clip, frames, 1001); }, reader,
                      [&] { return pull_time(*rates.back(), frames, 20); }, chain);
        clip.copies = true;
        const double ours = (chain - reader) / frames / 20;
        const double fps = ffmpeg_time(telecined.raw, "30000/1001", graph) / frames / 20;
        std::printf("%-34s ours %.2f us a frame, fps %.2f us a frame: ratio %.2f, limit 1.0\n", "frame-rate", ours * 1e6,
                    fps * 1e6, ours / fps);

        // A cache hit beside a plain frame copy.
        auto hits = make<vid_cache_filter>(&clip, vid_cache_filter::vid_cache_config(1));
        std::unique_ptr<space_frame> out(frame_format::create_frame_for_info(clip.get_frame_info()));
        out->allocate(nullptr, nullptr);
        out->set_time(0);
        hits->get_frame(*out);
        std::unique_ptr<space_frame> held(frame_format::create_frame_for_info(clip.get_frame_info()));
        held->allocate(nullptr, nullptr);
        double hit = 0;
        double copy = 0;
        best_in_turns([&] { return pull_time(*hits, frames, 0) / frames; }, hit,
                      [&] {
                          const auto start = bench::clock_type::now();
                          for (int32_t k = 0; k < frames; ++k)
                              space_frame::copy_from(*held, *out, true);
                          return bench::seconds_since(start) / frames;
                      },
                      copy);
        std::printf("%-34s hit %.1f us, copy %.1f us: ratio %.2f, limit 1.2\n", "cache hit", hit * 1e6, copy * 1e6,
                    hit / copy);

        // The performance tap with the engine's time statistics beside the clip it reads.
        performance_tap tap(&clip, time_phase_begin);
        performance_tap::performance_config none;
        tap.init(&none);
        double bare = 0;
        double tapped = 0;
        best_in_turns([&] { return pull_time(clip, frames, 1001); }, bare, [&] { return pull_time(tap, frames, 1001); },
                      tapped);
        clip.copies = false;
        double bare_alone = 0;
        double tap_alone = 0;
        best_in_turns([&] { return pull_time(clip, frames, 1001); }, bare_alone,
                      [&] { return pull_time(tap, frames, 1001); }, tap_alone);
        clip.copies = true;
        std::printf("%-34s %.2f us a frame (%.3f s beside the in-memory clip's %.3f s: %+.2f %%), limit 1 %%\n",
                    "performance tap", (tap_alone - bare_alone) / frames * 1e6, tapped, bare, (tapped - bare) / bare * 100);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
