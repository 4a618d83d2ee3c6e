/*
 * Composes small pictures in memory as opcode streams, draws them into 32-bit off-screen worlds
 * and checks the result by reading pixels back. A picture_writer collects the bytes, picture_draw
 * plays them into the world an image owns, and the tests sample that world as 0xRRGGBB values.
 * Because each image starts out white, any other colour must have come from the drawing under
 * test. The last test also draws XOR outlines over a finished picture and compares whole-image
 * snapshots.
 */
#include "video/gdi_pictures.h"

#include "framework/video_gworld.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

struct image {
    qt_gworld world = nullptr;
    image(int16_t width, int16_t height)
    {
        // The rectangle's order is top, left, bottom, right, so height goes before width.
        EXPECT_EQ(video_new_gworld(&world, qt_rect{0, 0, height, width}, 32, nullptr), 0);
        // The erase call names no world and paints in the current one, so the new world is made
        // current for it and the earlier one is put back afterwards.
        const qt_gworld saved = qt_get_gworld();
        qt_set_gworld(world);
        qt_rgb_back_color(qt_rgb_color{0xFFFF, 0xFFFF, 0xFFFF});
        qt_erase_rect(qt_rect{0, 0, height, width});
        qt_set_gworld(saved);
    }
    ~image() { video_dispose_gworld(&world); }
    uint32_t rgb(int x, int y) const
    {
        // Pixels are four bytes with an unused one first, so (5, 5) lies at 5 rows plus 20 bytes.
        const uint8_t* p = qt_gworld_base(world) + int64_t(y) * qt_gworld_row_bytes(world) + x * 4;
        return uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    std::vector<uint8_t> bytes() const
    {
        // The bounds start at (0, 0), so bottom and right serve as height and width. Going through
        // rgb() leaves out the unused byte and any padding at the row ends, and a comparison sees
        // colour alone.
        const qt_rect b = qt_gworld_bounds(world);
        std::vector<uint8_t> out;
        for (int y = 0; y < b.bottom; ++y)
            for (int x = 0; x < b.right; ++x) {
                const uint32_t v = rgb(x, y);
                out.insert(out.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
            }
        return out;
    }
};

// A version 2 picture written opcode by opcode.
struct picture_writer {
    std::vector<uint8_t> bytes;
    // The fixed start takes 40 bytes: a zero word, four frame words, the version opcode with its
    // argument, then the header opcode with 24 zero bytes.
    explicit picture_writer(int16_t top, int16_t left, int16_t bottom, int16_t right)
    {
        word(0);
        for (int16_t v : {top, left, bottom, right})
            word(v);
        op(0x0011);
        word(0x02FF);
        op(0x0C00);
        bytes.insert(bytes.end(), 24, 0);
    }
    // High byte first, keeping the low 16 bits, so 0x02FF becomes 02 FF.
    void word(int32_t v) { bytes.insert(bytes.end(), {uint8_t(v >> 8), uint8_t(v)}); }
    void op(int32_t code)
    {
        // An opcode must begin at an even offset. After the text "Zx" the opcode, position, count
        // and letters add up to 9 bytes, and a zero goes in before the next opcode.
        if (bytes.size() & 1)
            bytes.push_back(0);
        word(code);
    }
    void fore(uint16_t r, uint16_t g, uint16_t b) { op(0x001A); word(r); word(g); word(b); }
    void rect(int32_t code, int16_t top, int16_t left, int16_t bottom, int16_t right)
    {
        op(code);
        for (int16_t v : {top, left, bottom, right})
            word(v);
    }
    void text(int16_t v, int16_t h, const std::string& t)
    {
        op(0x000D);
        word(20);
        op(0x0028);
        word(v);
        word(h);
        // The length is a single byte, so a text may hold at most 255 characters.
        bytes.push_back(uint8_t(t.size()));
        bytes.insert(bytes.end(), t.begin(), t.end());
    }
    void end() { op(0x00FF); }
};

TEST(gdi_pictures, a_picture_draws_its_rectangles_lines_and_text_at_its_frame)
{
    // The frame starts at (100, 200): drawing at (0, 0) moves everything by (-200, -100).
    picture_writer pic(100, 200, 160, 320);
    pic.fore(0xFFFF, 0, 0);
    pic.rect(0x0031, 100, 200, 110, 210);  // a red square at the top left
    pic.fore(0, 0, 0xFFFF);
    pic.rect(0x0030, 120, 200, 160, 320);  // a blue outline
    pic.fore(0, 0, 0);
    pic.text(150, 260, "Zx");
    pic.end();
    qt_rect frame{};
    ASSERT_TRUE(picture_frame(pic.bytes, &frame));
    EXPECT_EQ(frame.right, 320);

    image img(120, 60);
    ASSERT_EQ(picture_draw(pic.bytes, img.world, 0, 0), 0);
    // Image (5, 5) is picture column 205, row 105, inside the red square; column 15 is past its
    // right edge at 10.
    EXPECT_EQ(img.rgb(5, 5), 0xFF0000u);
    EXPECT_EQ(img.rgb(15, 5), 0xFFFFFFu);
    EXPECT_EQ(img.rgb(0, 30), 0x0000FFu);
    // Right and bottom edges are exclusive: 320 - 200 - 1 = 119 and 160 - 100 - 1 = 59 are the
    // outline's last column and row.
    EXPECT_EQ(img.rgb(119, 59), 0x0000FFu);
    int dark = 0;
    // The text position (260, 150) lands at (60, 50). This window avoids the outline, and the low
    // byte tells black ink from white paper.
    for (int y = 32; y < 58; ++y)
        for (int x = 60; x < 100; ++x)
            dark += (img.rgb(x, y) & 0xFF) < 100;
    EXPECT_GT(dark, 20);  // the text's ink
}

TEST(gdi_pictures, a_damaged_picture_stops_with_an_error_keeping_what_was_drawn)
{
    // No end opcode is written, so each tail below continues the stream directly. The 58 bytes so
    // far are an even count, which puts the tail's opcode where the reader looks for it.
    picture_writer good(0, 0, 20, 20);
    good.fore(0, 0xFFFF, 0);
    good.rect(0x0031, 0, 0, 5, 5);
    struct row {
        const char* what;
        std::vector<uint8_t> tail;
    } rows[] = {
        {"an unknown opcode", {0x12, 0x34}},
        {"a rectangle cut short", {0x00, 0x31, 0x00, 0x01}},
        {"no end", {}},
        {"a region longer than the picture", {0x00, 0x01, 0x7F, 0xFF}},
        {"a text longer than the picture", {0x00, 0x28, 0, 5, 0, 5, 200, 'a'}},
    };
    for (const row& r : rows) {
        std::vector<uint8_t> bytes = good.bytes;
        bytes.insert(bytes.end(), r.tail.begin(), r.tail.end());
        image img(20, 20);
        EXPECT_EQ(picture_draw(bytes, img.world, 0, 0), picture_damaged) << r.what;
        // The green square precedes the damage, so it must have been drawn even though the call
        // reports an error.
        EXPECT_EQ(img.rgb(2, 2), 0x00FF00u) << r.what;
    }
    image img(20, 20);
    // Three bytes end before the frame is complete, so this fails before any opcode is reached.
    EXPECT_EQ(picture_draw({0, 1, 2}, img.world, 0, 0), picture_damaged);
}

TEST(gdi_pictures, an_xor_outline_drawn_twice_leaves_the_image_as_it_was)
{
    image img(64, 48);
    picture_writer pic(0, 0, 48, 64);
    pic.fore(0x1234, 0x8000, 0xC000);
    // The filled rectangle gives the outlines two different backgrounds to cross, so restoring has
    // to work on more than plain white.
    pic.rect(0x0031, 10, 10, 40, 50);
    pic.end();
    ASSERT_EQ(picture_draw(pic.bytes, img.world, 0, 0), 0);
    const std::vector<uint8_t> before = img.bytes();
    struct row {
        int16_t kind;
        std::vector<gdi_point> points;
    } rows[] = {
        {shape_rect, {{5, 5}, {30, 40}}},
        {shape_oval, {{2, 3}, {45, 60}}},
        {shape_polygon, {{1, 1}, {40, 10}, {20, 60}}},
    };
    for (const row& r : rows) {
        gdi_xor_frame_shape(img.world, r.kind, r.points, 1);
        // Without this check, a function that draws nothing would pass the restore check below.
        EXPECT_NE(img.bytes(), before) << r.kind;
        gdi_xor_frame_shape(img.world, r.kind, r.points, 1);
        EXPECT_EQ(img.bytes(), before) << r.kind;
    }
    // A kind outside the three shapes and a null world must both leave the pixels untouched.
    gdi_xor_frame_shape(img.world, 7, rows[0].points, 1);
    gdi_xor_frame_shape(nullptr, shape_rect, rows[0].points, 1);
    EXPECT_EQ(img.bytes(), before);
}

}  // namespace TEST_FILE_NAMESPACE
