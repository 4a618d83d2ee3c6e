// The AVI-to-ASF transcoding at the end of an "asf" job beside ffmpeg doing the same work in
// the same run: two one-minute MPEG-4 v3 intermediates at two rates and a Windows Media Audio
// WAVE joined by stream copy into one ASF file (ffmpeg -map … -c copy). Prints both times and
// the ratio (ours / ffmpeg), best of three.
#include "bench/bench_temp_dir.h"
#include "bench/bench_timing.h"
#include "output/asf_real/qt2asf.h"
#include "platform/quicktime/qt_movie.h"
#include "platform/support/support_avi.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace bench;

std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

}  // namespace

int main()
{
    const bench_temp_dir temp("zentrel_asf_bench");
    const fs::path& dir = temp.path();
    const fs::path low = dir / "low.avi", high = dir / "high.avi", sound = dir / "sound.wav";
    const std::string picture = "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=15 -t 60 -c:v msmpeg4 -g 150 ";
    run(picture + "-b:v 100k " + q(low));
    run(picture + "-b:v 400k " + q(high));
    run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100 -t 60 -c:a wmav2 -b:a 64k " + q(sound));
    AVI_init();
    const fs::path ours_out = dir / "ours.asf";
    const fs::path theirs_out = dir / "ffmpeg.asf";
    const double ours = best_of_three([&] {
        const auto start = clock_type::now();
        q2a_job job;
        for (const fs::path& v : {low, high}) {
            qt_movie movie = nullptr;
            if (qt_open_movie(v.c_str(), &movie) != 0)
                std::fprintf(stderr, "cannot open %s\n", v.c_str());
            job.movies.push_back(movie);
            job.tracks.push_back(1);
        }
        job.video_count = 2;
        job.sound_count = 1;
        job.sound_path = sound.string();
        job.out_path = ours_out.string();
        if (AVI_acompress_attach_wav(0, sound.c_str()) != 0 || q2atranscode(job) != 0)
            std::fprintf(stderr, "transcoding failed\n");
        AVI_acompress_detach(0);
        for (qt_movie m : job.movies)
            qt_dispose_movie(m);
        return seconds_since(start);
    });
    const double theirs = best_of_three([&] {
        const auto start = clock_type::now();
        run("ffmpeg -v error -y -i " + q(low) + " -i " + q(high) + " -i " + q(sound) +
            " -map 0:v -map 1:v -map 2:a -c copy " + q(theirs_out));
        return seconds_since(start);
    });
    std::printf("%-34s ours %8.3f s   ffmpeg %8.3f s   ratio %.2f   (files %ju and %ju bytes)\n",
                "AVI intermediates to ASF, 1 min", ours, theirs, ours / theirs,
                std::uintmax_t(fs::exists(ours_out) ? fs::file_size(ours_out) : 0),
                std::uintmax_t(fs::exists(theirs_out) ? fs::file_size(theirs_out) : 0));
    AVI_exit();
    return 0;
}
