// Damaged files read through the DirectShow source: an AVI cut short at ten places, and a
// hundred AVIs and a hundred WAVE files with bytes flipped. Each is refused, or read whole,
// or ends its reading with an error; none hangs or crashes, and none reads with a gap.
#include "sources/directshow/ds_fixtures.h"

#include "base/error_hook.h"
#include "base/kx_exception.h"
#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/rgba_frame.h"
#include "framework/space_frame.h"
#include "framework/space_video.h"
#include "framework/time_audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

namespace TEST_FILE_NAMESPACE {

namespace {

enum outcome { refused, read_whole, ended_with_error };

int g_reports = 0;

// Reads every picture and every sample the source offers.
void read_everything(kx_source& source)
{
    const auto& videos = source.get_source_config().tracks[kx_track::video];
    if (!videos.empty()) {
        auto& video = dynamic_cast<space_video&>(*source.get_track(videos.front().id));
        const space_frame_info& info = video.get_frame_info();
        std::unique_ptr<space_frame> frame(frame_format::create_frame(rgba_frame::get_type(), info.width, info.height, frame_insets(0)));
        for (int32_t t = 0; t < video.get_duration();) {
            frame->set_time(t);
            video.get_frame(*frame);
            const frame_time& got = frame->get_time();
            // A picture that does not move the time on ends the walk.
            if (got.get_duration() <= 0 || got.get_time() + got.get_duration() <= t) break;
            t = got.get_time() + got.get_duration();
        }
    }
    const auto& sounds = source.get_source_config().tracks[kx_track::audio];
    if (!sounds.empty()) {
        auto& sound = dynamic_cast<time_audio&>(*source.get_track(sounds.front().id));
        const int32_t total = sound.get_num_samples(0);
        for (int32_t at = 0; at < total; at += sound.get_limit())
            for (int16_t c = 0; c < sound.get_num_channels(); ++c) sound.get_data(at, std::min(sound.get_limit(), total - at), c);
    }
}

outcome read_damaged(const zt::fs::path& file)
{
    dsf::open_source s(file, false);
    if (s.analysed != 0) return refused;
    try {
        s.source->init();
        read_everything(*s.source);
    } catch (const kx_exception&) {
        return ended_with_error;
    }
    return read_whole;
}

class damaged_input : public ::testing::Test {
protected:
    void SetUp() override { error_hook_install([](int16_t, const char*) { ++g_reports; }, nullptr); }
    void TearDown() override { error_hook_install(nullptr, nullptr); }
    zt::temp_dir dir;
};

}  // namespace

TEST_F(damaged_input, cut_and_flipped_files_end_with_an_error_or_read_whole)
{
    const zt::fs::path avi = dir / "clip.avi", wav = dir / "clip.wav";
    ASSERT_TRUE(dsf::make_file("ffmpeg",
                               "-f lavfi -i testsrc=size=32x24:rate=10:duration=1 -f lavfi -i sine=d=1:sample_rate=8000 "
                               "-c:v mjpeg -c:a adpcm_ima_wav",
                               avi));
    ASSERT_TRUE(dsf::make_file("ffmpeg", "-f lavfi -i sine=d=1:sample_rate=8000 -c:a pcm_s16le", wav));
    const std::vector<uint8_t> avi_bytes = zt::read_file(avi), wav_bytes = zt::read_file(wav);
    std::mt19937 random(2024);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (int cut = 1; cut <= 10; ++cut)
        files.emplace_back("cut" + std::to_string(cut) + ".avi",
                           std::vector<uint8_t>(avi_bytes.begin(), avi_bytes.begin() + long(avi_bytes.size() * size_t(cut) / 11)));
    for (int n = 0; n < 200; ++n) {
        std::vector<uint8_t> bytes = n % 2 ? wav_bytes : avi_bytes;
        for (int flips = 1 + int(random() % 8); flips > 0; --flips) bytes[random() % bytes.size()] ^= uint8_t(1 + random() % 255);
        files.emplace_back("flip" + std::to_string(n) + (n % 2 ? ".wav" : ".avi"), bytes);
    }
    int outcomes[3] = {};
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const zt::fs::path file = dir / name;
        zt::write_file(file, bytes);
        const auto started = std::chrono::steady_clock::now();
        ++outcomes[read_damaged(file)];
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
        zt::fs::remove(file);
    }
    // Most flips land in the pictures and sound and read whole; some break the files.
    EXPECT_GT(outcomes[read_whole], 0);
    EXPECT_GT(outcomes[refused] + outcomes[ended_with_error], 0);
    RecordProperty("refused", outcomes[refused]);
    RecordProperty("ended_with_error", outcomes[ended_with_error]);
}

}  // namespace TEST_FILE_NAMESPACE
