// A buffer's pixels are written only at their first use, and a whole-buffer erase before that
// is only remembered: whatever comes first afterwards (reading the pixels, a partial erase, a
// copy into part of the buffer, another whole erase, a change of colours) must see exactly what
// zeros and an erase done at once would have left, row padding included.
#include "platform/quicktime/qt_gworld.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

constexpr qt_rgb_color white{0xFFFF, 0xFFFF, 0xFFFF};
constexpr qt_rgb_color red{0xFFFF, 0, 0};
constexpr qt_rgb_color blue{0, 0, 0xFFFF};

// What happens to a new 32-bit buffer of 3 x 2 pixels (rows padded to 16 bytes) before its
// pixels are read.
enum class step { erase_whole, erase_part, copy_into_part, set_back_red, set_back_blue };

struct history_case {
    const char* name;
    std::vector<step> steps;
    // The pixels, row by row, as pad-red-green-blue words; the padding must stay zero.
    uint32_t expected[2][3];
};

uint32_t word(const qt_rgb_color& c) { return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | (c.blue >> 8); }

void run(qt_gworld world, qt_gworld blue_source, step s)
{
    const qt_rect whole{0, 0, 2, 3};
    switch (s) {
    case step::erase_whole: qt_erase_rect(whole); break;
    case step::erase_part: qt_erase_rect(qt_rect{0, 0, 1, 1}); break;
    case step::copy_into_part: qt_copy_bits(blue_source, world, qt_rect{0, 0, 1, 1}, qt_rect{1, 2, 2, 3}, qt_src_copy); break;
    case step::set_back_red: qt_rgb_back_color(red); break;
    case step::set_back_blue: qt_rgb_back_color(blue); break;
    }
}

}  // namespace

TEST(qt_gworld, first_use_sees_what_creation_and_erases_left)
{
    const uint32_t w = word(white), r = word(red), b = word(blue), z = 0;
    const history_case cases[] = {
        {"untouched", {}, {{z, z, z}, {z, z, z}}},
        {"erased whole", {step::erase_whole}, {{w, w, w}, {w, w, w}}},
        // The colour is the one at the time of the erase, not at the first use.
        {"colour changed after the erase", {step::erase_whole, step::set_back_red}, {{w, w, w}, {w, w, w}}},
        {"erased twice", {step::erase_whole, step::set_back_red, step::erase_whole}, {{r, r, r}, {r, r, r}}},
        {"part erased after", {step::erase_whole, step::set_back_red, step::erase_part}, {{r, w, w}, {w, w, w}}},
        {"part erased only", {step::set_back_red, step::erase_part}, {{r, z, z}, {z, z, z}}},
        {"copied into after", {step::erase_whole, step::copy_into_part}, {{w, w, w}, {w, w, b}}},
        {"copied into, then erased whole",
         {step::erase_whole, step::copy_into_part, step::set_back_blue, step::erase_whole},
         {{b, b, b}, {b, b, b}}},
    };
    qt_gworld blue_source = nullptr;
    const qt_rect one{0, 0, 1, 1};
    ASSERT_EQ(qt_new_gworld(&blue_source, 32, &one, nullptr, 0), 0);
    qt_set_gworld(blue_source);
    qt_rgb_back_color(blue);
    qt_erase_rect(one);
    for (const history_case& c : cases) {
        SCOPED_TRACE(c.name);
        qt_gworld world = nullptr;
        const qt_rect bounds{0, 0, 2, 3};
        ASSERT_EQ(qt_new_gworld(&world, 32, &bounds, nullptr, 0), 0);
        qt_set_gworld(world);
        for (step s : c.steps) run(world, blue_source, s);
        ASSERT_EQ(qt_gworld_row_bytes(world), 16);
        const uint8_t* base = qt_gworld_base(world);
        for (int y = 0; y < 2; ++y) {
            const uint8_t* row = base + y * 16;
            for (int x = 0; x < 3; ++x) {
                const uint8_t* p = row + x * 4;
                EXPECT_EQ(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3], c.expected[y][x])
                    << "pixel " << x << "," << y;
            }
            EXPECT_EQ(std::memcmp(row + 12, "\0\0\0\0", 4), 0) << "padding of row " << y;
        }
        qt_set_gworld(nullptr);
        qt_dispose_gworld(world);
    }
    qt_dispose_gworld(blue_source);
}

