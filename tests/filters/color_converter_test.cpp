/*
 * Converts synthetic pictures between frame types and checks samples, padding, bypass, refused
 * pairs and the config's text form. Each conversion takes the same path: a picture_reader supplies
 * the input, the converter is built on it, init receives the target type, and ftest::pull fetches
 * the finished frame. Size, insets and bypass are read only after init, which settles them. The
 * last test takes the per-sample walk as its reference and holds the row loops to the same bytes,
 * with and without vectors and workers.
 */
#include "filter_test_support.h"

#include "base/video_exception.h"
#include "filters/color_converter_filter.h"
#include "framework/kx_worker_pool.h"

#include <gtest/gtest.h>

#include <sstream>

namespace TEST_FILE_NAMESPACE {

namespace {

// One pixel of colour (a, b, c) in the input type, converted; the output's first pixel.
std::vector<int> convert_one(const char* from, const char* to, int a, int b, int c)
{
    // The reader is declared before the converter that points to it, so it is destroyed after it.
    ftest::picture_reader reader(ftest::code(from), 4, 2);
    // The value depends on the layer alone, so every pixel has the same colour and averaging
    // chroma over neighbours cannot change the result.
    reader.value = [=](int32_t l, int32_t, int32_t) { return static_cast<uint8_t>(l == 0 ? a : l == 1 ? b : c); };
    color_converter_filter converter(&reader);
    color_converter_filter::color_converter_config config(static_cast<int32_t>(ftest::code(to)));
    converter.init(&config);
    auto frame = ftest::pull(converter);
    std::vector<int> out;
    for (int32_t l = 0; l < 3; ++l)
        out.push_back(frame->get_rows(l)[0][0]);
    return out;
}

}  // namespace

TEST(color_converter_filter, worked_colours)
{
    // YUVU holds chroma as a signed difference from 128: red's 85 and 255 become -43 and 127,
    // stored as bytes 213 and 127. At the low end the routes differ: chroma 0 gives 129 (-127)
    // from Y11 but 128 (-128) from Y21.
    struct row {
        const char* from;
        const char* to;
        int in[3];
        int out[3];
    } rows[] = {
        {"RGB ", "Y11 ", {255, 255, 255}, {255, 128, 128}},
        {"RGB ", "Y11 ", {0, 0, 0}, {0, 128, 128}},
        {"RGB ", "Y11 ", {255, 0, 0}, {76, 85, 255}},
        {"Y11 ", "RGB ", {0, 128, 128}, {0, 0, 0}},
        {"Y11 ", "RGB ", {255, 128, 128}, {255, 255, 255}},
        {"RGB ", "YUVU", {255, 0, 0}, {76, 213, 127}},
        {"Y11 ", "YUVU", {100, 0, 255}, {100, 129, 127}},
        {"Y21 ", "YUVU", {100, 0, 255}, {100, 128, 127}},
        {"YUVU", "RGB ", {76, 213, 127}, {254, 0, 0}},
        {"RGB ", "Y22 ", {255, 0, 0}, {76, 85, 255}},
        {"Y22 ", "Y41 ", {10, 20, 30}, {10, 20, 30}},
    };
    // Red does not survive the way through YUVU exactly: luma 76 and chroma 127 give 76 + 1.402 *
    // 127 = 254.05, hence the 254 in the table.
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.from << " -> " << r.to);
        auto out = convert_one(r.from, r.to, r.in[0], r.in[1], r.in[2]);
        EXPECT_EQ(out, std::vector<int>(r.out, r.out + 3));
    }
}

TEST(color_converter_filter, pads_to_the_output_alignment)
{
    // Both sides are odd, while the Y22 output needs even ones.
    ftest::picture_reader reader(ftest::code("RGB "), 321, 241);
    color_converter_filter converter(&reader);
    color_converter_filter::color_converter_config config(static_cast<int32_t>(ftest::code("Y22 ")));
    converter.init(&config);
    EXPECT_EQ(converter.get_frame_info().width, 322);
    EXPECT_EQ(converter.get_frame_info().height, 242);
    // The insets record what was added: 322 - 321 = 1 column at the right and 242 - 241 = 1 row at
    // the bottom.
    EXPECT_EQ(converter.get_own_frame()->get_info().insets.bottom, 1);
    EXPECT_EQ(converter.get_own_frame()->get_info().insets.right, 1);
    auto frame = ftest::pull(converter);
    // The added column repeats the edge pixel's luma.
    EXPECT_EQ(frame->get_rows(0)[10][321], frame->get_rows(0)[10][320]);

    // The other direction: RGB needs no padding for this size, so the size stays and the insets
    // are zero.
    ftest::picture_reader back(ftest::code("Y22 "), 64, 48);
    color_converter_filter to_rgb(&back);
    color_converter_filter::color_converter_config rgb(static_cast<int32_t>(ftest::code("RGB ")));
    to_rgb.init(&rgb);
    EXPECT_EQ(to_rgb.get_frame_info().width, 64);
    EXPECT_EQ(to_rgb.get_own_frame()->get_info().insets.vertical(), 0);
}

