// The image filters on known pictures: kernel weights, blur and sharpen, noise reduction,
// level, colour and fade adjustments, their settings texts and their refusals.
#include "filter_test_support.h"

#include "base/video_exception.h"
#include "filters/fade_filter.h"
#include "filters/gauss1D_filter.h"
#include "filters/gauss2D_filter.h"
#include "filters/hsl_adjustment_filter.h"
#include "filters/kernel1D_base.h"
#include "filters/kernel2D_base.h"
#include "filters/kernel_dim.h"
#include "filters/rgb_filter.h"
#include "filters/smartpass_filter.h"
#include "filters/unsharp2D_filter.h"
#include "framework/frame_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using value_fn = std::function<uint8_t(int32_t, int32_t, int32_t)>;

// Builds a reader with a single frame whose samples come from `value`. The function object is
// copied into the reader, but whatever a test's lambda captured by reference must outlive the
// reader.
std::unique_ptr<ftest::sequence_reader> picture(const char* type, int16_t w, int16_t h, value_fn value,
                                                int16_t interlace = 0)
{
    // One frame of 20 ticks at 600 a second: the reader limits the frame number to count - 1 = 0,
    // so whatever time is asked for gives the same picture and the frame number can be dropped.
    return std::make_unique<ftest::sequence_reader>(
        ftest::code(type), w, h, 600, 20, 1, [value](int32_t, int32_t l, int32_t x, int32_t y) { return value(l, x, y); },
        interlace);
}

// Takes x and y in the layer's own samples, so chroma coordinates of a 4:2:0 frame are half the
// luma ones. Nothing checks the range.
uint8_t at(const space_frame& f, int32_t layer, int32_t x, int32_t y)
{
    // Samples of a layer may be interleaved with others, so x is scaled by the layer's skip, the
    // same step the reader uses when it writes them.
    return f.get_rows(layer)[y][x * f.get_info().layers[static_cast<size_t>(layer)].skip];
}

std::string text_of(const video_config& config)
{
    // The text is compared character by character in the tests, so the spaces a config writes
    // count as much as its numbers.
    std::ostringstream out;
    config.write(out);
    return out.str();
}

// The full grid of a kernel's weights, row by row.
std::vector<int32_t> grid(const kernel2D_base& k)
{
    // A cell is a table indexed by the sample value and holding weight x value, so its entry 1 is
    // the weight itself.
    std::vector<int32_t> out;
    for (int32_t r = 0; r < k.rows; ++r)
        for (int32_t c = 0; c < k.cols; ++c)
            out.push_back(k.cell(r, c)[1]);
    return out;
}

// The weights are fixed point with 65536 for 1.0, so a blur kernel should total about 65536 and a
// pure high-pass about 0.
int32_t sum(const std::vector<int32_t>& v)
{
    int32_t s = 0;
    for (int32_t x : v)
        s += x;
    return s;
}

// Runs `f` and turns a video_exception into its code. A result of 0 means nothing was thrown; an
// exception of another type passes through and fails the test.
template <class F>
int16_t refusal_code(F&& f)
{
    try {
        f();
    } catch (const video_exception& e) {
        return e.code;
    }
    return 0;
}

}  // namespace

