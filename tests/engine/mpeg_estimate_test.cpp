// The output size estimate of an MPEG job: the setting's video rate while video is on, plus its
// sound's bits a second over 8 while sound is on, kept as the job's average rate.
#include "engine/media_out.h"
#include "engine/mpeg/mpeg_backend.h"
#include "engine/output_backends.h"
#include "engine/time_stats.h"
#include "settings/settings_record.h"

#include <gtest/gtest.h>

namespace TEST_FILE_NAMESPACE {

TEST(mpeg_estimate, the_estimate_is_the_setting_s_rates_of_the_streams_that_are_on)
{
    const settings_record saved = g_settings_process;
    mpeg_backend_install();
    const struct {
        uint8_t format;
        bool video, audio;
        int32_t expected;
    } cases[] = {
        {51, true, true, 150000 + 28000},
        {52, true, false, 150000},
        {51, false, true, 28000},  // 224,000 bit/s of Layer II alone
        {52, false, false, 0},
    };
    for (const auto& c : cases) {
        g_settings_process.output_format = c.format;
        g_settings_process.video_encode_data_rate_bytes_per_second = 150000;
        g_settings_process.audio_encode_data_rate_bits_per_second = 224000;
        g_media_out.video_on = c.video;
        g_media_out.audio_on = c.audio;
        g_time_stats.avg_rate = -1;
        EXPECT_EQ(media_out_estimate_size(), c.expected) << int(c.format) << c.video << c.audio;
        EXPECT_EQ(g_time_stats.avg_rate, c.expected);
        // The live rate of an MPEG job is that estimate.
        EXPECT_EQ(media_out_data_rate(), c.expected);
    }
    // Another format keeps the average it has.
    g_settings_process.output_format = 10;
    g_time_stats.avg_rate = 1234;
    EXPECT_EQ(media_out_estimate_size(), 1234);
    output_backends_reset();
    g_settings_process = saved;
    g_media_out = {};
    g_time_stats = {};
}

}  // namespace TEST_FILE_NAMESPACE
