/*
 * Checks the batch window's helpers by calling them directly, with no window shown: fitting a
 * picture into a box, reading a chosen-files buffer, keeping the status text and filling the
 * summary box. The file list, status text and current settings outlive a single call, so the order
 * of calls within a test matters. The summary test also installs services and changes the shared
 * settings record, then removes the batch services and resets the record before it ends.
 */
#include "app/commands/win_process.h"

#include "app/commands/win_process_batch.h"
#include "app/start/app_settings_wiring.h"
#include "batch/batch_wiring.h"
#include "engine/batch_check.h"
#include "settings/settings_defaults.h"
#include "settings/settings_record.h"
#include "settings/settings_summary.h"

#include <gtest/gtest.h>

#include <string>

namespace TEST_FILE_NAMESPACE {

TEST(win_process, a_picture_shrinks_to_fit_and_is_never_enlarged)
{
    // Rectangles are top, left, bottom, right, so the bounds are 160 high and 433 wide. The
    // tighter side sets the scale and fractions are dropped: 240 by 320 high and wide gives 320 *
    // 160 / 240 = 213, while a width of 1000 gives a height of 100 * 433 / 1000 = 43. An empty
    // source must give an empty result.
    struct row {
        win_rect source;
        win_rect bounds;
        int16_t width, height;
    } rows[] = {
        {{0, 0, 240, 320}, {0, 0, 160, 433}, 213, 160},
        {{0, 0, 50, 100}, {0, 0, 160, 433}, 100, 50},
        {{10, 20, 490, 660}, {0, 0, 160, 433}, 213, 160},  // moved to (0, 0) first
        {{0, 0, 100, 1000}, {0, 0, 160, 433}, 433, 43},
        {{0, 0, 0, 0}, {0, 0, 160, 433}, 0, 0},
    };
    for (const row& r : rows) {
        win_rect b = r.bounds;
        win_process_fit_rect(r.source, &b);
        EXPECT_EQ(b.left, 0);
        EXPECT_EQ(b.top, 0);
        EXPECT_EQ(b.right, r.width) << r.source.right;
        EXPECT_EQ(b.bottom, r.height) << r.source.right;
    }
}

TEST(win_process, chosen_files_are_counted_and_named)
{
    // A folder, then bare names, each ended by a null; the literal's own terminator adds the empty
    // string that closes the list, and sizeof counts it.
    const char multiple[] = "/m\0a.mov\0b.mov\0";
    win_process_set_selected_files(multiple, sizeof multiple);
    EXPECT_EQ(win_process_count_selected_files(), 2);
    char path[256];
    ASSERT_EQ(win_process_get_selected_file(2, path, sizeof path), 0);
    EXPECT_STREQ(path, "/m/b.mov");
    // Numbering starts at 1, so 3 and 0 both fall outside two files; a failed call also empties
    // the caller's buffer.
    EXPECT_EQ(win_process_get_selected_file(3, path, sizeof path), -1);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(win_process_get_selected_file(0, path, sizeof path), -1);

    const char single[] = "/m/only.mov\0";
    win_process_set_selected_files(single, sizeof single);
    EXPECT_EQ(win_process_count_selected_files(), 1);
    ASSERT_EQ(win_process_get_selected_file(1, path, sizeof path), 0);
    EXPECT_STREQ(path, "/m/only.mov");

    win_process_set_selected_files(nullptr, 0);
    EXPECT_EQ(win_process_count_selected_files(), 0);
    EXPECT_EQ(win_process_get_selected_file(1, path, sizeof path), -1);
}

TEST(win_process, the_status_text_is_cut_and_kept)
{
    win_process_set_status(std::string(300, 's').c_str());
    EXPECT_EQ(std::string(win_process_status()), std::string(249, 's'));
    // Null leaves the earlier 249 characters in place.
    win_process_set_status(nullptr);
    EXPECT_EQ(std::string(win_process_status()).size(), 249u);
    win_process_set_status("Building batch file...");
    EXPECT_STREQ(win_process_status(), "Building batch file...");
}

// The batch check's request to draw the summary again reaches the batch window's summary box
// through the services the program installs: the current setting's texts, by tab, with the
// tabs it does not offer left empty.
TEST(win_process, the_batch_checks_summary_redraw_fills_the_summary_box)
{
    batch_install_services();
    win_process_batch_install();
    app_install_settings_services();
    set_curr_deflt(g_settings_current);
    g_settings_current.output_format = 9;  // AVI
    ASSERT_NE(batch_check_environment().redraw_summary, nullptr);
    batch_check_environment().redraw_summary();
    char expected[settings_summary_size];
    settings_summary_category_text(0, g_settings_current, expected, 1, false);
    EXPECT_STREQ(win_process_summary_text(1), expected);
    // Two empty texts would also compare equal, so this proves that something was drawn.
    EXPECT_STRNE(win_process_summary_text(1), "");
    EXPECT_STREQ(win_process_summary_text(10), "");  // the alternates tab is QuickTime's
    EXPECT_STREQ(win_process_summary_text(18), "");
    batch_remove_services();
    set_curr_deflt(g_settings_current);
}

}  // namespace TEST_FILE_NAMESPACE
