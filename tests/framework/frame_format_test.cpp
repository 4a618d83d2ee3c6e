/*
 * Checks the frame format registry and the frame classes it creates. Two tables hold the expected
 * answers: one of codes, categories and names, one of memory layouts worked out by hand. The tests
 * turn four-character text into a code, pass it to frame_format and compare the returned info or
 * the created frame with a table row. The registry lives as long as the process, so a format
 * registered by one test is still there for later ones. get_info hands out a shared result that a
 * later call overwrites.
 */
#include "framework/colmap_frame.h"
#include "framework/frame_format.h"
#include "framework/rgb_frame.h"
#include "framework/rgba_frame.h"
#include "base/video_exception.h"
#include "framework/yuv11_frame.h"
#include "framework/yuv11a_frame.h"
#include "framework/yuv21_frame.h"
#include "framework/yuv22_frame.h"
#include "framework/yuv41_frame.h"
#include "framework/yuvu_frame.h"
#include "platform/toolbox/tb_types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

struct registered_format {
    const char* type;
    const char* category;
    const char* name;
    // Marks the type that get_default_type returns for its category; no category here has more
    // than one, and YUVU has none.
    bool is_default;
};

// Codes are exactly four characters, padded with a space where needed, so "Y11 " and "Y11A" are
// different types.
const registered_format all_formats[] = {
    {"RGBA", "RGB ", "RGBa Frame", false}, {"RGB ", "RGB ", "RGB Frame", true},
    {"CMAP", "CMAP", "Colormap Frame", true}, {"Y11A", "YUV ", "YUV11a Frame", false},
    {"Y11 ", "YUV ", "YUV11 Frame", true},   {"Y21 ", "YUV ", "YUV21 Frame", false},
    {"Y22 ", "YUV ", "YUV22 Frame", false},  {"Y41 ", "YUV ", "YUV41 Frame", false},
    {"YUVU", "YUVU", "YUVU Frame", false},
};

// Packs four characters with the first one in the top byte, so "RGB " gives 0x52474220. The text
// must have at least four characters, because indexes 0 to 3 are read unconditionally.
uint32_t code(const char* text)
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) | static_cast<uint8_t>(text[3]);
}

// One worked layout: type, size, insets (top, bottom, left, right) and what the geometry must
// hold.
struct worked_layout {
    const char* type;
    int16_t width, height;
    // Margins in samples. They are added in full to subsampled layers too: with 4 left and 4
    // right, the 8-wide Y21 frame has chroma rows of 4 + 8 = 12 bytes.
    int16_t top, bottom, left, right;
    // Byte position of each layer's first visible sample, past the margins. In the 8x4 RGBA frame
    // a row is 16 bytes, so layer 0 starts at 2 * 16 + 4 = 36 and layer 1 one plane of 8 * 16
    // bytes later, at 164.
    std::vector<int32_t> offsets;
    // Distance in bytes from one row to the next. The three YUVU layers share one packed row sized
    // for the widest of them: at width 5, three chroma samples 4 bytes apart need 12, more than
    // the 10 of luma.
    std::vector<int32_t> row_bytes;
    // Bytes between neighbouring samples of a layer: 1 in the planar formats, 2 for luma and 4 for
    // chroma in YUVU.
    std::vector<int16_t> skips;
    // Total bytes, margins included. Odd sizes round chroma up: Y22 at 5x5 takes 25 + 9 + 9 = 43.
    int32_t data_size;
    int16_t width_multiple, height_multiple;
};

