#include "engine/source/audio_checks.h"
#include "framework/audio_prep.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"

#include <gtest/gtest.h>

namespace TEST_FILE_NAMESPACE {

namespace {

// A stereo source encoded to mono: the input buffer (10 x rate x channels bytes) is sized for
// the source's two channels, not the output's one.
TEST(audio_start, sizes_the_input_buffer_from_the_source_channels)
{
    audio_init();
    audio_check_env& env = audio_check_environment();
    env.adapter_present = [] { return true; };
    env.adapter_sample_rate = [] { return int32_t(22050); };
    env.adapter_has_audio = [] { return true; };
    env.adapter_stereo = [] { return true; };
    env.audio_on = [] { return true; };
    settings_record& s = settings_copy_by_selector(1);
    s.audio_encode_sample_rate_hz = 22050;
    s.audio_encode_stereo_on = 0;
    settings_option_set(1, 8, 20, 0);
    ASSERT_EQ(audio_start(), 0);
    EXPECT_EQ(audio_state.source_snd.size(), size_t(10) * 22050 * 2 / 2);
    env.adapter_stereo = [] { return false; };
    s.audio_encode_stereo_on = 1;
    ASSERT_EQ(audio_start(), 0);
    EXPECT_EQ(audio_state.source_snd.size(), size_t(10) * 22050 * 2 / 2);
    audio_close_buffers();
    audio_check_environment() = audio_check_env{};
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
