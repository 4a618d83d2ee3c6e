// The still files from a real frame: JPEG and PNG read by ffprobe and identify, the QuickTime
// image file's layout and its reading back through the importer, the PICT read back by a
// small opcode walker, the importer's refusals, and frame averaging against ffmpeg.
#include "output/still/still_average.h"
#include "output/still/still_files.h"

#include "platform/quicktime/movie_fixtures.h"
#include "platform/quicktime/qt_compress.h"
#include "platform/quicktime/qt_graphics.h"
#include "platform/quicktime/qt_movie.h"
#include "platform/quicktime/qt_picture.h"
#include "platform/toolbox/tb_byte_order.h"

#include <cstring>

#include <gtest/gtest.h>

namespace TEST_FILE_NAMESPACE {

namespace {

// Checks still-picture writing, reading and averaging by round trips. The fixture has ffmpeg draw
// one gradient frame, keeps its pixels as the reference and compresses it once to JPEG; its tests
// wrap that JPEG or export the frame again, then read the file back with ffprobe, identify, the
// importer or a PICT parser written here. Lossy paths are judged by signal-to-noise ratio, the
// 24-bit PNG by equal bytes. The remaining tests build their own small inputs. The ffmpeg, ffprobe
// and identify commands must be runnable from the shell.
constexpr int W = 64, H = 48;

// Owns one world and disposes of it at the end of the scope, also when a failed ASSERT leaves a
// test early. Pass it by pointer, as a copy would dispose of the same world twice.
struct gworld_holder {
    qt_gworld world = nullptr;
    ~gworld_holder() { qt_dispose_gworld(world); }
};

// A 32-bit buffer holding 32-bit pixels (pad, red, green, blue).
void fill(gworld_holder* g, const uint8_t* argb, int16_t depth = 32)
{
    // A rectangle is top, left, bottom, right, so the height comes before the width.
    const qt_rect box{0, 0, H, W};
    ASSERT_EQ(qt_new_gworld(&g->world, depth, &box, nullptr, 0), 0);
    // Only the low 14 bits are the stride; the two high bits of a QuickDraw row size are flags.
    // The stride may be larger than the 256 bytes of a row's pixels, hence the copy row by row.
    const int32_t row = qt_gworld_row_bytes_raw(g->world) & 0x3FFF;
    for (int y = 0; y < H; ++y)
        std::memcpy(qt_gworld_base(g->world) + y * row, argb + y * W * 4, W * 4);
}

// Drops any row padding, giving W * H * 4 = 12288 packed bytes that psnr_argb can set against the
// source. The world must be 32-bit and at least W x H.
std::vector<uint8_t> pixels_of(qt_gworld world)
{
    std::vector<uint8_t> out(W * H * 4);
    const int32_t row = qt_gworld_row_bytes_raw(world) & 0x3FFF;
    for (int y = 0; y < H; ++y)
        std::memcpy(&out[y * W * 4], qt_gworld_base(world) + y * row, W * 4);
    return out;
}

tb_fsspec spec_of(const zt::fs::path& p)
{
    tb_fsspec s{};
    tb_make_fsspec_path(p.string().c_str(), &s);
    return s;
}

std::string identify(const zt::fs::path& p, const char* format)
{
    // The exit status is not looked at: error output is folded into the text, so a failed run
    // shows up as a mismatch in the caller's comparison.
    std::string out;
    zt::run(std::string("identify -format '") + format + "' " + mf::q(p) + " 2>&1", &out);
    return out;
}

class still_files_test : public ::testing::Test {
protected:
    zt::temp_dir dir;
    std::vector<uint8_t> source;  // the first frame, 32-bit
    gworld_holder frame;
    std::vector<uint8_t> jpeg;
    std::vector<uint8_t> jpeg_desc;