const std::vector<worked_layout>& worked_layouts()
{
    static const std::vector<worked_layout> table = {
        {"RGB ", 640, 480, 0, 0, 0, 0, {0, 307200, 614400}, {640, 640, 640}, {1, 1, 1}, 921600, 1, 1},
        {"RGBA", 640, 480, 0, 0, 0, 0, {0, 307200, 614400, 921600}, {640, 640, 640, 640}, {1, 1, 1, 1}, 1228800, 1, 1},
        {"RGBA", 8, 4, 2, 2, 4, 4, {36, 164, 292, 420}, {16, 16, 16, 16}, {1, 1, 1, 1}, 512, 1, 1},
        {"RGB ", 4, 3, 1, 1, 0, 0, {4, 24, 44}, {4, 4, 4}, {1, 1, 1}, 60, 1, 1},
        {"CMAP", 256, 4, 0, 0, 0, 0, {0}, {256}, {1}, 1024, 1, 1},
        {"CMAP", 100, 300, 1, 1, 2, 2, {106}, {104}, {1}, 31408, 1, 1},
        {"Y11A", 640, 480, 0, 0, 0, 0, {0, 307200, 614400, 921600}, {640, 640, 640, 640}, {1, 1, 1, 1}, 1228800, 1, 1},
        {"Y11 ", 640, 480, 0, 0, 0, 0, {0, 307200, 614400}, {640, 640, 640}, {1, 1, 1}, 921600, 1, 1},
        {"Y21 ", 640, 480, 0, 0, 0, 0, {0, 307200, 460800}, {640, 320, 320}, {1, 1, 1}, 614400, 2, 1},
        {"Y22 ", 640, 480, 0, 0, 0, 0, {0, 307200, 384000}, {640, 320, 320}, {1, 1, 1}, 460800, 2, 2},
        {"Y41 ", 640, 480, 0, 0, 0, 0, {0, 307200, 384000}, {640, 160, 160}, {1, 1, 1}, 460800, 4, 1},
        {"YUVU", 640, 480, 0, 0, 0, 0, {0, 1, 3}, {1280, 1280, 1280}, {2, 4, 4}, 614400, 2, 1},
        {"Y21 ", 8, 4, 2, 2, 4, 4, {36, 156, 252}, {16, 12, 12}, {1, 1, 1}, 320, 2, 1},
        {"YUVU", 8, 4, 2, 2, 4, 4, {112, 113, 115}, {48, 48, 48}, {2, 4, 4}, 384, 2, 1},
        {"Y21 ", 5, 3, 0, 0, 0, 0, {0, 15, 24}, {5, 3, 3}, {1, 1, 1}, 33, 2, 1},
        {"Y22 ", 5, 5, 0, 0, 0, 0, {0, 25, 34}, {5, 3, 3}, {1, 1, 1}, 43, 2, 2},
        {"YUVU", 5, 2, 0, 0, 0, 0, {0, 1, 3}, {12, 12, 12}, {2, 4, 4}, 24, 2, 1},
        {"Y21 ", 16, 2, 0, 0, 8, 0, {8, 56, 88}, {24, 16, 16}, {1, 1, 1}, 112, 2, 1},
    };
    return table;
}

}  // namespace

TEST(frame_format, every_format_is_registered)
{
    // The registry keeps every format for the whole run: the incomplete 'TEST' format another
    // test registers may be there too.
    std::set<uint32_t> registered;
    for (int32_t i = 0; i < frame_format::get_type_count(); ++i)
        if (frame_format::get_type(i) != code("TEST"))
            registered.insert(frame_format::get_type(i));
    std::set<uint32_t> stock;
    for (const registered_format& f : all_formats)
        stock.insert(code(f.type));
    // Stops here on a mismatch, since the lookups below throw for a type that is not registered.
    ASSERT_EQ(registered, stock);
    for (const registered_format& f : all_formats) {
        SCOPED_TRACE(f.type);
        EXPECT_EQ(frame_format::get_category(code(f.type)), code(f.category));
        EXPECT_STREQ(frame_format::get_name(code(f.type)).c_str(), f.name);
        if (f.is_default) {
            EXPECT_EQ(frame_format::get_default_type(code(f.category)), code(f.type));
        }
        std::unique_ptr<space_frame> frame(frame_format::create_frame(code(f.type), 16, 8, frame_insets(0)));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->get_info().type, code(f.type));
        EXPECT_FALSE(frame->is_allocated());
    }
    // A category that has types but no default answers 0 instead of throwing.
    EXPECT_EQ(frame_format::get_default_type(code("YUVU")), 0u);
}

TEST(frame_format, classes_answer_their_codes)
{
    EXPECT_EQ(rgb_frame::get_type(), code("RGB "));
    EXPECT_EQ(rgba_frame::get_category(), code("RGB "));
    EXPECT_EQ(colmap_frame::get_category(), code("CMAP"));
    EXPECT_EQ(yuv41_frame::get_category(), code("YUV "));
    EXPECT_EQ(yuvu_frame::get_category(), code("YUVU"));
    EXPECT_STREQ(yuv11a_frame::get_name().c_str(), "YUV11a Frame");
    EXPECT_EQ(frame_format::get_category(yuv41_frame::get_type()), yuv41_frame::get_category());
}

