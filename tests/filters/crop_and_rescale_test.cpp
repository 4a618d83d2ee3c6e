/*
 * Checks cropping and rescaling on synthetic pictures: the text form of their configs, the
 * rectangle or size that init settles on, and the samples that come out. Rescaling is exercised
 * through tent_filter, which takes a rescale_config. In each filter test a reader feeds the
 * filter, init fixes the geometry or throws, and ftest::pull then fetches a frame. Expected
 * samples come from the reader's pattern, from a second chain without the filter in question, or
 * from weights worked out by hand.
 */
#include "filter_test_support.h"

#include "base/video_exception.h"
#include "filters/tent_filter.h"
#include "framework/crop_filter.h"
#include "framework/rescale_filter.h"

#include <gtest/gtest.h>

#include <sstream>

namespace TEST_FILE_NAMESPACE {

namespace {

// Takes the base class, so one helper serves both kinds of config: write is dispatched to the
// actual one.
std::string text_of(const video_config& config)
{
    std::ostringstream out;
    config.write(out);
    return out.str();
}

}  // namespace

TEST(crop_config, text_form_reads_and_writes_back)
{
    // The order is top, left, height, width, both here and in the text, so a 640 x 480 picture
    // reads as 480 640.
    crop_filter::crop_config crop(0, 0, 480, 640);
    EXPECT_EQ(text_of(crop), " 1  0 0 480 640 ");
    // The nines differ from every number in the text, so a field that read passed over would show.
    crop_filter::crop_config back(9, 9, 9, 9);
    std::istringstream in(" 1  0 0 480 640 ");
    back.read(in);
    EXPECT_EQ(text_of(back), " 1  0 0 480 640 ");
    EXPECT_EQ(text_of(crop_filter::crop_config()), " 1  0 0 1 1 ");

    rescale_filter::rescale_config scale;
    EXPECT_EQ(text_of(scale), " 1  250 250 0 4 ");
    // The flag and the last number also start out different from the text, so all four values have
    // to be replaced.
    rescale_filter::rescale_config read_back(1, 1, true, 8);
    std::istringstream rin(" 1  320 240 0 4 ");
    read_back.read(rin);
    EXPECT_EQ(text_of(read_back), " 1  320 240 0 4 ");
}

TEST(crop_filter, aligns_and_checks_every_edge)
{
    // Picture size, asked rectangle, whether it is accepted, and the rectangle kept. Y22 is
    // aligned to even positions and sizes: 3, 3, 5, 5 becomes 2, 2, 6, 6, which still ends at 8.
    // RGB is kept as asked. Ending exactly at the border is allowed (4 + 4 = 8), one row further
    // is not (5 + 4 = 9). The output columns of refused rows are placeholders and are not read.
    struct row {
        const char* type;
        int16_t w, h;
        int16_t top, left, height, width;
        bool fits;
        int16_t out_top, out_left, out_h, out_w;
    } rows[] = {
        {"RGB ", 8, 8, 0, 0, 1, 1, true, 0, 0, 1, 1},
        {"Y22 ", 8, 8, 0, 0, 1, 1, true, 0, 0, 2, 2},
        {"Y22 ", 8, 8, 3, 3, 5, 5, true, 2, 2, 6, 6},
        {"Y22 ", 7, 7, 3, 3, 5, 5, false, 0, 0, 0, 0},
        {"RGB ", 8, 8, 4, 0, 4, 8, true, 4, 0, 4, 8},
        {"RGB ", 8, 8, 5, 0, 4, 8, false, 0, 0, 0, 0},
        {"RGB ", 8, 8, -1, 0, 4, 8, false, 0, 0, 0, 0},
        {"RGB ", 8, 8, 0, -2, 4, 4, false, 0, 0, 0, 0},
        {"RGB ", 8, 8, 0, 0, -4, 4, false, 0, 0, 0, 0},
        {"RGB ", 8, 8, 0, 0, 4, -4, false, 0, 0, 0, 0},
        {"RGB ", 8, 8, 0, 7, 4, 2, false, 0, 0, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.type << " " << r.top << "," << r.left << "," << r.height << "," << r.width);
        ftest::picture_reader reader(ftest::code(r.type), r.w, r.h);
        crop_filter crop(&reader);
        crop_filter::crop_config config(r.top, r.left, r.height, r.width);
        if (!r.fits) {
            try {
                crop.init(&config);
                ADD_FAILURE() << "accepted";
            } catch (const video_exception& e) {
                // Negative offsets, negative sizes and rectangles that reach too far all give the
                // same error.
                EXPECT_EQ(e.code, -50);
                EXPECT_EQ(e.subcode, -1);
                EXPECT_STREQ(e.message.c_str(),
                             "crop_filter::init: \rDimensions of cropped area + offset exceed source frame size.");
            }
            continue;
        }
        crop.init(&config);
        // The stored config holds the aligned rectangle, which can differ from the one passed to
        // init, and the frame takes its size from it.
        const crop_filter::crop_config* stored = crop.get_crop_config();
        EXPECT_EQ(stored->top, r.out_top);
        EXPECT_EQ(stored->left, r.out_left);
        EXPECT_EQ(stored->height, r.out_h);
        EXPECT_EQ(stored->width, r.out_w);
        EXPECT_EQ(crop.get_frame_info().width, r.out_w);
        EXPECT_EQ(crop.get_frame_info().height, r.out_h);
    }
}

// The whole picture as a rectangle is handed straight from the upstream into the caller's
// frame: the same samples as a copy.
TEST(crop_filter, copies_the_rectangle_of_every_layer)
{
    struct rectangle {
        // The third rectangle has the full height but lacks two columns, so it must not be taken
        // for the whole picture.
        int16_t top, left, height, width;
    } rectangles[] = {{4, 8, 20, 16}, {0, 0, 30, 40}, {0, 0, 30, 38}};
    for (const char* type : {"Y22 ", "RGBA", "YUVU"}) {
        for (const rectangle& r : rectangles) {
            SCOPED_TRACE(testing::Message() << type << " " << r.top << " " << r.left << " " << r.height << " " << r.width);
            ftest::picture_reader reader(ftest::code(type), 40, 30);
            crop_filter crop(&reader);
            crop_filter::crop_config config(r.top, r.left, r.height, r.width);
            crop.init(&config);
            EXPECT_EQ(crop.crops_nothing(), r.height == 30 && r.width == 40);
            auto frame = ftest::pull(crop);
            const space_frame_info& info = frame->get_info();
            for (size_t l = 0; l < info.layers.size(); ++l) {
                const auto& layer = info.layers[l];
                // Each layer is walked in its own samples, so the offset is divided by the layer's
                // subsampling. For the first rectangle and factors of 2, the chroma sample at 0, 0
                // must be the source's column 8 / 2 = 4 in row 4 / 2 = 2. Multiplying x by skip
                // steps over whatever lies between two samples of a layer.
                for (int32_t y = 0; y < r.height / layer.v_sub; ++y)
                    for (int32_t x = 0; x < r.width / layer.h_sub; ++x)
                        ASSERT_EQ(frame->get_rows(static_cast<int32_t>(l))[y][x * layer.skip],
                                  ftest::pattern(static_cast<int32_t>(l), x + r.left / layer.h_sub,
                                                 y + r.top / layer.v_sub));
            }
        }
    }
}

// Under a filter with margins, the whole-picture crop's upstream fills a frame of another
// layout than its own: the scaled picture is the one scaled straight from the reader.
TEST(crop_filter, whole_picture_under_a_filter_with_margins)
{
    for (const char* type : {"Y22 ", "RGBA"}) {
        SCOPED_TRACE(type);
        ftest::picture_reader direct_reader(ftest::code(type), 40, 30);
        // The reference chain has no crop; a reader of its own keeps the two chains independent.
        tent_filter direct(&direct_reader);
        rescale_filter::rescale_config size(24, 18, false, 4);
        direct.init(&size);
        ftest::picture_reader reader(ftest::code(type), 40, 30);
        crop_filter crop(&reader);
        // Height comes before width here, while the reader and the rescale config take width
        // first.
        crop_filter::crop_config whole(0, 0, 30, 40);
        crop.init(&whole);
        tent_filter scaled(&crop);
        scaled.init(&size);
        EXPECT_TRUE(ftest::pull(scaled, 1)->same_content(*ftest::pull(direct, 1)));
    }
}

TEST(rescale_filter, output_size_and_bypass)
{
    // Source size, asked size, whether to keep the proportions, then the expected size and bypass.
    // Keeping them turns 320 x 240 for a 720 x 480 source into 340 x 228: close to the source's
    // ratio (1.49 against 1.5) and to the asked area (77520 against 76800), with both sides
    // multiples of 4. Without it 321 x 241 is taken as it stands. An unchanged size sets bypass.
    struct row {
        int16_t w, h, tw, th;
        bool keep;
        int16_t ow, oh;
        bool bypass;
    } rows[] = {
        {640, 480, 320, 240, true, 320, 240, false},
        {720, 480, 320, 240, true, 340, 228, false},
        {640, 480, 321, 241, false, 321, 241, false},
        {64, 48, 64, 48, false, 64, 48, true},
    };
    for (const row& r : rows) {
        ftest::picture_reader reader(tb_fourcc("RGB "), r.w, r.h);
        tent_filter tent(&reader);
        rescale_filter::rescale_config config(r.tw, r.th, r.keep, 4);
        tent.init(&config);
        EXPECT_EQ(tent.get_frame_info().width, r.ow);
        EXPECT_EQ(tent.get_frame_info().height, r.oh);
        EXPECT_EQ(tent.get_stored_config()->bypass, r.bypass ? 1 : 0);
    }
    ftest::picture_reader reader(tb_fourcc("RGB "), 64, 48);
    tent_filter tent(&reader);
    rescale_filter::rescale_config same(64, 48, false, 4);
    tent.init(&same);
    auto frame = ftest::pull(tent);
    auto direct = ftest::pull(reader);
    // With bypass set the output must equal what the reader gives by itself.
    EXPECT_TRUE(frame->same_content(*direct));
    // A width of zero is refused, even by a filter that has been initialised before.
    rescale_filter::rescale_config empty(0, 48, false, 4);
    EXPECT_THROW(tent.init(&empty), video_exception);
}

TEST(tent_filter, blends_by_the_worked_weights)
{
    // Doubling: column 0 reads the replicated left border and column 0 (a quarter and three
    // quarters); halving averages neighbours.
    ftest::picture_reader small(tb_fourcc("RGB "), 2, 2);
    small.value = [](int32_t, int32_t x, int32_t) { return static_cast<uint8_t>(x == 0 ? 100 : 200); };
    tent_filter up(&small);
    // Only the width changes, so the values show the horizontal weights alone.
    rescale_filter::rescale_config doubled(4, 2, false, 4);
    up.init(&doubled);
    auto frame = ftest::pull(up);
    // Inner columns mix 3 : 1 towards the nearer source column: (3 * 100 + 200) / 4 = 125 and (100
    // + 3 * 200) / 4 = 175. The outer ones mix the edge with its own copy and stay at 100 and 200.
    const uint8_t expect[4] = {100, 125, 175, 200};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(frame->get_rows(0)[0][x], expect[x]) << x;

    ftest::picture_reader wide(tb_fourcc("RGB "), 4, 2);
    // The source columns are 0, 10, 20 and 30, so the halves are (0 + 10) / 2 = 5 and (20 + 30) /
    // 2 = 25.
    wide.value = [](int32_t, int32_t x, int32_t) { return static_cast<uint8_t>(x * 10); };
    tent_filter down(&wide);
    rescale_filter::rescale_config halved(2, 2, false, 4);
    down.init(&halved);
    auto half = ftest::pull(down);
    EXPECT_EQ(half->get_rows(0)[0][0], 5);
    EXPECT_EQ(half->get_rows(0)[0][1], 25);
}

TEST(tent_filter, picks_the_member_by_layer_sizes)
{
    struct row {
        const char* type;
        // The number of layers when all have the same size, or -1 when they differ, as with Y22,
        // whose chroma layers are smaller than its luma.
        int32_t uniform;
    } rows[] = {{"RGB ", 3}, {"RGBA", 4}, {"Y22 ", -1}};
    for (const row& r : rows) {
        ftest::picture_reader reader(ftest::code(r.type), 40, 30);
        tent_filter tent(&reader);
        rescale_filter::rescale_config config(20, 16, false, 4);
        tent.init(&config);
        EXPECT_EQ(tent.get_uniform_layers(), r.uniform) << r.type;
    }
}

}  // namespace TEST_FILE_NAMESPACE
