// The batch window's model with no window shown: the batch file it opens or creates, the
// files it adds, the rows it selects and removes, and the default destination it keeps in
// the batch file.
#include "app/commands/win_process_batch.h"
#include "app/commands/win_process_fixture.h"

#include "app/commands/app_batch_ops.h"
#include "app/commands/app_commands.h"
#include "app/commands/batch_destinations.h"
#include "app/services/app_prefs.h"
#include "base/text_res.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "engine/process_state.h"
#include "platform/quicktime/movie_fixtures.h"
#include "platform/toolbox/tb_alias.h"
#include "platform/toolbox/tb_resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

class win_process_batch : public win_process_fixture {
protected:
    zt::fs::path jobs = dir / "Jobs";

    static tb_fsspec file_spec_of(const zt::fs::path& path)
    {
        tb_fsspec out{};
        tb_make_fsspec_path(path.c_str(), &out);
        return out;
    }

    zt::fs::path movie(const std::string& name)
    {
        zt::fs::create_directories((dir / name).parent_path());
        return mf::make_movie(dir, name, "-c:v mjpeg -q:v 5 -c:a pcm_s16le", "testsrc=size=64x48:rate=10", "1");
    }

    static std::vector<std::string> sources()
    {
        std::vector<std::string> out;
        for (const batch_entry& e : g_batch.entries)
            out.emplace_back(e.source_path);
        return out;
    }

    static std::vector<bool> selection()
    {
        std::vector<bool> out;
        for (int16_t i = 0; i < g_batch.count(); ++i)
            out.push_back(win_process_is_selected(i));
        return out;
    }
};

}  // namespace

