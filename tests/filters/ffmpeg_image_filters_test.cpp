// The image filters beside ffmpeg's filters doing the same work on the same frames, compared
// sample by sample: the blurs and sharpen beside ffmpeg's convolution with our kernels' own
// weights, the blends beside overlay and maskedmerge, the fade beside fade; the noise filters
// by how near they bring a noisy clip to the clean one.
#include "ffmpeg_test_support.h"

#include "filters/fade_filter.h"
#include "filters/gauss1D_filter.h"
#include "filters/gauss2D_filter.h"
#include "filters/kernel1D_base.h"
#include "filters/kernel2D_base.h"
#include "filters/medianizer_3d_filter.h"
#include "filters/merge_filter.h"
#include "filters/smartpass_filter.h"
#include "filters/thead_filter.h"
#include "filters/unsharp2D_filter.h"
#include "filters/watermark_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

using namespace fftest;

namespace {

constexpr int width = 96;
constexpr int height = 72;

// The largest difference of two yuv420p files, leaving `margin` samples at every plane edge.
int inner_difference(const bytes& a, const bytes& b, int margin)
{
    if (a.size() != b.size())
        return 1000;
    const size_t frame = frame_bytes(width, height);
    int most = 0;
    for (size_t at = 0; at + frame <= a.size(); at += frame) {
        size_t plane = at;
        for (int p = 0; p < 3; ++p) {
            const int w = p ? (width + 1) / 2 : width;
            const int h = p ? (height + 1) / 2 : height;
            for (int y = margin; y < h - margin; ++y)
                for (int x = margin; x < w - margin; ++x) {
                    const size_t i = plane + size_t(y) * w + x;
                    most = std::max(most, std::abs(int(a[i]) - int(b[i])));
                }
            plane += size_t(w) * h;
        }
    }
    return most;
}

// ffmpeg's convolution of every plane with a square matrix of weights in 16.16.
std::string convolution(const std::vector<int64_t>& weights)
{
    std::string m;
    for (int64_t w : weights)
        m += (m.empty() ? "" : " ") + std::to_string(w);
    std::string graph = "convolution=";
    for (int p = 0; p < 3; ++p)
        graph += std::to_string(p) + "m='" + m + "':" + std::to_string(p) + "rdiv=0.0000152587890625:";
    graph.pop_back();
    return graph;
}

// A kernel's grid as a square matrix: a 2 x 2 kernel sits in the lower right of a 3 x 3 one.
std::vector<int64_t> matrix_of(const kernel2D_base& k)
{
    const int n = k.rows == 2 ? 3 : k.rows;
    const int off = k.rows == 2 ? 1 : 0;
    std::vector<int64_t> out(size_t(n * n), 0);
    for (int r = 0; r < k.rows; ++r)
        for (int c = 0; c < k.cols; ++c)
            out[size_t((r + off) * n + c + off)] = k.cell(r, c)[1];
    return out;
}

std::vector<int64_t> outer_product(const kernel1D_base& k)
{
    std::vector<int64_t> out;
    for (int r = 0; r < k.taps; ++r)
        for (int c = 0; c < k.taps; ++c)
            out.push_back(std::llround(k.weights[size_t(r)] * k.weights[size_t(c)] * 65536.0));
    return out;
}

class ffmpeg_image_filters : public ffmpeg_fixture {
protected:
    // Our frames and ffmpeg's for one filter over the clip.
    int difference(const std::function<space_video*(space_video*)>& make, const std::string& graph, int margin)
    {
        auto reader = reader_of(clip, width, height, 600, 20);
        std::unique_ptr<space_video> filter(make(reader.get()));
        const bytes ours = pull_all(*filter, times(2, 20));
        const zt::fs::path in = write("in.yuv", clip);
        const zt::fs::path out = dir / "out.yuv";
        const std::string cmd = "ffmpeg -v error " + raw_input(width, height, "30", in) + " -vf \"" + graph +
                                "\" -f rawvideo -pix_fmt yuv420p -y " + q(out);
        EXPECT_EQ(zt::run(cmd), 0) << cmd;
        return inner_difference(ours, zt::read_file(out), margin);
    }

