/*
 * Exercises frame geometry, time spans and pixel copying. Small value types come first, then
 * frames that a helper creates through the format registry. A frame starts with geometry only;
 * allocate gives it pixels and a row table, after which the copy tests fill a source with a byte
 * pattern, copy it and compare. Row indexes count from the first visible row, so margins lie at
 * negative indexes and past the height. Where source and destination have different margins their
 * raw bytes cannot be compared, and same_content is used instead.
 */
#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/frame_time.h"
#include "framework/kx_util.h"
#include "framework/rgb_frame.h"
#include "framework/rgba_frame.h"
#include "framework/space_frame.h"
#include "base/video_exception.h"
#include "platform/toolbox/tb_types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using layer = space_frame_info::space_layer_info;

// The frame comes back without pixels, so callers allocate before they touch get_pixels or
// get_rows. A geometry that is refused throws from here.
std::unique_ptr<space_frame> make(uint32_t type, int16_t w, int16_t h, const frame_insets& insets = frame_insets(0))
{
    return std::unique_ptr<space_frame>(frame_format::create_frame(type, w, h, insets));
}

// Fills every byte of the pixel data with a pattern of its position.
void fill_pattern(space_frame& frame, uint8_t seed)
{
    // Values wrap modulo 256. The loop runs over the margins too, so a copy that took margin bytes
    // for picture would differ.
    for (int32_t i = 0; i < frame.get_data_size(); ++i)
        frame.get_pixels()[i] = static_cast<uint8_t>(i * 7 + seed);
}

}  // namespace

TEST(frame_insets, sums_and_equality)
{
    frame_insets a(1, 2, 3, 4);
    EXPECT_EQ(a.vertical(), 3);
    EXPECT_EQ(a.horizontal(), 7);
    frame_insets b(5);
    EXPECT_FALSE(a == b);
    b.set(1, 2, 3, 4);
    EXPECT_TRUE(a == b);
    b.set_all(0);
    EXPECT_TRUE(b == frame_insets(0));
}

TEST(kx_util, gcd_cases)
{
    EXPECT_EQ(kx_util::gcd(0, 5), 5);
    EXPECT_EQ(kx_util::gcd(0, 0), 0);
    EXPECT_EQ(kx_util::gcd(12, 18), 6);
    EXPECT_EQ(kx_util::gcd(4, 1), 1);
    // Negative input ends the process, so gtest runs the call in a child process. The pattern
    // accepts either of two parameter names in the message.
    EXPECT_DEATH(kx_util::gcd(-1, 2), "v1 >= 0|a >= 0");
}

TEST(frame_time, contains_and_setters)
{
    // Location -1 means unknown; 100 is the time and 20 the duration. The span is half-open, so
    // 119 is inside and 120 is not.
    frame_time t(-1, 100, 20, 600);
    EXPECT_FALSE(t.contains(99));
    EXPECT_TRUE(t.contains(100));
    EXPECT_TRUE(t.contains(119));
    EXPECT_FALSE(t.contains(120));
    EXPECT_FALSE(t.contains(-5));
    EXPECT_EQ(t.get_end_time(), 120);

    frame_time empty(-1, 100, 0, 600);
    EXPECT_FALSE(empty.contains(100));
    // Time -1 marks an unknown time. Plain arithmetic would cover 0, as -1 + 20 is 19, so contains
    // has to rule out the marker.
    frame_time unknown(-1, -1, 20, 600);
    EXPECT_FALSE(unknown.contains(0));

    // set takes location and time together, while the single setters drop the other value:
    // set_time resets the location to -1, and set_frame_loc makes the time bad.
    t.set(3, 40);
    t.set_time(50);
    EXPECT_EQ(t.get_frame_loc(), -1);
    EXPECT_EQ(t.get_time(), 50);
    t.set_frame_loc(7);
    EXPECT_EQ(t.get_frame_loc(), 7);
    EXPECT_TRUE(t.is_bad_time());

    // One before time 0 is -1, the bad-time marker, so stepping back from the start gives an
    // unknown time.
    frame_time zero(0, 0, 1, 600);
    EXPECT_EQ(zero.get_prev_time(), -1);
    EXPECT_TRUE(frame_time::is_bad_time(zero.get_prev_time()));
    EXPECT_TRUE(frame_time::is_bad_frame_loc(-1));
    EXPECT_FALSE(frame_time::is_bad_frame_loc(-2));
}

