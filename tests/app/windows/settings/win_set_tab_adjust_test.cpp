#include "win_set_tab_image_fixture.h"

#include "app/windows/settings/win_set_tab_adjust.h"
#include "engine/quicktime/qtfx.h"
#include "settings/settings_formats.h"

namespace TEST_FILE_NAMESPACE {

using namespace picture_test;

namespace {
constexpr int16_t black_restore = 4, effects = 8;
}

// Each slider stores into its own amount only; black and white restore keep amount (control
// 2) and smoothness (control 4) apart.
TEST_F(picture_tab, each_slider_stores_its_own_amount)
{
    struct row {
        int16_t item, control;
        int32_t value;
        int16_t settings_record::*field;
    };
    const row rows[] = {
        {1, 1, 40, &settings_record::video_process_gamma_amount},
        {2, 1, -30, &settings_record::video_process_brightness_amount},
        {3, 1, 25, &settings_record::video_process_contrast_amount},
        {4, 2, 60, &settings_record::video_process_black_restore_amount},
        {4, 4, 70, &settings_record::video_process_black_restore_smoothness},
        {5, 2, 15, &settings_record::video_process_white_restore_amount},
        {5, 4, 35, &settings_record::video_process_white_restore_smoothness},
        {6, 1, -90, &settings_record::video_process_hue_amount},
        {7, 1, 55, &settings_record::video_process_saturation_amount},
    };
    open_tab(4);
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.item) + "/" + std::to_string(r.control));
        const settings_record before = current();
        choose(r.item, r.control, r.value);
        EXPECT_EQ(current().*r.field, r.value);
        for (const row& other : rows) {
            if (other.field != r.field) {
                EXPECT_EQ(current().*other.field, before.*other.field);
            }
        }
    }
    // A value past the field's 16 bits is not wrapped into it.
    report(1, 1, 70000);
    EXPECT_EQ(current().video_process_gamma_amount, 40);
    // The sliders show the stored amounts when the tab is built again.
    open_tab(4);
    EXPECT_EQ(value(black_restore, 2), 60);
    EXPECT_EQ(value(black_restore, 4), 70);
    EXPECT_EQ(value(6, 1), -90);
}

// Switching black restore off hides its four controls and keeps the group and its check box.
TEST_F(picture_tab, black_restore_off_keeps_the_group_and_hides_its_controls)
{
    open_tab(4);
    EXPECT_EQ(shown_controls(black_restore), (std::vector<int16_t>{1, 2, 3, 4}));
    toggle_group(black_restore, false);
    EXPECT_FALSE(current().option_is_on(4, 4));
    EXPECT_TRUE(group_shown(black_restore));
    const win_set_group& g = *win_set_group_at(black_restore);
    EXPECT_EQ(g.wanted & 0x1Eu, 0u);
    EXPECT_TRUE(ditem_get(index(black_restore, 0))->visible);
    for (int16_t k = 1; k <= 4; ++k)
        EXPECT_FALSE(ditem_get(index(black_restore, k))->visible) << k;
}

// The effects group: hidden for a batch item's own setting; four effects for QuickTime
// output, three for any other (the fourth's controls are left as they were); an effect
// switched on shows its parameter button and name.
TEST_F(picture_tab, the_effects_group_follows_the_target_and_the_output)
{
    open_tab(4, 2);
    EXPECT_FALSE(group_shown(effects));
    EXPECT_TRUE(shown_controls(effects).empty());
    EXPECT_TRUE(group_shown(1));

    current().output_format = settings_fmt::quicktime;
    open_tab(4);
    EXPECT_TRUE(group_shown(effects));
    EXPECT_EQ(shown_controls(effects), (std::vector<int16_t>{1, 4, 7, 10}));
    choose(effects, 7, 1);
    EXPECT_EQ(current().video_process_quicktime_effects_enabled[2], 1);
    EXPECT_EQ(shown_controls(effects), (std::vector<int16_t>{1, 4, 7, 8, 9, 10}));
    // No effect is installed here: the parameter button leaves the setting as it was, and the
    // effect has no name to show.
    const settings_record before = current();
    choose(effects, 8, 2);
    EXPECT_EQ(current().handles[settings_h_effect3], before.handles[settings_h_effect3]);
    EXPECT_EQ(text(effects, 9), "");

    current().output_format = settings_fmt::avi;
    win_set_adjust_refresh(effects);
    EXPECT_EQ(shown_controls(effects), (std::vector<int16_t>{1, 4, 7, 8, 9, 10}));  // 10 left as it was
    current().output_format = settings_fmt::avi;
    open_tab(4);
    EXPECT_EQ(shown_controls(effects), (std::vector<int16_t>{1, 4, 7, 8, 9}));
    toggle_group(effects, false);
    EXPECT_TRUE(shown_controls(effects).empty());
    EXPECT_EQ(win_set_group_at(effects)->wanted & ~1u, 0u);
}

}  // namespace TEST_FILE_NAMESPACE
