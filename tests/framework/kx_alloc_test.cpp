/*
 * Checks an allocator that hands out blocks from both ends of one piece of memory. A sequence of
 * requests first runs against kx_dry_run_alloc, whose get_size then sizes the kx_real_alloc for
 * the second run. The frame test takes space_frame through the same two passes. The real pass has
 * to repeat the order of the measured one, because that order decides which end a block comes
 * from.
 */
#include "framework/frame_format.h"
#include "framework/kx_dry_run_alloc.h"
#include "base/kx_exception.h"
#include "framework/kx_real_alloc.h"
#include "framework/space_frame.h"
#include "platform/toolbox/tb_types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// The example sequence of a pass: 100 (bottom), 40 (top), free 100, 60 (bottom), free 40,
// free 60. Returns the offsets of the three blocks from the first one handed out.
std::vector<ptrdiff_t> run_sequence(kx_alloc& a)
{
    // With nothing freed, the second request goes to the other end. Freeing b100 while b40 is
    // still held empties the bottom, so the 60 lands where the 100 was.
    char* b100 = a.allocate(100, nullptr, 0);
    char* b40 = a.allocate(40, nullptr, 0);
    a.free(b100);
    char* b60 = a.allocate(60, nullptr, 0);
    a.free(b40);
    a.free(b60);
    return {0, b40 - b100, b60 - b100};
}

}  // namespace

TEST(kx_alloc, measured_and_real_passes_of_the_example_sequence)
{
    kx_dry_run_alloc measure(0);
    run_sequence(measure);
    // The size is the peak, not the sum: 100 + 40 are held together, while the later 60 + 40 need
    // less, so 200 requested bytes fit in 140.
    EXPECT_EQ(measure.get_size(), 140);
    EXPECT_EQ(measure.get_live_count(), 0);

    kx_real_alloc real(measure.get_size());
    std::vector<ptrdiff_t> offsets = run_sequence(real);
    // In a block of 140 the top block starts at 140 - 40 = 100.
    EXPECT_EQ(offsets, (std::vector<ptrdiff_t>{0, 100, 0}));
    EXPECT_EQ(real.get_live_count(), 0);
}

TEST(kx_alloc, top_block_is_freed_whole)
{
    kx_real_alloc real(140);
    char* bottom = real.allocate(100, nullptr, 0);
    EXPECT_EQ(bottom, real.get_block());
    char* top = real.allocate(40, nullptr, 0);
    EXPECT_EQ(top - real.get_block(), 100);
    real.free(top);
    // The top offset is back at the end of the block, so the next 40 starts at 100 again.
    EXPECT_EQ(real.get_top_offset(), 140);
    EXPECT_EQ(real.allocate(40, nullptr, 0) - real.get_block(), 100);
}

TEST(kx_alloc, null_and_reservations)
{
    kx_real_alloc real(64);
    kx_dry_run_alloc measure(0);
    real.free(nullptr);
    measure.free(nullptr);
    EXPECT_EQ(real.get_live_count(), 0);
    EXPECT_EQ(measure.get_size(), 0);

    char lent[16];
    // The key is the buffer's own address as an integer. A request carrying it gets the lent
    // buffer instead of space in the block, and freeing the buffer makes the reservation available
    // again.
    auto key = reinterpret_cast<uintptr_t>(lent);
    EXPECT_FALSE(real.is_available(key));
    real.reserve(key, 16);
    EXPECT_TRUE(real.is_available(key));
    EXPECT_EQ(real.allocate(16, nullptr, key), lent);
    EXPECT_FALSE(real.is_available(key));
    real.free(lent);
    EXPECT_TRUE(real.is_available(key));
    EXPECT_EQ(real.get_live_count(), 0);
}

// A real pass that asks for more than was measured is refused instead of overrunning.
TEST(kx_alloc, real_pass_refuses_what_does_not_fit)
{
    kx_real_alloc real(140);
    EXPECT_THROW(real.allocate(141, nullptr, 0), kx_exception);
    char* bottom = real.allocate(100, nullptr, 0);
    try {
        // 100 of the 140 are taken, so 41 is one too many. The refusal must leave the state alone,
        // since the 40 requested below still has to fit.
        real.allocate(41, nullptr, 0);
        FAIL() << "an overrunning top block was handed out";
    } catch (const kx_exception& e) {
        EXPECT_EQ(e.code, -108);
        EXPECT_STREQ(e.file.c_str(), "kx_real_alloc");
    }
    char* top = real.allocate(40, nullptr, 0);
    EXPECT_THROW(real.allocate(1, nullptr, 0), kx_exception);  // both ends held
    real.free(bottom);
    // The top block starts at 100, which is therefore the largest size the bottom can take.
    EXPECT_THROW(real.allocate(101, nullptr, 0), kx_exception);  // would run into the top block
    EXPECT_NE(real.allocate(100, nullptr, 0), nullptr);
    real.free(top);
    EXPECT_EQ(real.get_live_count(), 1);
    EXPECT_THROW(real.allocate(-1, nullptr, 0), kx_exception);

    kx_dry_run_alloc measure(0);
    char* a = measure.allocate(10, nullptr, 0);
    char* b = measure.allocate(10, nullptr, 0);
    // A measuring pass has no block to overrun; this refusal comes from both ends being held.
    EXPECT_THROW(measure.allocate(10, nullptr, 0), kx_exception);
    measure.free(a);
    measure.free(b);
}

TEST(kx_alloc, current_allocator)
{
    EXPECT_EQ(kx_alloc::get_current(), nullptr);
    kx_dry_run_alloc measure(0);
    kx_alloc::set_current(&measure);
    EXPECT_EQ(kx_alloc::get_current(), &measure);
    // The current allocator outlives this test, while measure is a local, so the pointer is
    // cleared before measure goes.
    kx_alloc::set_current(nullptr);
}

// Frames measured in one pass fit the real pass's block, also when a block lies at the top.
TEST(kx_alloc, frames_measured_then_carved_from_one_block)
{
    std::unique_ptr<space_frame> a(frame_format::create_frame(tb_fourcc("Y21 "), 33, 17, frame_insets(2)));
    std::unique_ptr<space_frame> b(frame_format::create_frame(tb_fourcc("RGBA"), 31, 9, frame_insets(1)));
    kx_dry_run_alloc measure(0);
    a->allocate(&measure, nullptr);
    b->allocate(&measure, nullptr);
    a->release();
    b->release();
    // Both frames are held at the same time, so the peak must cover both tables and both data
    // areas.
    EXPECT_GE(measure.get_size(), a->get_table_size() + a->get_data_size() + b->get_table_size() + b->get_data_size());

    kx_real_alloc real(measure.get_size());
    a->allocate(&real, nullptr);
    b->allocate(&real, nullptr);
    EXPECT_EQ(b->get_allocator(), &real);
    // Row pointers of the top block are aligned and address the right bytes.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b->get_layer_table()) % alignof(void*), 0u);
    // Each frame's data is filled with its own value before either is read. If the blocks
    // overlapped, the second fill would overwrite samples of the first.
    std::memset(a->get_pixels(), 1, static_cast<size_t>(a->get_data_size()));
    std::memset(b->get_pixels(), 2, static_cast<size_t>(b->get_data_size()));
    EXPECT_EQ(a->get_rows(0)[0][0], 1);
    EXPECT_EQ(b->get_rows(3)[8][30], 2);
    b->release();
    a->release();
    EXPECT_EQ(real.get_live_count(), 0);
}

}  // namespace TEST_FILE_NAMESPACE
