/*
 * Exercises the sound checks made before a job, the start of the sound pass, and the gain
 * arithmetic. The fixture replaces the source adapter with hooks describing a 44100 Hz, 16-bit
 * stereo source and records reported messages in a global list. Tests then change settings record
 * 1, run audio_check_settings, and look at its result, the messages, the audio-on flag and the
 * record, which the check itself may rewrite. The normalising test goes further and runs
 * audio_start on a real movie.
 */
#include "base/error_hook.h"
#include "engine/source/audio_checks.h"
#include "framework/audio_prep.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"
#include "engine/media_time.h"
#include "engine/source/qt_input.h"
#include "framework/qt_file_source.h"
#include "platform/quicktime/movie_fixtures.h"

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// Message numbers in the order the error hook received them; SetUp empties the list, so a test
// sees its own reports.
std::vector<int16_t> g_messages;
bool g_audio_on = false;

class audio_checks_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_messages.clear();
        // The text hook is left out: these tests look at numbered messages only.
        error_hook_install(nullptr, [](int16_t, int16_t message) { g_messages.push_back(message); });
        audio_init();
        audio_check_env& env = audio_check_environment();
        env.adapter_present = [] { return true; };
        env.adapter_sample_rate = [] { return int32_t(44100); };
        env.adapter_has_audio = [] { return true; };
        env.adapter_stereo = [] { return true; };
        env.adapter_sample_size = [] { return int16_t(16); };
        env.format_audio_capable = [] { return true; };
        env.set_audio_on = [](bool on) { g_audio_on = on; };
        settings_record& s = settings_copy_by_selector(1);
        s.output_format = 203;  // WAVE
        s.tracks_audio_tracks_action = 2;
        // Turns these items of option group 8 off, so that a test begins with the source's own
        // format and no processing stage, then turns on just what it needs. The limits below are
        // sensible values, so that switching one stage on raises no error by itself.
        for (uint8_t item : {2, 3, 5, 20, 21, 22, 23, 24, 25, 26, 27}) settings_option_set(1, 8, item, 0);
        s.audio_process_low_pass_limit = 8000;
        s.audio_process_high_pass_limit = 100;
        s.audio_process_dynamic_range_min_amplitude = 10;
        s.audio_process_dynamic_range_max_amplitude = 100;
        s.audio_process_notch_center = 60;
        s.audio_process_notch_width = 3;
        s.audio_process_notch_overtones = 3;
    }
    void TearDown() override
    {
        // The environment is global, so hooks left in place would reach the tests that run later.
        audio_check_environment() = audio_check_env{};
        error_hook_install(nullptr, nullptr);
    }
};

// The source's format becomes the job's when its options are off; the plain estimate.
TEST_F(audio_checks_test, plain_job_takes_the_source_format)
{
    int32_t estimate = -1;
    ASSERT_EQ(audio_check_settings(&estimate), 0);
    EXPECT_TRUE(g_audio_on);
    const settings_record& s = settings_copy_by_selector(1);
    EXPECT_EQ(s.audio_encode_sample_rate_hz, 44100);
    EXPECT_EQ(s.audio_encode_sample_depth_bits, 16);
    EXPECT_EQ(s.audio_encode_stereo_on, 1);
    EXPECT_TRUE(g_messages.empty());
    EXPECT_GT(estimate, 0);
}

struct bad_case {
    const char* what;
    // Changes the record in place. The cases switch options on as well, since a bad value is
    // expected to count only when its option is on.
    void (*set)(settings_record&);
    int16_t message;
};

