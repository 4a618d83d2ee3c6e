// A palette built from a real clip, its mapping against ffmpeg's palettegen/paletteuse on the
// same frames, and the saved colour table as ffprobe reads it.
#include "base/fsspec.h"
#include "framework/video_gworld.h"
#include "platform/quicktime/qt_movie.h"
#include "platform/quicktime/qt_picture.h"
#include "support/test_support.h"
#include "video/ctable.h"
#include "video/quant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// These must agree with the 160x120 written into the ffmpeg commands below; decode_frames stops at
// a frame of any other size.
constexpr int k_width = 160;
constexpr int k_height = 120;

// Every frame of the clip's video track as rgb24.
std::vector<std::vector<uint8_t>> decode_frames(const std::string& path)
{
    std::vector<std::vector<uint8_t>> frames;
    qt_movie movie = nullptr;
    // A movie that will not open yields an empty list, which the frame count check in SetUp
    // reports.
    if (qt_open_movie(path.c_str(), &movie) != 0) return frames;
    qt_media media = qt_track_media(qt_movie_ind_track_type(movie, 1, qt_video_type));
    // Samples are numbered from 1. With no video media the loop is skipped, and the movie is still
    // disposed below.
    for (int32_t s = 1; media && s <= qt_media_sample_count(media); ++s) {
        std::vector<uint8_t> argb;
        int32_t w = 0, h = 0;
        // A failed decode or an unexpected size ends the loop early, leaving a short list for the
        // caller's count check to catch.
        if (qt_decode_sample_argb(media, s, &argb, &w, &h) != 0 || w != k_width || h != k_height) break;
        std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
        // The decoded pixels carry alpha first, so colour starts at offset 1: pixel 2 is read from
        // bytes 9 to 11 and stored at 6 to 8.
        for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
            for (int k = 0; k < 3; ++k) rgb[i * 3 + size_t(k)] = argb[i * 4 + 1 + size_t(k)];
        frames.push_back(std::move(rgb));
    }
    qt_dispose_movie(movie);
    return frames;
}

void load_frame(qt_gworld world, const std::vector<uint8_t>& rgb)
{
    uint8_t* base = qt_gworld_base(world);
    // The top bit of the raw row bytes is a flag and not part of the length. Left in, it would
    // send every row after the first to a wrong address.
    size_t stride = size_t(qt_gworld_row_bytes_raw(world) & 0x7FFF);
    for (int y = 0; y < k_height; ++y)
        for (int x = 0; x < k_width; ++x)
            for (int k = 0; k < 3; ++k)
                base[size_t(y) * stride + size_t(x) * 4 + 1 + size_t(k)] = rgb[(size_t(y) * k_width + size_t(x)) * 3 + size_t(k)];
}

// The sample count is of channel values, not pixels. A mean squared error of 65.025 gives 30 dB,
// and a perfect match returns 99 instead of dividing by zero.
double psnr(double squared_error, double samples)
{
    double mse = squared_error / samples;
    return mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

// Makes a short clip with ffmpeg, decodes it and puts the quantiser into its palette pass. The
// quantiser's state outlives a test, so it is reset on both sides.
class QuantClip : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!zt::have_program("ffmpeg") || !zt::have_program("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
        clip = (dir / "clip.mov").string();
        ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i mandelbrot=size=160x120:rate=10 -t 3 -c:v mjpeg -q:v 2 -y " +
                          clip),
                  0);
        frames = decode_frames(clip);
        // Three seconds at ten frames a second.
        ASSERT_EQ(frames.size(), 30u);
        quant_reset();
        quant_set_job(quant_dither_accurate, true, true);
    }
    void TearDown() override { quant_reset(); }

    zt::temp_dir dir;
    std::string clip;
    std::vector<std::vector<uint8_t>> frames;
};

