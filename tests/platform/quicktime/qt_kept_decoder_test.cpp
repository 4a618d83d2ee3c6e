// The decoder of a closed movie is taken up by the next movie of the same unchanged file (a
// job after its source analysis), and by nothing else: a file rewritten in place, or another
// file, gets pictures of its own. Every picture is compared with ffmpeg's decode.
#include "movie_fixtures.h"
#include "platform/quicktime/qt_internal.h"
#include "platform/quicktime/qt_picture.h"

namespace TEST_FILE_NAMESPACE {

namespace {

// Photo-JPEG, 64 x 48, ten pictures of the lavfi source.
zt::fs::path make_jpeg(const zt::temp_dir& dir, const std::string& name, const std::string& source)
{
    zt::fs::path out = dir / name;
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i " + source +
                            "=size=64x48:rate=10:duration=1 -c:v mjpeg -q:v 3 -pix_fmt yuvj420p " + mf::q(out);
    EXPECT_EQ(zt::run(cmd), 0) << cmd;
    return out;
}

std::vector<uint8_t> ffmpeg_planes(const zt::temp_dir& dir, const zt::fs::path& file)
{
    const zt::fs::path raw = dir / (file.stem().string() + ".yuv");
    EXPECT_EQ(zt::run("ffmpeg -v error -y -i " + mf::q(file) + " -f rawvideo -pix_fmt yuvj420p " + mf::q(raw)), 0);
    return zt::read_file(raw);
}

qt_media video_media(qt_movie movie) { return qt_track_media(qt_movie_ind_track_type(movie, 1, qt_video_type)); }

// Whether the planes of the sample (1-based) are ffmpeg's.
bool planes_match(qt_media media, int32_t n, const std::vector<uint8_t>& expected)
{
    qt_yuv_planes planes;
    return qt_decode_sample_yuv(media, n, false, qt_yuv_420, &planes) == 0 &&
           mf::planes_equal_420(planes, expected, size_t(n - 1), 64, 48);
}

struct reopen_case {
    const char* name;
    const char* second;  // what is opened after the first movie closes
    bool taken_up;       // the first movie's decoder reads for it
};

}  // namespace

TEST(qt_kept_decoder, next_movie_of_the_file_reads_right_pictures)
{
    const reopen_case cases[] = {
        {"same file", "same", true},
        {"file rewritten in place", "rewritten", false},
        {"another file", "other", false},
    };
    zt::temp_dir dir;
    const zt::fs::path source = make_jpeg(dir, "testsrc.mov", "testsrc");
    const zt::fs::path other = make_jpeg(dir, "testsrc2.mov", "testsrc2");
    const std::vector<uint8_t> source_planes = ffmpeg_planes(dir, source);
    const std::vector<uint8_t> other_planes = ffmpeg_planes(dir, other);
    int index = 0;
    for (const reopen_case& c : cases) {
        SCOPED_TRACE(c.name);
        const zt::fs::path first = dir / ("case" + std::to_string(index++) + ".mov");
        zt::fs::copy_file(source, first);
        qt_video_decoder* first_decoder = nullptr;
        {
            mf::open_movie m(first);
            ASSERT_EQ(m.error, 0);
            // Closed right after a picture: its successor may be in work on the decode-ahead thread.
            ASSERT_TRUE(planes_match(video_media(m.movie), 3, source_planes));
            first_decoder = video_media(m.movie)->decoder;
        }
        zt::fs::path second = first;
        const std::vector<uint8_t>* expected = &source_planes;
        if (std::strcmp(c.second, "rewritten") == 0) {
            zt::write_file(first, zt::read_file(other));  // the same file, other bytes
            expected = &other_planes;
        } else if (std::strcmp(c.second, "other") == 0) {
            second = other;
            expected = &other_planes;
        }
        mf::open_movie m(second);
        ASSERT_EQ(m.error, 0);
        qt_media media = video_media(m.movie);
        const int32_t count = qt_media_sample_count(media);
        ASSERT_EQ(expected->size(), size_t(count) * 64 * 48 * 3 / 2);
        // On from where the first movie stopped, again, back, and to the end.
        for (int32_t n : {3, 4, 5, 1, count}) EXPECT_TRUE(planes_match(media, n, *expected)) << "sample " << n;
        if (c.taken_up) {
            EXPECT_EQ(media->decoder, first_decoder);
        }
    }
}

}  // namespace TEST_FILE_NAMESPACE
