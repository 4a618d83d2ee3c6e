/*
 * Exercises 32, 16 and indexed-depth pixel worlds through their whole life: creation, working
 * rectangles, conversion to and from bitmaps, averaging, copying and loading from image files. A
 * test makes its worlds into guards, writes or reads bytes through one address helper, and lets
 * the guards dispose of them. In 32-bit worlds red, green and blue sit at bytes 1, 2 and 3 of a
 * pixel. The table of working rectangles and the output format source outlive a single call, so
 * tests that change them put them back at the end.
 */
#include "framework/video_gworld.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// Disposes its world at scope exit, also when a failed ASSERT leaves the test early or when
// creation was refused and the world is still null. Don't copy a guard: both copies would dispose
// of the same world.
struct world_guard {
    qt_gworld world = nullptr;
    ~world_guard() { video_dispose_gworld(&world); }
};

// The mask keeps the low 14 bits of the raw row bytes as the stride. Depth / 8 is 4 bytes a pixel
// at depth 32 and 1 at depth 8; below depth 8 it is 0, so x would have no effect.
uint8_t* pixel(qt_gworld w, int x, int y)
{
    return qt_gworld_base(w) + y * (qt_gworld_row_bytes_raw(w) & 0x3FFF) + x * (qt_gworld_depth(w) / 8);
}

// One requested depth and what creation makes of it; depth and colors are not looked at when
// result is an error.
struct depth_case {
    int16_t asked;
    int16_t result;  // error code
    int16_t depth;
    size_t colors;
};

TEST(video_gworld, depth_rules)
{
    // 24 is widened to 32. Values above 32 ask for grey: the depth is the value less 32, so 34
    // gives 2 bits and 4 colours, 40 gives 8 bits and 256. 41 would mean 9 bits and is refused.
    const depth_case cases[] = {
        {24, 0, 32, 0}, {32, 0, 32, 0}, {16, 0, 16, 0}, {8, 0, 8, 256},
        {34, 0, 2, 4},  {40, 0, 8, 256}, {33, 0, 1, 2}, {41, -1, 0, 0},
    };
    for (const depth_case& c : cases) {
        SCOPED_TRACE(c.asked);
        world_guard g;
        EXPECT_EQ(video_new_gworld(&g.world, qt_rect{0, 0, 4, 4}, c.asked, nullptr), c.result);
        if (c.result != 0) {
            EXPECT_EQ(g.world, nullptr);
            continue;
        }
        EXPECT_EQ(qt_gworld_depth(g.world), c.depth);
        EXPECT_TRUE(qt_pixels_locked(g.world));
        if (c.colors) {
            EXPECT_EQ(qt_gworld_color_table(g.world)->colors.size(), c.colors);
            EXPECT_EQ(qt_gworld_inverse_resolution(g.world), 5);
        }
    }
    // A grey depth's table runs from white to black.
    world_guard g;
    ASSERT_EQ(video_new_gworld(&g.world, qt_rect{0, 0, 2, 2}, 34, nullptr), 0);
    const auto& colors = qt_gworld_color_table(g.world)->colors;
    EXPECT_EQ(colors.front().red, 0xFFFF);
    EXPECT_EQ(colors.back().red, 0);
    // The new buffer is erased to white and the current port is left as it was.
    world_guard w;
    ASSERT_EQ(video_new_gworld(&w.world, qt_rect{0, 0, 2, 2}, 32, nullptr), 0);
    EXPECT_EQ(pixel(w.world, 1, 1)[1], 255);
    // Expects null because no port was current before the worlds were made.
    EXPECT_EQ(qt_get_gworld(), nullptr);
}

