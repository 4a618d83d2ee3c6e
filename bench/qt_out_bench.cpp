// The movie writer beside ffmpeg doing the same work in the same run:
//   stream copy of a ten-minute Photo-JPEG movie (movie atom first) beside
//     ffmpeg -c copy -movflags +faststart to MOV;
//   the copy of five minutes from its middle (an item's range) beside ffmpeg -ss -t -c copy;
//   per-frame compression through the layer beside ffmpeg -c:v <same> -threads 1 on the same
//     decoded frames.
// Each line prints both times and the ratio (ours / ffmpeg).
#include "bench/bench_temp_dir.h"
#include "bench/bench_timing.h"
#include "platform/quicktime/qt_compress.h"
#include "platform/quicktime/qt_movie.h"
#include "platform/quicktime/qt_out_movie.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace bench;

// A ratio below 1 means our side was faster. The flush puts each line out as soon as its pair is
// timed, ahead of the long runs that follow.
void report(const char* what, double ours, double ffmpeg)
{
    std::printf("%-34s ours %8.3f s   ffmpeg %8.3f s   ratio %.2f\n", what, ours, ffmpeg, ours / ffmpeg);
    std::fflush(stdout);
}

// Makes the ten-minute source when it is missing and leaves it in the folder, where range_copy
// opens it again. Our time covers the whole life of the work file: creating, copying, flattening,
// disposing and removing it.
void stream_copy(const fs::path& dir)
{
    fs::path source = dir / "photo_jpeg_10min.mov";
    if (!fs::exists(source)) {
        run("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=15:duration=600 -c:v mjpeg -q:v 5 "
            "-vtag jpeg '" + source.string() + "'");
    }
    fs::path work = dir / "copy_work.mov";
    fs::path ours_out = dir / "copy_ours.mov";
    fs::path theirs = dir / "copy_ffmpeg.mov";
    double ours = best_of_three([&] {
        auto start = clock_type::now();
        qt_out_movie movie = nullptr;
        int32_t copied = 0;
        // The first step to fail skips the rest. The movie resource has to be added before the
        // flattening, which takes the work file by its path and not through the open movie.
        if (qt_create_out_movie(work.c_str(), 600, &movie) != 0 ||
            qt_out_copy_video_tracks(movie, source.c_str(), &copied) != 0 || qt_add_out_movie_resource(movie) != 0 ||
            qt_flatten_movie_file(work.c_str(), ours_out.c_str()) != 0) {
            std::fprintf(stderr, "stream copy through the layer failed\n");
        }
        qt_dispose_out_movie(movie);
        // Removed within the round, so that the next one starts without a work file.
        fs::remove(work);
        return seconds_since(start);
    });
    double ffmpeg = best_of_three([&] {
        return time_command("ffmpeg -v error -y -i '" + source.string() +
                            "' -map 0:v -c copy -movflags +faststart -f mov '" + theirs.string() + "'");
    });
    report("stream copy, 10 min Photo-JPEG", ours, ffmpeg);
}

// Minutes 2 to 7 of the same movie: an item's range copied from the open source movie.
void range_copy(const fs::path& dir)
{
    const fs::path source = dir / "photo_jpeg_10min.mov";
    const fs::path work = dir / "range_work.mov", ours_out = dir / "range_ours.mov", theirs = dir / "range_ffmpeg.mov";
    qt_movie movie = nullptr;
    if (qt_open_movie(source.c_str(), &movie) != 0) {
        std::fprintf(stderr, "the source movie cannot be opened\n");
        return;
    }
    // Ranges are given in the movie's own time units: at a scale of 600, the start is 120 * 600 =
    // 72,000 and the length 300 * 600 = 180,000. The length fits 32 bits up to a scale of
    // 7,158,278.
    const int32_t scale = qt_movie_time_scale(movie);
    // The source is opened once, outside the timing, and stays open until all the rounds have
    // copied from it. It holds a single video track, so exactly one made track is expected.
    double ours = best_of_three([&] {
        auto start = clock_type::now();
        qt_out_movie out = nullptr;
        std::vector<qt_out_track> made;
        if (qt_create_out_movie(work.c_str(), 600, &out) != 0 ||
            qt_out_copy_movie_tracks(out, movie, 120 * scale, 300 * scale, nullptr, &made) != 0 || made.size() != 1 ||
            qt_add_out_movie_resource(out) != 0 || qt_flatten_movie_file(work.c_str(), ours_out.c_str()) != 0) {
            std::fprintf(stderr, "range copy through the layer failed\n");
        }
        qt_dispose_out_movie(out);
        fs::remove(work);
        return seconds_since(start);
    });
    qt_dispose_movie(movie);
    // With -ss and -t ahead of -i, ffmpeg seeks in the input and reads only the range. Each
    // Photo-JPEG picture stands alone, so a copy can begin at any of them.
    double ffmpeg = best_of_three([&] {
        return time_command("ffmpeg -v error -y -ss 120 -t 300 -i '" + source.string() +
                            "' -map 0:v -c copy -movflags +faststart -f mov '" + theirs.string() + "'");
    });
    report("range copy, 5 of 10 min", ours, ffmpeg);
}