TEST(kernel2D_base, weights_of_the_gaussian_unsharp_and_field_kernels)
{
    // Weights are rounded one by one and not corrected afterwards: 4 x 4923 + 4 x 8116 + 13381 =
    // 65537, one more than 65536, which the next check pins down.
    EXPECT_EQ(grid(gauss2D_kernel(3, 1.0)), (std::vector<int32_t>{4923, 8116, 4923, 8116, 13381, 8116, 4923, 8116, 4923}));
    EXPECT_EQ(sum(grid(gauss2D_kernel(3, 1.0))), 65537);
    // Only the distinct weights of the symmetric 5 x 5 grid are stored, from the corner to the
    // centre. They occur 4, 8, 4, 4, 4 and 1 times, which gives 65540 in total.
    EXPECT_EQ(gauss2D_kernel(5, 1.0).weights, (std::vector<int32_t>{195, 872, 1438, 3908, 6444, 10624}));
    // With a third argument of 2 the weights total 109320 - 4 x 2943 - 4 x 8001 = 65544, so a flat
    // area keeps its level. With 1, as checked further down, the total is near 0.
    EXPECT_EQ(grid(unsharp2D_kernel(3, 1.0, 2.0, 1.0)),
              (std::vector<int32_t>{-2943, -8001, -2943, -8001, 109320, -8001, -2943, -8001, -2943}));
    // The outer rows weigh less than in the frame kernel above: 8980 each against 17962, with
    // 47575 in the middle row. The total is 65535.
    EXPECT_EQ(grid(gauss2D_interlace_kernel(3, 1.0)),
              (std::vector<int32_t>{2461, 4058, 2461, 13039, 21497, 13039, 2461, 4058, 2461}));
    // Field kernels: n - 2 floor(n / 4) rows.
    for (auto [n, rows] : std::vector<std::pair<int16_t, int16_t>>{{3, 3}, {5, 3}, {7, 5}, {9, 5}, {11, 7}})
        EXPECT_EQ(gauss2D_interlace_kernel(n, 2.0).rows, rows) << n;
    // Amount 1: a pure high-pass, zero up to the rounding of its 24 negative weights (each
    // trunc(x + 0.5) toward zero, up to 1.5 above x).
    EXPECT_NEAR(sum(grid(unsharp2D_kernel(5, 1.5, 1.0, 1.0))), 0, 36);
    const unsharp2D_kernel sharp(3, 1.0, 2.0, 1.0);
    EXPECT_EQ(sharp.cell(0, 0)[0], 0);
    // The table holds signed products, so negative weights need no special handling in the sum.
    // The first and last entries, for samples 0 and 255, are checked here.
    EXPECT_EQ(sharp.cell(0, 0)[255], -2943 * 255);
    EXPECT_EQ(sum(grid(blur2D_mild_kernel())), 65537);
    // Two above 65536, so a white area sums to 255 x 65538, which is 510 more than 255 x 65536.
    // The flat test with style 2 and value 255 covers that case.
    EXPECT_EQ(sum(grid(blur2D_extreme_kernel())), 65538);

    // The one-dimensional kernel keeps floating-point weights that add up to 1 (2 x 0.27407 +
    // 0.45186), unlike the fixed-point ones above. Both outer taps must be exactly equal, hence
    // the EXPECT_EQ on them.
    const gauss1D_kernel g(3, 1.0);
    ASSERT_EQ(g.taps, 3);
    EXPECT_NEAR(g.weights[0], 0.27407, 5e-6);
    EXPECT_NEAR(g.weights[1], 0.45186, 5e-6);
    EXPECT_EQ(g.weights[2], g.weights[0]);

    // The settings' radius to a dimension: 0.2 -> 3, 2.0 -> 5, 2.4 -> 5, 3.3 -> 7.
    for (auto [radius, dim] : std::vector<std::pair<double, int16_t>>{{0.2, 3}, {2.0, 5}, {2.4, 5}, {3.3, 7}, {1.0, 3}})
        EXPECT_EQ(kernel_dim_from_radius(radius), dim) << radius;
}

