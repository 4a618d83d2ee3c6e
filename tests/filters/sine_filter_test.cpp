/*
 * Checks sine_filter at two levels: the kernel tables in fixed point, where 65536 stands for 1.0,
 * and whole frames pulled through the filter. A frame test builds a reader, puts the filter on it,
 * calls init with the output size and pulls a frame. The expected bytes come from the plane passes
 * run by hand, from the scalar row loops, or from pictures simple enough to predict. In the
 * hand-run passes the vertical one fills a work frame and the horizontal one then reads it. The
 * worker pool is shared by the whole process, so tests that install one also remove it.
 */
#include "filter_test_support.h"

#include "filters/sine_filter.h"
#include "framework/kx_worker_pool.h"

#include <gtest/gtest.h>

namespace TEST_FILE_NAMESPACE {

namespace {

// One scaling case with the destination length first, although the trace prints source to
// destination. Both vectors need dst entries, since they are indexed by output sample.
struct kernel_row {
    int16_t dst;
    int16_t src;
    std::vector<int> taps;
    std::vector<int> first;
};

}  // namespace

TEST(sine_filter, kernel_tap_counts_and_firsts)
{
    // The expected numbers fit a reach of two source samples on each side when enlarging,
    // multiplied by the ratio when reducing, and cut at the ends of the line. For 4 -> 8, output 5
    // is centred at 5.5 / 2 - 0.5 = 2.25, so it reaches from 0.25 to 4.25 and keeps samples 1 to
    // 3: three taps, first 1.
    const kernel_row rows[] = {
        {8, 4, {2, 3, 3, 4, 4, 3, 3, 2}, {0, 0, 0, 0, 0, 1, 1, 2}},
        {6, 4, {2, 3, 4, 4, 3, 2}, {0, 0, 0, 0, 1, 2}},
        {4, 8, {5, 7, 7, 5}, {0, 0, 1, 3}},
    };
    for (const kernel_row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.src << " -> " << r.dst);
        // The list gets its length here, one kernel per output sample, before build_kernels fills
        // it.
        sine_filter::kernel_list list(static_cast<size_t>(r.dst));
        sine_filter::build_kernels(list, r.dst, r.src, 1);
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(static_cast<int>(list[i].weights.size()), r.taps[i]) << i;
            EXPECT_EQ(list[i].first, r.first[i]) << i;
            int sum = 0;
            for (int32_t w : list[i].weights)
                sum += w;
            // The weights may fall a few units short of 1.0 but must not exceed it, so a flat area
            // can darken slightly and never brighten.
            EXPECT_LE(sum, 65536);
            EXPECT_GE(sum, 65536 - 8);
        }
    }
    // The first kernel of 4 -> 8: one weight above 1.0 and one negative.
    sine_filter::kernel_list up(8);
    sine_filter::build_kernels(up, 8, 4, 1);
    // Output 0 is centred at -0.25, so only samples 0 and 1 are left after the cut. Sample 1 lies
    // 1.25 away and weighs less than zero; since the sum stays near 65536, sample 0 has to weigh
    // more than that. Such a weight does not fit in 16 bits.
    EXPECT_GT(up[0].weights[0], 65536);
    EXPECT_LT(up[0].weights[1], 0);
    // An unchanged length: 65536 on the centre tap, 0 on the others.
    sine_filter::kernel_list same(10);
    sine_filter::build_kernels(same, 10, 10, 1);
    ASSERT_EQ(same[5].weights.size(), 5u);
    EXPECT_EQ(same[5].first, 3);
    EXPECT_EQ(same[5].weights[2], 65536);
    // The OR of the four weights is zero only if each of them is zero.
    EXPECT_EQ(same[5].weights[0] | same[5].weights[1] | same[5].weights[3] | same[5].weights[4], 0);
    // Negative lobes can pull a sum below zero, which has to give black instead of wrapping to a
    // bright byte.
    EXPECT_EQ(sine_filter::clamp_sum(-1), 0);
    EXPECT_EQ(sine_filter::clamp_sum(255 * 65536 + 1), 255);
    // The fraction is dropped, not rounded: 100 and 65535/65536 gives 100, not 101.
    EXPECT_EQ(sine_filter::clamp_sum(100 * 65536 + 65535), 100);
}

