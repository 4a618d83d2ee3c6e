// The deinterlacing, telecine and frame-rate filters beside the nearest FFmpeg filters on the
// same frames in the same run: 10 seconds of 720 x 480 4:2:0 frames held in memory. Our side
// is each filter's own time (the chain's minus its reader's); FFmpeg's is
// `ffmpeg -threads 1 -filter_threads 1 -f rawvideo ... -vf F -f null -` minus the same with
// `-vf null`, best of three. Ours on one thread, then on the worker pool. Prints times and
// ratios (ours / theirs) where FFmpeg's filter does the same work: below 1.0 means ours is
// faster. The deinterlacers' tap schemes are libpostproc's: method 0 rebuilds one field with
// 4 taps (pp=ci), 1 blends every row with 5 (pp=l5), 2 rebuilds with 2 (pp=li), 3 blends with
// 3 (pp=lb).
#include "bench/bench_temp_dir.h"
#include "bench/filter_bench_support.h"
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

using namespace fbench;

namespace {

// How many of the film's frames the output holds, each once and in order: an output frame
// counts when its luma is the next film frame's (within a mean difference of one level);
// a repeated or blended frame does not.
int32_t film_frames_in_order(space_video& top, int32_t outputs, int32_t step, const std::vector<uint8_t>& film)
{
    const size_t luma = size_t(width) * height, frame = frame_bytes(yuv420);
    const int32_t film_count = int32_t(film.size() / frame);
    std::unique_ptr<space_frame> out(frame_format::create_frame_for_info(top.get_frame_info()));
    out->allocate(nullptr, nullptr);
    int32_t found = 0, next = 0;
    for (int32_t k = 0; k < outputs && next < film_count; ++k) {
        out->set_time(k * step);
        top.get_frame(*out);
        for (int32_t f = next; f < std::min(film_count, next + 3); ++f) {
            const uint8_t* want = film.data() + size_t(f) * frame;
            uint64_t difference = 0;
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    difference += uint64_t(std::abs(int(out->get_rows(0)[y][x]) - int(want[size_t(y) * width + size_t(x)])));
            if (difference < luma) {
                ++found;
                next = f + 1;
                break;
            }
        }
    }
    return found;
}

}  // namespace


int main()
{
    const bench_temp_dir temp("zentrel-field-bench");
    const std::filesystem::path& dir = temp.path();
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
        // The field filter cannot be chained (it halves the picture again): FFmpeg reads the
        // clip twenty times, so its time stands well above the null run's spread.
        row("half-height", interlaced, *f, frames, 1001,
            ffmpeg_time(woven.raw, "30000/1001", "field=bottom,copy", yuv420, 1, 20), "field=bottom,copy", 1.0);
    }
    const char* same_taps[] = {"pp=ci", "pp=l5", "pp=li", "pp=lb"};
    for (int16_t method : {0, 1, 2, 3}) {
        auto f = make<deint_filter>(&interlaced, deint_filter::deint_config(method, 0));
        const std::string what = "deinterlace method " + std::to_string(method);
        const char* theirs = same_taps[method];
        row(what.c_str(), interlaced, *f, frames, 1001, ffmpeg_time(woven.raw, "30000/1001", theirs), theirs, 1.0);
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
        // The measuring grid the video path gives it: every row pair, every second column.
        intelecine_filter::intelecine_config grid(600, 25);
        grid.row_step = 2;
        grid.column_step = 2;
        auto ivtc = make<intelecine_filter>(rate.get(), grid);
        auto cache = make<vid_cache_filter>(ivtc.get(), vid_cache_filter::vid_cache_config(1));
        // Timed only when it gives back the film, every frame once and in order, as
        // fieldmatch,decimate does.
        const int32_t recovered = film_frames_in_order(*cache, 240, 25, film.data);
        if (recovered == 240)
            row("inverse telecine (rate, cache)", clip, *cache, 240, 25,
                ffmpeg_time(telecined.raw, "30000/1001", "fieldmatch,decimate"), "fieldmatch,decimate", 1.0);
        else
            std::printf("%-34s gives back %d of the film's 240 frames in order: not the same work, no ratio\n",
                        "inverse telecine (rate, cache)", recovered);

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
                          const double start = process_cpu_seconds();
                          for (int32_t k = 0; k < frames; ++k)
                              space_frame::copy_from(*held, *out, true);
                          return (process_cpu_seconds() - start) / frames;
                      },
                      copy);
        std::printf("%-34s hit %.1f us, copy %.1f us: ratio %.2f, limit 1.2\n", "cache hit", hit * 1e6, copy * 1e6,
                    hit / copy);

        // The performance tap with the engine's time statistics: a thousand of them chained over
        // the clip (its frames not copied), so that their CPU time is far above the spread of
        // the bare read it is set beside; one tap's share is then held against a frame read
        // with its copy.
        constexpr int taps = 1000;
        performance_tap::performance_config none;
        std::vector<std::unique_ptr<performance_tap>> chain_of_taps;
        for (int i = 0; i < taps; ++i) {
            space_video* below = chain_of_taps.empty() ? static_cast<space_video*>(&clip) : chain_of_taps.back().get();
            chain_of_taps.push_back(std::make_unique<performance_tap>(below, time_phase_begin));
            chain_of_taps.back()->init(&none);
        }
        double copied = 1e30;
        for (int round = 0; round < 15; ++round)
            copied = std::min(copied, pull_time(clip, frames, 1001));
        clip.copies = false;
        double bare = 0;
        double tapped = 0;
        best_in_turns([&] { return pull_time(clip, frames, 1001); }, bare,
                      [&] { return pull_time(*chain_of_taps.back(), frames, 1001); }, tapped);
        clip.copies = true;
        const double per_tap = (tapped - bare) / frames / taps;
        std::printf("%-34s %.3f us a frame (%d chained: %.3f s beside %.3f s), %.2f %% of a frame read (%.1f us), "
                    "limit 1 %%\n",
                    "performance tap", per_tap * 1e6, taps, tapped, bare, per_tap / (copied / frames) * 100,
                    copied / frames * 1e6);
    }
    return 0;
}