    bytes clip = make_clip(dir, "testsrc2", width, height, "30", 2);
};

template <class F, class C>
std::function<space_video*(space_video*)> maker(std::function<void(C&)> set)
{
    return [set](space_video* up) {
        auto* f = new F(up);
        C config;
        config.border_mode = space_border_filter::border_mirror;
        set(config);
        f->init(&config);
        return f;
    };
}

}  // namespace

// Preset blurs, the Gaussian and the sharpen kernel (amount 1: the kernel alone) within 1 of
// ffmpeg's convolution with the same weights (which rounds where we truncate); 3 x 3 kernels
// everywhere with mirrored edges, a 5 x 5 kernel away from the edges.
TEST_F(ffmpeg_image_filters, kernels_match_ffmpeg_convolution)
{
    struct row {
        const char* name;
        std::function<space_video*(space_video*)> make;
        std::vector<int64_t> weights;
        int margin;
    } rows[] = {
        {"mild", maker<gauss2D_filter, gauss2D_filter::gauss2D_config>([](auto& c) { c.style = 0; }),
         matrix_of(blur2D_mild_kernel()), 0},
        {"moderate", maker<gauss2D_filter, gauss2D_filter::gauss2D_config>([](auto& c) { c.style = 1; }),
         matrix_of(blur2D_medium_kernel()), 0},
        {"extreme", maker<gauss2D_filter, gauss2D_filter::gauss2D_config>([](auto& c) { c.style = 2; }),
         matrix_of(blur2D_extreme_kernel()), 0},
        {"gauss 3", maker<gauss2D_filter, gauss2D_filter::gauss2D_config>([](auto& c) { c.style = 3; }),
         matrix_of(gauss2D_kernel(3, 1.0)), 0},
        {"gauss 5", maker<gauss2D_filter, gauss2D_filter::gauss2D_config>([](auto& c) { c.style = 3, c.dim = 5, c.std_dev = 1.5; }),
         matrix_of(gauss2D_kernel(5, 1.5)), 2},
        {"unsharp 3", maker<unsharp2D_filter, unsharp2D_filter::unsharp2D_config>([](auto& c) { c.amount = 1.0f; }),
         matrix_of(unsharp2D_kernel(3, 1.0, 2.0, 1.0)), 0},
        {"custom 3", maker<gauss1D_filter, gauss1D_filter::gauss1D_config>([](auto& c) { c.dim = 3, c.std_dev = 0.8; }),
         outer_product(gauss1D_kernel(3, 0.8)), 0},
        {"custom 5", maker<gauss1D_filter, gauss1D_filter::gauss1D_config>([](auto& c) { c.dim = 5, c.std_dev = 2.0; }),
         outer_product(gauss1D_kernel(5, 2.0)), 2},
    };
    for (const row& r : rows)
        EXPECT_LE(difference(r.make, convolution(r.weights), r.margin), 1) << r.name;
}