// Every layout's remembered erase lays down that layout's own white.
TEST(qt_gworld, remembered_erase_in_every_layout)
{
    struct layout_case {
        int16_t depth;
        tb_ostype format;
        std::vector<uint8_t> first_pixel;
    };
    const layout_case cases[] = {
        {32, 0, {0, 255, 255, 255}},
        {24, 0, {255, 255, 255}},
        {16, 0, {0x7F, 0xFF}},
        {8, 0, {0}},
        {0, tb_fourcc("RGBA"), {255, 255, 255, 255}},
        {0, tb_fourcc("24BG"), {255, 255, 255}},
        {0, tb_fourcc("yuvu"), {235, 0, 235, 0}},
        {0, tb_fourcc("2vuy"), {128, 235, 128, 235}},
    };
    const qt_rect bounds{0, 0, 3, 5};
    for (const layout_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " format " << std::hex << c.format);
        qt_gworld world = nullptr;
        const int16_t made = c.depth ? qt_new_gworld(&world, c.depth, &bounds, nullptr, 0)
                                     : qt_new_gworld_format(&world, c.format, &bounds);
        ASSERT_EQ(made, 0);
        qt_set_gworld(world);
        qt_erase_rect(bounds);
        const uint8_t* last_row = qt_gworld_base(world) + 2 * qt_gworld_row_bytes(world);
        EXPECT_EQ(std::vector<uint8_t>(last_row, last_row + c.first_pixel.size()), c.first_pixel);
        qt_set_gworld(nullptr);
        qt_dispose_gworld(world);
    }
}

namespace {

// The value of pixel x of a row: its bytes in memory order, or its bits in an indexed buffer
// of fewer than 8 bits a pixel.
uint32_t pixel_at(const uint8_t* row, int x, int bits)
{
    if (bits < 8)
        return (row[x * bits / 8] >> (8 - bits - (x * bits) % 8)) & ((1u << bits) - 1);
    uint32_t v = 0;
    for (int i = 0; i < bits / 8; ++i)
        v = v << 8 | row[x * bits / 8 + i];
    return v;
}

}  // namespace

// An erase of part of a buffer whose bounds do not start at 0,0 writes the colour into exactly
// the pixels of the rectangle clipped to the buffer, in each layout's own byte order, and leaves
// every other pixel and the row padding as they were.
TEST(qt_gworld, an_erase_fills_exactly_its_clipped_rectangle_in_every_layout)
{
    // 0x12, 0x56, 0x9A: each channel's byte is told apart from the others' and from the fill.
    const qt_rgb_color colour{0x1234, 0x5678, 0x9ABC};
    struct layout_case {
        int16_t depth;
        tb_ostype format;
        int bits;
        uint32_t erased;  // an erased pixel's value as pixel_at reads it
    };
    const layout_case layouts[] = {
        {32, 0, 32, 0x0012569A},
        {24, 0, 24, 0x12569A},
        {16, 0, 16, (0x12 >> 3) << 10 | (0x56 >> 3) << 5 | (0x9A >> 3)},
        {8, 0, 8, 0},
        {4, 0, 4, 0},
        {2, 0, 2, 0},
        {1, 0, 1, 0},
        {0, tb_fourcc("RGBA"), 32, 0x12569AFF},
        {0, tb_fourcc("BGRA"), 32, 0x9A5612FF},
        {0, tb_fourcc("ABGR"), 32, 0xFF9A5612},
        {0, tb_fourcc("ARGB"), 32, 0xFF12569A},
        {0, tb_fourcc("24BG"), 24, 0x9A5612},
        {0, tb_fourcc("24RG"), 24, 0x9A5612},
        {0, tb_fourcc("yuvu"), 16, 0xEB00},
        {0, tb_fourcc("yuvs"), 16, 0xEB80},
        {0, tb_fourcc("YVYU"), 16, 0xEB80},
        {0, tb_fourcc("2vuy"), 16, 0x80EB},
        {0, tb_fourcc("UYVY"), 16, 0x80EB},
    };
    // A buffer of 13 x 7 pixels at 20,10 (top, left, bottom, right).
    const qt_rect bounds{10, 20, 17, 33};
    struct rect_case {
        const char* name;
        qt_rect rect;
    };
    const rect_case rects[] = {
        {"inside, odd sizes", {11, 21, 14, 26}},
        {"one pixel", {16, 32, 17, 33}},
        {"clipped at the top", {2, 23, 12, 30}},
        {"clipped at the left", {12, 0, 15, 22}},
        {"clipped at the bottom", {15, 25, 40, 31}},
        {"clipped at the right", {13, 27, 16, 90}},
        {"beyond every edge", {0, 0, 100, 100}},
        {"outside", {0, 0, 10, 20}},
    };
    for (const layout_case& layout : layouts) {
        for (const rect_case& rc : rects) {
            SCOPED_TRACE(testing::Message() << rc.name << ", depth " << layout.depth << " format " << std::hex
                                            << layout.format);
            qt_gworld world = nullptr;
            const int16_t made = layout.depth ? qt_new_gworld(&world, layout.depth, &bounds, nullptr, 0)
                                              : qt_new_gworld_format(&world, layout.format, &bounds);
            ASSERT_EQ(made, 0);
            const int32_t row_bytes = qt_gworld_row_bytes(world);
            uint8_t* base = qt_gworld_base(world);
            // Every byte differs from its neighbours, so that bytes copied from the wrong place show.
            for (size_t i = 0; i < size_t(row_bytes) * 7; ++i)
                base[i] = uint8_t(i * 37 + 11);
            const std::vector<uint8_t> before(base, base + size_t(row_bytes) * 7);
            qt_set_gworld(world);
            qt_rgb_back_color(colour);
            qt_erase_rect(rc.rect);
            for (int y = 0; y < 7; ++y) {
                const uint8_t* row = base + size_t(y) * size_t(row_bytes);
                const uint8_t* old_row = before.data() + size_t(y) * size_t(row_bytes);
                for (int x = 0; x < 13; ++x) {
                    const int v = bounds.top + y, h = bounds.left + x;
                    const bool inside = v >= rc.rect.top && v < rc.rect.bottom && h >= rc.rect.left && h < rc.rect.right;
                    ASSERT_EQ(pixel_at(row, x, layout.bits), inside ? layout.erased : pixel_at(old_row, x, layout.bits))
                        << "pixel " << x << "," << y;
                }
                const int used = (13 * layout.bits + 7) / 8;
                if (layout.bits >= 8) {
                    EXPECT_TRUE(std::equal(row + used, row + row_bytes, old_row + used)) << "padding of row " << y;
                }
            }
            qt_set_gworld(nullptr);
            qt_dispose_gworld(world);
        }
    }
}

