// The quantiser's entry points: call order, reported failures, restarts, the palette-pass
// guard, frames beyond the old 4096 limit, and mapping to a destination's own table.
#include "framework/video_gworld.h"
#include "video/quant.h"

#include <gtest/gtest.h>

#include <memory>

namespace TEST_FILE_NAMESPACE {

namespace {

// Disposes its world when it goes out of scope, so an ASSERT that leaves a test early does not
// leak it.
struct gworld_holder {
    qt_gworld world = nullptr;
    ~gworld_holder() { video_dispose_gworld(&world); }
};

// A 32-bit frame of a smooth colour ramp.
void make_frame(gworld_holder& h, int16_t width, int16_t height)
{
    // ASSERT_EQ returns from the function it is in, which is why this helper is void and hands the
    // world back through the holder.
    ASSERT_EQ(video_new_gworld(&h.world, qt_rect{0, 0, height, width}, 32, nullptr), 0);
    uint8_t* base = qt_gworld_base(h.world);
    // The top bit is a flag, so only the low 15 bits are the row length.
    size_t stride = size_t(qt_gworld_row_bytes_raw(h.world) & 0x7FFF);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = base + size_t(y) * stride + size_t(x) * 4;
            // Red and green scale with the frame and stop short of 255: at width 320 the last
            // column gives 319 * 255 / 320 = 254. Blue wraps round every 256 steps along x + y.
            // Byte 0 of the pixel is left alone.
            p[1] = uint8_t(x * 255 / width);
            p[2] = uint8_t(y * 255 / height);
            p[3] = uint8_t((x + y) & 0xFF);
        }
}

// The quantiser keeps its state between calls and tests, so each test begins and ends with a
// reset. The job set here has both flags off, and frames are examined without the palette-pass
// guard.
class QuantDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        quant_reset();
        quant_set_job(quant_dither_accurate, false, false);
    }
    void TearDown() override { quant_reset(); }
};

// Walks through the states in order: nothing started, started, finished. A refusal must not
// disturb the state, so valid calls follow the bad ones and have to succeed.
TEST_F(QuantDriver, CallsOutOfOrderAreRefused)
{
    gworld_holder frame;
    make_frame(frame, 32, 16);
    std::unique_ptr<qt_color_table> table;
    // Nothing has been started, so there is nothing to add a frame to or to finish.
    EXPECT_EQ(quant_examine(frame.world), -1);
    EXPECT_EQ(quant_finish(&table), -1);

    ASSERT_EQ(quant_start(16, 1), 0);
    // Null arguments are refused without ending the pass; the examine and finish further down
    // still work.
    EXPECT_EQ(quant_examine(nullptr), -1);
    EXPECT_EQ(quant_finish(nullptr), -1);
    gworld_holder eight;
    ASSERT_EQ(video_new_gworld(&eight.world, qt_rect{0, 0, 8, 8}, 8, nullptr), 0);
    // A world of the wrong depth gets its own code, -50, unlike the -1 for a null world or a call
    // out of order.
    EXPECT_EQ(quant_examine(eight.world), -50);

    EXPECT_EQ(quant_examine(frame.world), 0);
    ASSERT_EQ(quant_finish(&table), 0);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->flags, 0x8000);
    // The requested 16 is an upper limit; the palette may hold fewer colours.
    EXPECT_LE(table->colors.size(), 16u);
    // A finished palette takes no more frames and is handed over once.
    EXPECT_EQ(quant_examine(frame.world), -1);
    std::unique_ptr<qt_color_table> again;
    EXPECT_EQ(quant_finish(&again), -1);
    // The refused finish must leave the caller's pointer empty.
    EXPECT_FALSE(again);
}

TEST_F(QuantDriver, CountsAreClampedAndPaletteComesFromTheFrames)
{
    gworld_holder frame;
    make_frame(frame, 320, 240);
    // One request lies below the allowed range and one above it: 1 is raised to 2, and 300 is
    // lowered to 256.
    for (int16_t count : {int16_t(1), int16_t(300)}) {
        ASSERT_EQ(quant_start(count, 1), 0);
        // Forty rounds of 320 x 240 feed 3,072,000 pixels into each palette.
        for (int i = 0; i < 40; ++i) ASSERT_EQ(quant_examine(frame.world), 0);
        std::unique_ptr<qt_color_table> table;
        ASSERT_EQ(quant_finish(&table), 0);
        EXPECT_EQ(table->colors.size(), count == 1 ? 2u : 256u) << count;
    }
}

TEST_F(QuantDriver, RestartAfterAnUnfinishedStartSucceeds)
{
    gworld_holder frame;
    make_frame(frame, 320, 240);
    ASSERT_EQ(quant_start(256, 1), 0);
    ASSERT_EQ(quant_examine(frame.world), 0);
    // Starting again before finishing is allowed. The new pass must then accept a frame and
    // deliver a palette as usual.
    EXPECT_EQ(quant_start(256, 1), 0);
    EXPECT_EQ(quant_examine(frame.world), 0);
    std::unique_ptr<qt_color_table> table;
    EXPECT_EQ(quant_finish(&table), 0);
}