TEST(sine_filter, weights_of_the_halving_kernel)
{
    // Halving widens the kernel to four source samples each side; interior kernels take 8
    // taps whose weights mirror around the centre between two source samples.
    sine_filter::kernel_list list(8);
    sine_filter::build_kernels(list, 8, 16, 1);
    const auto& k = list[4];
    ASSERT_EQ(k.weights.size(), 8u);
    // Output 4 is centred at 4.5 * 2 - 0.5 = 8.5. Four samples each side span 4.5 to 12.5, so the
    // taps are samples 5 to 12.
    EXPECT_EQ(k.first, 5);
    // Taps m and 7 - m lie equally far from 8.5. The tolerance of 2 leaves room for small integer
    // differences between the two halves.
    for (size_t m = 0; m < 4; ++m)
        EXPECT_NEAR(k.weights[m], k.weights[7 - m], 2) << m;
    EXPECT_GT(k.weights[3], 20000);
    EXPECT_LT(k.weights[0], 0);
}

TEST(sine_filter, four_layer_passes_match_the_plane_passes)
{
    // The sizes cover both answers of get_fast_taps, 4 and -1, and both enlarging and reducing.
    // The resulting bytes must not depend on which one applies.
    struct row {
        int16_t w, h, ow, oh;
        int32_t fast;
    } rows[] = {{320, 240, 400, 300, 4}, {64, 48, 160, 120, -1}, {96, 72, 32, 24, -1}, {64, 48, 32, 24, -1}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.w << "x" << r.h << " -> " << r.ow << "x" << r.oh);
        ftest::picture_reader reader(ftest::code("RGBA"), r.w, r.h);
        sine_filter sine(&reader);
        rescale_filter::rescale_config config(r.ow, r.oh, false, 4);
        sine.init(&config);
        EXPECT_EQ(sine.get_uniform_layers(), 4);
        EXPECT_EQ(sine.get_fast_taps(), r.fast);
        auto quad = ftest::pull(sine);
        // The same frame through the plane passes.
        auto source = ftest::pull(reader);
        // After the vertical pass the picture has the source width and the output height. Taking
        // the larger of each pair leaves room for that: 96x72 -> 32x24 needs 96 columns and 24
        // rows.
        std::unique_ptr<space_frame> work(frame_format::create_frame(ftest::code("RGBA"), std::max(r.w, r.ow),
                                                                     std::max(r.h, r.oh), frame_insets(0)));
        work->allocate(nullptr, nullptr);
        std::unique_ptr<space_frame> planes(frame_format::create_frame_for_info(sine.get_frame_info()));
        planes->allocate(nullptr, nullptr);
        // The order matters: the horizontal pass reads the rows that the vertical pass has just
        // written to the work frame. Both use the kernels that init built, and the range 0 to r.oh
        // counts output rows.
        sine.vpass_planes(*work, *source, 0, r.oh);
        sine.hpass_planes(*planes, *work, 0, r.oh);
        EXPECT_TRUE(quad->same_content(*planes));
    }
}

TEST(sine_filter, flat_areas_and_unchanged_axes)
{
    ftest::picture_reader flat(ftest::code("Y22 "), 64, 48);
    flat.value = [](int32_t, int32_t, int32_t) { return static_cast<uint8_t>(90); };
    sine_filter sine(&flat);
    rescale_filter::rescale_config config(40, 30, false, 4);
    sine.init(&config);
    auto frame = ftest::pull(sine);
    const space_frame_info& info = frame->get_info();
    // The loop bounds shrink with each layer's subsampling, so the 4:2:0 chroma layers are checked
    // over 20 x 15 samples.
    for (size_t l = 0; l < 3; ++l)
        for (int32_t y = 0; y < 30 / info.layers[l].v_sub; ++y)
            for (int32_t x = 0; x < 40 / info.layers[l].h_sub; ++x) {
                // With weights 8 short of 65536, 90 * 65528 / 65536 is 89.99 and gives 89; the
                // second pass turns 89 into 88 in the same way.
                uint8_t v = frame->get_rows(static_cast<int32_t>(l))[y][x];
                // Each pass floors, so a flat area may lose a unit in each.
                ASSERT_TRUE(v >= 88 && v <= 90) << l << " " << x << "," << y << " " << int(v);
            }

    // Same height: every row of the vertical pass equals its source row, so a picture whose
    // rows are constant comes out with the same row values.
    ftest::picture_reader rows(ftest::code("RGB "), 64, 16);
    // The largest value is 15 * 13 = 195, so no row wraps around and each one keeps a value of its
    // own.
    rows.value = [](int32_t, int32_t, int32_t y) { return static_cast<uint8_t>(y * 13); };
    sine_filter wide(&rows);
    rescale_filter::rescale_config widen(100, 16, false, 4);
    wide.init(&widen);
    auto widened = ftest::pull(wide);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 100; ++x)
            ASSERT_TRUE(widened->get_rows(0)[y][x] == y * 13 || widened->get_rows(0)[y][x] == y * 13 - 1);
}

