// The commands another program gives the selected batch rows: a destination text, a setting
// document as the rows' own setting, selecting by setting, and the close-source flag of a
// start with destination, on a real batch file with no window shown.
#include "app/commands/win_process_apply.h"
#include "app/commands/win_process_fixture.h"

#include "app/commands/app_batch_ops.h"
#include "app/commands/app_commands.h"
#include "app/commands/app_remote_commands.h"
#include "app/commands/batch_destinations.h"
#include "app/commands/win_process_batch.h"
#include "app/services/app_prefs.h"
#include "base/text_res.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "engine/engine_hooks.h"
#include "engine/process_state.h"
#include "platform/quicktime/movie_fixtures.h"
#include "settings/settings_current.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

class win_process_apply : public win_process_fixture {
protected:
    void SetUp() override
    {
        win_process_fixture::SetUp();
        if (HasFatalFailure())
            return;
        open_jobs_batch();
        if (HasFatalFailure())
            return;
        const zt::fs::path movie =
            mf::make_movie(dir, "a.mov", "-c:v mjpeg -q:v 5", "testsrc=size=64x48:rate=10", "0.3");
        for (const char* setting : {"Web", "CD", "Web"})
            ASSERT_EQ(win_process_add_file(movie.c_str(), setting, ""), 0);
        // Rows 0 and 2 selected.
        win_process_select_none();
        ASSERT_EQ(win_process_find_entry("a.mov", "Web"), 0);
    }

    static std::vector<bool> selection()
    {
        std::vector<bool> out;
        for (int16_t i = 0; i < g_batch.count(); ++i)
            out.push_back(win_process_is_selected(i));
        return out;
    }

    static std::string own_setting(int16_t row)
    {
        kx_string text;
        if (batch_get_item_setting_override(row, text) != 0)
            return "(none)";
        return std::string(text.c_str(), size_t(text.length()));
    }
};

}  // namespace

// A folder with a file name reaches every selected row and only those; a text that cannot be
// recorded changes no row; the selection stays.
TEST_F(win_process_apply, a_destination_reaches_the_selected_rows)
{
    const std::string folder = (dir / "out").string() + "/";
    ASSERT_EQ(cmd_set_destination((folder + "clip.mov").c_str()), 0);
    for (int16_t row : {0, 2}) {
        const batch_destination& d = g_batch.entries[size_t(row)].destination;
        EXPECT_EQ(d.kind, batch_dest_folder) << row;
        EXPECT_STREQ(d.label, folder.c_str()) << row;
        EXPECT_EQ(d.custom_name_flag, 1) << row;
        EXPECT_STREQ(d.custom_name, "clip.mov") << row;
    }
    EXPECT_EQ(g_batch.entries[1].destination.kind, batch_dest_default);
    EXPECT_EQ(g_batch.entries[1].destination.custom_name_flag, 0);

    const std::string too_long = "/" + std::string(300, 'x') + "/name.mov";
    EXPECT_NE(cmd_set_destination(too_long.c_str()), 0);
    EXPECT_STREQ(g_batch.entries[0].destination.label, folder.c_str());
    // An empty text is the default folder again.
    ASSERT_EQ(cmd_set_destination(""), 0);
    EXPECT_EQ(g_batch.entries[2].destination.kind, batch_dest_default);
    EXPECT_EQ(selection(), (std::vector<bool>{true, false, true}));
}

// A settings document becomes each selected row's own setting under the custom name; a text
// that is no settings document is refused before any row changes.
TEST_F(win_process_apply, a_setting_document_becomes_the_rows_own_setting)
{
    for (const char* bad : {"", "not a setting", "<settings><unclosed></settings>"}) {
        EXPECT_EQ(win_process_apply_custom(kx_string(bad)), -1) << bad;
        EXPECT_STREQ(g_batch.entries[0].setting_name, "Web") << bad;
        EXPECT_EQ(own_setting(0), "(none)") << bad;
    }
    const std::string document = zt::read_text(zt::fixture("settings/default.xml"));
    ASSERT_EQ(win_process_apply_custom(kx_string(document.c_str())), 0);
    for (int16_t row : {0, 2}) {
        EXPECT_STREQ(g_batch.entries[size_t(row)].setting_name, settings_custom_name) << row;
        EXPECT_EQ(g_batch.entries[size_t(row)].status, batch_ready) << row;
        EXPECT_EQ(own_setting(row), document) << row;
    }
    EXPECT_STREQ(g_batch.entries[1].setting_name, "CD");
    EXPECT_EQ(selection(), (std::vector<bool>{true, false, true}));
}

// Selecting by setting adds that setting's rows to the selection; a name no row uses adds
// none.
TEST_F(win_process_apply, rows_are_selected_by_their_setting)
{
    win_process_select_none();
    EXPECT_EQ(cmd_select_by_setting("CD"), 0);
    EXPECT_EQ(selection(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(win_process_select_by_setting("Nothing"), -1);
    EXPECT_EQ(win_process_select_by_setting("Web"), 0);
    EXPECT_EQ(selection(), (std::vector<bool>{true, true, true}));
}

// The close-source flag is what the start stored, read and cleared through the driver's
// hooks; a folder that cannot be made the default stops the start before the flag changes.
TEST_F(win_process_apply, the_close_source_flag_reaches_the_driver)
{
    const engine_ui_hooks saved = engine_ui();
    app_remote_commands_install();
    g_process.state = process_compressing;  // a run is going: the start is refused
    EXPECT_EQ(cmd_start_with_destination(nullptr, true), -1);
    EXPECT_TRUE(engine_ui().close_input_after_job());
    engine_ui().clear_close_input_after_job();
    EXPECT_FALSE(app_close_source_after_job());
    EXPECT_NE(cmd_start_with_destination((dir / "a.mov" / "x").c_str(), true), 0);
    EXPECT_FALSE(app_close_source_after_job());
    engine_ui() = saved;
}

}  // namespace TEST_FILE_NAMESPACE