// Builds one palette from all frames, maps each frame to it and sums the squared error against the
// source. ffmpeg then does the same job on the same pixels, so the two figures can be compared
// directly.
TEST_F(QuantClip, PaletteMapsTheClipAsWellAsFfmpeg)
{
    qt_rect rect{0, 0, k_height, k_width};
    qt_gworld frame = nullptr;
    ASSERT_EQ(video_new_gworld(&frame, rect, 32, nullptr), 0);

    // The palette pass: every frame is examined once.
    ASSERT_EQ(quant_start(256, 1), 0);
    for (const auto& f : frames) {
        load_frame(frame, f);
        ASSERT_EQ(quant_examine(frame), 0);
    }
    std::unique_ptr<qt_color_table> table;
    ASSERT_EQ(quant_finish(&table), 0);
    ASSERT_EQ(table->colors.size(), 256u);

    // The final pass.
    quant_set_job(quant_dither_accurate, true, false);
    qt_gworld out = nullptr;
    // The destination carries the finished table, so its 8-bit pixels are indices into that table.
    ASSERT_EQ(video_new_gworld(&out, rect, 8, table.get()), 0);
    double ours = 0;
    for (const auto& f : frames) {
        load_frame(frame, f);
        ASSERT_EQ(quant_dither(frame, out, rect, table.get()), 0);
        const uint8_t* base = qt_gworld_base(out);
        size_t stride = size_t(qt_gworld_row_bytes_raw(out) & 0x7FFF);
        for (int y = 0; y < k_height; ++y)
            for (int x = 0; x < k_width; ++x) {
                // A byte cannot index past the table, because its 256 entries were asserted above.
                const qt_rgb_color& c = table->colors[base[size_t(y) * stride + size_t(x)]];
                const uint8_t* src = &f[(size_t(y) * k_width + size_t(x)) * 3];
                // Table channels are 16 bits wide; the high byte is the one comparable with the
                // source.
                int d[3] = {src[0] - (c.red >> 8), src[1] - (c.green >> 8), src[2] - (c.blue >> 8)};
                ours += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            }
    }
    video_dispose_gworld(&out);
    video_dispose_gworld(&frame);

    std::vector<uint8_t> all;
    // Raw video has no header, so the frames are simply joined: 30 x 57,600 = 1,728,000 bytes.
    // ffmpeg finds the frame borders from the size it is given.
    for (const auto& f : frames) all.insert(all.end(), f.begin(), f.end());
    zt::write_file(dir / "src.rgb", all);
    ASSERT_EQ(zt::run("ffmpeg -v error -f rawvideo -pix_fmt rgb24 -s 160x120 -i " + (dir / "src.rgb").string() +
                      " -vf 'split[a][b];[a]palettegen[p];[b][p]paletteuse' -f rawvideo -pix_fmt rgb24 -y " +
                      (dir / "pal.rgb").string()),
              0);
    std::vector<uint8_t> theirs_rgb = zt::read_file(dir / "pal.rgb");
    // The lengths must match before the loop below indexes both buffers together.
    ASSERT_EQ(theirs_rgb.size(), all.size());
    double theirs = 0;
    for (size_t i = 0; i < all.size(); ++i) theirs += double((all[i] - theirs_rgb[i]) * (all[i] - theirs_rgb[i]));

    double samples = double(all.size());
    double ours_db = psnr(ours, samples), theirs_db = psnr(theirs, samples);
    std::printf("PSNR ours %.2f dB, ffmpeg palettegen/paletteuse %.2f dB\n", ours_db, theirs_db);
    // Two bounds apply. Falling 3 dB behind ffmpeg means about twice its squared error, while the
    // fixed 28 dB holds however ffmpeg performs.
    EXPECT_GT(ours_db, theirs_db - 3.0);
    EXPECT_GT(ours_db, 28.0);

    fsspec file_spec{};
    // The file does not exist yet, so -43 is the expected answer here, and the spec is still the
    // one the save uses.
    ASSERT_EQ(tb_make_fsspec_path((dir / "palette.bmp").c_str(), &file_spec), -43);
    ASSERT_EQ(ctable_save(&file_spec, table.get()), 0);
    std::string probe;
    ASSERT_EQ(zt::run("ffprobe -v error -show_entries stream=codec_name,pix_fmt,width,height -of compact " +
                          (dir / "palette.bmp").string(),
                      &probe),
              0);
    EXPECT_NE(probe.find("codec_name=bmp"), std::string::npos) << probe;
    EXPECT_NE(probe.find("pix_fmt=pal8"), std::string::npos) << probe;
    EXPECT_NE(probe.find("width=127|height=63"), std::string::npos) << probe;
}

// The two codes separate the causes: -1 for a missing argument or a two-colour table, -36 when
// acceptable arguments reach a folder that does not exist.
TEST(QuantSave, RefusesWhatItCannotWrite)
{
    qt_color_table small;
    small.colors = {{0, 0, 0}, {65535, 65535, 65535}};
    qt_color_table good;
    // Sixteen entries are enough to get past the size check that stops the two-colour table, so
    // the last call fails on the path alone.
    good.colors.assign(16, qt_rgb_color{0x8000, 0x8000, 0x8000});
    fsspec file_spec{};
    tb_make_fsspec_path("/nonexistent-folder/palette.bmp", &file_spec);
    EXPECT_EQ(ctable_save(nullptr, &good), -1);
    EXPECT_EQ(ctable_save(&file_spec, nullptr), -1);
    EXPECT_EQ(ctable_save(&file_spec, &small), -1);
    EXPECT_EQ(ctable_save(&file_spec, &good), -36);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