// Scaled in width only (4:2:0 and 4:4:4, to wider and to narrower), the horizontal pass reads
// the source rows themselves: the bytes are those of both passes, the vertical one through
// its work frame.
TEST(sine_filter, the_width_alone_gives_the_bytes_of_both_passes)
{
    // There is no output height here because the source height is used for both.
    struct row {
        const char* type;
        int16_t w, h, ow;
    } rows[] = {{"Y22 ", 64, 48, 80}, {"Y22 ", 96, 48, 40}, {"Y11 ", 64, 30, 100}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.type << " " << r.w << "x" << r.h << " -> " << r.ow);
        ftest::picture_reader reader(ftest::code(r.type), r.w, r.h);
        // The value changes with column, row and layer, so a shifted row or a swapped layer shows
        // up in the bytes.
        reader.value = [](int32_t l, int32_t x, int32_t y) { return static_cast<uint8_t>((x * 7 + y * 31 + l * 50) % 256); };
        sine_filter sine(&reader);
        rescale_filter::rescale_config config(r.ow, r.h, false, 4);
        sine.init(&config);
        auto made = ftest::pull(sine);
        auto source = ftest::pull(reader);
        std::unique_ptr<space_frame> work(frame_format::create_frame(ftest::code(r.type), std::max(r.w, r.ow), r.h,
                                                                     frame_insets(0)));
        work->allocate(nullptr, nullptr);
        std::unique_ptr<space_frame> both(frame_format::create_frame_for_info(sine.get_frame_info()));
        both->allocate(nullptr, nullptr);
        // With the height unchanged, each vertical kernel has 65536 on its centre tap and zeros
        // elsewhere, so this pass reproduces the source rows. That is why skipping it must give
        // equal bytes.
        sine.vpass_planes(*work, *source, 0, r.h);
        sine.hpass_planes(*both, *work, 0, r.h);
        EXPECT_TRUE(made->same_content(*both));
    }
}

TEST(sine_filter, field_mode_reads_rows_of_its_own_parity)
{
    ftest::picture_reader fields(ftest::code("RGB "), 16, 12, 1);
    // The two fields are flat but far apart, so a kernel that took even one row of the other
    // parity would move the result well away from 40 or 200.
    fields.value = [](int32_t, int32_t, int32_t y) { return static_cast<uint8_t>(y % 2 ? 200 : 40); };
    sine_filter sine(&fields);
    rescale_filter::rescale_config config(16, 24, false, 4);
    sine.init(&config);
    EXPECT_EQ(sine.get_row_step(), 2);
    auto frame = ftest::pull(sine);
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            // The width stays at 16, so only the vertical pass can lose a unit.
            int v = frame->get_rows(0)[y][x];
            ASSERT_TRUE(y % 2 ? (v == 200 || v == 199) : (v == 40 || v == 39)) << x << "," << y << " " << v;
        }
}

