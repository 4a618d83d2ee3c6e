// The QuickTime-to-AVI conversion beside ffmpeg doing the same work in the same run: a
// two-minute Photo-JPEG movie with 16-bit stereo sound turned into an interleaved AVI by
// stream copy (ffmpeg -c:v copy -c:a pcm_s16le). Prints both times and the ratio
// (ours / ffmpeg), best of three.
#include "bench/bench_temp_dir.h"
#include "bench/bench_timing.h"
#include "output/avi/avi_convert.h"
#include "output/avi/avi_qt.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace bench;

}  // namespace

int main()
{
    const bench_temp_dir temp("zentrel_avi_bench");
    const fs::path& dir = temp.path();
    const fs::path source = dir / "clip_2min.mov";
    if (!fs::exists(source))
        run("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=15:duration=120 -f lavfi "
            "-i sine=f=440:sample_rate=44100:duration=120 -c:v mjpeg -q:v 5 -c:a pcm_s16be -ac 2 '" +
            source.string() + "'");
    const fs::path ours_out = dir / "ours.avi";
    const fs::path theirs_out = dir / "ffmpeg.avi";
    const double ours = best_of_three([&] {
        const auto start = clock_type::now();
        tb_fsspec in{}, out{};
        tb_make_fsspec_path(source.c_str(), &in);
        tb_make_fsspec_path(ours_out.c_str(), &out);
        qt_movie movie = nullptr;
        if (avi_qt_open_movie(&in, &movie) != 0 || avi_convert_movie(movie, movie, &out, 1, false) != 0)
            std::fprintf(stderr, "conversion failed\n");
        avi_qt_dispose_movie(movie);
        return seconds_since(start);
    });
    const double theirs = best_of_three([&] {
        const auto start = clock_type::now();
        run("ffmpeg -v error -y -i '" + source.string() + "' -c:v copy -c:a pcm_s16le '" + theirs_out.string() + "'");
        return seconds_since(start);
    });
    std::printf("%-34s ours %8.3f s   ffmpeg %8.3f s   ratio %.2f\n", "QuickTime to AVI, 2 min copy", ours, theirs,
                ours / theirs);
    return 0;
}