TEST(frame_format, worked_layouts)
{
    for (const worked_layout& w : worked_layouts()) {
        SCOPED_TRACE(std::string(w.type) + " " + std::to_string(w.width) + "x" + std::to_string(w.height));
        frame_insets insets(w.top, w.bottom, w.left, w.right);
        // Refers to storage that the next get_info call for this type overwrites, so the checks
        // must finish within the iteration.
        const space_frame_info& info = frame_format::get_info(code(w.type), w.width, w.height, insets);
        EXPECT_EQ(info.type, code(w.type));
        EXPECT_EQ(info.width, w.width);
        EXPECT_EQ(info.height, w.height);
        EXPECT_TRUE(info.insets == insets);
        EXPECT_EQ(info.flags, 0);
        EXPECT_EQ(info.extra, 0);
        EXPECT_EQ(info.data_size, w.data_size);
        EXPECT_EQ(info.width_multiple, w.width_multiple);
        EXPECT_EQ(info.height_multiple, w.height_multiple);
        ASSERT_EQ(info.layers.size(), w.offsets.size());
        for (size_t i = 0; i < w.offsets.size(); ++i) {
            EXPECT_EQ(info.layers[i].offset, w.offsets[i]) << "layer " << i;
            EXPECT_EQ(info.layers[i].row_bytes, w.row_bytes[i]) << "layer " << i;
            EXPECT_EQ(info.layers[i].skip, w.skips[i]) << "layer " << i;
        }
    }
}

// Pins down that get_info returns a reference to an object reused for the type: the second call
// changes what the first reference shows, from 10x10 to 20x30. A caller that needs two results at
// once must copy the first.
TEST(frame_format, get_info_result_is_shared_and_overwritten)
{
    const space_frame_info& first = frame_format::get_info(code("RGB "), 10, 10, frame_insets(0));
    frame_format::get_info(code("RGB "), 20, 30, frame_insets(0));
    EXPECT_EQ(first.width, 20);
    EXPECT_EQ(first.height, 30);

    const space_frame_info& kept = yuv21_frame::get_info(4, 4, frame_insets(0));
    yuv21_frame::get_info(8, 2, frame_insets(0));
    EXPECT_EQ(kept.width, 8);
}

TEST(frame_format, create_frame_makes_an_unallocated_frame_of_the_type)
{
    std::unique_ptr<space_frame> frame(frame_format::create_frame(code("Y21 "), 320, 240, frame_insets(0)));
    EXPECT_NE(dynamic_cast<yuv21_frame*>(frame.get()), nullptr);
    EXPECT_EQ(frame->get_info().type, code("Y21 "));
    EXPECT_EQ(frame->get_info().width, 320);
    EXPECT_EQ(frame->get_info().height, 240);
    EXPECT_FALSE(frame->is_allocated());

    // Copied by value, so that set_flags alters this copy and not the shared result.
    space_frame_info info = frame_format::get_info(code("Y22 "), 16, 16, frame_insets(2));
    info.set_flags(1);
    std::unique_ptr<space_frame> adjusted(frame_format::create_frame_for_info(info));
    EXPECT_NE(dynamic_cast<yuv22_frame*>(adjusted.get()), nullptr);
    EXPECT_EQ(adjusted->get_info().get_flags(), 1);
}

TEST(frame_format, a_second_registration_changes_nothing)
{
    // Tries to give "RGB " another category, another name and null functions. Had the entry been
    // replaced, the lookups below would answer CMAP and Other, and create_frame would have no
    // function to call.
    frame_format::register_format(code("CMAP"), "Other", code("RGB "), nullptr, nullptr, true);
    EXPECT_EQ(frame_format::get_category(code("RGB ")), code("RGB "));
    EXPECT_STREQ(frame_format::get_name(code("RGB ")).c_str(), "RGB Frame");
    std::unique_ptr<space_frame> frame(frame_format::create_frame(code("RGB "), 2, 2, frame_insets(0)));
    EXPECT_NE(dynamic_cast<rgb_frame*>(frame.get()), nullptr);
}