namespace {

// An 'RGBA' frame whose layer l holds plane l of `planes` (w x h samples each).
std::shared_ptr<space_frame> rgba_frame(const bytes& planes, int w, int h)
{
    std::shared_ptr<space_frame> f(frame_format::create_frame(ftest::code("RGBA"), int16_t(w), int16_t(h), frame_insets(0)));
    f->allocate(nullptr, nullptr);
    for (int l = 0; l < 4; ++l) {
        const int32_t skip = f->get_info().layers[size_t(l)].skip;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                f->get_rows(l)[y][x * skip] = planes[(size_t(l) * h + y) * w + x];
    }
    return f;
}

bytes repeated(const bytes& frame, int count)
{
    bytes out;
    for (int k = 0; k < count; ++k)
        out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

}  // namespace

// Pictures laid over frames: the watermark and the merge by the picture's alpha beside
// ffmpeg's overlay (within 1: it rounds where we truncate), the static mask laying the clip's
// first frame over the others by the mask's first layer beside maskedmerge (within 2: it
// weighs by 256 - m and rounds). Planar RGB throughout, ffmpeg's G, B, R planes as layers.
TEST_F(ffmpeg_image_filters, blends_match_ffmpeg_overlay_and_maskedmerge)
{
    const int w = 64, h = 48, n = 3;
    const size_t plane = size_t(w) * h;
    const bytes base = make_clip(dir, "testsrc2", w, h, "30", n, planar_rgb);
    // Mandelbrot's colours over an alpha of 0 at the left, 255 at the right, a ramp between.
    bytes logo = make_clip(dir, "mandelbrot", w, h, "30", 1, planar_rgb);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            logo.push_back(uint8_t(std::clamp((x - 16) * 8 + y, 0, 255)));
    const bytes first(base.begin(), base.begin() + std::ptrdiff_t(3 * plane));
    const bytes mask = repeated(bytes(logo.begin(), logo.begin() + std::ptrdiff_t(plane)), 3);
    const zt::fs::path in = write("base.raw", base);
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const std::string logos = " -f rawvideo -pix_fmt gbrap -s " + size + " -r 30 -i " + q(write("logos.raw", repeated(logo, n)));
    const std::string still_and_mask = " -f rawvideo -pix_fmt gbrp -s " + size + " -r 30 -i " +
                                       q(write("stills.raw", repeated(first, n))) + " -f rawvideo -pix_fmt gbrp -s " +
                                       size + " -r 30 -i " + q(write("masks.raw", repeated(mask, n)));
    const auto picture = rgba_frame(logo, w, h);
    ftest::sequence_reader overlay(ftest::code("RGBA"), int16_t(w), int16_t(h), 600, 20, n,
                                   [&](int32_t, int32_t l, int32_t x, int32_t y) { return logo[size_t(l) * plane + size_t(y) * w + x]; });
    struct row {
        const char* name;
        std::function<space_video*(space_video*)> make;
        std::string inputs, graph;
        int limit;
    } rows[] = {
        {"watermark",
         [&](space_video* up) {
             auto* f = new watermark_filter(up);
             watermark_filter::watermark_config config(picture);
             f->init(&config);
             return f;
         },
         logos, "[0][1]overlay=format=gbrp", 1},
        {"merge",
         [&](space_video* up) {
             auto* f = new merge_filter(up, &overlay);
             merge_filter::merge_config config;
             f->init(&config);
             return f;
         },
         logos, "[0][1]overlay=format=gbrp", 1},
        {"static mask",
         [&](space_video* up) {
             auto* f = new thead_filter(up);
             thead_filter::thead_config config(picture, 0);
             f->init(&config);
             return f;
         },
         still_and_mask, "[0][1][2]maskedmerge", 2},
    };
    for (const row& r : rows) {
        auto reader = reader_of(base, w, h, 600, 20, planar_rgb);
        std::unique_ptr<space_video> filter(r.make(reader.get()));
        const bytes ours = pull_all(*filter, times(n, 20));
        const zt::fs::path out = dir / "out.raw";
        const std::string cmd = "ffmpeg -v error " + raw_input(w, h, "30", in, planar_rgb) + r.inputs +
                                " -filter_complex \"" + r.graph + "\" -pix_fmt gbrp -f rawvideo -y " + q(out);
        ASSERT_EQ(zt::run(cmd), 0) << cmd;
        EXPECT_LE(max_difference(ours, zt::read_file(out)), r.limit) << r.name;
    }
}

// Fades in over five frames from black and from white beside ffmpeg's fade (within 2: it
// weighs in 16 bits and rounds, we weigh in 12 and truncate).
TEST_F(ffmpeg_image_filters, fade_matches_ffmpeg_fade)
{
    const int w = 64, h = 48;
    const bytes frames = make_clip(dir, "testsrc2", w, h, "20", 6, planar_rgb);
    const zt::fs::path in = write("fade.raw", frames);
    struct row {
        const char* name;
        color_rgb from;
        const char* graph;
    } rows[] = {{"black", {0, 0, 0}, "fade=in:0:5"}, {"white", {255, 255, 255}, "fade=in:0:5:color=white"}};
    for (const row& r : rows) {
        auto reader = reader_of(frames, w, h, 600, 30, planar_rgb);
        fade_filter fade(reader.get());
        fade_filter::fade_config config;
        config.in_duration = 0.25f;
        config.from_color = r.from;
        fade.init(&config);
        const bytes ours = pull_all(fade, times(6, 30));
        EXPECT_LE(max_difference(ours, ffmpeg_raw(in, w, h, "20", r.graph, planar_rgb)), 2) << r.name;
    }
}

// On a clip with temporal noise (mandelbrot with noise=alls=20:allf=t) the temporal median and
// the noise reductions bring the frames nearer the clean clip (PSNR; the mild preset blurs
// only where the picture is flat, which noise this strong leaves nowhere, so it need only do
// no harm), and never plainly less near than ffmpeg's tmedian and hqdn3d (printed beside).
TEST_F(ffmpeg_image_filters, noise_filters_bring_a_noisy_clip_nearer_the_clean_one)
{
    const int w = 160, h = 120, n = 6;
    const bytes clean = make_clip(dir, "mandelbrot", w, h, "30", n);
    const zt::fs::path clean_file = write("clean.yuv", clean);
    const bytes noisy = ffmpeg_raw(clean_file, w, h, "30", "noise=alls=20:allf=t");
    const zt::fs::path noisy_file = write("noisy.yuv", noisy);
    const double before = psnr(noisy, clean);
    // The noise reduction as the video path sets its presets and its custom type up.
    auto reduction = [](int8_t style, int32_t limit, float amount) {
        return [=](space_video* up) {
            auto* f = new smartpass_filter(up);
            smartpass_filter::smartpass_config c;
            c.blur_style = style;
            c.blur_limit = limit;
            c.blur_amount = amount;
            c.sharp_limit = 100000;
            c.sharp_amount = 0.0f;
            f->init(&c);
            return static_cast<space_video*>(f);
        };
    };
    struct row {
        const char* name;
        std::function<space_video*(space_video*)> make;
        const char* theirs;
        double gain;  // dB at least
    } rows[] = {
        {"3-D median",
         [](space_video* up) {
             auto* f = new medianizer_3d_filter(up);
             medianizer_3d_filter::medianizer_3d_config c;
             f->init(&c);
             return static_cast<space_video*>(f);
         },
         "tmedian=radius=1", 1.0},
        {"mild", reduction(0, 100, 1.0f), "hqdn3d", 0.0},
        {"moderate", reduction(1, 10000, 1.0f), "hqdn3d", 1.0},
        {"extreme", reduction(2, 50000, 1.0f), "hqdn3d", 1.0},
        {"custom", reduction(3, 25000, 0.5f), "hqdn3d", 1.0},
    };
    std::map<std::string, double> theirs_of;
    for (const row& r : rows) {
        auto reader = reader_of(noisy, w, h, 600, 20);
        std::unique_ptr<space_video> filter(r.make(reader.get()));
        const double ours = psnr(pull_all(*filter, times(n, 20)), clean);
        if (!theirs_of.count(r.theirs)) {
            // tmedian leaves out the first and the last frame: its frames go beside the middle ones.
            const bytes filtered = ffmpeg_raw(noisy_file, w, h, "30", r.theirs);
            const size_t trim = (clean.size() - std::min(filtered.size(), clean.size())) / 2;
            theirs_of[r.theirs] =
                psnr(filtered, bytes(clean.begin() + std::ptrdiff_t(trim), clean.end() - std::ptrdiff_t(trim)));
        }
        const double theirs = theirs_of[r.theirs];
        std::printf("%s: noisy %.2f dB, ours %.2f dB, ffmpeg's %s %.2f dB\n", r.name, before, ours, r.theirs, theirs);
        EXPECT_GE(ours, before + r.gain) << r.name;
        EXPECT_GT(ours, theirs - 1.0) << r.name;
    }
}

}  // namespace TEST_FILE_NAMESPACE
