// The deinterlacing, telecine and frame-rate filters beside the nearest FFmpeg filters on the
// same frames in the same run: 10 seconds of 720 x 480 4:2:0 frames held in memory. Our side
// is each filter's own time (the chain's minus its reader's); FFmpeg's is
// `ffmpeg -threads 1 -filter_threads 1 -f rawvideo ... -vf F -f null -` minus the same with
// `-vf null`, best of three. Ours on one thread, then on the worker pool. Prints times and
// ratios (ours / theirs): below 1.0 means ours is faster.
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
        // The measuring grid the video path gives it: every row pair, every second column.
        intelecine_filter::intelecine_config grid(600, 25);
        grid.row_step = 2;
        grid.column_step = 2;
        auto ivtc = make<intelecine_filter>(rate.get(), grid);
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
                          const double start = process_cpu_seconds();
                          for (int32_t k = 0; k < frames; ++k)
                              space_frame::copy_from(*held, *out, true);
                          return (process_cpu_seconds() - start) / frames;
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