TEST(video_gworld, working_rectangles)
{
    // Starts from an empty table, since entries left by earlier tests would make the count of 20
    // below come out short.
    vid_clear_port_rects();
    std::vector<world_guard> worlds(21);
    for (int i = 0; i < 21; ++i) ASSERT_EQ(video_new_gworld(&worlds[i].world, qt_rect{0, 0, 10, 10}, 32, nullptr), 0);
    // Rectangles are top, left, bottom, right: {1, 1, 5, 9} is 9 - 1 = 8 wide and 5 - 1 = 4 high.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(vid_set_port_rect(worlds[i].world, qt_rect{1, 1, 5, 9}), 0);
    // The table holds 20 entries, so the 21st world is refused and keeps reporting its port
    // rectangle.
    EXPECT_EQ(vid_set_port_rect(worlds[20].world, qt_rect{1, 1, 5, 9}), -1);
    EXPECT_EQ(vid_port_width(worlds[20].world), 10);  // its port rectangle
    EXPECT_EQ(vid_port_width(worlds[0].world), 8);
    EXPECT_EQ(vid_port_height(worlds[0].world), 4);
    // The table is still full here, so this passes because a world with an entry reuses it.
    EXPECT_EQ(vid_set_port_rect(worlds[0].world, qt_rect{0, 0, 2, 2}), 0);  // its own entry again
    EXPECT_EQ(vid_port_width(worlds[0].world), 2);
    video_dispose_gworld(&worlds[3].world);  // frees its entry
    EXPECT_EQ(vid_set_port_rect(worlds[20].world, qt_rect{0, 0, 3, 3}), 0);
    EXPECT_EQ(vid_port_width(worlds[20].world), 3);
    EXPECT_EQ(vid_port_width(nullptr), 0);
    vid_clear_port_rects();
}

TEST(video_gworld, bitmap_conversions)
{
    world_guard g;
    // Two rows of three pixels, from top 0, left 0, bottom 2, right 3.
    ASSERT_EQ(video_new_gworld(&g.world, qt_rect{0, 0, 2, 3}, 32, nullptr), 0);
    // 16-bit bitmap, bottom-up, x-R5-G5-B5 little-endian: all red bits give 255.
    std::vector<uint8_t> dib16 = {0x00, 0x7C, 0x1F, 0x00, 0xE0, 0x03, 0, 0,
                                  0xFF, 0x7F, 0x00, 0x00, 0x00, 0x00, 0, 0};
    // A row is 3 pixels of 2 bytes, padded from 6 to 8 bytes.
    ASSERT_EQ(vid_dib16_to_gworld(g.world, dib16.data(), 8), 0);
    // Bytes 00 7C are 0x7C00, the five red bits; 1F 00 is blue and E0 03 green.
    EXPECT_EQ(pixel(g.world, 0, 1)[1], 255);  // last bitmap row is the top row
    EXPECT_EQ(pixel(g.world, 1, 1)[3], 255);
    EXPECT_EQ(pixel(g.world, 2, 1)[2], 255);
    EXPECT_EQ(pixel(g.world, 0, 0)[1], 255);
    EXPECT_EQ(pixel(g.world, 0, 0)[3], 255);
    // To a 32-bit bitmap and a packed 24-bit buffer, bottom-up.
    std::vector<uint8_t> bgrx(2 * 12);
    ASSERT_EQ(vid_gworld_to_bgrx(bgrx.data(), g.world, 12), 0);
    EXPECT_EQ(bgrx[2], 255);  // red of the bottom-left pixel (gworld row 1)
    EXPECT_EQ(bgrx[3], 0);
    // Packed rows have no padding: 2 rows of 3 pixels of 3 bytes, 18 bytes.
    std::vector<uint8_t> packed(2 * 3 * 3);
    ASSERT_EQ(vid_gworld_to_packed24(packed.data(), g.world), 0);
    EXPECT_EQ(packed[0], 255);  // red first outside RealMedia
    // The source is asked for the output format during packed conversions, and 2 turns the byte
    // order round. It stays installed for the way back, so both directions agree.
    vid_set_output_format_source([] { return int16_t(2); });
    ASSERT_EQ(vid_gworld_to_packed24(packed.data(), g.world), 0);
    EXPECT_EQ(packed[2], 255);  // blue, green, red for RealMedia
    world_guard back;
    ASSERT_EQ(video_new_gworld(&back.world, qt_rect{0, 0, 2, 3}, 32, nullptr), 0);
    ASSERT_EQ(vid_packed24_to_gworld(back.world, packed.data()), 0);
    // 12 bytes are the three pixels of the top row, spare bytes included.
    EXPECT_EQ(memcmp(pixel(back.world, 0, 0), pixel(g.world, 0, 0), 12), 0);
    // Without this reset later packed conversions would go on writing blue first.
    vid_set_output_format_source(nullptr);
    // A 24-bit and a 32-bit bitmap in.
    std::vector<uint8_t> dib24 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
    // Each row is 9 colour bytes and 3 of padding. The second row starts 10, 11, 12 as blue,
    // green, red and is the top one, so the top-left red is 12.
    ASSERT_EQ(vid_dib24_to_gworld(back.world, dib24.data(), 12), 0);
    EXPECT_EQ(pixel(back.world, 0, 0)[1], 12);
    EXPECT_EQ(pixel(back.world, 0, 1)[3], 1);
    std::vector<uint8_t> dib32(24, 9);
    ASSERT_EQ(vid_dib32_to_gworld(back.world, dib32.data(), 12), 0);
    // The bitmap's fourth byte is 9, yet the world's spare byte comes out 0.
    EXPECT_EQ(pixel(back.world, 2, 1)[0], 0);
    EXPECT_EQ(vid_dib16_to_gworld(nullptr, dib16.data(), 8), -1);
}