TEST_F(QuantDriver, OutsideThePalettePassTheGuardChangesNothing)
{
    gworld_holder frame;
    make_frame(frame, 32, 16);
    ASSERT_EQ(quant_start(16, 1), 0);
    // The pass is already started when the job leaves the palette pass. From here examine and
    // finish report success without doing their work.
    quant_set_job(quant_dither_accurate, true, false);
    std::unique_ptr<qt_color_table> table;
    EXPECT_EQ(quant_examine(frame.world), 0);
    EXPECT_EQ(quant_finish(&table), 0);
    // A result of 0 from finish does not prove that a palette was delivered; here the pointer is
    // still empty.
    EXPECT_FALSE(table);
    // Back in the palette pass, finish hands over the table. The guarded finish above therefore
    // did not use up the started pass.
    quant_set_job(quant_dither_accurate, true, true);
    EXPECT_EQ(quant_finish(&table), 0);
    EXPECT_TRUE(table);
}

// Frames taller than 4096 rows, and a working rectangle larger than the buffers, are mapped
// within the buffers, in both dither modes.
TEST_F(QuantDriver, LargeFramesAndRectanglesStayInsideTheBuffers)
{
    gworld_holder frame;
    make_frame(frame, 40, 5000);
    for (int16_t mode : {quant_dither_accurate, quant_dither_animation}) {
        SCOPED_TRACE(mode);
        quant_set_job(mode, false, false);
        ASSERT_EQ(quant_start(64, 1), 0);
        ASSERT_EQ(quant_examine(frame.world), 0);
        std::unique_ptr<qt_color_table> table;
        ASSERT_EQ(quant_finish(&table), 0);
        gworld_holder out;
        ASSERT_EQ(video_new_gworld(&out.world, qt_rect{0, 0, 5000, 40}, 8, table.get()), 0);
        // The rectangle is 6000 high and 5000 wide against worlds of 5000 by 40, so the mapping
        // has to limit itself to the buffers. The second round repeats it with whatever state the
        // first left behind.
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_EQ(quant_dither(frame.world, out.world, qt_rect{0, 0, 6000, 5000}, nullptr), 0);
        // Row 4999, column 39 is the very last pixel. Its index must fall inside the table, so the
        // frame's end was not left with a stray value.
        const uint8_t* last = qt_gworld_base(out.world) + size_t(4999) * size_t(qt_gworld_row_bytes_raw(out.world) & 0x7FFF);
        EXPECT_LT(last[39], table->colors.size());
    }
}

// With no palette built, frames map to the destination's own table, each colour to its index.
TEST_F(QuantDriver, DitherWithoutPaletteUsesTheDestinationTable)
{
    // The reset in SetUp leaves no built palette, so this table is the only one the mapping can
    // use.
    qt_color_table table;
    table.colors = {{0, 0, 0},          {65535, 65535, 65535}, {0x8000, 0, 0},   {0, 0x8000, 0},
                    {0, 0, 0x8000},     {0xC000, 0xC000, 0},   {0x4000, 0x4000, 0x4000}, {0, 0xFF00, 0xFF00},
                    {0x2000, 0x9000, 0x5000}};
    gworld_holder out;
    // Two rows of nine pixels, one column for each table entry.
    ASSERT_EQ(video_new_gworld(&out.world, qt_rect{0, 0, 2, 9}, 8, &table), 0);
    gworld_holder frame;
    ASSERT_EQ(video_new_gworld(&frame.world, qt_rect{0, 0, 2, 9}, 32, nullptr), 0);
    uint8_t* base = qt_gworld_base(frame.world);
    size_t stride = size_t(qt_gworld_row_bytes_raw(frame.world) & 0x7FFF);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 9; ++x) {
            uint8_t* p = base + size_t(y) * stride + size_t(x) * 4;
            // The high byte of each channel goes in, so 0xC000 becomes 0xC0 and 65535 becomes 255.
            p[1] = uint8_t(table.colors[size_t(x)].red >> 8);
            p[2] = uint8_t(table.colors[size_t(x)].green >> 8);
            p[3] = uint8_t(table.colors[size_t(x)].blue >> 8);
        }
    ASSERT_EQ(quant_dither(frame.world, out.world, qt_rect{0, 0, 2, 9}, nullptr), 0);
    const uint8_t* dst = qt_gworld_base(out.world);
    size_t dst_stride = size_t(qt_gworld_row_bytes_raw(out.world) & 0x7FFF);
    // Column x was painted with entry x, so the expected index is the column number itself, in
    // both rows.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(dst[size_t(y) * dst_stride + size_t(x)], x) << x << "," << y;
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