TEST(sine_filter, vector_rows_give_the_scalar_bytes_on_any_strips)
{
    if (!sine_rows_available())
        GTEST_SKIP() << "this processor has no vector row loops";
    // `plan`: how the row pass of layer 0 runs: 'w' windows shared by four outputs, 'b' blocks
    // of eight per output (kernels too wide for a window), '-' the scalar loop (fewer than
    // eight outputs).
    struct row {
        const char* type;
        int16_t w, h, ow, oh, interlace;
        // The table holds cases on both sides of each switch: 720 -> 320 still runs in windows
        // while 720 -> 250 needs blocks, and 15 -> 7 has only seven outputs.
        char plan;
    } rows[] = {
        {"RGB ", 640, 480, 320, 240, 0, 'w'}, {"RGB ", 320, 240, 640, 480, 0, 'w'},
        {"Y22 ", 641, 479, 317, 243, 0, 'w'}, {"Y22 ", 99, 73, 211, 157, 0, 'w'},
        {"RGBA", 320, 240, 400, 300, 0, 'w'}, {"RGBA", 97, 61, 45, 33, 0, 'w'},
        {"RGB ", 37, 33, 35, 17, 0, 'w'},     {"Y21 ", 200, 150, 61, 47, 0, 'b'},
        {"RGB ", 19, 14, 11, 9, 0, 'w'},      {"RGB ", 17, 40, 90, 7, 0, 'w'},
        {"RGB ", 64, 48, 64, 96, 1, 'w'},     {"YUVU", 120, 90, 71, 53, 0, 'w'},
        {"Y11 ", 600, 30, 33, 300, 0, 'b'},   {"Y41 ", 250, 70, 500, 140, 0, 'w'},
        {"RGB ", 15, 20, 7, 20, 0, '-'},      {"RGB ", 720, 40, 320, 30, 0, 'w'},
        {"RGBA", 333, 50, 37, 25, 0, 'b'},    {"Y22 ", 99, 61, 21, 19, 0, 'b'},
        {"RGB ", 720, 40, 250, 30, 0, 'b'},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.type << " " << r.w << "x" << r.h << " -> " << r.ow << "x" << r.oh);
        ftest::picture_reader reader(ftest::code(r.type), r.w, r.h, r.interlace);
        rescale_filter::rescale_config config(r.ow, r.oh, false, 4);
        sine_filter scalar(&reader);
        scalar.set_vector_rows(false);
        scalar.init(&config);
        // The scalar picture is made once, before this test installs a pool, and serves as the
        // reference for all three worker counts.
        auto expected = ftest::pull(scalar);
        // Different worker counts divide the output rows differently, so kernels that reach across
        // a strip's edge are tested at different rows.
        for (int16_t workers : {1, 3, 8}) {
            kx_thread_pool::set_current(new kx_worker_pool(workers));
            sine_filter vector(&reader);
            vector.init(&config);
            const sine_rows_plan& plan = vector.get_row_plans()[0];
            // A plan with taps counts as a window plan whatever its blocks say. EXPECT lets the
            // test go on after a mismatch, so the pool is still uninstalled below.
            EXPECT_EQ(plan.taps > 0 ? 'w' : plan.blocks > 0 ? 'b' : '-', r.plan);
            auto got = ftest::pull(vector);
            kx_worker_pool::uninstall();
            EXPECT_TRUE(got->same_content(*expected)) << workers << " workers";
        }
    }
}

TEST(sine_filter, chroma_layers_of_the_same_picture_scale_alike)
{
    // A 4:2:0 picture whose two chroma layers hold the same content: whatever the strips,
    // each output chroma layer must come out the same, and follow the content's rows.
    ftest::picture_reader reader(ftest::code("Y22 "), 640, 480);
    // The chroma expression does not tell layer 1 from layer 2. Its rows are near 160 above row 19
    // and near 255 from there on, less 0 to 6 by column.
    reader.value = [](int32_t l, int32_t x, int32_t y) {
        return static_cast<uint8_t>(l == 0 ? (x + y) & 255 : (y < 19 ? 160 : 255) - (x % 7));
    };
    rescale_filter::rescale_config config(320, 240, false, 4);
    for (int16_t workers : {1, 6}) {
        kx_thread_pool::set_current(new kx_worker_pool(workers));
        sine_filter sine(&reader);
        sine.init(&config);
        auto frame = ftest::pull(sine);
        // The pool goes before the assertions, because a failing ASSERT_EQ leaves the test at once
        // and would leave the pool installed.
        kx_worker_pool::uninstall();
        for (int32_t y = 0; y < 120; ++y)
            for (int32_t x = 0; x < 160; ++x)
                ASSERT_EQ(frame->get_rows(1)[y][x], frame->get_rows(2)[y][x]) << workers << " workers " << x << "," << y;
        // Chroma is halved from 240 to 120 rows. Output row 6 is centred at 12.5 and reads rows 9
        // to 16, all in the darker part; row 12 is centred at 24.5 and reads 21 to 28, all in the
        // brighter one.
        EXPECT_GE(frame->get_rows(1)[6][0], 150);
        EXPECT_LE(frame->get_rows(1)[6][0], 170);
        EXPECT_GE(frame->get_rows(1)[12][0], 245);
    }
}

}  // namespace TEST_FILE_NAMESPACE