// Flat areas stay flat (the extreme blur's sum above 255 x 65536 clamps); the mild blur reads
// the pixel, its right neighbour and the row below (two lines below on an interlaced frame);
// a half amount blends with truncation.
TEST(convolve2D_filter, preset_blurs_sharpen_and_blend)
{
    // `style` selects the kernel: 0 is the mild preset, while 3 is built from the configured
    // dimension, as the insets table at the end of this test shows.
    struct flat {
        int8_t style;
        uint8_t in;
        uint8_t out;
    } flats[] = {{0, 100, 100}, {1, 100, 100}, {2, 255, 255}, {3, 200, 200}};
    for (const flat& f : flats) {
        auto reader = picture("Y22 ", 16, 8, [&](int32_t, int32_t, int32_t) { return f.in; });
        gauss2D_filter filter(reader.get());
        gauss2D_filter::gauss2D_config config;
        config.style = f.style;
        filter.init(&config);
        auto out = ftest::pull(*&filter);
        EXPECT_EQ(at(*out, 0, 5, 3), f.out) << int(f.style);
        // The chroma of a 16 x 8 frame is 8 x 4, so (7, 3) is its last sample. A kernel reaching
        // right or down reads the margin there, and the value stays flat only if the margin
        // repeats the picture.
        EXPECT_EQ(at(*out, 2, 7, 3), f.out) << int(f.style);
    }
    // One bright sample at (4, 4): the mild blur spreads it to the samples whose kernel
    // covers it: (4, 4) x 0.75, (3, 4) and (4, 3) x 0.1, (3, 3) x 0.05.
    for (int16_t interlace : {0, 1}) {
        // A single bright sample makes the output show the kernel mirrored: a kernel that reads
        // right and down spreads the light to the left and up.
        auto reader = picture("Y11 ", 10, 10, [](int32_t, int32_t x, int32_t y) { return uint8_t(x == 4 && y == 4 ? 200 : 0); },
                              interlace);
        gauss2D_filter filter(reader.get());
        gauss2D_filter::gauss2D_config config;
        config.style = 0;
        filter.init(&config);
        auto out = ftest::pull(filter);
        // The second kernel row lies one line away in a progressive frame and two in an interlaced
        // one, so that both rows come from the same field.
        const int32_t up = interlace ? 2 : 1;
        if (!interlace) {
            // The product is shifted down by 16 bits, which truncates: 200 x 49152 gives 150, 200
            // x 6554 gives 20 and 200 x 3277 gives 10.
            EXPECT_EQ(at(*out, 0, 4, 4), 200 * 49152 >> 16);
            EXPECT_EQ(at(*out, 0, 3, 4), 200 * 6554 >> 16);
            EXPECT_EQ(at(*out, 0, 4, 4 - up), 200 * 6554 >> 16);
            EXPECT_EQ(at(*out, 0, 3, 4 - up), 200 * 3277 >> 16);
        } else {
            // The interlaced preset has weights of its own: 0.8, 0.125 and 0.05 here, so the
            // samples are 160, 25 and 10.
            EXPECT_EQ(at(*out, 0, 4, 4), 200 * 52429 >> 16);
            EXPECT_EQ(at(*out, 0, 3, 4), 200 * 8192 >> 16);
            EXPECT_EQ(at(*out, 0, 4, 4 - up), 200 * 3277 >> 16);
            // Row 3 belongs to the other field and must receive nothing from the bright sample in
            // row 4.
            EXPECT_EQ(at(*out, 0, 4, 3), 0);
        }
    }
    // Sharpen next to a hard edge clamps to 0 and 255; amount 0.5 blends and truncates.
    auto edge = picture("Y11 ", 12, 6, [](int32_t, int32_t x, int32_t) { return uint8_t(x < 6 ? 20 : 235); });
    // The step lies between columns 5 and 6. Sharpening darkens the dark side and brightens the
    // light side, so both neighbours run past the ends of the sample range.
    unsharp2D_filter sharpen(edge.get());
    unsharp2D_filter::unsharp2D_config sharp;
    sharp.amount = 1.0f;
    sharpen.init(&sharp);
    auto out = ftest::pull(sharpen);
    EXPECT_EQ(at(*out, 0, 5, 2), 0);
    EXPECT_EQ(at(*out, 0, 6, 2), 255);
    // Column 0 is too far from the step for a kernel of dimension 3 to reach it, so its level must
    // not change.
    EXPECT_EQ(at(*out, 0, 0, 2), 20);
    sharp.amount = 0.5f;
    // A second init on the same filter has to replace the settings of the first. The already
    // clamped 0 and 255 then enter the blend with the source.
    sharpen.init(&sharp);
    out = ftest::pull(sharpen);
    EXPECT_EQ(at(*out, 0, 5, 2), 10);   // 20 x 0.5 + 0 x 0.5
    EXPECT_EQ(at(*out, 0, 6, 2), 245);  // 235 x 0.5 + 255 x 0.5

    // Insets by kernel.
    struct insets_row {
        // The horizontal inset is dim / 2 for style 3. The vertical one, 3, 3 and 5 for dimensions
        // 3, 5 and 7, matches the row count of the field kernel: its rows lie two lines apart, so
        // five of them reach four lines up and down.
        int8_t style;
        int16_t dim;
        int16_t v, h;
    } insets[] = {{0, 3, 2, 1}, {1, 3, 2, 1}, {2, 3, 3, 1}, {3, 3, 3, 1}, {3, 5, 3, 2}, {3, 7, 5, 3}};
    for (const insets_row& r : insets) {
        auto reader = picture("Y11 ", 16, 16, [](int32_t, int32_t, int32_t) { return uint8_t(0); });
        gauss2D_filter filter(reader.get());
        gauss2D_filter::gauss2D_config config;
        config.style = r.style;
        config.dim = r.dim;
        filter.init(&config);
        // Read straight after init, with no frame pulled: the own frame already has its margins by
        // then. The source is progressive, yet the vertical inset leaves room for field kernels
        // too.
        const frame_insets& in = filter.get_own_frame()->get_info().insets;
        EXPECT_EQ(in.top, r.v) << int(r.style) << " " << r.dim;
        EXPECT_EQ(in.left, r.h) << int(r.style) << " " << r.dim;
    }
}

