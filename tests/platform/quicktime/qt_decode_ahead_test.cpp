// Decoding ahead: the pictures a decoder without threads of its own gives, read in order,
// repeated, skipped and backwards, are the decoder's own, and a movie closed while the next
// picture is being decoded frees everything (ASan).
#include "movie_fixtures.h"
#include "platform/quicktime/qt_picture.h"

namespace TEST_FILE_NAMESPACE {

// Photo-JPEG pictures (4:2:0 planes as the decoder gives them) against ffmpeg's decode, sample
// by sample, in an order that goes on, repeats, skips, steps back and jumps.
TEST(qt_decode_ahead, planes_in_any_order_are_the_decoders)
{
    zt::temp_dir dir;
    const zt::fs::path file = mf::make_video_only(dir, "jpeg.mov", "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p");
    const zt::fs::path raw = dir / "planes.yuv";
    ASSERT_EQ(zt::run("ffmpeg -v error -y -i " + mf::q(file) + " -f rawvideo -pix_fmt yuvj420p " + mf::q(raw)), 0);
    const std::vector<uint8_t> expected = zt::read_file(raw);
    mf::open_movie m(file);
    ASSERT_EQ(m.error, 0);
    qt_media media = qt_track_media(qt_movie_ind_track_type(m.movie, 1, qt_video_type));
    const int32_t count = qt_media_sample_count(media);
    ASSERT_GE(count, 10);
    const size_t luma = 64 * 48, picture_bytes = luma * 3 / 2;
    ASSERT_EQ(expected.size(), picture_bytes * size_t(count));
    const int32_t order[] = {1, 2, 3, 3, 4, 6, 7, 5, 8, 9, 10, 2, 3, count, 1};
    for (int32_t n : order) {
        SCOPED_TRACE(n);
        qt_yuv_planes planes;
        ASSERT_EQ(qt_decode_sample_yuv(media, n, false, qt_yuv_420, &planes), 0);
        EXPECT_TRUE(mf::planes_equal_420(planes, expected, size_t(n - 1), 64, 48));
    }
    // Closed right after a picture: its successor may be in work on the decode-ahead thread.
    qt_yuv_planes planes;
    ASSERT_EQ(qt_decode_sample_yuv(media, 4, false, qt_yuv_420, &planes), 0);
}

}  // namespace TEST_FILE_NAMESPACE