TEST(space_frame_info, multiples_follow_the_layers)
{
    // The first two numbers of a record are the horizontal and vertical subsampling. Horizontal 1,
    // 2 and 4 give a width multiple of 4; vertical 1, 2 and 1 give a height multiple of 2.
    const layer layers[] = {{1, 1, 0, 0, 1}, {2, 2, 0, 0, 1}, {4, 1, 0, 0, 1}};
    space_frame_info info(tb_fourcc("Y11 "), 8, 8, frame_insets(0), 0, nullptr, 0, 0);
    EXPECT_EQ(info.width_multiple, 1);
    EXPECT_EQ(info.height_multiple, 1);
    info.add_layer(layers, layers + 3);
    EXPECT_EQ(info.width_multiple, 4);
    EXPECT_EQ(info.height_multiple, 2);
    EXPECT_EQ(info.get_layer_count(true), 3);

    // The constructor copies records but leaves the multiples for add_layer.
    space_frame_info copied(tb_fourcc("Y11 "), 8, 8, frame_insets(0), 3, layers, 0, 0);
    EXPECT_EQ(copied.layers.size(), 3u);
    EXPECT_EQ(copied.width_multiple, 1);
}

TEST(space_frame, adjusted_sizes)
{
    // Subsampled sizes round up: 5 halved gives 3 rows, and 3 samples across at a skip of 4 bytes
    // give 12.
    layer l(2, 2, 0, 0, 4);
    EXPECT_EQ(space_frame::get_adj_height(5, l), 3);
    EXPECT_EQ(space_frame::get_skip_adj_width(5, l), 12);
}

TEST(space_frame, table_and_rows_of_a_small_rgb_frame)
{
    // Each layer has five rows of 4 bytes, so the layers start at 0, 20 and 40 and their visible
    // rows at 4, 24 and 44.
    auto frame = make(tb_fourcc("RGB "), 4, 3, frame_insets(1, 1, 0, 0));
    // One pointer per layer and one per row of each layer, margins included.
    EXPECT_EQ(frame->get_table_size(), static_cast<int32_t>(sizeof(void*)) * (3 + 3 * 5));
    frame->allocate(nullptr, nullptr);
    ASSERT_TRUE(frame->is_allocated());
    const space_frame_info& info = frame->get_info();
    for (int32_t i = 0; i < 3; ++i) {
        const layer& l = info.layers[static_cast<size_t>(i)];
        EXPECT_EQ(frame->get_rows(i)[-1], frame->get_pixels() + l.offset - l.row_bytes);
        EXPECT_EQ(frame->get_rows(i)[0], frame->get_pixels() + l.offset);
        EXPECT_EQ(frame->get_rows(i)[3], frame->get_pixels() + l.offset + 3 * l.row_bytes);
    }
    // Row -1 of the first layer is the start of the pixel data.
    EXPECT_EQ(frame->get_rows(0)[-1], frame->get_pixels());
}

TEST(space_frame, external_pixels_stay_the_callers)
{
    auto frame = make(tb_fourcc("RGB "), 4, 3);
    std::vector<uint8_t> pixels(static_cast<size_t>(frame->get_data_size()), 0x5A);
    // The frame works in the vector's memory, so the vector must live until release, which drops
    // the pointer and leaves the buffer to the caller.
    frame->allocate(nullptr, pixels.data());
    EXPECT_TRUE(frame->is_external());
    EXPECT_EQ(frame->get_pixels(), pixels.data());
    // A layer is 4 * 3 = 12 bytes, so row 2 of layer 2 begins at 24 + 8.
    EXPECT_EQ(frame->get_rows(2)[2], pixels.data() + 2 * 12 + 8);
    frame->release();
    EXPECT_FALSE(frame->is_allocated());
    EXPECT_EQ(frame->get_pixels(), nullptr);
    EXPECT_EQ(pixels[0], 0x5A);
    frame->release();  // a second release does nothing
    EXPECT_FALSE(frame->is_allocated());
}

TEST(space_frame, a_second_allocate_changes_nothing)
{
    auto frame = make(tb_fourcc("RGB "), 4, 3);
    frame->allocate(nullptr, nullptr);
    uint8_t* first = frame->get_pixels();
    std::vector<uint8_t> other(64);
    frame->allocate(nullptr, other.data());
    EXPECT_EQ(frame->get_pixels(), first);
    EXPECT_FALSE(frame->is_external());
}

TEST(space_frame, time_helpers)
{
    auto frame = make(tb_fourcc("RGB "), 4, 3);
    EXPECT_EQ(frame->get_frame_loc(), -1);
    EXPECT_EQ(frame->get_time_value(), -1);
    frame->set_frame_time(frame_time(5, 100, 20, 600));
    // Moves to 100 + 20 and forgets the location, which belonged to the old time. The step back
    // then gives 119.
    frame->to_end_time();
    EXPECT_EQ(frame->get_time_value(), 120);
    EXPECT_EQ(frame->get_frame_loc(), -1);
    frame->to_prev_time();
    EXPECT_EQ(frame->get_time_value(), 119);
}

