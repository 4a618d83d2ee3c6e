// The image filters beside the nearest FFmpeg filters on the same frames in the same run: 10
// seconds of 720 x 480 frames held in memory (4:2:0, planar RGB with alpha for the colour
// and mask filters). Each filter's own time on one thread, then on the worker pool, beside
// `ffmpeg -threads 1 -filter_threads 1 ... -vf F -f null -` less a null run, both in CPU
// seconds (a cheap filter chained eight times, its time divided back); ratios below 1.0 mean
// ours is faster. An argument runs only the rows whose names hold it
// ("median", "blur", ...).
#include "bench/bench_temp_dir.h"
#include "bench/filter_bench_support.h"
#include "filters/fade_filter.h"
#include "filters/gauss1D_filter.h"
#include "filters/gauss2D_filter.h"
#include "filters/hsl_adjustment_filter.h"
#include "filters/kernel2D_base.h"
#include "filters/medianizer_3d_filter.h"
#include "filters/merge_filter.h"
#include "filters/rgb_filter.h"
#include "filters/smartpass_filter.h"
#include "filters/thead_filter.h"
#include "filters/unsharp2D_filter.h"
#include "filters/watermark_filter.h"

#include <fstream>

using namespace fbench;

namespace {

// ffmpeg's convolution of every plane with a 3 x 3 matrix in 16.16.
std::string convolution_of(const kernel2D_base& k)
{
    std::string m;
    const int off = k.rows == 2 ? 1 : 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int kr = r - off, kc = c - off;
            const int w = kr >= 0 && kc >= 0 && kr < k.rows && kc < k.cols ? k.cell(kr, kc)[1] : 0;
            m += (m.empty() ? "" : " ") + std::to_string(w);
        }
    std::string graph = "convolution=";
    for (int p = 0; p < 3; ++p)
        graph += std::to_string(p) + "m='" + m + "':" + std::to_string(p) + "rdiv=0.0000152587890625:";
    graph.pop_back();
    return graph;
}

// A full-frame RGBA picture whose alpha is a soft-edged box (a logo).
std::shared_ptr<space_frame> logo()
{
    std::shared_ptr<space_frame> f(frame_format::create_frame(code("RGBA"), width, height, frame_insets(0)));
    f->allocate(nullptr, nullptr);
    for (int32_t l = 0; l < 4; ++l)
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const int32_t inside = std::min({x - 100, 500 - x, y - 100, 300 - y});
                f->get_rows(l)[y][x] = l == 3 ? uint8_t(std::clamp(inside * 16, 0, 255)) : uint8_t(x * (l + 1) + y);
            }
    return f;
}

std::string only;

// How often a cheap FFmpeg filter runs in its timed chain.
constexpr int cheap = 8;