    void SetUp() override
    {
        // Smooth colours, so the compressed frame keeps them closely.
        const zt::fs::path movie = dir / "src.mov";
        ASSERT_EQ(zt::run("ffmpeg -v error -y -f lavfi -i gradients=s=64x48:r=10:d=1 -c:v qtrle " + mf::q(movie)), 0);
        const std::vector<uint8_t> all = mf::ffmpeg_argb(dir, movie);
        ASSERT_GE(all.size(), size_t(W * H * 4));
        // ffmpeg wrote ten pictures one after another; the first 12288 bytes are picture 0.
        source.assign(all.begin(), all.begin() + W * H * 4);
        // The exact PNG comparison covers all four bytes of a pixel, and ffmpeg gives 255 as the
        // alpha of a file that has none.
        for (size_t i = 0; i < source.size(); i += 4)
            source[i] = 255;  // opaque, as a decoded picture is
        fill(&frame, source.data());
        qt_image_sequence seq = nullptr;
        ASSERT_EQ(qt_compress_sequence_begin(&seq, tb_fourcc("jpeg"), W, H, 24, 1023, 0, 0, nullptr), 0);
        bool key = false;
        ASSERT_EQ(qt_compress_sequence_frame(seq, frame.world, true, &jpeg, &key), 0);
        // The description is copied out while the sequence is still open; the JPEG data cannot be
        // wrapped or decoded later without it.
        jpeg_desc = qt_sequence_image_description(seq);
        qt_compress_sequence_end(seq);
    }