// The separable blur: amount 0 gives the source back; the output is truncated; an interlaced
// frame takes its vertical taps two lines apart.
TEST(convolve1D_filter, separable_gaussian)
{
    // The largest value, 19 x 9 + 11 x 3 = 204 in luma, stays below 256, so the ramp has no wrap
    // that would add an edge.
    auto ramp = picture("Y22 ", 20, 12, [](int32_t l, int32_t x, int32_t y) { return uint8_t(l * 40 + x * 9 + y * 3); });
    gauss1D_filter filter(ramp.get());
    gauss1D_filter::gauss1D_config config;
    config.amount = 0.0f;
    filter.init(&config);
    auto out = ftest::pull(filter);
    // Compares the visible samples of all layers, margins left out. Pulling the reader a second
    // time gives the same picture, since its samples depend only on position.
    EXPECT_EQ(ftest::planes_of(*out), ftest::planes_of(*ftest::pull(*ramp)));

    // Columns 0 and 1 on a dark field, a bright column at 2: the filtered value at column 1
    // is 0.27407 x 255 = 69.9, written 69.
    auto bar = picture("Y11 ", 8, 6, [](int32_t, int32_t x, int32_t) { return uint8_t(x == 2 ? 255 : 0); });
    gauss1D_filter blur(bar.get());
    // The defaults are dimension 3, amount 1 and deviation 1, so the weights are the 0.27407 and
    // 0.45186 checked in the kernel test. The bar is the same in each row, so the vertical pass
    // leaves the values alone.
    gauss1D_filter::gauss1D_config plain;
    blur.init(&plain);
    out = ftest::pull(blur);
    EXPECT_EQ(at(*out, 0, 1, 3), 69);
    EXPECT_EQ(at(*out, 0, 2, 3), 115);  // 0.45186 x 255 = 115.2
    // Dimension 3 reaches one line in a progressive frame, but the margin is two lines high,
    // enough for a tap in the same field of an interlaced one.
    EXPECT_EQ(blur.get_own_frame()->get_info().insets.top, 2);

    // A bright row at 4 on an interlaced frame reaches rows 2 and 6, not 3 and 5.
    auto row = picture("Y11 ", 8, 10, [](int32_t, int32_t, int32_t y) { return uint8_t(y == 4 ? 255 : 0); }, 1);
    gauss1D_filter field(row.get());
    field.init(&plain);
    out = ftest::pull(field);
    // The outer taps carry 0.27407 x 255 = 69.9, cut to 69, over to the rows two lines away, while
    // row 3 of the other field stays dark.
    EXPECT_EQ(at(*out, 0, 3, 2), 69);
    EXPECT_EQ(at(*out, 0, 3, 3), 0);
    EXPECT_EQ(at(*out, 0, 3, 6), 69);
}