// A missing batch file is created; the rows added are written at once, so the file opened
// again holds them. Each new row is selected; a row with a setting is ready, one without has
// none.
TEST_F(win_process_batch, a_new_batch_file_keeps_the_files_added_to_it)
{
    const std::string a = movie("a.mov").string();
    const std::string b = movie("b.mov").string();
    ASSERT_EQ(win_process_open_batch(file_spec_of(jobs)), 0);
    EXPECT_TRUE(zt::fs::exists(jobs));
    // The preferences remember it for the next start.
    tb_fsspec remembered{};
    ASSERT_NE(g_prefs_block1, nullptr);
    ASSERT_EQ(tb_resolve_alias(nullptr, g_prefs_block1, &remembered), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(remembered.name + 1), remembered.name[0]), jobs.string());
    ASSERT_EQ(win_process_add_file(a.c_str(), "Web", ""), 0);
    ASSERT_EQ(win_process_add_file(b.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(g_batch.entries[0].status, batch_ready);
    EXPECT_STREQ(g_batch.entries[0].setting_name, "Web");
    EXPECT_EQ(g_batch.entries[1].status, batch_no_setting);
    EXPECT_EQ(selection(), (std::vector<bool>{true, true}));
    EXPECT_EQ(win_process_add_file((dir / "missing.mov").c_str(), "Web", ""), -43);
    EXPECT_EQ(g_batch.count(), 2);

    // Another batch file replaces it; the first, opened again, has both rows and no selection.
    ASSERT_EQ(win_process_open_batch(file_spec_of(dir / "Other")), 0);
    EXPECT_EQ(g_batch.count(), 0);
    ASSERT_EQ(win_process_open_batch(file_spec_of(jobs)), 0);
    EXPECT_EQ(sources(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(selection(), (std::vector<bool>{false, false}));
}

// A file that is not a batch file (or a folder) is reported and leaves no batch open.
TEST_F(win_process_batch, a_file_that_is_no_batch_file_is_refused)
{
    zt::write_text(dir / "notes.txt", "not a batch");
    zt::fs::create_directory(dir / "folder");
    for (const char* name : {"notes.txt", "folder"}) {
        EXPECT_EQ(win_process_open_batch(file_spec_of(dir / name)), error_code_silent) << name;
        EXPECT_EQ(g_batch.count(), 0) << name;
        EXPECT_EQ(win_process_add_file(movie("a.mov").c_str(), "Web", ""), -1) << name;
    }
    EXPECT_EQ(zt::read_text(dir / "notes.txt"), "not a batch");
}

// Rows are found by their file's name (letters in any case) or whole path, and by the
// setting when one is given; found rows join those already selected. Removing takes exactly
// the selected rows, and the batch file keeps what is left.
TEST_F(win_process_batch, rows_are_found_selected_and_removed)
{
    const std::string a = movie("a.mov").string();
    const std::string b = movie("sub/B.mov").string();
    const std::string c = movie("sub/a.mov").string();
    ASSERT_EQ(win_process_open_batch(file_spec_of(jobs)), 0);
    ASSERT_EQ(win_process_add_file(a.c_str(), "Web", ""), 0);
    ASSERT_EQ(win_process_add_file(b.c_str(), "Web", ""), 0);
    ASSERT_EQ(win_process_add_file(c.c_str(), "CD", ""), 0);

    struct row {
        const char* name;
        const char* setting;
        int16_t result;
        std::vector<bool> selected;
    } rows[] = {
        {"A.MOV", "", 0, {true, false, true}},
        {"a.mov", "CD", 0, {false, false, true}},
        {"a.mov", "cd", -1, {false, false, false}},  // the setting must match exactly
        {"b.mov", nullptr, 0, {false, true, false}},
        {b.c_str(), "Web", 0, {false, true, false}},
        {"c.mov", "", -1, {false, false, false}},
    };
    for (const row& r : rows) {
        win_process_select_none();
        EXPECT_EQ(win_process_find_entry(r.name, r.setting), r.result) << r.name;
        EXPECT_EQ(selection(), r.selected) << r.name;
    }
    win_process_select_none();
    ASSERT_EQ(win_process_find_entry("b.mov", nullptr), 0);
    ASSERT_EQ(win_process_find_entry("a.mov", "Web"), 0);
    EXPECT_EQ(selection(), (std::vector<bool>{true, true, false}));

    g_process.state = process_compressing;  // nothing is removed while a job runs
    EXPECT_EQ(win_process_remove_selected(), -2);
    EXPECT_EQ(g_batch.count(), 3);
    g_process.state = process_idle_state;
    ASSERT_EQ(win_process_remove_selected(), 0);
    EXPECT_EQ(sources(), std::vector<std::string>{c});
    win_process_select_all();
    EXPECT_EQ(selection(), std::vector<bool>{true});
    ASSERT_EQ(win_process_open_batch(file_spec_of(jobs)), 0);
    EXPECT_EQ(sources(), std::vector<std::string>{c});
    win_process_select_all();
    ASSERT_EQ(cmd_remove_selected(false), 0);
    EXPECT_EQ(g_batch.count(), 0);
}

// A destination text given with a file becomes the row's destination block; one whose folder
// cannot be recorded keeps the file out of the batch rather than sending its output elsewhere.
TEST_F(win_process_batch, a_file_added_with_a_destination_text_keeps_it)
{
    const std::string a = movie("a.mov").string();
    ASSERT_EQ(win_process_open_batch(file_spec_of(jobs)), 0);
    const std::string folder = (dir / "out").string() + "/";
    ASSERT_EQ(win_process_add_file(a.c_str(), "Web", (folder + "final.mov").c_str()), 0);
    const batch_destination& d = g_batch.entries[0].destination;
    EXPECT_EQ(d.kind, batch_dest_folder);
    EXPECT_EQ(std::string(d.label), folder);
    EXPECT_EQ(d.custom_name_flag, 1);
    EXPECT_STREQ(d.custom_name, "final.mov");
    char path[512] = {};
    ASSERT_EQ(batch_destination_folder_path(d.label, path, sizeof path), 0);
    EXPECT_EQ(std::string(path), folder);

    const std::string too_long = "/" + std::string(300, 'f') + "/";
    EXPECT_NE(win_process_add_file(a.c_str(), "Web", too_long.c_str()), 0);
    EXPECT_EQ(g_batch.count(), 1);
}

// The default destination lives in the open batch file; reading it checks that the folder
// takes a file, and leaves no probe file behind.
TEST_F(win_process_batch, the_default_destination_is_kept_in_the_batch_file)
{
    tb_fsspec folder{};
    EXPECT_EQ(batch_get_default_dest(&folder), -1);  // no batch file open
    EXPECT_EQ(batch_choose_dest_folder(dir.path().c_str()), -1);
    ASSERT_EQ(win_process_open_batch(file_spec_of(jobs)), 0);
    EXPECT_EQ(batch_get_default_dest(&folder), -1);  // none chosen yet
    {
        // No one to ask, whatever display an earlier test of this process left behind.
        const char* before = std::getenv("ZENTREL_ANSWER_DIALOGS");
        const std::string kept = before ? before : "";
        setenv("ZENTREL_ANSWER_DIALOGS", "1", 1);
        EXPECT_EQ(batch_choose_dest_folder(nullptr), process_location_cancelled);
        if (before)
            setenv("ZENTREL_ANSWER_DIALOGS", kept.c_str(), 1);
        else
            unsetenv("ZENTREL_ANSWER_DIALOGS");
    }

    const zt::fs::path out = dir / "out";
    zt::fs::create_directory(out);
    ASSERT_EQ(batch_choose_dest_folder((out.string() + "/").c_str()), 0);
    ASSERT_EQ(batch_choose_dest_folder((out.string() + "/").c_str()), 0);  // replaced, not added
    ASSERT_EQ(win_process_open_batch(file_spec_of(jobs)), 0);
    ASSERT_EQ(batch_get_default_dest(&folder), 0);
    std::string path(reinterpret_cast<const char*>(folder.name + 1), folder.name[0]);
    if (!path.empty() && path.back() == '/')
        path.pop_back();
    EXPECT_EQ(path, out.string());
    EXPECT_TRUE(zt::fs::is_empty(out));
    const int16_t saved = tb_res_current();
    tb_res_use(g_batch.res_refnum);
    EXPECT_EQ(tb_count1_resources(tb_fourcc("DAls")), 1);
    EXPECT_NE(tb_get1_resource(tb_fourcc("DAls"), batch_res_id), nullptr);
    tb_res_use(saved);

    // A folder that went away is no destination.
    zt::fs::remove(out);
    EXPECT_NE(batch_get_default_dest(&folder), 0);
}

}  // namespace TEST_FILE_NAMESPACE