// Compresses the same 40 raw pictures with each codec. A picture takes 320 * 240 * 4 = 307,200
// bytes, the whole file 12,288,000.
void compression(const fs::path& dir)
{
    const int width = 320, height = 240, frames = 40;
    fs::path raw = dir / "frames.argb";
    run("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=15 -frames:v " + std::to_string(frames) +
        " -f rawvideo -pix_fmt 0rgb '" + raw.string() + "'");
    // Our side gets the pictures from memory, read before the clock starts; ffmpeg's time includes
    // its start and its reading of the file.
    std::ifstream in(raw, std::ios::binary);
    std::vector<uint8_t> pictures((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each row pairs our codec code with ffmpeg's encoder and the pixel format it is fed;
    // converting from 0rgb to that format counts in ffmpeg's time.
    const struct {
        const char* code;
        const char* encoder;
        const char* pix_fmt;
    } codecs[] = {{"cvid", "cinepak", "rgb24"}, {"jpeg", "mjpeg", "yuvj420p"}, {"rle ", "qtrle", "rgb24"},
                  {"rpza", "rpza", "rgb555be"}, {"png ", "png", "rgb24"}, {"SVQ1", "svq1", "yuv410p"}};
    for (const auto& c : codecs) {
        // Packs the four characters with the first in the high byte: "rle " gives 0x726C6520, so
        // its trailing space counts.
        tb_ostype type = (tb_ostype(uint8_t(c.code[0])) << 24) | (tb_ostype(uint8_t(c.code[1])) << 16) |
                         (tb_ostype(uint8_t(c.code[2])) << 8) | tb_ostype(uint8_t(c.code[3]));
        double ours = best_of_three([&] {
            auto start = clock_type::now();
            qt_image_sequence seq = nullptr;
            if (qt_compress_sequence_begin(&seq, type, width, height, 0, 512, 512, 15, nullptr) != 0) return 0.0;
            std::vector<uint8_t> data;
            bool key = false;
            for (int i = 0; i < frames; ++i) {
                // Pictures 0, 15 and 30 are asked for as key frames, matching ffmpeg's -g 15. The
                // size_t cast comes first so that the whole offset is worked out in that type.
                qt_compress_sequence_pixels(seq, &pictures[size_t(i) * width * height * 4], width * 4, i % 15 == 0,
                                            &data, &key);
            }
            qt_compress_sequence_end(seq);
            return seconds_since(start);
        });
        double ffmpeg = best_of_three([&] {
            return time_command("ffmpeg -v error -y -f rawvideo -pix_fmt 0rgb -s 320x240 -r 15 -i '" + raw.string() +
                                "' -c:v " + c.encoder + " -pix_fmt " + c.pix_fmt + " -threads 1 -g 15 -f null -");
        });
        report((std::string("compression ") + c.encoder).c_str(), ours, ffmpeg);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // A folder given is the caller's to keep; the bench's own is removed when it returns.
    const bench_temp_dir temp("zentrel_qt_out_bench");
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : temp.path();
    fs::create_directories(dir);
    // Must come before range_copy, which opens the source movie made here and does not make its
    // own.
    stream_copy(dir);
    range_copy(dir);
    compression(dir);
    return 0;
}