TEST(frame_format, unknown_or_incomplete_types_throw_instead_of_calling_null)
{
    EXPECT_THROW(frame_format::get_info(code("XXXX"), 4, 4, frame_insets(0)), video_exception);
    EXPECT_THROW(frame_format::create_frame(code("XXXX"), 4, 4, frame_insets(0)), video_exception);
    EXPECT_THROW(frame_format::get_category(code("XXXX")), video_exception);
    // This type is known to the registry but has no functions, so finding the entry is not enough:
    // the null function itself has to be refused.
    frame_format::register_format(code("TEST"), "Test", code("TEST"), nullptr, nullptr, false);
    EXPECT_THROW(frame_format::get_info(code("TEST"), 4, 4, frame_insets(0)), video_exception);
    space_frame_info info;
    info.type = code("TEST");
    EXPECT_THROW(frame_format::create_frame_for_info(info), video_exception);
    // Looks inside the exception. If nothing were thrown these checks would be skipped, a case the
    // EXPECT_THROW on the same call above covers.
    try {
        frame_format::create_frame(code("XXXX"), 4, 4, frame_insets(0));
    } catch (const video_exception& e) {
        EXPECT_EQ(e.code, -50);
        EXPECT_NE(std::string(e.message.c_str()).find("'XXXX'"), std::string::npos);
    }
}

TEST(frame_format, clone_copies_type_geometry_pixels_and_time)
{
    for (const registered_format& f : all_formats) {
        SCOPED_TRACE(f.type);
        std::unique_ptr<space_frame> frame(frame_format::create_frame(code(f.type), 6, 4, frame_insets(1, 2, 1, 0)));
        frame->allocate(nullptr, nullptr);
        // As 13 is odd, the pattern repeats only after 256 bytes, so shifted bytes show up.
        // Margins are filled as well, because the memcmp below covers the whole data size.
        for (int32_t i = 0; i < frame->get_data_size(); ++i)
            frame->get_pixels()[i] = static_cast<uint8_t>(i * 13 + 1);
        frame->set_frame_time(frame_time(4, 80, 20, 600));
        std::unique_ptr<space_frame> copy(frame->clone());
        // Compares the dynamic types, so a clone of some other frame class would fail here.
        EXPECT_EQ(typeid(*copy), typeid(*frame));
        EXPECT_EQ(copy->get_info().type, code(f.type));
        EXPECT_EQ(copy->get_info().data_size, frame->get_info().data_size);
        EXPECT_EQ(copy->get_allocator(), nullptr);
        EXPECT_EQ(std::memcmp(copy->get_pixels(), frame->get_pixels(), static_cast<size_t>(frame->get_data_size())), 0);
        EXPECT_EQ(copy->get_frame_loc(), 4);
        EXPECT_EQ(copy->get_time_value(), 80);
        EXPECT_TRUE(copy->same_content(*frame));
    }
}

TEST(colmap_frame, colour_table_is_owned_and_copied)
{
    std::unique_ptr<space_frame> made(frame_format::create_frame(code("CMAP"), 4, 4, frame_insets(0)));
    // Borrowed pointer for the colour table methods; made still owns the frame.
    auto* frame = dynamic_cast<colmap_frame*>(made.get());
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->has_color_table());
    std::vector<uint8_t> table = {0, 0, 0, 1, 0x80, 0, 0, 1, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 1, 0, 0, 0xFF, 0xFF, 0, 0};
    frame->set_color_table(table.data(), static_cast<int32_t>(table.size()));
    table[8] = 7;  // the frame keeps its own copy
    EXPECT_EQ(frame->get_color_table()[8], 0);
    frame->allocate(nullptr, nullptr);
    std::memset(frame->get_pixels(), 1, static_cast<size_t>(frame->get_data_size()));
    std::unique_ptr<space_frame> copy_made(frame->clone());
    auto* copy = dynamic_cast<colmap_frame*>(copy_made.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->has_color_table());
    // A null table of length 0 removes the table. The copy still holds its 24 bytes afterwards,
    // which shows that clone duplicated the table and did not share it.
    frame->set_color_table(nullptr, 0);
    EXPECT_FALSE(frame->has_color_table());
    EXPECT_EQ(copy->get_color_table().size(), 24u);
}

}  // namespace TEST_FILE_NAMESPACE
