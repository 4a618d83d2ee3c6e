// The movie's sound as the player hands it on, into the file sink: a play started in the middle
// and fed as the movie's time moves on gives the decoded sound from that time, a quarter of a
// second ahead of the last time fed, sample for sample as ffmpeg decodes it; a stop ends it at
// once; a movie without sound has no player.
#include "movie_fixtures.h"
#include "platform/quicktime/qt_movie.h"
#include "platform/quicktime/qt_sound_player.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

std::vector<int16_t> samples_of(const zt::fs::path& raw)
{
    const std::string bytes = zt::fs::exists(raw) ? zt::read_text(raw) : std::string();
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The sample frame at a movie time: spans are cut at the nearest frame.
size_t frame_at(int64_t time, int32_t scale) { return size_t((time * 22050 * 2 + scale) / (2 * scale)); }

class sound_out {
public:
    explicit sound_out(const zt::fs::path& file) { setenv("ZENTREL_SOUND_OUT", file.c_str(), 1); }
    ~sound_out() { unsetenv("ZENTREL_SOUND_OUT"); }
};

}  // namespace

TEST(qt_sound_player, a_play_from_the_middle_hands_on_the_decoded_sound_ahead_of_the_time_fed)
{
    zt::temp_dir dir;
    const zt::fs::path movie_file = mf::make_movie(dir, "m.mov", "-c:v mjpeg -c:a pcm_s16le", "testsrc=size=64x48:rate=10", "3");
    ASSERT_EQ(zt::run("ffmpeg -v error -i " + mf::q(movie_file) + " -map 0:a -f s16le -ac 2 -ar 22050 " +
                      mf::q(dir / "source.raw")),
              0);
    const std::vector<int16_t> source = samples_of(dir / "source.raw");
    ASSERT_EQ(source.size(), size_t(3 * 22050 * 2));
    qt_movie movie = nullptr;
    ASSERT_EQ(qt_open_movie(movie_file.c_str(), &movie), 0);
    const int32_t scale = qt_movie_time_scale(movie);
    ASSERT_GT(scale, 0);
    qt_sound_player player = nullptr;
    ASSERT_EQ(qt_sound_player_open(movie, &player), 0);
    EXPECT_EQ(qt_sound_player_rate(player), 22050);
    EXPECT_EQ(qt_sound_player_channels(player), 2);

    const zt::fs::path played_file = dir / "played.raw";
    {
        sound_out out(played_file);
        ASSERT_EQ(qt_sound_player_start(player, scale), 0);  // one second in
        EXPECT_TRUE(qt_sound_player_playing(player));
        EXPECT_EQ(qt_sound_player_feed(player, scale), 0);
        EXPECT_EQ(samples_of(played_file).size(), (frame_at(scale + scale / 4, scale) - 22050) * 2);
        // Turns of the loop as the movie moves on; a time fed twice adds nothing.
        for (int32_t t : {scale + scale / 10, scale + scale / 2, scale + scale / 2, 2 * scale})
            EXPECT_EQ(qt_sound_player_feed(player, t), 0);
        qt_sound_player_stop(player);
        EXPECT_FALSE(qt_sound_player_playing(player));
        EXPECT_EQ(qt_sound_player_feed(player, 3 * scale), 0);
    }
    const std::vector<int16_t> played = samples_of(played_file);
    // From 1.0 s to 2.25 s.
    ASSERT_EQ(played.size(), (frame_at(2 * scale + scale / 4, scale) - 22050) * 2);
    const std::vector<int16_t> expected(source.begin() + 22050 * 2, source.begin() + 22050 * 2 + played.size());
    EXPECT_TRUE(played == expected);

    // At the end the sound is fed up to the movie's end and no further.
    zt::fs::remove(played_file);
    {
        sound_out out(played_file);
        ASSERT_EQ(qt_sound_player_start(player, 3 * scale - scale / 10), 0);
        EXPECT_EQ(qt_sound_player_feed(player, 3 * scale), 0);
        qt_sound_player_stop(player);
    }
    const std::vector<int16_t> tail = samples_of(played_file);
    ASSERT_EQ(tail.size(), (3 * 22050 - frame_at(3 * scale - scale / 10, scale)) * 2);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), source.end() - std::ptrdiff_t(tail.size())));
    qt_sound_player_close(player);
    qt_dispose_movie(movie);
}

TEST(qt_sound_player, a_movie_without_sound_has_no_player)
{
    zt::temp_dir dir;
    const zt::fs::path movie_file = mf::make_video_only(dir, "v.mov", "-c:v mjpeg");
    qt_movie movie = nullptr;
    ASSERT_EQ(qt_open_movie(movie_file.c_str(), &movie), 0);
    qt_sound_player player = reinterpret_cast<qt_sound_player>(1);
    EXPECT_EQ(qt_sound_player_open(movie, &player), -2055);
    EXPECT_EQ(player, nullptr);
    EXPECT_EQ(qt_sound_player_open(nullptr, &player), -2055);
    qt_dispose_movie(movie);
}

}  // namespace TEST_FILE_NAMESPACE
