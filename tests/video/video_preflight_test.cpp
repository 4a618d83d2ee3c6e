/*
 * Runs the video preflight on a small job and checks its result code, its video and palette flags,
 * the changes it makes to the process settings record, and its memory estimate. The preflight
 * takes its input struct and an output result, but also reads and writes the global settings
 * record and crop rectangle, so SetUp lays down a baseline and TearDown puts back what other tests
 * could see. Error ids arrive through an installed hook and gather in a vector at file scope,
 * which must be empty before a call whose reports are compared.
 */
#include "video/video_preflight.h"

#include "base/error_hook.h"
#include "settings/settings_defaults.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"
#include "video/video_sizes.h"

#include <gtest/gtest.h>

#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

std::vector<int16_t> g_reports;

class video_preflight_test : public ::testing::Test {
protected:
    video_preflight_input in;

    void SetUp() override
    {
        g_reports.clear();
        // The lambda captures nothing, so the ids go to a vector at file scope; the first argument
        // is dropped.
        error_hook_install(nullptr, [](int16_t, int16_t id) { g_reports.push_back(id); });
        set_curr_deflt(g_settings_current);
        set_curr_deflt(g_settings_process);
        set_curr_deflt(g_settings_item);
        g_settings_process.output_format = 1;
        // Option 2,2 switches the video tracks and 3,3 the image size. With the image size off,
        // the output takes the size of the crop.
        g_settings_process.option_set(2, 2, 1);
        g_settings_process.option_set(3, 3, 0);
        g_settings_process.tracks_video_tracks_action = 2;
        in.source = true;
        in.processed = true;
        in.has_video = true;
        in.source_height = 120;
        in.source_width = 160;
        in.throttle = true;
    }

    void TearDown() override
    {
        error_hook_install(nullptr, nullptr);
        set_curr_deflt(g_settings_process);
        // The preflight leaves its crop rectangle behind in global state; all zeros stands for no
        // crop.
        video_set_crop_rect({0, 0, 0, 0});
    }
};

TEST_F(video_preflight_test, video_on_palette_and_refusals)
{
    struct row {
        const char* name;
        void (*change)(video_preflight_input&, settings_record&);
        int16_t result;
        bool video_on;
        bool palette;
        std::vector<int16_t> reports;
    } rows[] = {
        {"millions of colours", [](video_preflight_input&, settings_record&) {}, 0, true, false, {}},
        {"sound output", [](video_preflight_input&, settings_record& j) { j.output_format = 201; }, 0, false, false, {}},
        {"no video track", [](video_preflight_input& i, settings_record&) { i.has_video = false; }, 0, false, false, {}},
        {"video not re-encoded", [](video_preflight_input& i, settings_record&) { i.processed = false; }, 0, false, false,
         {}},
        {"video tracks copied", [](video_preflight_input&, settings_record& j) { j.tracks_video_tracks_action = 1; }, 0,
         false, false, {}},
        {"video tracks off", [](video_preflight_input&, settings_record& j) { j.option_set(2, 2, 0); }, 0, false, false,
         {}},
        {"256 colours dithered", [](video_preflight_input&, settings_record& j) { j.video_encode_depth_value = 8; }, 0,
         true, true, {}},
        {"256 colours, fast dither",
         [](video_preflight_input&, settings_record& j) {
             j.video_encode_depth_value = 8;
             j.video_encode_dither_mode = 1;
         },
         0, true, false, {}},
        {"256 colours in a preview render",
         [](video_preflight_input& i, settings_record& j) {
             j.video_encode_depth_value = 8;
             i.preview_render = true;
         },
         0, true, false, {}},
        {"numeric crop past the bottom",
         [](video_preflight_input&, settings_record& j) {
             // With 120 source rows, top 100 and bottom 40 give no usable crop. The call answers
             // -999 and reports 2224 once, yet video_on stays true, unlike the missing source,
             // which answers -1 with no report.
             j.option_set(3, 2, 1);
             j.video_process_crop_type = 2;
             j.video_process_crop_coordinates_top = 100;
             j.video_process_crop_coordinates_bottom = 40;
         },
         -999, true, false, {2224}},
        {"no source", [](video_preflight_input& i, settings_record&) { i.source = false; }, -1, false, false, {}},
    };
    for (const row& r : rows) {
        // gtest runs SetUp once per test, so the loop runs it again. Without it the sound format
        // 201 set by the second row would still be in the record for the third, and old reports
        // would be compared with new ones.
        SetUp();
        r.change(in, g_settings_process);
        video_preflight_result result;
        EXPECT_EQ(video_preflight(in, &result), r.result) << r.name;
        EXPECT_EQ(result.video_on, r.video_on) << r.name;
        EXPECT_EQ(result.palette_wanted, r.palette) << r.name;
        EXPECT_EQ(g_reports, r.reports) << r.name;
        // With video off nothing may be asked for; amounts for jobs with video are checked in the
        // next test.
        if (!r.video_on) {
            EXPECT_EQ(result.need, 0) << r.name;
        }
    }
}

TEST_F(video_preflight_test, the_job_copy_is_adjusted_and_the_need_estimated)
{
    // 640 x 480 encoded at 320 x 240: one field is kept, in the job copy only.
    in.source_height = 480;
    in.source_width = 640;
    // A reference to the global record, not a copy, so what the preflight writes there shows up in
    // the checks below.
    settings_record& job = g_settings_process;
    job.option_set(3, 3, 1);
    job.video_encode_image_size_height = 240;
    job.video_encode_image_size_width = 320;
    job.video_encode_image_size_scale_quality = 1;
    // Deinterlacing starts off, so finding it on after the call proves that the preflight switched
    // it on.
    job.option_set(3, 4, 0);
    job.begin_end_video_fade_in = 0;
    // A duration left over from a fade that is switched off; the preflight has to clear it to 0.
    job.begin_end_video_fade_in_duration = 20000;
    job.palette_colors = 0;
    const int16_t before = g_settings_current.video_process_deinterlace_type;
    video_preflight_result result;
    ASSERT_EQ(video_preflight(in, &result), 0);
    EXPECT_TRUE(job.option_is_on(3, 4));
    EXPECT_EQ(job.video_process_deinterlace_type, 2);
    EXPECT_EQ(g_settings_current.video_process_deinterlace_type, before);
    EXPECT_EQ(job.begin_end_video_fade_in_duration, 0);
    EXPECT_EQ(job.palette_colors, 2);
    // Two 32-bit source buffers at the larger of source and output.
    EXPECT_EQ(result.need, 2 * 4 * 640 * 480);
    // The after buffer without the drawing throttle, the sinc tables and intermediate rows.
    in.throttle = false;
    job.video_encode_image_size_scale_quality = 2;
    // This second call runs on the record the first one already adjusted, as SetUp is not repeated
    // here.
    ASSERT_EQ(video_preflight(in, &result), 0);
    // 2,457,600 for the source buffers, 307,200 for the after buffer, 614,400 for the intermediate
    // rows and 128,000 + 96,000 for the tables make 3,603,200 bytes.
    EXPECT_EQ(result.need, 2 * 4 * 640 * 480 + 4 * 320 * 240 + 4 * 640 * 240 + 400 * 320 + 400 * 240);
    // The whole source is the crop when the item does not crop.
    const qt_rect crop = video_get_crop_rect();
    EXPECT_EQ(crop.bottom, 480);
    EXPECT_EQ(crop.right, 640);
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
