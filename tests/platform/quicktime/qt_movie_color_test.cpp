/*
 * Checks the colour table a movie reports, and the pixels decoded from indexed-colour pictures,
 * against ffmpeg's reading of the same file. The tests make small movies in a temporary directory,
 * open them and ask for the table, which may come from the source's palette, be absent, come from
 * an atom added to the file, or fail with an error. The last test leaves the table aside and
 * decodes samples out of order. The tests share no movie or file, only the case rows and the
 * byte-widening helper.
 */
#include "platform/quicktime/movie_fixtures.h"
#include "platform/quicktime/quicktime.h"

#include <gtest/gtest.h>

#include <optional>

namespace TEST_FILE_NAMESPACE {

namespace {

using mf::open_movie;

// Repeats the low byte in both halves of a 16-bit component, so 0x12 gives 0x1212 and 0xFF gives
// 0xFFFF. The mask lets callers pass a packed colour merely shifted, with higher components still
// in it.
uint16_t wide(uint32_t byte) { return uint16_t((byte & 0xFF) * 0x101); }

struct indexed_case {
    const char* name;
    const char* options;
};

// An indexed-colour source gives its palette: every colour equals the one ffmpeg decodes
// for that index, and every pixel of the first picture is the table's colour at its index.
TEST(qt_movie_color, indexed_sources_give_their_palette)
{
    const indexed_case cases[] = {
        {"graphics.mov", "-pix_fmt pal8 -c:v smc"},
        {"raw8.mov", "-pix_fmt pal8 -c:v rawvideo"},
        {"raw8.avi", "-pix_fmt pal8 -c:v rawvideo"},
        {"png8.mov", "-pix_fmt pal8 -c:v png"},
        {"png8.mkv", "-pix_fmt pal8 -c:v png"},
        {"grey_animation.mov", "-pix_fmt gray -c:v qtrle"},
    };
    for (const indexed_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row and declared before the movie, so the movie object is destroyed
        // before the directory object.
        zt::temp_dir dir;
        zt::fs::path file = mf::make_pictures(dir, c.name, c.options);
        mf::first_picture ref = mf::ffmpeg_first_picture(dir, file, 32 * 32);
        // The sizes are asserted because the loops below index these vectors without checks of
        // their own.
        ASSERT_EQ(ref.palette.size(), 256u);
        ASSERT_EQ(ref.rgb.size(), size_t(32 * 32 * 3));

        open_movie m(file);
        ASSERT_EQ(m.error, 0) << qt_get_movies_error_text();
        std::optional<qt_color_table> table;
        ASSERT_EQ(qt_get_movie_color_table(m.movie, &table), 0) << qt_get_movies_error_text();
        ASSERT_TRUE(table.has_value());
        ASSERT_EQ(table->colors.size(), 256u);
        for (size_t i = 0; i < 256; ++i) {
            const qt_rgb_color& got = table->colors[i];
            // A reference entry packs red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
            EXPECT_EQ(got.red, wide(ref.palette[i] >> 16)) << "colour " << i;
            EXPECT_EQ(got.green, wide(ref.palette[i] >> 8)) << "colour " << i;
            EXPECT_EQ(got.blue, wide(ref.palette[i])) << "colour " << i;
        }
        // Ties the order of the table to the picture: the right colours at the wrong indices would
        // fail here. Pixel p has its three bytes from p * 3, so pixel 33 starts at byte 99.
        for (size_t p = 0; p < ref.indices.size(); ++p) {
            const qt_rgb_color& at = table->colors[ref.indices[p]];
            ASSERT_EQ(at.red, wide(ref.rgb[p * 3])) << "pixel " << p;
            ASSERT_EQ(at.green, wide(ref.rgb[p * 3 + 1])) << "pixel " << p;
            ASSERT_EQ(at.blue, wide(ref.rgb[p * 3 + 2])) << "pixel " << p;
        }
    }
}

// True-colour pictures and movies without pictures carry no colour table, and that is no
// error.
TEST(qt_movie_color, true_colour_sources_have_none)
{
    const indexed_case cases[] = {
        {"jpeg.mov", "-c:v mjpeg"},
        {"animation24.mov", "-pix_fmt rgb24 -c:v qtrle"},
        {"mpeg4.mp4", "-c:v mpeg4"},
        {"mjpeg.avi", "-c:v mjpeg"},
        {"sound.mov", "-c:a pcm_s16be"},
    };
    for (const indexed_case& c : cases) {
        SCOPED_TRACE(c.name);
        zt::temp_dir dir;
        // The sound-only row is chosen by its name, so renaming it in the table above means
        // changing this test too.
        zt::fs::path file = std::string(c.name) == "sound.mov" ? mf::make_sound_only(dir, c.name, c.options)
                                                               : mf::make_pictures(dir, c.name, c.options);
        open_movie m(file);
        ASSERT_EQ(m.error, 0) << qt_get_movies_error_text();
        // Starts with a value present, so the check below proves that the call cleared it.
        std::optional<qt_color_table> table = qt_color_table{};
        EXPECT_EQ(qt_get_movie_color_table(m.movie, &table), 0);
        EXPECT_FALSE(table.has_value());
        EXPECT_EQ(qt_get_movies_error(), 0);
    }
}

// The table stored with the movie is the movie's table, before any track's palette.
TEST(qt_movie_color, stored_table_comes_first)
{
    // The third colour has different high and low bytes, so a table cut to 8 bits and widened
    // again (0x1234 to 0x1212) would fail.
    const std::vector<std::array<uint16_t, 3>> colors = {
        {0, 0, 0}, {0xFFFF, 0, 0}, {0x1234, 0x5678, 0x9ABC}, {0xFFFF, 0xFFFF, 0xFFFF}};
    // The first row has no palette of its own; the second has one that must give way to the stored
    // table.
    const indexed_case cases[] = {
        {"jpeg.mov", "-c:v mjpeg"},
        {"graphics.mov", "-pix_fmt pal8 -c:v smc"},
    };
    for (const indexed_case& c : cases) {
        SCOPED_TRACE(c.name);
        zt::temp_dir dir;
        zt::fs::path file = mf::make_pictures(dir, c.name, c.options);
        // The count is passed as the last index, 3 for four colours. The 7 and 0x8000 are read
        // back below as seed and flags.
        mf::add_color_atom(file, colors, int(colors.size()) - 1, 7, 0x8000);
        open_movie m(file);
        ASSERT_EQ(m.error, 0) << qt_get_movies_error_text();
        std::optional<qt_color_table> table;
        ASSERT_EQ(qt_get_movie_color_table(m.movie, &table), 0);
        ASSERT_TRUE(table.has_value());
        EXPECT_EQ(table->seed, 7);
        EXPECT_EQ(table->flags, 0x8000);
        ASSERT_EQ(table->colors.size(), colors.size());
        for (size_t i = 0; i < colors.size(); ++i) {
            EXPECT_EQ(table->colors[i].red, colors[i][0]);
            EXPECT_EQ(table->colors[i].green, colors[i][1]);
            EXPECT_EQ(table->colors[i].blue, colors[i][2]);
        }
    }
}

// A stored table that names more colours than it holds, and no movie at all, are errors
// that leave no table behind.
TEST(qt_movie_color, damaged_table_and_no_movie)
{
    zt::temp_dir dir;
    zt::fs::path file = mf::make_pictures(dir, "damaged.mov", "-c:v mjpeg");
    // A last index of 255 claims 256 colours where two are stored; the error text is expected to
    // name that 256.
    mf::add_color_atom(file, {{1, 2, 3}, {4, 5, 6}}, 255);
    open_movie m(file);
    // The damaged table does not stop the movie from opening; the error comes when the table is
    // asked for.
    ASSERT_EQ(m.error, 0) << qt_get_movies_error_text();
    std::optional<qt_color_table> table = qt_color_table{};
    EXPECT_EQ(qt_get_movie_color_table(m.movie, &table), qt_err_invalid_movie);
    EXPECT_FALSE(table.has_value());
    EXPECT_NE(std::string(qt_get_movies_error_text()).find("256"), std::string::npos) << qt_get_movies_error_text();

    // Filled again, since the call before left it empty and the last check would otherwise prove
    // nothing.
    table = qt_color_table{};
    EXPECT_EQ(qt_get_movie_color_table(nullptr, &table), qt_err_invalid_movie);
    EXPECT_FALSE(table.has_value());
}

}  // namespace

namespace {

// Pictures of indexed-colour sources show their palette's colours whatever order they are
// decoded in (the palette travels with the first packet only, and a seek passes it by).
TEST(qt_movie_color, indexed_pictures_equal_ffmpeg)
{
    const indexed_case cases[] = {
        {"graphics.mov", "-pix_fmt pal8 -c:v smc"},
        {"raw8.mov", "-pix_fmt pal8 -c:v rawvideo"},
        {"raw8.avi", "-pix_fmt pal8 -c:v rawvideo"},
    };
    for (const indexed_case& c : cases) {
        SCOPED_TRACE(c.name);
        zt::temp_dir dir;
        zt::fs::path file = mf::make_pictures(dir, c.name, c.options);
        std::vector<uint8_t> expected = mf::ffmpeg_argb(dir, file);
        const size_t frame_bytes = 32 * 32 * 4;
        open_movie m(file);
        ASSERT_EQ(m.error, 0) << qt_get_movies_error_text();
        qt_media vm = qt_track_media(qt_movie_ind_track_type(m.movie, 1, qt_video_type));
        // The order below names samples 1 to 3, so the count must hold before any is decoded.
        ASSERT_EQ(qt_media_sample_count(vm), 3);
        ASSERT_EQ(expected.size(), frame_bytes * 3);
        // Goes forward, back to the start, over a sample and back by one, all on the same open
        // movie.
        for (int32_t n : {1, 2, 3, 1, 3, 2}) {
            std::vector<uint8_t> pixels;
            int32_t w = 0, h = 0;
            ASSERT_EQ(qt_decode_sample_argb(vm, n, &pixels, &w, &h), 0) << "sample " << n;
            // Samples count from 1 and the expected frames lie end to end, 4096 bytes each, so
            // sample 3 is compared from byte 8192.
            EXPECT_GT(mf::psnr_argb(pixels.data(), expected.data() + frame_bytes * size_t(n - 1), 32 * 32), 50)
                << "sample " << n;
        }
    }
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