TEST(space_frame, whole_copy_between_equal_insets_is_one_block)
{
    // With equal margins the three RGB planes lie at the same offsets in RGBA, so their 36 bytes
    // match as one run. The remaining 12 bytes are the alpha plane, which the source lacks and
    // which is set to 255.
    auto src = make(tb_fourcc("RGB "), 4, 3);
    auto dst = make(tb_fourcc("RGBA"), 4, 3);
    src->allocate(nullptr, nullptr);
    dst->allocate(nullptr, nullptr);
    fill_pattern(*src, 1);
    std::memset(dst->get_pixels(), 0, static_cast<size_t>(dst->get_data_size()));
    space_frame::copy_from(*dst, *src, true);
    EXPECT_EQ(std::memcmp(dst->get_pixels(), src->get_pixels(), static_cast<size_t>(src->get_data_size())), 0);
    for (int32_t i = src->get_data_size(); i < dst->get_data_size(); ++i)
        ASSERT_EQ(dst->get_pixels()[i], 255) << i;
}

TEST(space_frame, row_range_copy_sets_missing_alpha_opaque)
{
    auto src = make(tb_fourcc("RGB "), 6, 30);
    auto dst = make(tb_fourcc("RGBA"), 6, 30);
    src->allocate(nullptr, nullptr);
    dst->allocate(nullptr, nullptr);
    fill_pattern(*src, 3);
    // Zeroed first to show that rows outside the range stay untouched. The range is half-open: row
    // 10 is copied, row 20 is not.
    std::memset(dst->get_pixels(), 0, static_cast<size_t>(dst->get_data_size()));
    space_frame::copy_rows(*dst, *src, 10, 20, true);
    for (int32_t r = 0; r < 30; ++r) {
        bool inside = r >= 10 && r < 20;
        for (int32_t x = 0; x < 6; ++x) {
            EXPECT_EQ(dst->get_rows(3)[r][x], inside ? 255 : 0);
            for (int32_t l = 0; l < 3; ++l)
                EXPECT_EQ(dst->get_rows(l)[r][x], inside ? src->get_rows(l)[r][x] : 0);
        }
    }
}

TEST(space_frame, row_copy_between_other_insets_copies_visible_samples)
{
    // Rows are 20 bytes here, three chroma samples and two margins of 4 bytes each, but 12 in the
    // destination. A block copy would shift the picture, so visible samples have to go row by row.
    auto src = make(tb_fourcc("YUVU"), 6, 4, frame_insets(1, 1, 1, 1));
    auto dst = make(tb_fourcc("YUVU"), 6, 4);
    src->allocate(nullptr, nullptr);
    dst->allocate(nullptr, nullptr);
    fill_pattern(*src, 9);
    space_frame::copy_from(*dst, *src, true);
    EXPECT_TRUE(dst->same_content(*src));
}

TEST(space_frame, row_copy_refuses_frames_of_another_size)
{
    auto src = make(tb_fourcc("RGB "), 4, 3, frame_insets(1));
    auto dst = make(tb_fourcc("RGB "), 8, 3);
    src->allocate(nullptr, nullptr);
    dst->allocate(nullptr, nullptr);
    EXPECT_THROW(space_frame::copy_rows(*dst, *src, 0, 3, true), video_exception);
    auto unallocated = make(tb_fourcc("RGB "), 8, 3);
    // dst serves as the source here. The sizes match, which leaves the missing pixels as the
    // reason for the exception.
    EXPECT_THROW(space_frame::copy_from(*unallocated, *dst, true), video_exception);
}

TEST(space_frame, same_content_checks_geometry_then_every_sample)
{
    // Neither frame is allocated, so the answer has to come from the geometry before a pixel is
    // read.
    auto a = make(tb_fourcc("Y21 "), 4, 2);
    auto b = make(tb_fourcc("Y11 "), 4, 2);
    EXPECT_FALSE(a->same_content(*b));  // another type: no samples looked at

    auto c = make(tb_fourcc("YUVU"), 4, 2);
    auto d = make(tb_fourcc("YUVU"), 4, 2);
    c->allocate(nullptr, nullptr);
    d->allocate(nullptr, nullptr);
    fill_pattern(*c, 0);
    fill_pattern(*d, 0);
    EXPECT_TRUE(c->same_content(*d));
    // The luma of the last pixel of a row sits at byte 6 of the packed row.
    d->get_rows(0)[1][3 * 2] ^= 1;
    EXPECT_FALSE(c->same_content(*d));
}