    // The result points into the fixture's own vectors, so it holds only while jpeg and jpeg_desc
    // are left unchanged.
    still_frame compressed() const { return {&jpeg_desc, jpeg.data(), int32_t(jpeg.size())}; }
};

TEST_F(still_files_test, jpeg_and_png_files_read_at_their_size_and_depth)
{
    const zt::fs::path jpg = dir / "still.jpg";
    ASSERT_EQ(stills_write_JPEG(spec_of(jpg), compressed()), 0);
    // A JPEG still is the compressed data as it stands, with nothing put before or after it.
    EXPECT_EQ(zt::read_file(jpg), jpeg);
    EXPECT_EQ(mf::stream_value(jpg, "v:0", "width"), "64");
    EXPECT_EQ(mf::stream_value(jpg, "v:0", "height"), "48");
    EXPECT_EQ(identify(jpg, "%m %w %h %z"), "JPEG 64 48 8");
    // 28 dB allows a root mean square error of about 10 levels out of 255.
    EXPECT_GT(mf::psnr_argb(mf::ffmpeg_argb(dir, jpg).data(), source.data(), W * H), 28.0);

    const struct {
        int16_t depth;
        const char* pix_fmt;
        const char* identified;
    } cases[] = {{24, "rgb24", "PNG 64 48 8 sRGB"}, {32, "rgba", "PNG 64 48 8 sRGB"}, {40, "gray", "PNG 64 48 8 Gray"}};
    // Depth 32 adds an alpha channel to the 24-bit colours, while 40 is QuickTime's number for
    // 8-bit grey, so its file must have a single grey channel.
    for (const auto& c : cases) {
        std::vector<uint8_t> png;
        ASSERT_EQ(qt_export_png(frame.world, c.depth, &png), 0);
        const zt::fs::path file = dir / ("still" + std::to_string(c.depth) + ".png");
        ASSERT_EQ(stills_write_PNG(spec_of(file), png), 0);
        EXPECT_EQ(mf::stream_value(file, "v:0", "pix_fmt"), c.pix_fmt) << c.depth;
        EXPECT_EQ(identify(file, "%m %w %h %z %[colorspace]"), c.identified) << c.depth;
    }
    // The 24-bit file holds the frame's colours exactly.
    std::vector<uint8_t> png;
    ASSERT_EQ(qt_export_png(frame.world, 24, &png), 0);
    const zt::fs::path file = dir / "exact.png";
    ASSERT_EQ(stills_write_PNG(spec_of(file), png), 0);
    EXPECT_EQ(mf::ffmpeg_argb(dir, file), source);
    // A depth that is no pixel depth is refused with -50, the Mac OS parameter error.
    EXPECT_EQ(qt_export_png(frame.world, 12, &png), -50);
}

TEST_F(still_files_test, quicktime_image_file_layout_and_reading_back)
{
    std::vector<uint8_t> desc = qt_make_image_description(tb_fourcc("jpeg"), W, H, 24, "Photo - JPEG", nullptr);
    ASSERT_EQ(desc.size(), 86u);
    // The filler is no JPEG; the writer only wraps bytes and does not need to decode them.
    const std::vector<uint8_t> data(1000, 0xAB);
    const zt::fs::path fixed = dir / "fixed.qtif";
    ASSERT_EQ(stills_write_QTIF(spec_of(fixed), {&desc, data.data(), 1000}), 0);
    const std::vector<uint8_t> bytes = zt::read_file(fixed);
    ASSERT_EQ(bytes.size(), 1102u);  // 8 + 86, then 8 + 1000
    EXPECT_EQ(get_be32(&bytes[0]), 94u);
    EXPECT_EQ(get_be32(&bytes[4]), tb_fourcc("idsc"));
    // The first 8 bytes are the atom header, and the size field lies 44 bytes into the
    // description. qt_make_image_description was never told a data length, so the 1000 must come
    // from the writer.
    EXPECT_EQ(get_be32(&bytes[8 + 44]), 1000u);  // the description's data size
    EXPECT_EQ(get_be32(&bytes[94]), 1008u);
    EXPECT_EQ(get_be32(&bytes[98]), tb_fourcc("idat"));

    const zt::fs::path real = dir / "real.qtif";
    ASSERT_EQ(stills_write_QTIF(spec_of(real), compressed()), 0);
    // The 16 bytes are the two atom headers, 8 each.
    EXPECT_EQ(zt::read_file(real).size(), 16 + jpeg_desc.size() + jpeg.size());
    qt_image_importer imp = nullptr;
    ASSERT_EQ(qt_image_import_open(real.string().c_str(), &imp), 0);
    EXPECT_EQ(qt_rect_width(qt_image_import_bounds(imp)), W);
    EXPECT_EQ(qt_rect_height(qt_image_import_bounds(imp)), H);
    EXPECT_EQ(qt_image_import_name(imp), "QuickTime Image");
    gworld_holder back;
    const qt_rect box{0, 0, H, W};
    ASSERT_EQ(qt_new_gworld(&back.world, 32, &box, nullptr, 0), 0);
    ASSERT_EQ(qt_image_import_draw(imp, back.world), 0);
    qt_image_import_close(imp);
    EXPECT_GT(mf::psnr_argb(pixels_of(back.world).data(), source.data(), W * H), 28.0);
}

// Walks a PICT file's opcodes after its 512-byte header and gives the compressed image's
// description and data; every length is checked against the bytes there are.
bool read_pict(const std::vector<uint8_t>& file, std::vector<uint8_t>* desc, std::vector<uint8_t>* data,
               qt_rect* frame_rect)
{
    // The least there can be: the 512-byte header, 10 bytes of picture size and frame, and 4 bytes
    // of version opcode and version. This check covers the fixed reads below.
    if (file.size() < 512 + 10 + 4)
        return false;
    const uint8_t* p = file.data() + 512;
    const size_t n = file.size() - 512;
    *frame_rect = {int16_t(get_be16(p + 2)), int16_t(get_be16(p + 4)), int16_t(get_be16(p + 6)), int16_t(get_be16(p + 8))};
    // Only version 2 pictures are walked; their opcodes are two bytes wide and start at even
    // offsets.
    if (get_be16(p + 10) != 0x0011 || get_be16(p + 12) != 0x02FF)
        return false;
    size_t at = 14;
    bool found = false;
    while (at + 2 <= n) {
        const uint16_t op = get_be16(p + at);
        at += 2;
        // Reaching the end opcode counts as success only if an image was met before it.
        if (op == 0x00FF)
            return found;
        // The header opcode carries 24 bytes of fixed data. If they run past the end, the loop
        // condition stops the walk and the result is false.
        if (op == 0x0C00) {
            at += 24;
        } else if (op == 0x001E || op == 0x0000) {
        } else if (op == 0x0001) {
            // A clip region starts with its own size, which includes the size word. Anything below
            // 2 is therefore damaged, and a plain rectangle takes 10.
            if (at + 2 > n || get_be16(p + at) < 2)
                return false;
            at += get_be16(p + at);
        } else if (op == 0x8200) {
            if (at + 4 > n)
                return false;
            const uint32_t length = get_be32(p + at);
            // 68 bytes of fixed fields precede the description. The subtraction cannot wrap,
            // because at + 4 <= n was checked just before.
            if (length < 68 || length > n - at - 4)
                return false;
            const uint8_t* body = p + at + 4;
            const uint32_t matte = get_be32(body + 38);
            const uint32_t mask = get_be32(body + 64);
            // A matte or mask would put further data between the fixed fields and the description,
            // so body + 68 would no longer be its start.
            if (matte != 0 || mask != 0)
                return false;
            const uint8_t* d = body + 68;
            const uint32_t dsize = get_be32(d);
            // 86 bytes is the fixed part of an image description, which also makes the read of the
            // data size at offset 44 valid.
            if (dsize < 86 || dsize > length - 68)
                return false;
            desc->assign(d, d + dsize);
            const uint32_t data_size = get_be32(d + 44);
            if (data_size > length - 68 - dsize)
                return false;
            data->assign(d + dsize, d + dsize + data_size);
            found = true;
            at += 4 + length;
            // Opcodes are word aligned: after an odd length such as 1001 one pad byte is skipped.
            at += at & 1;
        } else {
            // The length of an unknown opcode is not known, so the walk cannot step over it.
            return false;
        }
    }
    return false;
}

TEST_F(still_files_test, pict_file_reads_back_and_identify_agrees)
{
    const zt::fs::path file = dir / "still.pict";
    ASSERT_EQ(stills_write_PICT(spec_of(file), compressed()), 0);
    const std::vector<uint8_t> bytes = zt::read_file(file);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + 512, [](uint8_t b) { return b == 0; }));
    std::vector<uint8_t> desc, data;
    qt_rect rect{};
    ASSERT_TRUE(read_pict(bytes, &desc, &data, &rect));
    EXPECT_EQ(rect.bottom, H);
    EXPECT_EQ(rect.right, W);
    EXPECT_EQ(data, jpeg);
    EXPECT_EQ(get_be32(&desc[4]), tb_fourcc("jpeg"));
    gworld_holder back;
    const qt_rect box{0, 0, H, W};
    ASSERT_EQ(qt_new_gworld(&back.world, 32, &box, nullptr, 0), 0);
    ASSERT_EQ(qt_decompress_image(desc, data.data(), int32_t(data.size()), back.world, box), 0);
    EXPECT_GT(mf::psnr_argb(pixels_of(back.world).data(), source.data(), W * H), 28.0);
    const std::string seen = identify(file, "%m %w %h");
    // An identify that cannot read PICT prints something else, and the check is then passed over.
    if (seen.rfind("PICT", 0) == 0) {
        EXPECT_EQ(seen, "PICT 64 48");
    }
}

