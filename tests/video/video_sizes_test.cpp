/*
 * Checks the size arithmetic behind a video job: output and display sizes, rounding to a multiple,
 * crop validity, refused sizes, time scale conversion and automatic deinterlacing. Sizes are
 * written height first and rectangles as top, left, bottom, right. The crop rectangle is global,
 * so a test that depends on it sets it first, while settings are local records. Some of the calls
 * also change the record they are given, and the tests check that too.
 */
#include "video/video_sizes.h"

#include "settings/settings_defaults.h"
#include "settings/settings_record.h"

#include <gtest/gtest.h>

#include <memory>

namespace TEST_FILE_NAMESPACE {

TEST(video_sizes, output_and_display_sizes)
{
    auto setting = std::make_unique<settings_record>();
    video_set_crop_rect({10, 20, 250, 341});
    setting->option_set(3, 3, 0);
    // With the image size off the size comes from the crop: 250 - 10 = 240 high and 341 - 20 = 321
    // wide.
    video_size size = video_get_output_size(*setting);
    EXPECT_EQ(size.height, 240);
    EXPECT_EQ(size.width, 321);
    setting->output_format = 1;
    setting->option_set(3, 3, 1);
    setting->video_encode_image_size_height = 240;
    setting->video_encode_image_size_width = 321;
    struct row {
        int8_t display_at;
        int16_t h, w;
    } rows[] = {{1, 240, 321}, {2, 360, 484}, {3, 480, 644}, {7, 240, 321}};
    // Display size 2 is one and a half times and 3 is double, with the width brought up to a
    // multiple of 4: 321 gives 481 and then 484, or 642 and then 644. Size 1 leaves 321 unrounded,
    // and the unlisted 7 acts like 1.
    for (const row& r : rows) {
        setting->video_encode_display_size_display_at = r.display_at;
        video_size scaled = video_get_scaled_output_size(*setting);
        EXPECT_EQ(scaled.height, r.h) << int(r.display_at);
        EXPECT_EQ(scaled.width, r.w) << int(r.display_at);
    }
    setting->option_set(3, 3, 0);
    setting->video_encode_display_size_display_at = 3;
    // Called for its side effect: with the image size off, it sets the display size in the record
    // back to 1.
    video_get_scaled_output_size(*setting);
    EXPECT_EQ(setting->video_encode_display_size_display_at, 1);
}

TEST(video_sizes, constrained_sizes)
{
    struct row {
        video_size source, target;
        int16_t multiple;
        video_size out;
    } rows[] = {
        {{480, 640}, {240, 320}, 4, {240, 320}},
        {{480, 640}, {960, 1280}, 4, {480, 640}},
        {{482, 643}, {960, 1280}, 4, {480, 640}},
        {{480, 640}, {240, 320}, 16, {240, 320}},
        {{250, 330}, {250, 330}, 16, {240, 320}},
        {{480, 640}, {0, 320}, 4, {0, 320}},
    };
    // A target is held to the source size, then cut down to the multiple: 482 x 643 with multiple
    // 4 gives 480 x 640, and 250 x 330 with 16 gives 240 x 320. A zero side stays zero and is not
    // raised to the multiple.
    for (const row& r : rows) {
        video_size out = video_constrain_size(r.source, r.target, r.multiple);
        EXPECT_EQ(out.height, r.out.height);
        EXPECT_EQ(out.width, r.out.width);
    }
}

TEST(video_sizes, crop_validation)
{
    struct row {
        qt_rect rect;
        bool valid;
    } rows[] = {
        {{0, 0, 480, 640}, true},   {{10, 20, 10, 20}, true}, {{10, 20, 100, 20}, true},
        {{0, 0, 480, 0}, false},    {{-1, 0, 480, 640}, false}, {{0, 0, 481, 640}, false},
        {{0, 30, 480, 20}, false},  {{0, 0, 0, 640}, false},
    };
    // An empty rectangle can pass: {10, 20, 100, 20} has no width but is valid. A right or bottom
    // edge of 0, edges in the wrong order and edges outside the source are refused.
    for (const row& r : rows)
        EXPECT_EQ(video_crop_is_valid(r.rect, 480, 640), r.valid)
            << r.rect.top << "," << r.rect.left << "," << r.rect.bottom << "," << r.rect.right;
    // All zeros means no crop, so the source rectangle becomes the whole picture.
    video_set_crop_rect({0, 0, 0, 0});
    qt_rect whole = vid_get_src_rect(480, 640);
    EXPECT_EQ(whole.bottom, 480);
    EXPECT_EQ(whole.right, 640);
}

TEST(video_sizes, refused_output_sizes_and_safe_time_scales)
{
    EXPECT_EQ(video_check_output_size({240, 320}), 0);
    EXPECT_EQ(video_check_output_size({0, 320}), -999);
    EXPECT_EQ(video_check_output_size({240, 0}), -999);
    EXPECT_EQ(video_check_output_size({-4, 320}), -999);
    EXPECT_EQ(video_check_output_size({240, 5000}), -999);
    // A source time scale of 0 would mean dividing by zero; the value comes back unchanged
    // instead.
    EXPECT_EQ(video_convert_time(1000, 0, 600), 1000);
    // Results go to the nearest unit: 1001 * 600 / 2997 = 200.4 gives 200, and below 20 * 2997 /
    // 600 = 99.9 gives 100.
    EXPECT_EQ(video_convert_time(1001, 2997, 600), 200);
    EXPECT_EQ(video_convert_time(20, 600, 2997), 100);
    auto setting = std::make_unique<settings_record>();
    setting->video_encode_frame_rate_value = 0;
    EXPECT_EQ(video_output_frame_rate(*setting), 0.0);
}

TEST(video_sizes, automatic_deinterlacing_changes_only_the_job_copy)
{
    auto user = std::make_unique<settings_record>();
    auto job = std::make_unique<settings_record>(*user);
    user->option_set(3, 4, 0);
    job->option_set(3, 4, 0);
    video_auto_deinterlace(*job, 480, 240, true);
    EXPECT_TRUE(job->option_is_on(3, 4));
    EXPECT_EQ(job->video_process_deinterlace_type, 2);
    EXPECT_FALSE(user->option_is_on(3, 4));
    auto small = std::make_unique<settings_record>();
    small->option_set(3, 4, 0);
    // This is the same halving as 480 to 240 above, yet deinterlacing stays off, so the ratio
    // alone does not decide; the source height counts as well.
    video_auto_deinterlace(*small, 240, 120, true);
    EXPECT_FALSE(small->option_is_on(3, 4));
}

}  // namespace TEST_FILE_NAMESPACE