TEST(video_gworld, swap_flip_grey_and_16_bit)
{
    world_guard a, b;
    ASSERT_EQ(video_new_gworld(&a.world, qt_rect{0, 0, 2, 1}, 32, nullptr), 0);
    ASSERT_EQ(video_new_gworld(&b.world, qt_rect{0, 0, 2, 1}, 32, nullptr), 0);
    uint8_t* p = pixel(a.world, 0, 0);
    p[0] = 1; p[1] = 2; p[2] = 3; p[3] = 4;
    ASSERT_EQ(vid_gworld_swap32_flip(b.world, a.world), 0);
    // The flip moves row 0 to row 1 of this two-row world, and the swap turns bytes 1, 2, 3, 4
    // into 4, 3, 2, 1.
    const uint8_t* q = pixel(b.world, 0, 1);
    EXPECT_EQ(q[0], 4);
    EXPECT_EQ(q[3], 1);
    world_guard grey;
    ASSERT_EQ(video_new_gworld(&grey.world, qt_rect{0, 0, 1, 2}, 40, nullptr), 0);
    pixel(grey.world, 0, 0)[0] = 0;
    pixel(grey.world, 1, 0)[0] = 200;
    uint8_t out[2];
    ASSERT_EQ(vid_gworld_gray_to_buffer(out, grey.world), 0);
    // Grey tables run from white to black, so index 0 becomes 255 and index 200 becomes 255 - 200
    // = 55.
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 55);
    world_guard w16;
    ASSERT_EQ(video_new_gworld(&w16.world, qt_rect{0, 0, 1, 1}, 16, nullptr), 0);
    pixel(w16.world, 0, 0)[0] = 0x12;
    pixel(w16.world, 0, 0)[1] = 0x34;
    uint8_t dib[4];
    ASSERT_EQ(vid_gworld16_to_dib16(dib, w16.world, 4), 0);
    // The two bytes of a 16-bit pixel change places on the way to the little-endian bitmap; a
    // 32-bit world is refused below.
    EXPECT_EQ(dib[0], 0x34);
    EXPECT_EQ(dib[1], 0x12);
    EXPECT_EQ(vid_gworld16_to_dib16(dib, a.world, 4), -1);
}

