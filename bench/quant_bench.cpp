// The colour quantiser's speed and quality against ffmpeg's palettegen/paletteuse on the same
// 300 frames of 320 × 240 (a Mandelbrot zoom made by ffmpeg at run time): building one
// 256-colour palette from every frame and mapping every frame to it. ffmpeg runs as its own
// process on the raw frames; our side is timed from the frames in memory to the mapped
// frames in memory, so the two are not the same work: prints both times and the PSNR of both
// mappings, and no ratio.
#include "bench/bench_temp_dir.h"
#include "bench/bench_timing.h"
#include "framework/video_gworld.h"
#include "video/quant.h"

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr int k_width = 320;
constexpr int k_height = 240;
constexpr int k_frames = 300;
constexpr size_t k_frame_bytes = size_t(k_width) * k_height * 3;

using bench::seconds_since;

std::vector<uint8_t> read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += double((a[i] - b[i]) * (a[i] - b[i]));
    double mse = sum / double(a.size());
    return mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

// Our palette pass and final pass; the mapped frames as rgb24 go to `mapped`.
double run_ours(const std::vector<uint8_t>& source, std::vector<uint8_t>* mapped)
{
    qt_rect rect{0, 0, k_height, k_width};
    std::vector<qt_gworld> frames(k_frames);
    for (int f = 0; f < k_frames; ++f) {
        video_new_gworld(&frames[size_t(f)], rect, 32, nullptr);
        uint8_t* base = qt_gworld_base(frames[size_t(f)]);
        size_t stride = size_t(qt_gworld_row_bytes(frames[size_t(f)]));
        const uint8_t* src = &source[size_t(f) * k_frame_bytes];
        for (int y = 0; y < k_height; ++y)
            for (int x = 0; x < k_width; ++x)
                for (int k = 0; k < 3; ++k)
                    base[size_t(y) * stride + size_t(x) * 4 + 1 + size_t(k)] = src[(size_t(y) * k_width + size_t(x)) * 3 + size_t(k)];
    }
    std::vector<std::vector<uint8_t>> indices(k_frames);

    auto start = std::chrono::steady_clock::now();
    quant_reset();
    quant_start(256, 1);
    for (qt_gworld frame : frames) quant_examine(frame);
    std::unique_ptr<qt_color_table> table;
    if (quant_finish(&table) != 0) {
        std::fprintf(stderr, "quant_finish failed\n");
        return -1.0;  // main stops (and removes its folder) on a negative time
    }
    qt_gworld out = nullptr;
    video_new_gworld(&out, rect, 8, table.get());
    const uint8_t* out_base = qt_gworld_base(out);
    size_t out_stride = size_t(qt_gworld_row_bytes(out));
    for (int f = 0; f < k_frames; ++f) {
        quant_dither(frames[size_t(f)], out, rect, table.get());
        indices[size_t(f)].assign(out_base, out_base + out_stride * k_height);
    }
    double elapsed = seconds_since(start);

    mapped->resize(source.size());
    for (int f = 0; f < k_frames; ++f)
        for (int y = 0; y < k_height; ++y)
            for (int x = 0; x < k_width; ++x) {
                const qt_rgb_color& c = table->colors[indices[size_t(f)][size_t(y) * out_stride + size_t(x)]];
                uint8_t* p = &(*mapped)[size_t(f) * k_frame_bytes + (size_t(y) * k_width + size_t(x)) * 3];
                p[0] = uint8_t(c.red >> 8), p[1] = uint8_t(c.green >> 8), p[2] = uint8_t(c.blue >> 8);
            }
    video_dispose_gworld(&out);
    for (qt_gworld& frame : frames) video_dispose_gworld(&frame);
    quant_reset();
    return elapsed;
}

}  // namespace

int main()
{
    const bench_temp_dir temp("zentrel_quant_bench");
    const fs::path& dir = temp.path();
    fs::path src = dir / "src.rgb", pal = dir / "pal.rgb";
    std::string make = "ffmpeg -v error -f lavfi -i mandelbrot=size=320x240:rate=25 -frames:v 300 -f rawvideo "
                       "-pix_fmt rgb24 -y " + src.string();
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the frames\n");
        return 1;
    }
    std::vector<uint8_t> source = read_all(src);
    if (source.size() != k_frame_bytes * k_frames) {
        std::fprintf(stderr, "unexpected frame data\n");
        return 1;
    }

    std::vector<uint8_t> ours_rgb;
    double ours = 1e9;
    for (int i = 0; i < 3; ++i) ours = std::min(ours, run_ours(source, &ours_rgb));
    if (ours < 0)
        return 1;

    std::string theirs_cmd = "ffmpeg -v error -f rawvideo -pix_fmt rgb24 -s 320x240 -i " + src.string() +
                             " -vf 'split[a][b];[a]palettegen[p];[b][p]paletteuse' -f rawvideo -pix_fmt rgb24 -y " +
                             pal.string();
    double theirs = 1e9;
    for (int i = 0; i < 3; ++i) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(theirs_cmd.c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg palettegen/paletteuse failed\n");
            return 1;
        }
        theirs = std::min(theirs, seconds_since(start));
    }
    std::vector<uint8_t> theirs_rgb = read_all(pal);

    std::printf("palette build + mapping, 300 frames 320x240, best of 3\n");
    std::printf("  ours   %.3f s  PSNR %.2f dB\n", ours, psnr(source, ours_rgb));
    std::printf("  ffmpeg %.3f s  PSNR %.2f dB (palettegen/paletteuse, own process)\n", theirs,
                theirs_rgb.size() == source.size() ? psnr(source, theirs_rgb) : 0.0);
    // No ratio: ffmpeg's time holds its start and the reading of the file, ours frames in memory.
    return 0;
}
