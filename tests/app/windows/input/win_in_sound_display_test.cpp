// The input window plays a movie's sound with its picture, in the real program on a desktop
// (Xvfb with openbox, driven by xdotool). The machine has no sound card: the program plays into
// the file ZENTREL_SOUND_OUT names, and what it played is held sample by sample against
// ffmpeg's decoding of the same movie. A play stopped in the middle stops its sound there, and
// the window keeps the time it stopped at.
#include "win_in_desktop.h"
#include "batch/batch_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

using desktop_script::quoted;

constexpr int32_t rate = 22050;
constexpr int32_t channels = 2;

std::vector<int16_t> samples_of(const zt::fs::path& raw)
{
    const std::string bytes = zt::fs::exists(raw) ? zt::read_text(raw) : std::string();
    std::vector<int16_t> samples(bytes.size() / 2);
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The first sample (interleaved) at which two stretches differ; -1 when they match.
int64_t first_difference(const std::vector<int16_t>& played, size_t from, const std::vector<int16_t>& source,
                         size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (from + i >= played.size() || i >= source.size() || played[from + i] != source[i])
            return int64_t(i);
    return -1;
}

}  // namespace

TEST(win_in_sound_display, playing_plays_the_sound_and_stopping_stops_it_where_the_picture_stops)
{
    if (!win_in_desktop::have_tools())
        GTEST_SKIP() << win_in_desktop::missing_tools;
    zt::temp_dir dir;
    // Three seconds: a 440 Hz tone on the left, a quieter 660 Hz one on the right.
    ASSERT_EQ(zt::run("ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=10 -f lavfi -i "
                      "\"aevalsrc=0.8*sin(440*2*PI*t)|0.4*sin(660*2*PI*t):s=22050\" -t 3 "
                      "-c:v mjpeg -q:v 3 -c:a pcm_s16le " +
                      quoted((dir / "a.mov").string())),
              0);
    ASSERT_EQ(zt::run("ffmpeg -v error -i " + quoted((dir / "a.mov").string()) + " -map 0:a -f s16le -ac 2 -ar 22050 " +
                      quoted((dir / "source.raw").string())),
              0);
    const std::string out = desktop_script::run_desktop(
        dir, win_in_desktop::opened({.exports = " ZENTREL_SOUND_OUT=\"$PWD/played.raw\""}) +
                 "sleep 0.5\n"
                 "stops() { [ \"$(grep -c '^input view stopped' trace.txt)\" -ge $1 ]; }\n"
                 // Played from the start to the end.
                 "xdotool key space\n"
                 "until_true 'stops 1' || echo 'the view did not stop at the end'\n"
                 "cp played.raw first.raw\n"
                 // Back to the start by a click at the slider's left end, played again and stopped
                 // by the Space key a second in.
                 "xdotool mousemove --window $wid 119 177 click 1\nsleep 0.5\nxdotool mousemove 1000 760\n"
                 "xdotool key space\nsleep 1\nxdotool key space\n"
                 "until_true 'stops 2' || echo 'the view did not stop when asked'\n"
                 "sleep 0.5\ngrep -c '^input sound started' trace.txt\n"
                 "quit\n");
    EXPECT_EQ(out, "2\nexit=0\n") << desktop_script::logs(dir) << zt::read_text(dir / "calls.txt")
                                  << zt::read_text(dir / "trace.txt");
    const std::vector<int16_t> source = samples_of(dir / "source.raw");
    const std::vector<int16_t> first = samples_of(dir / "first.raw");
    const std::vector<int16_t> played = samples_of(dir / "played.raw");
    ASSERT_EQ(source.size(), size_t(3 * rate * channels));
    // The whole sound, as ffmpeg decodes it.
    ASSERT_EQ(first.size(), source.size());
    EXPECT_EQ(first_difference(first, 0, source, source.size()), -1);
    // The second play from the start, stopped about a second in: its sound ends there (a
    // quarter of a second is fed ahead of the picture) and is the source's opening.
    ASSERT_GT(played.size(), first.size());
    const size_t second = played.size() - first.size();
    RecordProperty("stopped_after_seconds", std::to_string(double(second) / channels / rate));
    EXPECT_GT(second, size_t(rate * channels / 2));
    EXPECT_LT(second, size_t(rate * channels * 5 / 2));
    EXPECT_EQ(second % channels, 0u);
    EXPECT_EQ(first_difference(played, first.size(), source, second), -1);

    // The window kept the time it stopped at: inside the movie, where the sound ended.
    ASSERT_TRUE(win_in_desktop::open_left_batch(dir / "home"));
    int32_t time = 0;
    EXPECT_EQ(batch_get_item_time(0, &time), 0);
    win_in_desktop::close_batch();
    // ffmpeg's MOV muxer gives the movie a time scale of 1000.
    const double stopped_at = time / 1000.0;
    RecordProperty("stopped_at_seconds", std::to_string(stopped_at));
    EXPECT_GT(stopped_at, 0.5);
    EXPECT_LT(stopped_at, 2.5);
    // The sound went on no further than the quarter second it is fed ahead (and a turn).
    const double sound_end = double(second) / channels / rate;
    EXPECT_GE(sound_end, stopped_at);
    EXPECT_LE(sound_end, stopped_at + 0.35);
}

}  // namespace TEST_FILE_NAMESPACE