// Each bad audio setting is reported with its message and stops the job.
TEST_F(audio_checks_test, bad_settings_are_reported)
{
    const bad_case cases[] = {
        {"rate 0", [](settings_record& s) { settings_option_set(1, 8, 2, 1); s.audio_encode_sample_rate_hz = 0; }, 2111},
        {"depth 12", [](settings_record& s) { settings_option_set(1, 8, 3, 1); s.audio_encode_sample_depth_bits = 12; }, 2112},
        {"high pass = low pass", [](settings_record& s) {
             // Both limits are 5000, well below half of the source's 44100 Hz, so the clash
             // between the two filters is the one thing wrong.
             settings_option_set(1, 8, 21, 1); settings_option_set(1, 8, 22, 1);
             s.audio_process_high_pass_limit = s.audio_process_low_pass_limit = 5000; }, 2113},
        {"high pass at half the rate", [](settings_record& s) {
             // Half of 11025 is 5512 in whole numbers, so the limit sits exactly on the boundary
             // and must already be refused.
             settings_option_set(1, 8, 2, 1); s.audio_encode_sample_rate_hz = 11025;
             settings_option_set(1, 8, 22, 1); s.audio_process_high_pass_limit = 5512; }, 2114},
        {"dynamic range min > max", [](settings_record& s) {
             settings_option_set(1, 8, 24, 1); s.audio_process_dynamic_range_min_amplitude = 50;
             s.audio_process_dynamic_range_max_amplitude = 40; }, 2116},
        {"dynamic range max 0", [](settings_record& s) {
             settings_option_set(1, 8, 24, 1); s.audio_process_dynamic_range_min_amplitude = 0;
             s.audio_process_dynamic_range_max_amplitude = 0; }, 2117},
        {"notch width = rate", [](settings_record& s) {
             // The rate option stays off, so the job takes the source's 44100 Hz and the width
             // equals the rate.
             settings_option_set(1, 8, 26, 1); s.audio_process_notch_width = 44100; }, 2120},
        {"negative overtones", [](settings_record& s) {
             settings_option_set(1, 8, 26, 1); s.audio_process_notch_overtones = -1; }, 2122},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Goes back to the fixture's state, because the case before left its options on, its
        // values changed and its message in the list.
        SetUp();
        c.set(settings_copy_by_selector(1));
        int32_t estimate = -1;
        EXPECT_EQ(audio_check_settings(&estimate), -999);
        // Exactly one message is wanted: the first bad setting ends the check. The ASSERT also
        // keeps the next line from indexing an empty list.
        ASSERT_EQ(g_messages.size(), 1u);
        EXPECT_EQ(g_messages[0], c.message);
    }
}

// Three kinds of settings leave the job without sound and still return 0, with the audio flag off.
// The last step differs: with no adapter_present hook the check fails with -1, which is neither
// that 0 nor the -999 of a reported bad setting.
TEST_F(audio_checks_test, jobs_without_sound)
{
    int32_t estimate = -1;
    settings_copy_by_selector(1).tracks_audio_tracks_action = 1;  // copy
    EXPECT_EQ(audio_check_settings(&estimate), 0);
    EXPECT_EQ(estimate, 0);
    EXPECT_FALSE(g_audio_on);
    settings_record& s = settings_copy_by_selector(1);
    s.tracks_audio_tracks_action = 2;
    s.output_format = 1;
    settings_option_set(1, 2, 3, 1);
    s.audio_encode_quicktime_codec = 0x4D703321;  // 'Mp3!'
    EXPECT_EQ(audio_check_settings(&estimate), 0);
    EXPECT_FALSE(g_audio_on);
    s.output_format = 51;
    s.audio_encode_mpeg_layer = 1;
    EXPECT_EQ(audio_check_settings(&estimate), 0);
    EXPECT_FALSE(g_audio_on);
    audio_check_environment().adapter_present = nullptr;
    EXPECT_EQ(audio_check_settings(&estimate), -1);
}

TEST_F(audio_checks_test, fade_durations_cleared_when_off)
{
    // The check writes to this same record, so the reference shows its changes. The fade-in is off
    // and its 20000 drops to 0; the fade-out is on and keeps its 30000.
    settings_record& s = settings_copy_by_selector(1);
    s.begin_end_audio_fade_in = 0;
    s.begin_end_audio_fade_in_duration = 20000;
    s.begin_end_audio_fade_out = 1;
    s.begin_end_audio_fade_out_duration = 30000;
    int32_t estimate;
    ASSERT_EQ(audio_check_settings(&estimate), 0);
    EXPECT_EQ(s.begin_end_audio_fade_in_duration, 0);
    EXPECT_EQ(s.begin_end_audio_fade_out_duration, 30000);
}

