// The blur, sharpen and colour filters beside ffmpeg's filters doing the same work on the
// same frames: ffmpeg's convolution with our kernels' own weights, compared sample by sample.
#include "ffmpeg_test_support.h"

#include "filters/gauss1D_filter.h"
#include "filters/gauss2D_filter.h"
#include "filters/kernel1D_base.h"
#include "filters/kernel2D_base.h"
#include "filters/unsharp2D_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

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

class ffmpeg_image_filters : public testing::Test {
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "no threads to check: left to the other builds";
#endif
        if (!zt::have_program("ffmpeg"))
            GTEST_SKIP() << "ffmpeg not installed";
    }

    // Our frames and ffmpeg's for one filter over the clip.
    int difference(const std::function<space_video*(space_video*)>& make, const std::string& graph, int margin)
    {
        auto reader = reader_of(clip, width, height, 600, 20);
        std::unique_ptr<space_video> filter(make(reader.get()));
        const bytes ours = pull_all(*filter, times(2, 20));
        const zt::fs::path in = dir / "in.yuv";
        const zt::fs::path out = dir / "out.yuv";
        zt::write_file(in, clip);
        const std::string cmd = "ffmpeg -v error " + raw_input(width, height, "30", in) + " -vf \"" + graph +
                                "\" -f rawvideo -pix_fmt yuv420p -y " + q(out);
        EXPECT_EQ(zt::run(cmd), 0) << cmd;
        return inner_difference(ours, zt::read_file(out), margin);
    }

    zt::temp_dir dir;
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