bool wanted(const std::string& what) { return what.find(only) != std::string::npos; }

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        only = argv[1];
    const bench_temp_dir temp("zentrel-image-bench");
    const std::filesystem::path& dir = temp.path();
    const clip_files yuv = make_clip(dir, "clip.yuv", "-f lavfi -i testsrc2=size=720x480:rate=30 -frames:v 300");
    const clip_files noisy =
        make_clip(dir, "noisy.yuv", "-f lavfi -i testsrc2=size=720x480:rate=30 -vf noise=alls=20:allf=t -frames:v 300");
    const clip_files rgb = make_clip(dir, "clip.rgb", "-f lavfi -i testsrc2=size=720x480:rate=30 -frames:v 300", planar_rgba);
    const int32_t frames = 300;
    memory_clip clip(yuv.data, 30, 1);
    memory_clip noise(noisy.data, 30, 1);
    memory_clip colour(rgb.data, 30, 1, planar_rgba);
    const char* rate = "30";

    if (wanted("3-D median")) {
        auto f = make<medianizer_3d_filter>(&noise, medianizer_3d_filter::medianizer_3d_config());
        std::printf("hqdn3d %.3f s, atadenoise %.3f s\n", ffmpeg_time(noisy.raw, rate, "hqdn3d"),
                    ffmpeg_time(noisy.raw, rate, "atadenoise"));
        row("3-D median", noise, *f, frames, 1, ffmpeg_time(noisy.raw, rate, "tmedian=radius=1"), "tmedian", 1.0);
    }
    const double hqdn3d = wanted("noise reduction") ? ffmpeg_time(noisy.raw, rate, "hqdn3d") : 0.0;
    for (int8_t style : {0, 1, 2, 3}) {
        if (!wanted("noise reduction"))
            break;
        smartpass_filter::smartpass_config config;
        config.blur_style = style;
        config.blur_limit = style == 3 ? 25000 : style == 2 ? 50000 : style == 1 ? 10000 : 100;
        config.blur_amount = style == 3 ? 0.5f : 1.0f;
        config.sharp_limit = 100000;
        config.sharp_amount = 0.0f;
        auto f = make<smartpass_filter>(&noise, config);
        const std::string what = "noise reduction preset " + std::to_string(style);
        row(what.c_str(), noise, *f, frames, 1, hqdn3d, "hqdn3d", 1.5);
    }
    for (int16_t dim : {3, 5}) {
        if (!wanted("custom blur"))
            break;
        gauss1D_filter::gauss1D_config config;
        config.dim = dim;
        config.std_dev = dim == 3 ? 0.8 : 1.5;
        auto f = make<gauss1D_filter>(&clip, config);
        const std::string what = "custom blur " + std::to_string(dim);
        const std::string graph = "gblur=sigma=" + std::to_string(config.std_dev) + ":steps=1";
        row(what.c_str(), clip, *f, frames, 1, ffmpeg_time(yuv.raw, rate, graph, yuv420, cheap), "gblur", 1.5);
    }
    if (wanted("preset blur")) {
        const blur2D_mild_kernel mild;
        const blur2D_medium_kernel medium;
        const blur2D_extreme_kernel extreme;
        const kernel2D_base* kernels[] = {&mild, &medium, &extreme};
        for (int8_t style : {0, 1, 2}) {
            gauss2D_filter::gauss2D_config config;
            config.style = style;
            auto f = make<gauss2D_filter>(&clip, config);
            const std::string what = "preset blur " + std::to_string(style);
            row(what.c_str(), clip, *f, frames, 1,
                ffmpeg_time(yuv.raw, rate, convolution_of(*kernels[style]), yuv420, cheap), "convolution", 1.2);
        }
    }
    if (wanted("sharpen")) {
        unsharp2D_filter::unsharp2D_config config;
        config.amount = 0.5f;
        auto f = make<unsharp2D_filter>(&clip, config);
        row("sharpen", clip, *f, frames, 1, ffmpeg_time(yuv.raw, rate, "unsharp=3:3:0.5:3:3:0.5"), "unsharp", 1.0);
    }
    if (wanted("RGB adjust")) {
        auto f = make<rgb_filter>(&clip, rgb_filter::rgb_config(20, 10, 30));
        row("RGB adjust", clip, *f, frames, 1,
            ffmpeg_time(yuv.raw, rate, "eq=gamma=1.2:brightness=0.04:contrast=1.3", yuv420, cheap), "eq", 1.0);
    }
    if (wanted("HSL adjust")) {
        auto f = make<hsl_adjustment_filter>(&colour, hsl_adjustment_filter::hsl_adjustment_config(20, 20, 10, 10, 100, 20));
        row("HSL adjust", colour, *f, frames, 1,
            ffmpeg_time(rgb.raw, rate, "colorbalance=rs=0.1:gm=0.1:bh=0.1", planar_rgba), "colorbalance", 1.0);
    }
    if (wanted("fade")) {
        fade_filter::fade_config config;
        config.in_duration = 10.0f;
        auto f = make<fade_filter>(&clip, config);
        row("fade", clip, *f, frames, 1, ffmpeg_time(yuv.raw, rate, "fade=in:0:300", yuv420, cheap), "fade", 1.0);
    }
    if (wanted("watermark") || wanted("static mask") || wanted("merge")) {
        // FFmpeg overlays the very logo ours lays: its planes, in the clip's plane order, made
        // a PNG with its alpha.
        const std::shared_ptr<space_frame> picture = logo();
        const std::filesystem::path raw = dir / "logo.gbrap", png = dir / "logo.png";
        {
            std::ofstream out(raw, std::ios::binary);
            for (int32_t l = 0; l < 4; ++l)
                for (int32_t y = 0; y < height; ++y)
                    out.write(reinterpret_cast<const char*>(picture->get_rows(l)[y]), width);
        }
        bench::run("ffmpeg -v error -y -f rawvideo -pix_fmt gbrap -s 720x480 -i '" + raw.string() + "' '" + png.string() + "'");
        const std::string overlay = "movie='" + png.string() + "'[l];[in][l]overlay=format=gbrp";
        const double theirs = ffmpeg_time(rgb.raw, rate, "\"" + overlay + "\"", planar_rgba);
        auto mark = make<watermark_filter>(&colour, watermark_filter::watermark_config(picture));
        row("watermark", colour, *mark, frames, 1, theirs, "overlay", 1.0);
        // The mask freezes a still from the first frame where the logo marks it, and the merge
        // lays a whole second track over the first: no FFmpeg filter here does either from the
        // same frames in one input, so neither gets a ratio.
        auto mask = make<thead_filter>(&colour, thead_filter::thead_config(logo()));
        row_alone("static mask", colour, *mask, frames, 1, "no FFmpeg filter does the same work");
        memory_clip top(rgb.data, 30, 1, planar_rgba);
        merge_filter merge(&colour, &top);
        merge_filter::merge_config none;
        merge.init(&none);
        row_alone("merge", colour, merge, frames, 1, "no FFmpeg filter does the same work");
    }
    return 0;
}