TEST(still_pict, offscreen_depths)
{
    // Depths above 32 are grey ones (34 is 2-bit, 40 is 8-bit) and share an 8-bit buffer, while
    // 24-bit colour is drawn in 32-bit pixels.
    EXPECT_EQ(still_pict_offscreen_depth(24), 32);
    EXPECT_EQ(still_pict_offscreen_depth(40), 8);
    EXPECT_EQ(still_pict_offscreen_depth(34), 8);
    EXPECT_EQ(still_pict_offscreen_depth(16), 16);
    EXPECT_EQ(still_pict_offscreen_depth(8), 8);
}

TEST(still_import, refuses_what_it_cannot_read)
{
    zt::temp_dir dir;
    const zt::fs::path text = dir / "note.txt";
    zt::write_text(text, "not a picture at all\n");
    std::vector<uint8_t> desc = qt_make_image_description(tb_fourcc("jpeg"), 20000, 48, 24, "", nullptr);
    // Four zero bytes always follow the idat header, so 12 is the true atom size and 5000 claims
    // data beyond the end of the file.
    auto qtif = [](const std::vector<uint8_t>& d, uint32_t data_atom_size) {
        std::vector<uint8_t> f;
        mf::put_be32(f, uint32_t(8 + d.size()));
        mf::put_be32(f, tb_fourcc("idsc"));
        f.insert(f.end(), d.begin(), d.end());
        mf::put_be32(f, data_atom_size);
        mf::put_be32(f, tb_fourcc("idat"));
        f.insert(f.end(), 4, 0);
        return f;
    };
    const zt::fs::path huge = dir / "huge.qtif";
    zt::write_file(huge, qtif(desc, 12));
    const zt::fs::path cut = dir / "cut.qtif";
    zt::write_file(cut, qtif(qt_make_image_description(tb_fourcc("jpeg"), 8, 8, 24, "", nullptr), 5000));
    const zt::fs::path undecodable = dir / "bad.qtif";
    zt::write_file(undecodable, qtif(qt_make_image_description(tb_fourcc("jpeg"), 8, 8, 24, "", nullptr), 12));
    const struct {
        zt::fs::path file;
        int16_t error;
    } cases[] = {{text, -2003}, {huge, -50}, {cut, -2003}, {undecodable, -2003}, {dir / "missing.png", -43}};
    for (const auto& c : cases) {
        // The handle starts out non-null to prove that a failed open resets it.
        qt_image_importer imp = reinterpret_cast<qt_image_importer>(1);
        EXPECT_EQ(qt_image_import_open(c.file.string().c_str(), &imp), c.error) << c.file;
        EXPECT_EQ(imp, nullptr);
    }
}