TEST(color_converter_filter, pass_through_pairs_and_refused_pairs)
{
    // Pairs of equal types, or types that differ only in having alpha, are passed through without
    // conversion.
    for (auto [from, to] : {std::pair{"RGB ", "RGBA"}, {"Y11A", "Y11 "}, {"Y22 ", "Y22 "}}) {
        ftest::picture_reader reader(ftest::code(from), 8, 8);
        color_converter_filter converter(&reader);
        color_converter_filter::color_converter_config config(static_cast<int32_t>(ftest::code(to)));
        converter.init(&config);
        EXPECT_EQ(converter.get_stored_config()->bypass, 1) << from << to;
        auto frame = ftest::pull(converter);
        // The RGB input has no alpha to hand on, so the added layer must read as opaque. The test
        // for alpha comes first because layer 3 is there only in such a frame.
        if (frame->get_info().has_alpha() && std::string(from) == "RGB ") {
            EXPECT_EQ(frame->get_rows(3)[3][3], 255);
        }
    }
    // The refusal comes from init, before a frame is asked for. CMAP is refused both as input and
    // as output.
    for (auto [from, to] : {std::pair{"YUVU", "Y22 "}, {"CMAP", "RGB "}, {"RGB ", "CMAP"}}) {
        ftest::picture_reader reader(ftest::code(from), 8, 8);
        color_converter_filter converter(&reader);
        color_converter_filter::color_converter_config config(static_cast<int32_t>(ftest::code(to)));
        try {
            converter.init(&config);
            // Records the failure without leaving the loop, so the remaining pairs are still
            // tried.
            ADD_FAILURE() << from << to;
        } catch (const video_exception& e) {
            EXPECT_STREQ(e.message.c_str(), "Invalid combination of frame types");
        }
    }
}

TEST(color_converter_filter, alpha_and_text_form)
{
    ftest::picture_reader reader(ftest::code("RGBA"), 8, 4);
    color_converter_filter converter(&reader);
    color_converter_filter::color_converter_config config(static_cast<int32_t>(ftest::code("Y11A")));
    converter.init(&config);
    auto frame = ftest::pull(converter);
    // Alpha is layer 3 and must arrive unchanged: the expected value is the reader's own pattern
    // at column 5, row 2.
    EXPECT_EQ(frame->get_rows(3)[2][5], ftest::pattern(3, 5, 2));

    std::ostringstream out;
    color_converter_filter::color_converter_config(static_cast<int32_t>(ftest::code("Y11 "))).write(out);
    // The second number is the type's four characters read as one big-endian integer: 'Y11 ' is
    // 0x59313120, which is 1496396064.
    EXPECT_EQ(out.str(), " 1  1496396064 \r");
    // Starts from type 0, so the value checked below can only come from the text.
    color_converter_filter::color_converter_config back(0);
    std::istringstream in(out.str());
    back.read(in);
    EXPECT_EQ(back.output_type, 1496396064);
}

TEST(color_converter_filter, row_loops_give_the_per_sample_bytes_on_any_strips)
{
    // RGB to YUV computes its terms rather than looking them up: the tables are lines.
    ftest::picture_reader rgb(ftest::code("RGB "), 16, 16);
    color_converter_filter to_yuv(&rgb);
    color_converter_filter::color_converter_config y22(static_cast<int32_t>(ftest::code("Y22 ")));
    to_yuv.init(&y22);
    // Asked directly because the comparison below sees only bytes, and computed terms and
    // looked-up ones would give the same.
    for (const color_rows_channel& channel : to_yuv.row_channels)
        EXPECT_TRUE(channel.lines_fit);

    const char* types[] = {"RGB ", "RGBA", "Y11 ", "Y11A", "Y21 ", "Y22 ", "Y41 ", "YUVU"};
    // Odd sizes only for inputs without subsampled layers: the border of a subsampled layer
    // of odd size is not filled whole, and the converter reads it.
    const int16_t sizes[][2] = {{37, 23}, {64, 48}, {5, 3}, {36, 22}, {8, 2}};
    for (const char* from : types)
        for (const char* to : types) {
            // Crossing the list with itself also yields pairs that have no routine; those are left
            // out.
            if (!color_converter_filter::find_routine(ftest::code(from), ftest::code(to)))
                continue;
            for (const auto& size : sizes) {
                // The 8 x 8 size is arbitrary: only the subsampling factors of layer 1 are read
                // from this description.
                const space_frame_info& plain = frame_format::get_info(ftest::code(from), 8, 8, frame_insets(0));
                const bool subsampled = plain.layers[1].h_sub > 1 || plain.layers[1].v_sub > 1;
                // For subsampled inputs this leaves 64 x 48, 36 x 22 and 8 x 2; 37 x 23 and 5 x 3
                // run only for the others.
                if (subsampled && (size[0] % 4 || size[1] % 2))
                    continue;
                SCOPED_TRACE(testing::Message() << from << " -> " << to << " " << size[0] << "x" << size[1]);
                ftest::picture_reader reader(ftest::code(from), size[0], size[1]);
                color_converter_filter::color_converter_config config(static_cast<int32_t>(ftest::code(to)));
                color_converter_filter walk(&reader);
                // Turns the row loops off before init, which makes this converter the per-sample
                // reference for the three runs below.
                walk.planar_rows = false;
                walk.init(&config);
                auto expected = ftest::pull(walk);
                // Row loops with and without vectors, on one thread and on three workers.
                const struct {
                    // Zero means that no pool is installed and the conversion stays on the calling
                    // thread.
                    int16_t workers;
                    bool vectors;
                } runs[] = {{0, true}, {3, true}, {3, false}};
                for (const auto& run : runs) {
                    if (run.workers)
                        kx_thread_pool::set_current(new kx_worker_pool(run.workers));
                    color_converter_filter rows(&reader);
                    // Combined with the filter's own setting, so a run can switch vectors off but
                    // never on where the filter has left them off.
                    rows.vector_rows = rows.vector_rows && run.vectors;
                    rows.init(&config);
                    auto got = ftest::pull(rows);
                    // Done after every run, also when no pool was installed, so the next converter
                    // does not inherit the workers.
                    kx_worker_pool::uninstall();
                    EXPECT_TRUE(got->same_content(*expected)) << run.workers << " workers, vectors " << run.vectors;
                }
            }
        }
}

}  // namespace TEST_FILE_NAMESPACE
