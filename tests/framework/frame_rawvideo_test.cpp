// Frames written as raw planes must decode with ffmpeg's rawvideo demuxer into the picture
// that was put into them: the layouts agree with the pixel formats other tools know.
#include "framework/frame_format.h"
#include "framework/space_frame.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

constexpr int16_t width = 16;
constexpr int16_t height = 6;
constexpr int frames = 2;

uint32_t code(const char* text)
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) | static_cast<uint8_t>(text[3]);
}

// The sample of layer l at (x, y) of picture n, in the layer's own sample grid.
uint8_t pattern(int l, int x, int y, int n)
{
    return static_cast<uint8_t>(x * 11 + y * 29 + l * 67 + n * 101 + 3);
}

struct raw_case {
    const char* type;
    const char* in_format;   // how the frame's planes are written
    const char* out_format;  // what ffmpeg decodes them into
    std::vector<int> write_order;  // layers in the order of the raw planes
    bool packed;             // one packed plane written from layer 0's rows
    bool interleave_out;     // the output is one sample of every layer per pixel
    std::vector<int> out_order;    // layers in the order of the output
    frame_insets insets;
};

int layer_width(const space_frame_info& info, int l)
{
    return (info.width + info.layers[static_cast<size_t>(l)].h_sub - 1) / info.layers[static_cast<size_t>(l)].h_sub;
}

int layer_height(const space_frame_info& info, int l)
{
    return space_frame::get_adj_height(info.height, info.layers[static_cast<size_t>(l)]);
}

// Puts picture n into the frame through its row table; the margins keep a foreign value.
void fill(space_frame& frame, int n)
{
    std::memset(frame.get_pixels(), 0xEE, static_cast<size_t>(frame.get_data_size()));
    const space_frame_info& info = frame.get_info();
    for (int l = 0; l < static_cast<int>(info.layers.size()); ++l)
        for (int y = 0; y < layer_height(info, l); ++y)
            for (int x = 0; x < layer_width(info, l); ++x)
                frame.get_rows(l)[y][x * info.layers[static_cast<size_t>(l)].skip] = pattern(l, x, y, n);
}

// The frame's visible samples as raw planes in the given layer order.
void write_planes(const space_frame& frame, const raw_case& c, std::vector<uint8_t>& out)
{
    const space_frame_info& info = frame.get_info();
    if (c.packed) {
        int row = space_frame::get_skip_adj_width(info.width, info.layers[1]);
        for (int y = 0; y < info.height; ++y)
            out.insert(out.end(), frame.get_rows(0)[y], frame.get_rows(0)[y] + row);
        return;
    }
    for (int l : c.write_order)
        for (int y = 0; y < layer_height(info, l); ++y)
            for (int x = 0; x < layer_width(info, l); ++x)
                out.push_back(frame.get_rows(l)[y][x * info.layers[static_cast<size_t>(l)].skip]);
}

// What ffmpeg must give: the pattern itself, planar or one pixel after another.
void expected_picture(const space_frame_info& info, const raw_case& c, int n, std::vector<uint8_t>& out)
{
    if (c.interleave_out) {
        for (int y = 0; y < info.height; ++y)
            for (int x = 0; x < info.width; ++x)
                for (int l : c.out_order)
                    out.push_back(pattern(l, x, y, n));
        return;
    }
    for (int l : c.out_order)
        for (int y = 0; y < layer_height(info, l); ++y)
            for (int x = 0; x < layer_width(info, l); ++x)
                out.push_back(pattern(l, x, y, n));
}

uint64_t checksum(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

}  // namespace

TEST(frame_rawvideo, planes_decode_into_the_expected_picture)
{
    if (!zt::have_program("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    const raw_case cases[] = {
        {"RGB ", "gbrp", "rgb24", {1, 2, 0}, false, true, {0, 1, 2}, frame_insets(2, 1, 3, 2)},
        {"RGBA", "gbrap", "rgba", {1, 2, 0, 3}, false, true, {0, 1, 2, 3}, frame_insets(1, 2, 0, 1)},
        {"CMAP", "gray", "gray", {0}, false, false, {0}, frame_insets(1, 1, 2, 2)},
        {"Y11A", "yuva444p", "yuva444p", {0, 1, 2, 3}, false, false, {0, 1, 2, 3}, frame_insets(2, 1, 3, 2)},
        {"Y11 ", "yuv444p", "yuv444p", {0, 1, 2}, false, false, {0, 1, 2}, frame_insets(2, 1, 3, 2)},
        {"Y21 ", "yuv422p", "yuv422p", {0, 1, 2}, false, false, {0, 1, 2}, frame_insets(2, 1, 3, 2)},
        {"Y22 ", "yuv420p", "yuv420p", {0, 1, 2}, false, false, {0, 1, 2}, frame_insets(2, 2, 1, 1)},
        {"Y41 ", "yuv411p", "yuv411p", {0, 1, 2}, false, false, {0, 1, 2}, frame_insets(1, 1, 4, 2)},
        {"YUVU", "yuyv422", "yuv422p", {}, true, false, {0, 1, 2}, frame_insets(1, 2, 1, 1)},
    };
    zt::temp_dir dir;
    for (const raw_case& c : cases) {
        SCOPED_TRACE(c.type);
        std::unique_ptr<space_frame> frame(frame_format::create_frame(code(c.type), width, height, c.insets));
        frame->allocate(nullptr, nullptr);
        std::vector<uint8_t> raw;
        std::vector<uint8_t> expected;
        for (int n = 0; n < frames; ++n) {
            fill(*frame, n);
            write_planes(*frame, c, raw);
            expected_picture(frame->get_info(), c, n, expected);
        }
        zt::write_file(dir / "in.raw", raw);
        std::string command = "ffmpeg -nostdin -v error -f rawvideo -pix_fmt " + std::string(c.in_format) + " -s " +
                              std::to_string(width) + "x" + std::to_string(height) + " -i '" +
                              (dir / "in.raw").string() + "' -f rawvideo -pix_fmt " + c.out_format + " -y '" +
                              (dir / "out.raw").string() + "'";
        ASSERT_EQ(zt::run(command), 0) << command;
        std::vector<uint8_t> decoded = zt::read_file(dir / "out.raw");
        EXPECT_EQ(decoded.size(), expected.size());
        EXPECT_EQ(checksum(decoded), checksum(expected));
    }
}

}  // namespace TEST_FILE_NAMESPACE