// Lets the adapter_source hook, whose lambda captures nothing, reach the source. It does not own
// it; the test's unique_ptr does.
kx_source* g_source = nullptr;

// Normalising scans every channel of the source's sound for its loudest sample before the
// pass starts, and the pass's buffers are made.
TEST_F(audio_checks_test, start_with_normalising_finds_the_loudest_sample)
{
    zt::temp_dir dir;
    zt::fs::path file = mf::make_movie(dir, "n.mov", "-c:v mjpeg -c:a pcm_s16be -ac 2", "testsrc=size=64x48:rate=10", "2.5");
    qt_media_init();
    tb_fsspec file_spec{};
    std::string path = file.string();
    // The name holds a length byte followed by the characters, so no more than 255 characters can
    // be counted.
    file_spec.name[0] = uint8_t(path.size());
    memcpy(file_spec.name + 1, path.data(), path.size());
    auto source = std::make_unique<qt_file_source>(file_spec);
    ASSERT_EQ(source->analyze(1), 0);
    ASSERT_EQ(qt_media_in_open(&file_spec, false, true, true), 0);
    source->init();
    g_source = source.get();
    audio_check_env& env = audio_check_environment();
    env.audio_on = [] { return true; };
    env.adapter_source = [] { return g_source; };
    env.adapter_sample_rate = [] { return int32_t(22050); };
    settings_record& s = settings_copy_by_selector(1);
    s.audio_encode_sample_rate_hz = 22050;
    s.audio_encode_stereo_on = 1;
    settings_option_set(1, 8, 20, 1);
    s.audio_process_volume_type = 2;
    s.audio_process_volume_normalize_percent = 100;
    ASSERT_EQ(audio_start(), 0);
    EXPECT_EQ(audio_state.started, 1);
    std::vector<int16_t> expected = mf::ffmpeg_s16(dir, file, 2);
    EXPECT_EQ(audio_state.peak, audio_peak_of(expected.data(), int32_t(expected.size()), 0));
    // Guards the comparison above: with a silent movie both peaks could be 0 and agree without
    // proving anything.
    EXPECT_GT(audio_state.peak, 10000);
    // Normalising to 100 percent scales the loudest sample to 32767; a peak of 16384 would give a
    // factor of about 2.
    EXPECT_FLOAT_EQ(audio_job_volume_factor(), float(32767.0 / audio_state.peak));
    // One step's output: (rate + extra) x 2 x channels x 2 bytes after the header.
    EXPECT_GE(audio_state.out_snd.size(), size_t(22050) * 2 * 2 * 2);
    EXPECT_NE(audio_state.out_samples, nullptr);
    source.reset();
    qt_media_in_dispose();
    audio_close_buffers();
}

// Type 1 takes its gain from volume as a percentage, type 2 works it out from normalize and peak,
// and type 3 gives no gain.
struct gain_case {
    int16_t type;
    int16_t volume;
    uint8_t normalize;
    uint16_t peak;
    float expected;
};

TEST(audio_volume, gain_of_the_volume_stage)
{
    // -1 stands for no change: it comes back for a volume of 100 percent and for a peak already at
    // 32767. A volume of 150 gives 1.5. A peak of 0 is treated like a peak of 1, giving 16383.5 at
    // 50 percent instead of a division by zero.
    const gain_case cases[] = {
        {1, 100, 0, 0, -1.0f},  {1, 150, 0, 0, 1.5f},
        {2, 0, 100, 32767, -1.0f}, {2, 0, 100, 32768, float(32767.0 / 32768.0)},
        {2, 0, 50, 0, float(32767.0 * 0.5)}, {3, 0, 0, 0, -1.0f},
    };
    for (const gain_case& c : cases) {
        EXPECT_FLOAT_EQ(audio_get_volume_factor(c.type, c.volume, c.normalize, c.peak), c.expected) << c.type;
    }
    // The magnitude of -32768 is 32768, one more than a signed 16-bit number holds, which is why
    // peaks are unsigned. Normalising such a sound gives a factor just under 1.
    int16_t loud[] = {5, -32768, 100};
    EXPECT_EQ(audio_peak_of(loud, 3, 0), 32768);
    audio_init();
    EXPECT_TRUE(audio_qt_version_ok());
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
