/*
 * Checks that icon bytes decode into pixels only when their length agrees with the sides given in
 * their header, and that the pair of toggle icons can be had only between a load and a free. The
 * first test feeds hand-built byte strings to the reader. The second loads icons by name and
 * compares them with what the shared toggle store hands out; it needs that store empty at the
 * start and empties it again at the end.
 */
#include "controls/shell_icons.h"

#include <gtest/gtest.h>

#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// Builds the two sides as big-endian 16-bit numbers, then pixel_bytes counting bytes that wrap at
// 256. The byte count is given apart from the sides so that a row can make them disagree: 2 x 1
// needs 2 * 1 * 4 = 8 bytes, and 7 or 9 must be refused.
std::vector<uint8_t> icon_bytes(int32_t width, int32_t height, int32_t pixel_bytes)
{
    std::vector<uint8_t> b = {uint8_t(width >> 8), uint8_t(width), uint8_t(height >> 8), uint8_t(height)};
    for (int32_t i = 0; i < pixel_bytes; ++i)
        b.push_back(uint8_t(i));
    return b;
}

}  // namespace

TEST(shell_icons, icon_resources_are_read_only_when_their_size_matches_their_sides)
{
    struct row {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
    } rows[] = {
        {"2 x 1", icon_bytes(2, 1, 8), true},
        {"256 x 256", icon_bytes(256, 256, 256 * 256 * 4), true},
        {"a pixel short", icon_bytes(2, 1, 7), false},
        {"a byte over", icon_bytes(2, 1, 9), false},
        {"no width", icon_bytes(0, 1, 0), false},
        {"no height", icon_bytes(1, 0, 0), false},
        {"too wide", icon_bytes(257, 1, 257 * 4), false},
        // Sides whose product would pass 32 bits are refused before anything is counted.
        {"huge", icon_bytes(0xFFFF, 0xFFFF, 4), false},
        {"no header", {0, 1, 0}, false},
    };
    for (const row& r : rows) {
        shell_icon icon;
        EXPECT_EQ(shell_icon_read(r.bytes.data(), int32_t(r.bytes.size()), &icon), r.ok) << r.what;
        EXPECT_EQ(icon.pixels.empty(), !r.ok) << r.what;
    }
    shell_icon icon;
    const std::vector<uint8_t> two = icon_bytes(2, 1, 8);
    ASSERT_TRUE(shell_icon_read(two.data(), int32_t(two.size()), &icon));
    EXPECT_EQ(icon.width, 2);
    EXPECT_EQ(icon.height, 1);
    // The pixel bytes 0 to 7 are read as big-endian words, so bytes 00 01 02 03 make the first
    // pixel.
    EXPECT_EQ(icon.pixels, (std::vector<uint32_t>{0x00010203, 0x04050607}));
    EXPECT_FALSE(shell_icon_read(nullptr, 12, &icon));
}

TEST(shell_icons, the_toggle_icons_come_from_the_resource_file_by_name)
{
    shell_icon off;
    shell_icon on;
    ASSERT_TRUE(shell_icon_load("TOGGLE1", &off));
    ASSERT_TRUE(shell_icon_load("TOGGLE2", &on));
    EXPECT_EQ(off.width, 16);
    EXPECT_EQ(on.height, 16);
    EXPECT_NE(off.pixels, on.pixels);
    shell_icon missing;
    EXPECT_FALSE(shell_icon_load("TOGGLE3", &missing));
    EXPECT_FALSE(shell_icon_load(nullptr, &missing));

    EXPECT_TRUE(shell_toggle_icon(true).pixels.empty()) << "nothing until the frame loads them";
    shell_toggle_icons_load();
    EXPECT_EQ(shell_toggle_icon(false).pixels, off.pixels);
    EXPECT_EQ(shell_toggle_icon(true).pixels, on.pixels);
    shell_toggle_icons_free();
    EXPECT_TRUE(shell_toggle_icon(false).pixels.empty());
}

}  // namespace TEST_FILE_NAMESPACE