TEST(still_import, indexed_picture_gives_its_colour_table)
{
    zt::temp_dir dir;
    // The later -frames:v 1 overrides the 3 that make_pictures puts in front of it.
    const zt::fs::path gif = mf::make_pictures(dir, "pal.png", "-frames:v 1 -pix_fmt pal8");
    qt_image_importer imp = nullptr;
    ASSERT_EQ(qt_image_import_open(gif.string().c_str(), &imp), 0);
    qt_color_table table;
    ASSERT_TRUE(qt_image_import_color_table(imp, &table));
    EXPECT_EQ(table.colors.size(), 256u);
    const std::vector<uint8_t>& desc = qt_image_import_description(imp);
    EXPECT_EQ(get_be16(&desc[82]), 8u);
    EXPECT_EQ(get_be16(&desc[84]), 0u);  // the table follows the description
    EXPECT_EQ(qt_image_import_name(imp), "PNG");
    qt_image_import_close(imp);
}

// Five frames of a movie averaged equal the mean of ffmpeg's frames within rounding.
TEST(still_average, mean_of_five_frames_matches_ffmpeg)
{
    zt::temp_dir dir;
    const zt::fs::path movie = mf::make_video_only(dir, "src.mov", "-c:v qtrle");
    const std::vector<uint8_t> all = mf::ffmpeg_argb(dir, movie);
    ASSERT_GE(all.size(), size_t(W * H * 4 * 5));
    qt_movie m = nullptr;
    ASSERT_EQ(qt_open_movie(movie.string().c_str(), &m), 0);
    qt_media media = qt_track_media(qt_movie_ind_track_type(m, 1, tb_fourcc("vide")));
    still_average average;
    ASSERT_EQ(still_average_begin(&average, W, H), 0);
    // Movie samples count from 1 and ffmpeg's pictures from 0, so samples 1 to 5 are pictures 0 to
    // 4 below.
    for (int32_t sample = 1; sample <= 5; ++sample) {
        std::vector<uint8_t> pixels;
        int32_t w = 0, h = 0;
        ASSERT_EQ(qt_decode_sample_argb(media, sample, &pixels, &w, &h), 0);
        ASSERT_EQ(still_average_add(&average, pixels.data(), w * 4), 0);
    }
    // The average must not depend on the movie, which is gone before the result is asked for.
    qt_dispose_movie(m);
    std::vector<uint8_t> mean(W * H * 4);
    ASSERT_EQ(still_average_result(average, mean.data(), W * 4), 0);
    int worst = 0;
    for (size_t i = 0; i < mean.size(); ++i) {
        if (i % 4 == 0)
            continue;
        int sum = 0;
        for (int f = 0; f < 5; ++f)
            sum += all[size_t(f) * W * H * 4 + i];
        // Adding 2 before dividing by 5 rounds to nearest: a sum of 13 gives 3, a sum of 12 gives
        // 2.
        worst = std::max(worst, std::abs(mean[i] - (sum + 2) / 5));
    }
    EXPECT_LE(worst, 1);
    // An average that was never begun and holds no frames has no result.
    EXPECT_EQ(still_average_result(still_average{}, mean.data(), W * 4), -1);
    EXPECT_EQ(still_average_begin(&average, 0, H), -50);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
