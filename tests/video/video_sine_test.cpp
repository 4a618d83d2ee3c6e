#include "video/video_sine.h"

#include "framework/video_gworld.h"
#include "settings/settings_record.h"
#include "video/video_path.h"
#include "video/video_sizes.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace TEST_FILE_NAMESPACE {

TEST(video_sine, column_table_of_a_halving)
{
    video_clear_bitmap_state();
    ASSERT_TRUE(sc_sine_setup_h(640, 320, 2.0f));
    const sine_column_record& first = g_sine_scaler.columns[0];
    EXPECT_EQ(first.first, 0);
    EXPECT_EQ(first.taps, 5);
    ASSERT_EQ(first.weights.size(), 5u);
    int sum = std::accumulate(first.weights.begin(), first.weights.end(), 0);
    EXPECT_NEAR(sum, 16384, 8);
    // Every column's taps stay inside the source.
    for (const sine_column_record& rec : g_sine_scaler.columns) {
        EXPECT_GE(rec.first, 0);
        EXPECT_LE(rec.first + rec.taps, 640);
        EXPECT_EQ(rec.taps, static_cast<int32_t>(rec.weights.size()));
    }
}

TEST(video_sine, equal_widths_keep_the_centre_tap)
{
    ASSERT_TRUE(sc_sine_setup_h(100, 100, 2.0f));
    const sine_column_record& rec = g_sine_scaler.columns[50];
    int centre = 50 - rec.first;
    for (int t = 0; t < rec.taps; ++t)
        EXPECT_EQ(rec.weights[static_cast<size_t>(t)], t == centre ? 16384 : 0) << t;
}

TEST(video_sine, row_table_narrows_at_the_edges)
{
    ASSERT_TRUE(sc_sine_setup_v(480, 240, 640, 2.0f));
    EXPECT_EQ(g_sine_scaler.rows.size(), 240u);
    for (const sine_row_record& rec : g_sine_scaler.rows)
        for (int32_t off : rec.offsets) {
            EXPECT_GE(off, 0);
            EXPECT_LT(off, 480 * 640);
        }
    EXPECT_EQ(g_sine_scaler.rows[0].offsets[0], 0);
}

namespace {

std::vector<int16_t> g_status_shown;

// A job scaling a 32 x 24 crop: accurate or not, image size on or off, one field kept or not.
struct source_case {
    uint8_t quality;
    bool image_size;
    uint8_t deinterlace;  // 0: off, else the kept-field type
    bool watermark;
    bool tables;
    bool one_field;
};

}  // namespace

// The engine's source buffer gets the scaler's tables only when the job scales accurately;
// the one-field mode follows keep-one-field deinterlacing; the set-up says so in the process
// window and clears it; a refused buffer answers -1 (reported as 2228 by the video path).
TEST(video_sine, source_set_up_follows_the_job)
{
    const source_case cases[] = {
        {2, true, 0, false, true, false},  {1, true, 0, false, false, false}, {2, false, 0, false, true, false},
        {2, true, 2, false, true, true},   {2, true, 3, true, true, false},   {2, true, 1, false, true, false},
    };
    const video_engine_hooks saved = video_installed_engine_hooks();
    const settings_record saved_job = g_settings_process;
    video_engine_hooks hooks;
    hooks.show_status_text = [](int16_t id) { g_status_shown.push_back(id); };
    video_set_engine_hooks(hooks);
    video_set_crop_rect({10, 20, 34, 52});
    const qt_rect output = {0, 0, 48, 64};
    qt_gworld buffer = nullptr;
    ASSERT_EQ(video_new_gworld(&buffer, output, 32, nullptr), 0);
    settings_record& job = g_settings_process;
    for (const source_case& c : cases) {
        g_status_shown.clear();
        video_clear_bitmap_state();
        job.video_encode_image_size_scale_quality = c.quality;
        job.option_set(3, 3, c.image_size);
        job.option_set(3, 4, c.deinterlace != 0);
        job.video_process_deinterlace_type = c.deinterlace;
        job.option_set(3, 10, c.watermark);
        EXPECT_EQ(vid_sine_setup_source(buffer, output), 0);
        EXPECT_EQ(g_sine_scaler.ready != 0, c.tables) << int(c.quality) << c.image_size;
        EXPECT_EQ(g_sine_scaler.one_field != 0, c.one_field) << int(c.deinterlace);
        const std::vector<int16_t> shown = c.tables ? std::vector<int16_t>{1963, 0} : std::vector<int16_t>{};
        EXPECT_EQ(g_status_shown, shown);
    }
    job.video_encode_image_size_scale_quality = 2;
    video_clear_bitmap_state();
    EXPECT_EQ(vid_sine_setup_source(nullptr, output), -1);
    EXPECT_EQ(g_sine_scaler.ready, 0);
    video_dispose_gworld(&buffer);
    video_clear_bitmap_state();
    video_set_engine_hooks(saved);
    video_set_crop_rect({0, 0, 0, 0});
    job = saved_job;
}

}  // namespace TEST_FILE_NAMESPACE