// Flat areas are blurred (energy 0), strong edges kept with a sharpen amount of 0, medium
// gradients copied; an energy exactly at blur_limit is still blurred.
TEST(smartpass_filter, gradient_chooses_blur_copy_or_sharpen)
{
    // A vertical step of height d gives gx = 4d next to it: E = 16 d^2.
    auto step = [](uint8_t low, uint8_t high) {
        // The captures are copies because the reader is returned and calls the function after
        // `low` and `high` are gone.
        return picture("Y11 ", 12, 6, [=](int32_t, int32_t x, int32_t) { return uint8_t(x < 6 ? low : high); });
    };
    struct row {
        // The gradient energy E picks the branch: up to blur_limit the pixel is blurred, above
        // sharp_limit it is sharpened, and between them it is copied. A step of 10 gives gx = 40
        // and E = 1600, so 1600 and 1599 as blur_limit test both sides of the boundary.
        int32_t blur_limit, sharp_limit;
        float sharp_amount;
        uint8_t low, high;
        uint8_t at5;  // the sample left of the step
    } rows[] = {
        {1600, 100000, 0.0f, 100, 110, 100},  // E = 1600 at the limit: blurred (mild: 100 x .8 + 110 x .2 ...)
        {1599, 100000, 0.0f, 100, 110, 100},  // E = 1600 between the limits: copied
        {100, 200, 1.0f, 100, 110, 90},       // E above sharp_limit: sharpened
        {100, 200, 0.0f, 100, 110, 100},      // sharpen amount 0: the source
    };
    for (const row& r : rows) {
        auto reader = step(r.low, r.high);
        smartpass_filter filter(reader.get());
        smartpass_filter::smartpass_config config;
        // The mild preset has fixed weights, so the blurred value can be worked out by hand in the
        // check below.
        config.blur_style = 0;
        config.blur_limit = r.blur_limit;
        config.sharp_limit = r.sharp_limit;
        config.sharp_amount = r.sharp_amount;
        filter.init(&config);
        auto out = ftest::pull(filter);
        SCOPED_TRACE(testing::Message() << r.blur_limit << " " << r.sharp_limit << " " << r.sharp_amount);
        // The blurred sample is 6652010 >> 16 = 101, which differs from the source value of 100
        // and so tells a blurred pixel from a copied one. For the sharpened row it is enough that
        // the dark side gets darker.
        if (r.blur_limit == 1600)
            EXPECT_EQ(at(*out, 0, 5, 2), (100 * 49152 + 110 * 6554 + 100 * 6554 + 110 * 3277) >> 16);
        else if (r.sharp_amount == 1.0f)
            EXPECT_LT(at(*out, 0, 5, 2), 100);
        else
            EXPECT_EQ(at(*out, 0, 5, 2), r.at5);
        EXPECT_EQ(at(*out, 0, 0, 2), 100);  // flat: the blur of a flat area
    }
    // The default settings can be had without an upstream track, so a null reader is enough as
    // long as init is not called.
    smartpass_filter filter(nullptr);
    std::unique_ptr<video_config> defaults(filter.get_config());
    // The two style fields are single characters, written as raw bytes and not as digits. The
    // expected text therefore contains a zero byte and is assembled as a std::string, since a
    // plain C string would end there.
    EXPECT_EQ(text_of(*defaults), std::string(" 1  ") + char(0) + " " + char(3) + " 3 3 1 1 25000 50000\t1 1 2 1 ");
    smartpass_filter::smartpass_config back;
    // Reading takes the styles as characters too: the letter B arrives as the value 'B', not as a
    // number. The tab before the last group is skipped like other white space.
    std::istringstream in(" 2  A B 5 7 0.5 0.25 100 200\t1.5 2.5 3 0.5 ");
    back.read(in);
    EXPECT_EQ(back.border_mode, 2);
    EXPECT_EQ(back.blur_style, 'B');
    EXPECT_EQ(back.sharp_dim, 7);
    EXPECT_EQ(back.sharp_limit, 200);
    EXPECT_EQ(back.sharp_spread, 0.5);
}

