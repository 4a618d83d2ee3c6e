/*
 * Copies pictures between planar space_frame layers and packed GWorld pixels and checks the byte
 * order, the rounding and the refusals. The conversion is looked up from the pair of frame type
 * and pixel format, so both copy directions depend on that pair being listed. Most tests fill a
 * frame, copy it into a world and then inspect the bytes or copy them back into a fresh frame.
 * Worlds are disposed by hand, while frames belong to a unique_ptr. The last test sends two
 * requests to codec components.
 */
#include "framework/codec_request.h"
#include "framework/frame_format.h"
#include "framework/qt_image_util.h"
#include "framework/space_frame.h"
#include "base/video_exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// Returns a frame without insets whose rows can be used at once; allocate has to run before
// get_rows.
std::unique_ptr<space_frame> make_frame(uint32_t type, int16_t width, int16_t height)
{
    std::unique_ptr<space_frame> frame(frame_format::create_frame(type, width, height, frame_insets(0)));
    frame->allocate(nullptr, nullptr);
    return frame;
}

// Fills every visible sample of every layer with a pattern of its position and layer.
void fill_pattern(space_frame& frame)
{
    // A layer may hold fewer samples than the picture has pixels: with h_sub 2, a width of 64
    // gives 32 columns. Dividing here keeps the loops inside each layer.
    const space_frame_info& info = frame.get_info();
    for (size_t l = 0; l < info.layers.size(); ++l) {
        int32_t rows = info.height / info.layers[l].v_sub;
        int32_t cols = info.width / info.layers[l].h_sub;
        for (int32_t y = 0; y < rows; ++y) {
            // The sum is cut to 8 bits. Layer 1 at x 2, y 3 gets 14 + 39 + 61 + 1 = 115. The layer
            // term makes swapped layers show up as a difference.
            for (int32_t x = 0; x < cols; ++x) frame.get_rows(int32_t(l))[y][x] = uint8_t(x * 7 + y * 13 + l * 61 + 1);
        }
    }
}

// The keys 24 and 32 are depths and go to the plain call; other keys are taken as pixel format
// codes. The rectangle lists the height before the width. The caller disposes the world.
qt_gworld make_world(uint32_t key, int16_t width, int16_t height)
{
    qt_rect bounds{0, 0, height, width};
    qt_gworld world = nullptr;
    if (key == 24 || key == 32) {
        qt_new_gworld(&world, int16_t(key), &bounds, nullptr, 0);
    } else {
        qt_new_gworld_format(&world, key, &bounds);
    }
    return world;
}

struct pair_case {
    uint32_t frame_type;
    uint32_t key;
};

// Every listed pair returns the same samples after a copy out and back, at odd and padded
// widths too ('yuvu' chroma is checked on its own below).
TEST(qt_image_util, every_pair_round_trips)
{
    const pair_case cases[] = {
        {tb_fourcc("RGB "), 24},           {tb_fourcc("RGB "), tb_fourcc("24BG")}, {tb_fourcc("RGBA"), tb_fourcc("RGBA")},
        {tb_fourcc("RGBA"), 32},           {tb_fourcc("RGBA"), tb_fourcc("BGRA")}, {tb_fourcc("RGBA"), tb_fourcc("ABGR")},
        {tb_fourcc("Y21 "), tb_fourcc("2vuy")}, {tb_fourcc("Y21 "), tb_fourcc("UYVY")},
        {tb_fourcc("Y21 "), tb_fourcc("YVYU")}, {tb_fourcc("Y21 "), tb_fourcc("yuvs")},
    };
    for (const pair_case& c : cases) {
        for (int16_t width : {int16_t(1), int16_t(13), int16_t(64)}) {
            // In the packed formats paired with this type two neighbouring pixels share their
            // chroma, so odd widths are left out.
            if (c.frame_type == tb_fourcc("Y21 ") && width % 2) continue;
            SCOPED_TRACE(frame_format::code_text(c.frame_type).c_str());
            SCOPED_TRACE(width);
            auto source = make_frame(c.frame_type, width, 5);
            fill_pattern(*source);
            qt_gworld world = make_world(c.key, width, 5);
            ASSERT_NE(world, nullptr);
            // Checked before the copy, because an unlisted pair would make the copy throw.
            EXPECT_EQ(qt_image_find_conversion(*source, world).frame_type, c.frame_type);
            qt_image_copy_frame_to_gworld(world, *source);
            // A fresh frame, so equal content can only have come through the world.
            auto back = make_frame(c.frame_type, width, 5);
            qt_image_copy_gworld_to_frame(*back, world);
            EXPECT_TRUE(back->same_content(*source));
            qt_dispose_gworld(world);
        }
    }
}