// A buffer over the caller's memory reads and writes that memory in place, takes the format
// codes and the plain depths 32 and 24, refuses what it cannot lay out, and leaves the memory
// alone when disposed.
TEST(qt_gworld, a_buffer_over_memory_uses_it_in_place)
{
    std::vector<uint8_t> memory(4 * 40, 0x5A);
    const qt_rect bounds{0, 0, 4, 9};
    for (tb_ostype format : {tb_fourcc("BGRA"), tb_ostype(32), tb_ostype(24), tb_fourcc("24BG"), tb_fourcc("yuvs")}) {
        SCOPED_TRACE(testing::Message() << std::hex << format);
        qt_gworld world = nullptr;
        ASSERT_EQ(qt_new_gworld_from_ptr(&world, format, &bounds, memory.data(), 40), 0);
        EXPECT_EQ(qt_gworld_base(world), memory.data());
        EXPECT_EQ(qt_gworld_row_bytes(world), 40);
        EXPECT_EQ(qt_gworld_pixel_format(world), format == 32 || format == 24 ? 0u : format);
        EXPECT_EQ(qt_gworld_depth(world), qt_pixel_format_bits(format));
        EXPECT_TRUE(qt_lock_pixels(world));
        EXPECT_EQ(qt_gworld_base(world)[39], 0x5A);  // not cleared at first use
        qt_unlock_pixels(world);
        qt_dispose_gworld(world);
    }
    EXPECT_EQ(memory[0], 0x5A);
    struct refused {
        tb_ostype format;
        qt_rect bounds;
        int32_t row_bytes;
    } cases[] = {
        {tb_fourcc("abcd"), bounds, 40},  // no such format
        {16, bounds, 40},                 // a depth other than 32 and 24
        {tb_fourcc("BGRA"), bounds, 35},  // rows shorter than 9 pixels of 4 bytes
        {tb_fourcc("BGRA"), {0, 0, 0, 9}, 40},
    };
    for (const refused& c : cases) {
        qt_gworld world = reinterpret_cast<qt_gworld>(1);
        EXPECT_EQ(qt_new_gworld_from_ptr(&world, c.format, &c.bounds, memory.data(), c.row_bytes), -50);
        EXPECT_EQ(world, nullptr);
    }
}

}  // namespace TEST_FILE_NAMESPACE
