#include "win_set_tab_image_fixture.h"

#include "settings/settings_formats.h"
#include "settings/settings_option.h"
#include "platform/toolbox/tb_alias.h"

#include <fstream>

namespace TEST_FILE_NAMESPACE {

using namespace picture_test;

namespace {

constexpr int16_t tv = 1, crop = 2, size = 3, deinterlace = 4, telecine = 5, blur = 6, mask = 9, watermark = 10,
                  still = 11;

// Aspect pop-up entries.
constexpr int32_t source_entry = 1, four_three = 3, sixteen_nine = 4, custom = 5, none_entry = 6;

struct picture_source_stub {
    static inline std::vector<qt_rect> marquees;
    static bool picture(int16_t* height, int16_t* width, qt_rect* manual)
    {
        *height = 480;
        *width = 640;
        *manual = qt_rect{10, 20, 470, 620};
        return true;
    }
    static void set_marquee(const qt_rect& r) { marquees.push_back(r); }
};

}  // namespace

// The width and height fields with the aspect constraint: the other side is derived, a side
// outside 0..9999 is refused and the field shows the stored side again, and a width whose
// derived height would pass 9999 keeps the old width and derives the height from it.
TEST_F(picture_tab, the_aspect_constraint_derives_the_other_side_and_refuses_sizes_past_9999)
{
    struct row {
        const char* what;
        int32_t entry;  // aspect pop-up entry chosen first; 0: a custom ratio of 1:100 stored
        int16_t stored_width;
        const char* typed_width;
        int16_t width, height;  // stored afterwards
        const char* width_field;
        const char* height_field;
    };
    const row rows[] = {
        {"4:3", four_three, 640, "320", 320, 240, "320", "240"},
        {"16:9", sixteen_nine, 640, "320", 320, 180, "320", "180"},
        {"past 9999", four_three, 640, "10000", 640, 480, "640", "480"},
        {"negative", four_three, 640, "-4", 640, 480, "640", "480"},
        {"still typing", four_three, 640, "32a", 640, 480, "32a", "480"},
        {"height past 9999", 0, 64, "200", 64, 6400, "64", "6400"},
        {"source proportions without an input window", source_entry, 640, "320", 320, 480, "320", "480"},
        {"none", none_entry, 640, "320", 320, 480, "320", "480"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        current().output_format = settings_fmt::quicktime;
        current().video_encode_image_size_width = r.stored_width;
        current().video_encode_image_size_height = 480;
        current().video_encode_image_size_ratio_code = 0;
        open_tab(3);
        if (r.entry) {
            choose(size, 5, r.entry);
            current().video_encode_image_size_height = 480;  // as stored before the width is typed
            win_set_image_refresh(size);
        } else {
            current().video_encode_image_size_ratio_code = 3;
            current().video_encode_image_size_ratio_width = 10000;
            current().video_encode_image_size_ratio_height = 1000000;
        }
        type(size, 1, r.typed_width);
        EXPECT_EQ(current().video_encode_image_size_width, r.width);
        EXPECT_EQ(current().video_encode_image_size_height, r.height);
        EXPECT_EQ(text(size, 1), r.width_field);
        EXPECT_EQ(text(size, 2), r.height_field);
    }
}

// The height field derives the width through the same ratio.
TEST_F(picture_tab, a_typed_height_derives_the_width)
{
    current().output_format = settings_fmt::quicktime;
    open_tab(3);
    choose(size, 5, sixteen_nine);
    type(size, 2, "360");
    EXPECT_EQ(current().video_encode_image_size_width, 640);
    EXPECT_EQ(current().video_encode_image_size_height, 360);
    EXPECT_EQ(text(size, 1), "640");
}

// The custom ratio is asked for: OK stores it as mode 3; Cancel keeps the mode and its
// entry, and the height is derived again from the width field either way.
TEST_F(picture_tab, the_custom_aspect_is_asked_for_and_cancelling_keeps_the_entry)
{
    current().output_format = settings_fmt::quicktime;
    current().video_encode_image_size_width = 400;
    current().video_encode_image_size_height = 100;
    open_tab(3);
    choose(size, 5, four_three);
    ASSERT_EQ(current().video_encode_image_size_ratio_code, 4);
    EXPECT_EQ(current().video_encode_image_size_height, 300);

    current().video_encode_image_size_height = 100;
    dialogs().answer = [](const w32_modal_request&, std::string*) { return IDCANCEL; };
    choose(size, 5, custom);
    ASSERT_EQ(dialogs().seen.size(), 1u);
    EXPECT_EQ(dialogs().seen[0].kind, "ratio_box");
    EXPECT_EQ(dialogs().seen[0].text, "Enter the width and height proportions of the picture:");
    EXPECT_EQ(current().video_encode_image_size_ratio_code, 4);
    EXPECT_EQ(value(size, 5), four_three);
    EXPECT_EQ(current().video_encode_image_size_height, 300);

    dialogs().answer = [](const w32_modal_request&, std::string* answer) {
        *answer = "2:1";
        return IDOK;
    };
    choose(size, 5, custom);
    EXPECT_EQ(current().video_encode_image_size_ratio_code, 3);
    EXPECT_EQ(current().video_encode_image_size_ratio_width, 20000);
    EXPECT_EQ(current().video_encode_image_size_ratio_height, 10000);
    EXPECT_EQ(current().video_encode_image_size_height, 200);
    win_set_image_refresh(size);
    EXPECT_EQ(value(size, 5), custom);
}

// Numbers past what their field keeps are refused and the field shows the stored value; a
// value is never wrapped into a narrower field.
TEST_F(picture_tab, numbers_past_their_fields_width_are_refused_and_the_field_restored)
{
    struct row {
        uint8_t format;
        int16_t item, control;
        const char* typed;
        const char* shown_after;
    };
    const row rows[] = {
        {settings_fmt::mpeg1, size, 11, "70000", "352"},
        {settings_fmt::mpeg1, size, 12, "-1", "240"},
        {settings_fmt::mpeg1, size, 11, "99999999999999", "352"},
        {settings_fmt::quicktime, crop, 2, "40000", "7"},
        {settings_fmt::quicktime, still, 3, "300", "5"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.typed) + " into " + std::to_string(r.item) + "/" + std::to_string(r.control));
        current().output_format = r.format;
        current().option_set(1, 22, 0);
        current().video_encode_image_size_width = 352;
        current().video_encode_image_size_height = 240;
        current().video_process_crop_type = 2;
        current().video_process_crop_coordinates_left = 7;
        current().video_process_still_source_type = 1;
        current().video_process_still_source_count = 5;
        g_media_out.format_still = r.item == still;
        const settings_record before = current();
        open_tab(3);
        ASSERT_TRUE(wanted(r.item, r.control));
        type(r.item, r.control, r.typed);
        EXPECT_EQ(text(r.item, r.control), r.shown_after);
        EXPECT_EQ(current().video_encode_image_size_width, before.video_encode_image_size_width);
        EXPECT_EQ(current().video_encode_image_size_height, before.video_encode_image_size_height);
        EXPECT_EQ(current().video_encode_display_size_width, before.video_encode_display_size_width);
        EXPECT_EQ(current().video_process_crop_coordinates_left, 7);
        EXPECT_EQ(current().video_process_still_source_count, 5);
    }
    // Within range the MPEG fields set image and display size together.
    current().output_format = settings_fmt::mpeg1;
    open_tab(3);
    type(size, 11, "480");
    EXPECT_EQ(current().video_encode_image_size_width, 480);
    EXPECT_EQ(current().video_encode_display_size_width, 480);
}

// Numeric crop: the insets are stored as typed (the job's own check refuses a crop outside
// the picture), while the rectangle handed to the input window's marquee stays inside it.
TEST_F(picture_tab, the_crop_marquee_stays_inside_the_picture_whatever_the_insets)
{
    struct row {
        int16_t top, left, bottom, right;
        qt_rect marquee;
    };
    const row rows[] = {
        {10, 20, 30, 40, {10, 20, 450, 600}},
        {0, 0, 0, 0, {0, 0, 480, 640}},
        {300, 0, 300, 0, {300, 0, 300, 640}},   // insets crossing: an empty rectangle, not an inverted one
        {-5, -9, -1, -2, {0, 0, 480, 640}},     // negative insets: the picture's edge
        {900, 700, 10, 10, {480, 640, 480, 640}},
    };
    for (const row& r : rows) {
        const qt_rect got = win_set_numeric_crop_rect(r.top, r.left, r.bottom, r.right, 480, 640);
        EXPECT_EQ(got.top, r.marquee.top);
        EXPECT_EQ(got.left, r.marquee.left);
        EXPECT_EQ(got.bottom, r.marquee.bottom);
        EXPECT_EQ(got.right, r.marquee.right);
        EXPECT_LE(got.top, got.bottom);
        EXPECT_LE(got.left, got.right);
    }

    static const win_set_picture_source source{picture_source_stub::picture, picture_source_stub::set_marquee,
                                               nullptr};
    win_set_picture_source_install(&source);
    picture_source_stub::marquees.clear();
    current().video_process_crop_type = 1;
    open_tab(3);
    EXPECT_EQ(shown_controls(crop), std::vector<int16_t>{1});
    choose(crop, 1, 2);
    EXPECT_EQ(shown_controls(crop), (std::vector<int16_t>{1, 2, 3, 4, 5}));
    type(crop, 2, "700");  // left past the picture's width
    type(crop, 4, "-30");
    EXPECT_EQ(current().video_process_crop_coordinates_left, 700);
    EXPECT_EQ(current().video_process_crop_coordinates_right, -30);
    choose(crop, 1, 1);
    choose(crop, 1, 2);
    ASSERT_EQ(picture_source_stub::marquees.size(), 3u);
    EXPECT_EQ(picture_source_stub::marquees[1].left, 20);  // manual: the source's own crop
    EXPECT_EQ(picture_source_stub::marquees[1].right, 620);
    const qt_rect numeric = picture_source_stub::marquees[2];
    EXPECT_EQ(numeric.left, 640);
    EXPECT_EQ(numeric.right, 640);
    EXPECT_LE(numeric.top, numeric.bottom);
}

// Inverse telecine switches the telecine group off in the current setting and its check box
// with it; the fallback replaces the adaptive box.
TEST_F(picture_tab, inverse_telecine_switches_telecine_off)
{
    open_tab(3);
    ASSERT_TRUE(win_set_group_at(telecine)->on);
    choose(deinterlace, 1, 4);
    EXPECT_EQ(current().video_process_deinterlace_type, 4);
    EXPECT_FALSE(settings_option_is_on(settings_sel_current, 3, 5));
    EXPECT_EQ(ditem_get_value(win_set_find_control(telecine, 0)), 0);
    EXPECT_EQ(shown_controls(deinterlace), (std::vector<int16_t>{1, 3, 4}));
    choose(deinterlace, 1, 1);
    EXPECT_EQ(shown_controls(deinterlace), (std::vector<int16_t>{1, 2}));
    EXPECT_FALSE(settings_option_is_on(settings_sel_current, 3, 5));
}

// The blur radius is shown in tenths: 1.5 as 15; moving the slider to 7 stores 0.7, which
// shows as 7 again.
TEST_F(picture_tab, the_blur_radius_is_shown_and_stored_in_tenths)
{
    current().video_process_blur_type = 4;
    current().video_process_blur_radius = 1.5f;
    open_tab(3);
    EXPECT_EQ(value(blur, 2), 15);
    EXPECT_EQ(shown_controls(blur), (std::vector<int16_t>{1, 2, 3, 4, 5}));
    choose(blur, 2, 7);
    EXPECT_FLOAT_EQ(current().video_process_blur_radius, 0.7f);
    win_set_image_refresh(blur);
    EXPECT_EQ(value(blur, 2), 7);
    choose(blur, 1, 2);
    EXPECT_EQ(shown_controls(blur), std::vector<int16_t>{1});
}

// What the tab offers by output: a still image hides the static mask and shows the still
// source; MPEG shows the TV standard; a Video CD hides the image size.
TEST_F(picture_tab, the_groups_offered_follow_the_output)
{
    struct row {
        const char* what;
        uint8_t format;
        bool still_output;
        bool vcd;
        std::vector<int16_t> shown_groups;
    };
    const row rows[] = {
        {"QuickTime movie", settings_fmt::quicktime, false, false, {2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"still image", settings_fmt::jpeg, true, false, {2, 3, 4, 5, 6, 7, 8, 10, 11}},
        {"MPEG-1", settings_fmt::mpeg1, false, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"Video CD", settings_fmt::mpeg1, false, true, {1, 2, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        current().output_format = r.format;
        current().option_set(1, 22, r.vcd ? 1 : 0);
        g_media_out.format_still = r.still_output;
        open_tab(3);
        std::vector<int16_t> shown;
        for (int16_t item = 1; item <= 11; ++item)
            if (group_shown(item))
                shown.push_back(item);
        EXPECT_EQ(shown, r.shown_groups);
    }
    // MPEG-1: the MPEG size fields and the aspect list instead of the width and height.
    current().output_format = settings_fmt::mpeg1;
    current().option_set(1, 22, 0);
    g_media_out.format_still = false;
    open_tab(3);
    EXPECT_EQ(shown_controls(size), (std::vector<int16_t>{4, 5, 7, 8, 11, 12, 14, 15}));
    // QuickTime with a custom display size: its two fields.
    current().output_format = settings_fmt::quicktime;
    current().video_encode_display_size_display_at = 4;
    open_tab(3);
    EXPECT_EQ(shown_controls(size), (std::vector<int16_t>{1, 2, 4, 5, 7, 8, 9, 10, 18, 19}));
}

// PAL sets the picture size and frame rate of PAL outside MPEG output.
TEST_F(picture_tab, the_tv_standard_sets_size_and_rate)
{
    current().output_format = settings_fmt::quicktime;
    open_tab(3);
    choose(tv, 1, 2);
    EXPECT_EQ(current().video_encode_ntsc_or_pal_format, 2);
    EXPECT_EQ(current().video_encode_image_size_width, 720);
    EXPECT_EQ(current().video_encode_image_size_height, 576);
    EXPECT_EQ(current().video_encode_frame_rate_value, 250000);
    EXPECT_EQ(current().video_encode_mpeg_mpeg1_aspect_ratio, 9375);
    choose(tv, 1, 1);
    EXPECT_EQ(current().video_encode_image_size_height, 480);
    EXPECT_EQ(current().video_encode_frame_rate_value, 300000);
}

// The watermark belongs to the current setting even while the window edits a batch item's
// own setting; the static mask to the edited one. The group shows the file's name.
TEST_F(picture_tab, a_watermark_chosen_for_a_batch_item_goes_into_the_current_setting)
{
    const std::string png = (dir_ / "logo.png").string();
    std::ofstream(png) << "png";
    dialogs().answer = [png](const w32_modal_request& request, std::string* answer) {
        if (std::string(request.kind) != "open_file")
            return IDCANCEL;
        *answer = png;
        return IDOK;
    };
    open_tab(3, 2);
    choose(watermark, 1, 2);
    ASSERT_NE(current().handles[settings_h_watermark], nullptr);
    EXPECT_EQ(item_copy().handles[settings_h_watermark], nullptr);
    EXPECT_EQ(text(watermark, 2), "logo.png");
    ASSERT_FALSE(dialogs().seen.empty());
    EXPECT_EQ(dialogs().seen[0].kind, "open_file");

    choose(mask, 1, 2);
    EXPECT_NE(item_copy().handles[settings_h_static_mask], nullptr);
    EXPECT_EQ(current().handles[settings_h_static_mask], nullptr);
    EXPECT_EQ(text(mask, 2), "logo.png");
}

// A file that cannot be kept clears the reference kept before and says which file it was,
// so the group's empty name is not taken for success.
TEST_F(picture_tab, a_file_that_cannot_be_kept_clears_the_reference_and_names_the_file)
{
    const std::string png = (dir_ / "logo.png").string();
    std::ofstream(png) << "png";
    tb_fsspec good{};
    ASSERT_EQ(tb_make_fsspec_path(png.c_str(), &good), 0);
    open_tab(3);
    ASSERT_TRUE(win_set_image_store_file(watermark, good));
    ASSERT_NE(current().handles[settings_h_watermark], nullptr);

    tb_fsspec gone = good;
    const std::string missing = (dir_ / "gone" / "logo.png").string();
    gone.name[0] = static_cast<unsigned char>(missing.size());
    std::memcpy(gone.name + 1, missing.data(), missing.size());
    dialogs().answer = [](const w32_modal_request&, std::string*) { return IDOK; };
    EXPECT_FALSE(win_set_image_store_file(watermark, gone));
    EXPECT_EQ(current().handles[settings_h_watermark], nullptr);
    ASSERT_EQ(dialogs().seen.size(), 1u);
    EXPECT_NE(dialogs().seen[0].text.find(missing), std::string::npos) << dialogs().seen[0].text;
    win_set_image_refresh(watermark);
    EXPECT_EQ(text(watermark, 2), "");
}

// The still source: the frame count only for an enhanced still.
TEST_F(picture_tab, the_still_source_offers_the_frame_count_for_an_enhanced_still)
{
    g_media_out.format_still = true;
    current().output_format = settings_fmt::jpeg;
    open_tab(3);
    EXPECT_EQ(shown_controls(still), std::vector<int16_t>{1});
    choose(still, 1, 2);
    EXPECT_EQ(current().video_process_still_source_type, 1);
    EXPECT_EQ(shown_controls(still), (std::vector<int16_t>{1, 2, 3}));
    type(still, 3, "12");
    EXPECT_EQ(current().video_process_still_source_count, 12);
}

}  // namespace TEST_FILE_NAMESPACE

namespace TEST_FILE_NAMESPACE {

using namespace picture_test;

// A custom display size starts from the size the display choice gave, and its fields are
// taken only while the choice is custom.
TEST_F(picture_tab, a_custom_display_size_starts_from_the_chosen_one)
{
    current().output_format = settings_fmt::quicktime;
    current().video_encode_image_size_width = 320;
    current().video_encode_image_size_height = 240;
    current().video_encode_display_size_display_at = 3;  // 200 %
    current().video_encode_display_size_width = 1;
    current().video_encode_display_size_height = 1;
    open_tab(3);
    choose(3, 10, 4);
    EXPECT_EQ(current().video_encode_display_size_display_at, 4);
    EXPECT_EQ(current().video_encode_display_size_width, 640);
    EXPECT_EQ(current().video_encode_display_size_height, 480);
    EXPECT_EQ(text(3, 18), "640");
    type(3, 18, "700");
    EXPECT_EQ(current().video_encode_display_size_width, 700);
    choose(3, 10, 1);
    EXPECT_FALSE(wanted(3, 18));
    type(3, 18, "800");
    EXPECT_EQ(current().video_encode_display_size_width, 700);
}

// A pop-up or slider value past its setting field's width is not stored (never wrapped).
TEST_F(picture_tab, control_values_past_their_fields_width_are_not_stored)
{
    open_tab(3);
    const settings_record before = current();
    report(4, 1, 260);   // deinterlace type, 8 bits
    report(8, 1, 256);   // noise-reduction type, 8 bits
    report(6, 1, 40000); // blur type, 16 bits
    report(2, 1, -1);    // crop type, 8 bits
    EXPECT_EQ(current().video_process_deinterlace_type, before.video_process_deinterlace_type);
    EXPECT_EQ(current().video_process_noise_reduction_type, before.video_process_noise_reduction_type);
    EXPECT_EQ(current().video_process_blur_type, before.video_process_blur_type);
    EXPECT_EQ(current().video_process_crop_type, before.video_process_crop_type);
}

}  // namespace TEST_FILE_NAMESPACE