// Averages keep sums wide enough for any number of frames: 300 white frames stay white.
TEST(video_gworld, averages_of_many_frames)
{
    world_guard white, result;
    ASSERT_EQ(video_new_gworld(&white.world, qt_rect{0, 0, 2, 2}, 32, nullptr), 0);
    ASSERT_EQ(video_new_gworld(&result.world, qt_rect{0, 0, 2, 2}, 32, nullptr), 0);
    pixel(white.world, 1, 1)[2] = 100;
    video_average average;
    ASSERT_EQ(video_average_init(&average, 2, 2, 0), 0);
    // 300 * 255 = 76500 is more than 16 bits can hold, so a sum that narrow would wrap and the
    // average would not be 255.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(video_average_add(&average, white.world), 0);
    ASSERT_EQ(video_average_result(result.world, &average), 0);
    EXPECT_EQ(pixel(result.world, 0, 0)[1], 255);
    EXPECT_EQ(pixel(result.world, 0, 0)[3], 255);
    EXPECT_EQ(pixel(result.world, 1, 1)[2], 100);
    EXPECT_EQ(video_average_dispose(&average), 0);
    // Disposing of an average twice is reported as an error, as are a null average and a negative
    // size below.
    EXPECT_EQ(video_average_dispose(&average), -1);
    EXPECT_EQ(video_average_init(nullptr, 2, 2, 0), -1);
    EXPECT_EQ(video_average_init(&average, -1, 2, 0), -1);
}

TEST(video_gworld, copies)
{
    world_guard src, dst;
    ASSERT_EQ(video_new_gworld(&src.world, qt_rect{0, 0, 8, 8}, 32, nullptr), 0);
    ASSERT_EQ(video_new_gworld(&dst.world, qt_rect{0, 0, 4, 4}, 32, nullptr), 0);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            uint8_t* p = pixel(src.world, x, y);
            p[1] = 200; p[2] = 50; p[3] = 10;
        }
    }
    EXPECT_EQ(video_copybits_scaled(src.world, dst.world), 0);
    // Halving the size may round, hence the tolerance of 1 although the source is one flat colour.
    EXPECT_NEAR(pixel(dst.world, 2, 2)[1], 200, 1);
    EXPECT_NEAR(pixel(dst.world, 2, 2)[3], 10, 1);
    world_guard same;
    ASSERT_EQ(video_new_gworld(&same.world, qt_rect{0, 0, 8, 8}, 32, nullptr), 0);
    EXPECT_EQ(video_copybits_plain(src.world, same.world), 0);
    // 32 bytes are the 8 pixels of row 3; the comparison stays within the row because the stride
    // may be longer.
    EXPECT_EQ(memcmp(pixel(same.world, 0, 3), pixel(src.world, 0, 3), 32), 0);
    EXPECT_EQ(video_copybits_scaled(nullptr, dst.world), -1);
    EXPECT_EQ(qt_get_gworld(), nullptr);
}

TEST(video_gworld, image_files)
{
    zt::temp_dir dir;
    zt::fs::path png = dir / "red.png";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i color=c=red:s=20x10 -frames:v 1 '" + png.string() + "'"), 0);
    world_guard g;
    // The call makes the world itself, at the size of the image, and the guard takes it over.
    ASSERT_EQ(video_draw_file(png.c_str(), &g.world), 0);
    ASSERT_NE(g.world, nullptr);
    EXPECT_EQ(vid_port_width(g.world), 20);
    EXPECT_EQ(vid_port_height(g.world), 10);
    EXPECT_GE(pixel(g.world, 5, 5)[1], 250);
    EXPECT_LE(pixel(g.world, 5, 5)[2], 5);
    world_guard none;
    // A missing file and a file that is no image give different errors, and after both the world
    // is still null.
    EXPECT_EQ(video_draw_file((dir / "missing.png").c_str(), &none.world), tb_err_fnf);
    zt::write_text(dir / "junk.png", "junk");
    EXPECT_EQ(video_draw_file((dir / "junk.png").c_str(), &none.world), -2003);
    EXPECT_EQ(none.world, nullptr);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