TEST(rgb_filter, level_table_and_layers)
{
    // Settings of zero must give a table that maps each level to itself.
    const auto identity = rgb_filter::make_levels(0, 0, 0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(identity[size_t(i)], i);
    // Brightness of 500 or -500 runs past the scale and must clamp to 255 or 0 without wrapping.
    // Positive gamma lifts dark levels (1 becomes 6) and negative gamma lowers them (4 becomes 1).
    struct row {
        float gamma, brightness, contrast;
        int level, out;
    } rows[] = {
        {0, 50, 0, 0, 31},    {50, 0, 0, 1, 6},      {-50, 0, 0, 4, 1},      {0, 500, 0, 200, 255},
        {0, -500, 0, 200, 0}, {0, 0, 100, 0, 0},     {0, 0, 100, 255, 255},  {0, 10, 100, 127, 139}, {0, -10, 100, 127, 117},
    };
    for (const row& r : rows)
        EXPECT_EQ(rgb_filter::make_levels(r.gamma, r.brightness, r.contrast)[size_t(r.level)], r.out)
            << r.gamma << " " << r.brightness << " " << r.contrast;

    // YUV frames: luma only. RGBA: three colour layers, alpha untouched.
    for (const char* type : {"Y22 ", "RGBA"}) {
        // Column 0 holds 30 x layer: 0 in the first layer, 30 in the second and 90 in alpha. The
        // first becomes 31, as in the table row for brightness 50 and level 0.
        auto reader = picture(type, 9, 7, [](int32_t l, int32_t x, int32_t) { return uint8_t(l * 30 + x); });
        rgb_filter filter(reader.get());
        rgb_filter::rgb_config config(0, 50, 0);
        filter.init(&config);
        auto out = ftest::pull(filter);
        const bool yuv = type[0] == 'Y';
        EXPECT_EQ(at(*out, 0, 0, 6), 31);
        // Layer 1 is chroma in a YUV frame and keeps its 30; in an RGBA frame it is a colour layer
        // and goes through the same table as the first.
        EXPECT_EQ(at(*out, 1, 0, 3), yuv ? 30 : filter.get_levels()[30]);
        if (!yuv) {
            EXPECT_EQ(at(*out, 3, 0, 3), 90);
        }
    }
    rgb_filter filter(nullptr);
    rgb_filter::rgb_config config(-200, 0, 0);
    auto reader = picture("RGBA", 4, 4, [](int32_t, int32_t, int32_t) { return uint8_t(0); });
    rgb_filter bad(reader.get());
    // A gamma of -200 is accepted by the config and by the filter's constructor; it is init that
    // refuses it.
    EXPECT_EQ(refusal_code([&] { bad.init(&config); }), -50);
    EXPECT_EQ(text_of(rgb_filter::rgb_config(1.5f, -2, 3)), " 1.5 -2 3 ");
}

TEST(hsl_adjustment_filter, hue_saturation_and_restores)
{
    // Lightness is the mean of the largest and smallest colour sample over 255: 60 / 255 = 0.235
    // lies below the 0.25 bound, while 65 / 255 = 0.255 for (70, 60, 60) lies above. In the last
    // row the spread between the samples falls from 100 to 25 around an almost unchanged mean of
    // 150.
    struct row {
        hsl_adjustment_filter::hsl_adjustment_config config;
        uint8_t in[3];
        uint8_t out[3];
    } rows[] = {
        {{0, 0, 0, 0, 600, 0}, {255, 0, 0}, {0, 255, 255}},
        {{0, 0, 0, 0, 0, 1}, {255, 0, 0}, {255, 0, 0}},     // H = 1 through the sextant-6 case
        {{0, 0, 0, 0, 300, 0}, {0, 0, 0}, {0, 0, 0}},       // black stays black
        {{100, 0, 0, 0, 0, 0}, {60, 60, 60}, {0, 0, 0}},    // lightness below 0.25
        {{100, 0, 0, 0, 0, 0}, {70, 60, 60}, {70, 60, 60}}, // 0.255: kept
        {{0, 100, 0, 0, 0, 0}, {200, 200, 200}, {255, 255, 255}},
        {{0, 0, 0, 50, 0, 0}, {250, 250, 250}, {250, 250, 250}},  // white amount 0: Bw = 1
        {{0, 0, 0, 0, 0, -100}, {200, 100, 100}, {162, 137, 137}},
    };
    for (const row& r : rows) {
        // The alpha layer gets a value of its own, 77, so that a filter touching it would show up
        // in the check after the colour layers.
        auto reader = picture("RGBA", 3, 3, [&](int32_t l, int32_t, int32_t) { return l < 3 ? r.in[l] : uint8_t(77); });
        hsl_adjustment_filter filter(reader.get());
        filter.init(&r.config);
        auto out = ftest::pull(filter);
        SCOPED_TRACE(text_of(r.config));
        for (int l = 0; l < 3; ++l)
            EXPECT_EQ(at(*out, l, 2, 2), r.out[l]) << "layer " << l;
        EXPECT_EQ(at(*out, 3, 2, 2), 77);
    }
    hsl_adjustment_filter::hsl_adjustment_config none;
    auto reader = picture("RGBA", 3, 3, [](int32_t, int32_t, int32_t) { return uint8_t(9); });
    hsl_adjustment_filter idle(reader.get());
    idle.init(&none);
    // The bypass flag is looked up in the filter's stored config after init, not in the `none`
    // object passed to it.
    EXPECT_TRUE(idle.get_stored_config()->bypass);
    auto yuv = picture("Y11 ", 3, 3, [](int32_t, int32_t, int32_t) { return uint8_t(9); });
    hsl_adjustment_filter refused(yuv.get());
    // The same settings that merely idle on RGBA are refused here, so the frame type is checked
    // even when there is nothing to adjust.
    EXPECT_EQ(refusal_code([&] { refused.init(&none); }), -50);
    // The text does not follow the constructor's order: the third argument is written before the
    // second. A reader of the text has to swap them in the same way.
    EXPECT_EQ(text_of(hsl_adjustment_filter::hsl_adjustment_config(1, 2, 3, 4, 5, 6)), " 1 3 2 4 5 6 ");
}

TEST(fade_filter, weights_colours_and_refusals)
{
    // 30 frames of 20 ticks at 600: a 600-tick track.
    auto clip = [](const char* type, uint8_t value) {
        // The value is captured by copy because the returned reader outlives the call.
        return std::make_unique<ftest::sequence_reader>(ftest::code(type), 7, 5, 600, 20, 30,
                                                        [=](int32_t, int32_t, int32_t, int32_t) { return value; });
    };
    // The weight runs from 0 (pure colour) to 4096 (pure picture). A fade-in counts from the
    // frame's start, so time 0 is fully black; a fade-out counts what is left after the frame's
    // end, so the last frame, at 580, is fully black. At 580 of a 600-tick fade-in the weight is
    // 3959 and 200 x 3959 / 4096 gives 193.
    struct row {
        float in, out;
        int32_t time;
        uint8_t value;
        uint8_t expected;
    } rows[] = {
        {1.0f, 0, 0, 200, 0},      {1.0f, 0, 300, 200, 100}, {1.0f, 0, 580, 200, 193},
        {0.5f, 0, 300, 200, 200},  {0, 0.5f, 580, 200, 0},   {0, 0.5f, 280, 200, 200},
        {0, 0.5f, 300, 200, 186},  // r = 600 - 320 = 280, w = trunc(280 / 300 x 4096) = 3822
    };
    for (const row& r : rows) {
        auto reader = clip("Y22 ", r.value);
        fade_filter filter(reader.get());
        fade_filter::fade_config config;
        config.in_duration = r.in;
        config.out_duration = r.out;
        filter.init(&config);
        auto out = ftest::pull(filter, r.time);
        // (6, 4) is the last luma sample of the 7 x 5 frame, so the fade has to cover the odd
        // column and row as well.
        EXPECT_EQ(at(*out, 0, 6, 4), r.expected) << r.in << " " << r.out << " " << r.time;
        if (r.expected == 0) {
            EXPECT_EQ(at(*out, 1, 3, 2), 128);  // the pure colour: black's chroma
        }
    }
    // An odd-sized 4:2:0 frame: the last chroma row and column are faded too.
    {
        // Chroma of a 321 x 241 frame is 161 x 121, rounded up, so its last sample is (160, 120).
        // Halving the size with truncation would leave that row and column unfaded.
        auto odd = std::make_unique<ftest::sequence_reader>(ftest::code("Y22 "), 321, 241, 600, 20, 30,
                                                            [](int32_t, int32_t, int32_t, int32_t) { return uint8_t(200); });
        fade_filter filter(odd.get());
        fade_filter::fade_config config;
        config.in_duration = 1.0f;
        filter.init(&config);
        auto out = ftest::pull(filter, 0);
        EXPECT_EQ(at(*out, 0, 320, 240), 0);
        EXPECT_EQ(at(*out, 1, 160, 120), 128);
        EXPECT_EQ(at(*out, 2, 160, 120), 128);
    }
    // The fade-out weight: a 6000-tick track, 1 s out: the frame at 5400 gets 3959.
    auto long_clip = std::make_unique<ftest::sequence_reader>(ftest::code("Y11 "), 4, 4, 600, 20, 300,
                                                              [](int32_t, int32_t, int32_t, int32_t) { return uint8_t(0); });
    fade_filter fade(long_clip.get());
    fade_filter::fade_config out_config;
    out_config.out_duration = 1.0f;
    fade.init(&out_config);
    color_rgb colour;
    float weight = 0;
    // The frame at 5380 ends at 5400 with the whole 600 ticks still left, so no fade applies yet
    // and get_fade returns false. The next frame has 580 left: 580 / 600 x 4096 = 3959.5, cut to
    // 3959.
    EXPECT_FALSE(fade.get_fade(frame_time(0, 5380, 20, 600), colour, weight));
    ASSERT_TRUE(fade.get_fade(frame_time(0, 5400, 20, 600), colour, weight));
    EXPECT_EQ(int(weight), 3959);
    // The last frame ends exactly with the track, so nothing is left and the weight is 0: the
    // track closes on the pure colour.
    ASSERT_TRUE(fade.get_fade(frame_time(0, 5980, 20, 600), colour, weight));
    EXPECT_EQ(int(weight), 0);

    // White on 'Y11 ' is (255, 128, 128); RGBA keeps the colour and its alpha.
    for (const char* type : {"Y11 ", "RGBA"}) {
        auto reader = clip(type, 10);
        fade_filter filter(reader.get());
        fade_filter::fade_config config;
        config.in_duration = 1.0f;
        // At time 0 the weight is 0, so the output shows this colour alone, converted to the
        // layers of the frame type.
        config.from_color = {255, 255, 255};
        filter.init(&config);
        auto out = ftest::pull(filter, 0);
        const bool yuv = type[0] == 'Y';
        EXPECT_EQ(at(*out, 0, 1, 1), 255);
        EXPECT_EQ(at(*out, 1, 1, 1), yuv ? 128 : 255);
        EXPECT_EQ(at(*out, 2, 1, 1), yuv ? 128 : 255);
        if (!yuv) {
            EXPECT_EQ(at(*out, 3, 1, 1), 10);
        }
    }
    // For these types the clip itself can be built; the refusal comes from the filter's init.
    for (const char* type : {"YUVU", "CMAP"}) {
        auto reader = clip(type, 10);
        fade_filter filter(reader.get());
        fade_filter::fade_config config;
        config.in_duration = 1.0f;
        EXPECT_EQ(refusal_code([&] { filter.init(&config); }), -50) << type;
    }
    fade_filter::fade_config text;
    // The order is the two durations, then the red, green and blue of the first colour, then those
    // of the second. Components are clamped while reading: -5 becomes 0 and 300 becomes 255, and
    // the text written back shows the clamped values.
    std::istringstream in(" 1.5 2 -5 300 128 1 2 3 ");
    text.read(in);
    EXPECT_EQ(text.in_duration, 1.5f);
    EXPECT_EQ(text.from_color.red, 0);
    EXPECT_EQ(text.from_color.green, 255);
    EXPECT_EQ(text.from_color.blue, 128);
    EXPECT_EQ(text_of(text), " 1.5 2 0 255 128 1 2 3 ");
}

// Refusals name the value: a blur style or dimension the kernels are not made for.
TEST(image_filters, settings_texts_and_refusals)
{
    // The configs are of different classes, so they are held through their base and written by the
    // virtual call. The rows are added with push_back because a unique_ptr cannot be copied out of
    // an initializer list.
    struct text_row {
        std::unique_ptr<video_config> config;
        const char* text;
    };
    std::vector<text_row> texts;
    texts.push_back({std::make_unique<gauss1D_filter::gauss1D_config>(), " 1  3  1 1 "});
    // Same numbers as the one-dimensional config above, but with a single space after the
    // dimension; the comparison is exact, so the two layouts must not be merged.
    texts.push_back({std::make_unique<gauss2D_filter::gauss2D_config>(), " 1  3 1 1 "});
    texts.push_back({std::make_unique<unsharp2D_filter::unsharp2D_config>(), " 1  3 1 1 "});
    for (const text_row& t : texts)
        EXPECT_EQ(text_of(*t.config), t.text);
    gauss1D_filter::gauss1D_config back;
    std::istringstream in(" 2  5  0.5 1.75 ");
    back.read(in);
    EXPECT_EQ(back.border_mode, 2);
    EXPECT_EQ(back.dim, 5);
    EXPECT_EQ(back.amount, 0.5f);
    EXPECT_EQ(back.std_dev, 1.75);

    auto reader = picture("Y11 ", 8, 8, [](int32_t, int32_t, int32_t) { return uint8_t(1); });
    // Valid styles run from 0 to 3; these are the values just outside either end. The gaussian and
    // the smartpass filter must both refuse them, each with a fresh filter and config.
    for (int8_t style : {int8_t(-1), int8_t(4)}) {
        gauss2D_filter filter(reader.get());
        gauss2D_filter::gauss2D_config config;
        config.style = style;
        EXPECT_EQ(refusal_code([&] { filter.init(&config); }), -50) << int(style);
        smartpass_filter pass(reader.get());
        smartpass_filter::smartpass_config sp;
        sp.blur_style = style;
        EXPECT_EQ(refusal_code([&] { pass.init(&sp); }), -50) << int(style);
    }
    gauss1D_filter even(reader.get());
    gauss1D_filter::gauss1D_config even_dim;
    // An even number of taps has no centre tap, so the kernel could not be symmetric around the
    // pixel being written.
    even_dim.dim = 4;
    EXPECT_EQ(refusal_code([&] { even.init(&even_dim); }), -50);
    // The base filter can be constructed with a null second argument; the refusal comes only when
    // init is called.
    convolve1D_filter bare(reader.get(), nullptr);
    convolve1D_filter::convolve1D_config plain;
    EXPECT_EQ(refusal_code([&] { bare.init(&plain); }), -50);
}

}  // namespace TEST_FILE_NAMESPACE