struct order_case {
    uint32_t key;
    uint8_t bytes[4];  // the pixel's bytes for R 1, G 2, B 3, A 4
};

TEST(qt_image_util, rgb_byte_orders)
{
    const order_case cases[] = {
        {tb_fourcc("RGBA"), {1, 2, 3, 4}}, {32, {4, 1, 2, 3}},
        {tb_fourcc("BGRA"), {3, 2, 1, 4}}, {tb_fourcc("ABGR"), {4, 3, 2, 1}},
    };
    for (const order_case& c : cases) {
        auto frame = make_frame(tb_fourcc("RGBA"), 2, 1);
        // Layer l gets the value l + 1 in the second pixel only, so each byte found below names
        // the layer it came from.
        for (int l = 0; l < 4; ++l) frame->get_rows(l)[0][1] = uint8_t(l + 1);
        qt_gworld world = make_world(c.key, 2, 1);
        qt_image_copy_frame_to_gworld(world, *frame);
        // Skips the first pixel's 4 bytes. Looking at the second pixel also checks the step from
        // one pixel to the next.
        const uint8_t* p = qt_gworld_base(world) + 4;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], c.bytes[i]) << c.key << " byte " << i;
        qt_dispose_gworld(world);
    }
    // A plain 32-bit buffer's pad byte becomes the alpha layer.
    qt_gworld plain = make_world(32, 1, 1);
    uint8_t* p = qt_gworld_base(plain);
    // The order in memory is pad, R, G, B, so layer 3 receives 0 and layers 0 to 2 receive 10, 20
    // and 30.
    p[0] = 0; p[1] = 10; p[2] = 20; p[3] = 30;
    auto frame = make_frame(tb_fourcc("RGBA"), 1, 1);
    qt_image_copy_gworld_to_frame(*frame, plain);
    EXPECT_EQ(frame->get_rows(3)[0][0], 0);
    EXPECT_EQ(frame->get_rows(0)[0][0], 10);
    EXPECT_EQ(frame->get_rows(2)[0][0], 30);
    qt_dispose_gworld(plain);
}

TEST(qt_image_util, uyvy_and_2vuy_are_one_layout_and_yuvu_chroma_is_signed)
{
    auto frame = make_frame(tb_fourcc("Y21 "), 4, 2);
    fill_pattern(*frame);
    frame->get_rows(1)[0][0] = 0;    // the most negative chroma
    frame->get_rows(2)[0][0] = 200;
    qt_gworld a = make_world(tb_fourcc("2vuy"), 4, 2);
    qt_gworld b = make_world(tb_fourcc("UYVY"), 4, 2);
    qt_image_copy_frame_to_gworld(a, *frame);
    qt_image_copy_frame_to_gworld(b, *frame);
    // One row of 4 pixels at 2 bytes each is 8 bytes; bytes beyond the visible pixels are not
    // compared.
    EXPECT_EQ(memcmp(qt_gworld_base(a), qt_gworld_base(b), 8), 0);
    qt_gworld u = make_world(tb_fourcc("yuvu"), 4, 2);
    qt_image_copy_frame_to_gworld(u, *frame);
    // Signed chroma is the sample minus 128. 0 would give -128 but is stored as -127, while 200
    // gives 72.
    EXPECT_EQ(int8_t(qt_gworld_base(u)[1]), -127);
    EXPECT_EQ(int8_t(qt_gworld_base(u)[3]), 72);
    auto back = make_frame(tb_fourcc("Y21 "), 4, 2);
    qt_image_copy_gworld_to_frame(*back, u);
    // -127 + 128 = 1, so a chroma of 0 does not survive the round trip exactly. This is why the
    // format is missing from the round-trip table.
    EXPECT_EQ(back->get_rows(1)[0][0], 1);  // -128 came back as -127
    EXPECT_EQ(back->get_rows(2)[0][0], 200);
    EXPECT_EQ(back->get_rows(0)[1][3], frame->get_rows(0)[1][3]);
    qt_dispose_gworld(a);
    qt_dispose_gworld(b);
    qt_dispose_gworld(u);
}

