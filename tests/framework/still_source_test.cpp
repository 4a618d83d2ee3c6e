// Still image sources: pictures of every common kind and odd sizes become one frame lasting
// one unit at 600, of the size ImageMagick's identify gives, with ffmpeg's pixels; files that
// are no picture, and pictures too large, are refused without a track.
#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/kx_alloc.h"
#include "framework/rgba_frame.h"
#include "framework/space_frame.h"
#include "framework/space_video.h"
#include "framework/still_file_source.h"
#include "framework/vid_rdr_cfg.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

std::string q(const zt::fs::path& p) { return "'" + p.string() + "'"; }

tb_fsspec spec_of(const std::string& path)
{
    tb_fsspec spec{};
    spec.name[0] = uint8_t(path.size());
    std::memcpy(spec.name + 1, path.data(), path.size());
    return spec;
}

struct picture_kind {
    const char* name;
    const char* size;
    const char* options;
};

// What identify says: width and height.
std::pair<int, int> identify(const zt::fs::path& file)
{
    std::string out;
    zt::run("identify -format '%w %h' " + q(file) + "[0]", &out);
    int w = 0, h = 0;
    std::sscanf(out.c_str(), "%d %d", &w, &h);
    return {w, h};
}

}  // namespace

TEST(still_source, pictures_of_every_kind)
{
    const picture_kind kinds[] = {
        {"rgb.png", "64x48", "-pix_fmt rgb24"},
        {"rgba.png", "64x48", "-vf format=rgba,colorchannelmixer=aa=0.5"},
        {"grey.png", "64x48", "-pix_fmt gray"},
        {"palette.png", "64x48", "-pix_fmt pal8"},
        {"deep.png", "64x48", "-pix_fmt rgb48be"},
        {"yuv420.jpg", "64x48", "-pix_fmt yuvj420p"},
        {"grey.jpg", "64x48", "-pix_fmt gray"},
        {"rgb.bmp", "64x48", "-pix_fmt bgr24"},
        {"palette.bmp", "64x48", "-pix_fmt pal8"},
        {"mono.bmp", "64x48", "-pix_fmt monob"},
        {"rgb.tif", "64x48", "-pix_fmt rgb24"},
        {"palette.gif", "64x48", ""},
        {"dot.png", "1x1", "-pix_fmt rgb24"},
        {"odd.png", "333x211", "-pix_fmt rgb24"},
        {"odd.jpg", "333x211", "-pix_fmt yuvj420p"},
    };
    zt::temp_dir dir;
    for (const picture_kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const zt::fs::path file = dir / kind.name;
        // The test pattern needs more room than one pixel: it is scaled down to the size.
        ASSERT_EQ(zt::run(std::string("ffmpeg -v error -y -f lavfi -i testsrc2 -frames:v 1 -s ") + kind.size + " " +
                          kind.options + " " + q(file)),
                  0);
        const auto [width, height] = identify(file);
        still_file_source source(spec_of(file.string()));
        ASSERT_EQ(source.analyze(kx_source::mixdown_mode), 0);
        ASSERT_EQ(source.get_source_config().tracks[kx_track::video].size(), 1u);
        EXPECT_EQ(source.get_timescale(), 600);
        EXPECT_EQ(source.get_duration(), 1);
        source.init();
        auto* video = dynamic_cast<space_video*>(source.get_track_of_type(kx_track::video, true, 0));
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->get_frame_count(), 1);
        const space_frame_info& info = video->get_frame_info();
        EXPECT_EQ(info.width, width);
        EXPECT_EQ(info.height, height);
        std::unique_ptr<space_frame> frame(frame_format::create_frame(rgba_frame::get_type(), info.width, info.height, frame_insets(0)));
        frame->set_time(345);
        video->get_frame(*frame);
        // Any time gives the picture, at frame location 0, lasting one unit at 600.
        EXPECT_EQ(frame->get_time().get_time(), 345);
        EXPECT_EQ(frame->get_time().get_frame_loc(), 0);
        EXPECT_EQ(frame->get_time().get_duration(), 1);
        EXPECT_EQ(frame->get_time().get_scale(), 600);
        const zt::fs::path raw = dir / "expected.rgba";
        ASSERT_EQ(zt::run("ffmpeg -v error -y -i " + q(file) + " -frames:v 1 -f rawvideo -pix_fmt rgba " + q(raw)), 0);
        const std::vector<uint8_t> expected = zt::read_file(raw);
        ASSERT_EQ(expected.size(), size_t(width) * size_t(height) * 4);
        int worst = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int layer = 0; layer < 4; ++layer)
                    worst = std::max(worst, std::abs(int(frame->get_rows(layer)[y][x]) -
                                                     int(expected[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(layer)])));
        EXPECT_LE(worst, 1);
        source.uninit();
        source.unanalyze();
    }
}

// A file that is no picture (whatever its name) and a picture wider than any frame are
// refused: no track, nothing wrapped to a small size.
TEST(still_source, files_it_refuses)
{
    zt::temp_dir dir;
    zt::write_text(dir / "text.png", "this is not a picture");
    ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i color=size=40000x2 -frames:v 1 " + q(dir / "wide.png")), 0);
    for (const char* name : {"text.png", "wide.png", "missing.png"}) {
        SCOPED_TRACE(name);
        still_file_source source(spec_of((dir / name).string()));
        const int16_t result = source.analyze(kx_source::mixdown_mode);
        EXPECT_NE(result, 0);
        if (std::string(name) == "text.png") {
            EXPECT_EQ(result, -2003);
        }
        EXPECT_TRUE(source.get_source_config().tracks[kx_track::video].empty());
        EXPECT_EQ(source.get_duration(), 0);
        EXPECT_EQ(source.get_timescale(), 0);
    }
}

}  // namespace TEST_FILE_NAMESPACE