TEST(space_frame, assign_allocates_and_copies_pixels_and_time)
{
    auto src = make(tb_fourcc("Y22 "), 6, 4);
    src->allocate(nullptr, nullptr);
    fill_pattern(*src, 5);
    src->set_frame_time(frame_time(2, 40, 20, 600));
    auto dst = make(tb_fourcc("Y22 "), 6, 4);
    dst->assign(*src);
    ASSERT_TRUE(dst->is_allocated());
    EXPECT_EQ(std::memcmp(dst->get_pixels(), src->get_pixels(), static_cast<size_t>(src->get_data_size())), 0);
    EXPECT_EQ(dst->get_frame_loc(), 2);
    EXPECT_EQ(dst->get_time().get_duration(), 20);
    auto never = make(tb_fourcc("Y22 "), 6, 4);
    EXPECT_THROW(dst->assign(*never), video_exception);
}

TEST(space_frame, row_helpers)
{
    uint8_t row[10] = {};
    // 10 is the extent in bytes and 3 the step, so bytes 0, 3, 6 and 9 are written and those
    // between keep their value.
    space_frame_fill_row(row, 127, 10, 3);
    EXPECT_EQ(row[0], 127);
    EXPECT_EQ(row[1], 0);
    EXPECT_EQ(row[3], 127);
    EXPECT_EQ(row[9], 127);
    uint8_t copy[10] = {};
    space_frame_copy_row(copy, row, 10);
    EXPECT_EQ(std::memcmp(copy, row, 10), 0);
}

// A geometry whose data does not fit a frame is refused with the video exception before
// anything is allocated, whatever the format.
TEST(space_frame, geometry_too_large_is_refused_before_allocating)
{
    // Three or four full planes of 32767 x 32767 pass the 32-bit size; fewer bytes a pixel
    // (4:2:0, packed 4:2:2, indexed) still fit.
    for (const char* type : {"RGBA", "Y11A", "RGB ", "Y11 "}) {
        SCOPED_TRACE(type);
        // The loop variable is a plain pointer, while tb_fourcc is given an array of four letters
        // and the terminator. The cast restores that array type and holds only for texts of
        // exactly that length.
        uint32_t code = tb_fourcc(*reinterpret_cast<const char(*)[5]>(type));
        // One plane is 1073676289 bytes, so three already exceed the int32_t limit of 2147483647.
        EXPECT_THROW(make(code, 32767, 32767), video_exception);
        EXPECT_THROW(make(code, 32767, 32767, frame_insets(16)), video_exception);
        EXPECT_THROW(make(code, -2, 4), video_exception);
        auto fits = make(code, 640, 480, frame_insets(2));
        fits->allocate(nullptr, nullptr);
        EXPECT_GT(fits->get_data_size(), 640 * 480 - 1);
    }
}

// The last chroma row and column of odd-sized subsampled frames are copied too: a 6 x 5 4:2:0
// frame has three chroma rows, and a 5-wide one three chroma columns.
TEST(space_frame, row_copy_of_odd_sizes_keeps_the_last_chroma_row_and_column)
{
    // Odd height, odd width, then both. At width 7, Y41 rounds up to two chroma columns, the
    // second covering just three pixels.
    for (auto [w, h] : {std::pair<int16_t, int16_t>{6, 5}, {5, 6}, {5, 5}, {7, 3}}) {
        for (const char* type : {"Y22 ", "Y21 ", "Y41 ", "YUVU"}) {
            SCOPED_TRACE(std::string(type) + " " + std::to_string(w) + "x" + std::to_string(h));
            uint32_t code = tb_fourcc(*reinterpret_cast<const char(*)[5]>(type));
            auto src = make(code, w, h);
            auto dst = make(code, w, h, frame_insets(2, 2, 2, 2));
            src->allocate(nullptr, nullptr);
            dst->allocate(nullptr, nullptr);
            fill_pattern(*src, 5);
            std::memset(dst->get_pixels(), 0, static_cast<size_t>(dst->get_data_size()));
            space_frame::copy_from(*dst, *src, true);
            // Holds although dst has margins and src has none, because the comparison covers
            // visible samples and not the insets.
            EXPECT_TRUE(dst->same_content(*src));
            // The rows copied in two ranges make the same picture.
            auto halves = make(code, w, h, frame_insets(2, 2, 2, 2));
            halves->allocate(nullptr, nullptr);
            // The split can fall inside a chroma row: with 6 rows it is at 3, while chroma row 1
            // of Y22 covers rows 2 and 3. That row must not be lost between the two ranges.
            space_frame::copy_rows(*halves, *src, 0, h / 2, true);
            space_frame::copy_rows(*halves, *src, h / 2, h, true);
            EXPECT_TRUE(halves->same_content(*src));
        }
    }
}

}  // namespace TEST_FILE_NAMESPACE
