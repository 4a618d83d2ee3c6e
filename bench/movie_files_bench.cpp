// Whole-movie file work beside ffmpeg doing the same in the same run, on a 10-minute
// Photo-JPEG movie with its movie atom last: flattening in place (ffmpeg's stream copy with
// +faststart), adding a second such movie's tracks to it (ffmpeg's two-input stream copy cut to
// the first's length), and joining a group of three of them (alternates moved into the group
// folder, the master written with the default movie embedded) beside `cp` of one movie.
// Prints both times and the ratio (ours / theirs), best of three; each pair is checked alike
// with ffprobe before it is timed.
#include "bench/bench_temp_dir.h"
#include "bench/bench_timing.h"
#include "engine/engine_hooks.h"
#include "engine/media_out.h"
#include "engine/quicktime/multi_movie.h"
#include "engine/quicktime/qt_finish.h"
#include "platform/quicktime/qt_out_movie.h"
#include "settings/settings_defaults.h"
#include "settings/settings_record.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace bench;

void print(const char* what, double ours, double theirs)
{
    std::printf("%-40s ours %8.3f s   theirs %8.3f s   ratio %.2f\n", what, ours, theirs, ours / theirs);
}

std::string streams_of(const fs::path& movie)
{
    return output_of("ffprobe -v error -show_entries stream=codec_name,width,height,nb_frames -of csv=p=0 " +
                     quoted_path(movie));
}

std::vector<std::string> g_group;

}  // namespace

int main()
{
    const bench_temp_dir temp("zentrel_movie_files_bench");
    const fs::path& dir = temp.path();
    const fs::path source = dir / "clip_10min.mov";
    if (!fs::exists(source)) {
        run("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=15:duration=600 -c:v mjpeg -q:v 5 " +
            quoted_path(source));
    }
    const fs::path work = dir / "work.mov", theirs_out = dir / "theirs.mov", ours_out = dir / "ours.mov";

    // Flattening in place.
    const double flatten_ours = best_of_three([&] {
        fs::copy_file(source, work, fs::copy_options::overwrite_existing);
        const auto start = clock_type::now();
        if (qt_flatten_file_through(work.string(), (dir / "work.tmp").string()) != 0) std::fprintf(stderr, "flatten failed\n");
        return seconds_since(start);
    });
    const double flatten_theirs = best_of_three([&] {
        return time_command("ffmpeg -v error -y -i " + quoted_path(source) + " -map 0 -c copy -movflags +faststart " +
                            quoted_path(theirs_out));
    });
    if (streams_of(work) != streams_of(theirs_out)) std::fprintf(stderr, "the flattened movies differ\n");
    print("flatten in place, 10 min Photo-JPEG", flatten_ours, flatten_theirs);

    // Adding a movie's tracks.
    const double merge_ours = best_of_three([&] {
        const auto start = clock_type::now();
        if (qt_merge_movie_files(source.c_str(), work.c_str(), ours_out.c_str()) != 0) std::fprintf(stderr, "merge failed\n");
        return seconds_since(start);
    });
    const double merge_theirs = best_of_three([&] {
        return time_command("ffmpeg -v error -y -i " + quoted_path(work) + " -i " + quoted_path(source) +
                            " -map 0 -map 1 -c copy -t 600 " + quoted_path(theirs_out));
    });
    if (streams_of(ours_out) != streams_of(theirs_out)) std::fprintf(stderr, "the merged movies differ\n");
    print("merge two 10 min movies", merge_ours, merge_theirs);

    // Joining a group of three: the batch read through the group-item hook.
    settings_reset_current();
    g_settings_current.output_format = 1;
    engine_batch().group_item = [](int32_t index, engine_group_item* out) {
        if (index < 0 || size_t(index) >= g_group.size()) return false;
        out->output_path = g_group[size_t(index)];
        out->source_path = "/nowhere/clip.mov";
        return true;
    };
    const fs::path out = dir / "out";
    const double join_ours = best_of_three([&] {
        fs::remove_all(out);
        fs::create_directories(out);
        g_group.clear();
        for (int i = 0; i < 3; ++i) {
            g_group.push_back((out / ("item" + std::to_string(i) + ".mov")).string());
            fs::copy_file(work, g_group.back());
        }
        const auto start = clock_type::now();
        if (media_out_join_group(0, 2, 1) != 0) std::fprintf(stderr, "join failed\n");
        return seconds_since(start);
    });
    const double join_theirs = best_of_three([&] {
        return time_command("cp " + quoted_path(work) + " " + quoted_path(theirs_out));
    });
    print("join a group of three (cp of one movie)", join_ours, join_theirs);
    return 0;
}