TEST(qt_image_util, make_gworld_by_frame_type)
{
    // Has to start as null, because making a world disposes whatever the pointer holds.
    qt_gworld world = nullptr;
    auto rgba = make_frame(tb_fourcc("RGBA"), 30, 20);
    qt_image_make_gworld_for_frame(&world, *rgba);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(qt_gworld_pixel_format(world), tb_fourcc("RGBA"));
    // The new world comes with its pixels locked, so its base address can be used without a
    // further call.
    EXPECT_TRUE(qt_pixels_locked(world));
    EXPECT_EQ(qt_gworld_bounds(world).right, 30);
    // Making another disposes the first.
    qt_image_make_gworld(&world, frame_format::get_info(tb_fourcc("Y21 "), 8, 4, frame_insets(0)));
    EXPECT_EQ(qt_gworld_pixel_format(world), tb_fourcc("yuvs"));
    qt_image_make_gworld(&world, frame_format::get_info(tb_fourcc("RGB "), 8, 4, frame_insets(0)));
    // RGB is made by depth rather than by format code, so the depth is what gets checked.
    EXPECT_EQ(qt_gworld_depth(world), 24);
    try {
        qt_image_make_gworld(&world, frame_format::get_info(tb_fourcc("Y11 "), 8, 4, frame_insets(0)));
        FAIL();
    } catch (const video_exception& e) {
        EXPECT_EQ(e.code, -50);
        EXPECT_EQ(e.subcode, -1);
        EXPECT_STREQ(e.message.c_str(), "Unable to convert spacial frame type to GWorld pixel format");
        // The line carried by the exception is part of what is compared, so the reported value
        // must stay 76.
        EXPECT_EQ(e.line, 76);
    }
    // The failed call still gave up the previous world and cleared the pointer, so the caller is
    // not left holding a disposed one.
    EXPECT_EQ(world, nullptr);
    qt_image_dispose_gworld(&world);  // nothing held: nothing happens
}

// A pair the table does not list is refused instead of calling a converter that is not there.
TEST(qt_image_util, unlisted_pair_is_refused)
{
    auto frame = make_frame(tb_fourcc("RGBA"), 4, 4);
    qt_gworld world = make_world(tb_fourcc("yuvs"), 4, 4);
    // The lookup does not throw for an unknown pair; it returns an entry with bytes 0, and both
    // copy directions turn that into an exception.
    EXPECT_EQ(qt_image_find_conversion(*frame, world).bytes, 0);
    EXPECT_THROW(qt_image_copy_gworld_to_frame(*frame, world), video_exception);
    EXPECT_THROW(qt_image_copy_frame_to_gworld(world, *frame), video_exception);
    qt_dispose_gworld(world);
}

TEST(codec_request, requests_reach_the_component)
{
    EXPECT_EQ(codec_request_210(nullptr, nullptr), -50);
    qt_component_instance dv = nullptr;
    // The maker's DV decompressor is not installed.
    EXPECT_EQ(qt_open_component(qt_decompressor_type, tb_fourcc("dvc "), tb_fourcc("Rads"), &dv), -2003);
    qt_component_instance cvid = nullptr;
    ASSERT_EQ(qt_open_component(qt_decompressor_type, tb_fourcc("cvid"), 0, &cvid), 0);
    // The installed component answers with a code other than the -50 for a null instance, which
    // shows that the request got past the argument check.
    EXPECT_EQ(codec_request_210(cvid, nullptr), -32766);
    EXPECT_EQ(codec_request_211(cvid, nullptr), -32766);
    qt_close_component(cvid);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
