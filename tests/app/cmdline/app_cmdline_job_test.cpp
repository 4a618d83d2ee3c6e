#include "app/cmdline/app_cmdline.h"
#include "app/cmdline/app_cmdline_job.h"
#include "app/commands/app_batch_ops.h"
#include "app/commands/app_commands.h"
#include "app/services/app_prefs.h"
#include "settings/settings_record.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// What the job asked of the batch, in order.
struct batch_record {
    std::string opened;
    std::vector<std::string> added;  // "path|setting|destination"
    std::vector<std::string> applied;
    std::string destination;
    int starts = 0;
} g_batch_seen;

void install_recording_batch()
{
    g_batch_seen = batch_record();
    app_batch_ops ops;
    ops.open_batch = [](const tb_fsspec* file) -> int16_t {
        g_batch_seen.opened.assign(reinterpret_cast<const char*>(file->name + 1), file->name[0]);
        return 0;
    };
    ops.select_all = [] {};
    ops.select_none = [] {};
    ops.remove_selected = []() -> int16_t { return 0; };
    ops.add_file = [](const char* path, const char* setting, const char* destination) -> int16_t {
        g_batch_seen.added.push_back(std::string(path) + "|" + setting + "|" + destination);
        return 0;
    };
    ops.find_entry = [](const char*, const char*) -> int16_t { return 0; };
    ops.apply_settings = [](int32_t count, const char (*names)[256], bool) -> int16_t {
        for (int32_t i = 0; i < count; ++i)
            g_batch_seen.applied.emplace_back(names[i]);
        return 0;
    };
    ops.set_default_destination = [](const char* folder) -> int16_t {
        g_batch_seen.destination = folder;
        return 0;
    };
    ops.can_start = [] { return !g_batch_seen.added.empty(); };
    ops.start = [] { ++g_batch_seen.starts; return int16_t(0); };
    app_batch_ops_install(ops);
}

std::string quoted(const zt::fs::path& p)
{
    return "\"" + p.string() + "\"";
}

// Each test leaves no command line and no batch operations behind.
class app_cmdline_job : public testing::Test {
protected:
    void TearDown() override
    {
        app_parse_command_line("", 0);
        app_batch_ops_install(app_batch_ops());
    }
};

}  // namespace

// A pattern with -r and -mirror adds every matching file of the tree, each with its own
// folder as destination; folders starting with "." are passed over, a link back up the tree
// is entered once, and the batch starts with the default destination.
TEST_F(app_cmdline_job, a_pattern_adds_the_matching_files_of_a_folder_tree)
{
    zt::temp_dir dir;
    for (const char* name : {"a.mov", "b.MOV", "notes.txt", "sub/c.mov", ".hidden/d.mov", "sub/.e.mov"}) {
        zt::fs::create_directories((dir / name).parent_path());
        zt::write_text(dir / name, "x");
    }
    zt::fs::create_directory_symlink(dir.path(), dir / "sub" / "loop");
    install_recording_batch();
    const std::string line = "file " + quoted(dir / "*.mov") + " Web -r -mirror -d /out";
    ASSERT_EQ(app_parse_command_line(line.c_str(), 0), 0);
    ASSERT_EQ(app_run_command_line_job(), 0) << app_command_line_job_failure();
    const std::string d = dir.path().string();
    EXPECT_EQ(g_batch_seen.added, (std::vector<std::string>{d + "/a.mov|Web|" + d + "/",
                                                            d + "/sub/c.mov|Web|" + d + "/sub/"}));
    EXPECT_EQ(g_batch_seen.opened, app_command_line_batch_path());
    EXPECT_EQ(g_batch_seen.destination, "/out/");
    EXPECT_EQ(g_batch_seen.starts, 1);
    app_command_line_end();
}

TEST_F(app_cmdline_job, jobs_that_fail_or_start_nothing)
{
    struct row {
        const char* line;
        int16_t result;
        int starts;
    } rows[] = {
        {"file *.mov Web", -1, 0},             // a pattern needs its folder
        {"file /m/a.mov", 0, 0},               // no setting: the batch is built, not started
        {"file /m/a.mov Web -noprocess", 0, 0},
        {"file /m/a.mov Web", 0, 1},
        {"nle", -36, 0},                       // nothing offers a timeline over the channel
    };
    for (const row& r : rows) {
        install_recording_batch();
        ASSERT_EQ(app_parse_command_line(r.line, 0), 0) << r.line;
        EXPECT_EQ(app_run_command_line_job(), r.result) << r.line;
        EXPECT_EQ(g_batch_seen.starts, r.starts) << r.line;
        if (r.result != 0) {
            EXPECT_STRNE(app_command_line_job_failure(), "") << r.line;
        }
    }
    // Without the batch window nothing can be built, and the job says so.
    app_batch_ops_install(app_batch_ops());
    ASSERT_EQ(app_parse_command_line("file /m/a.mov Web", 0), 0);
    EXPECT_EQ(app_run_command_line_job(), app_batch_missing);
}

// The text job reads its batch file, destination, recursion and numbered files; it stops at
// the first missing file number and applies further settings to a file.
TEST_F(app_cmdline_job, a_batch_text_file_builds_the_batch)
{
    zt::temp_dir dir;
    zt::write_text(dir / "one.mov", "x");
    zt::fs::create_directories(dir / "deep" / "er");
    zt::write_text(dir / "deep" / "er" / "two.mov", "x");
    zt::write_text(dir / "jobs.ini", "[Batch]\nname = " + (dir / "built.zbf").string() +
                                         "\nDestination=/dest\nrecursive=YES\n\n[files]\nfile1=" +
                                         (dir / "one.mov").string() + "\nsetting1=\"Web\"\nsetting1.1=Small\n"
                                         "setting1.2=Big\nsetting1.4=Ignored\nfile3=/never.mov\n");
    install_recording_batch();
    ASSERT_EQ(app_parse_command_line(("text " + quoted(dir / "jobs.ini")).c_str(), 0), 0);
    ASSERT_EQ(app_run_command_line_job(), 0) << app_command_line_job_failure();
    EXPECT_EQ(g_batch_seen.opened, (dir / "built.zbf").string());
    EXPECT_EQ(g_batch_seen.added, std::vector<std::string>{(dir / "one.mov").string() + "|Web|"});
    EXPECT_EQ(g_batch_seen.applied, (std::vector<std::string>{"Web", "Small", "Big"}));
    EXPECT_EQ(g_batch_seen.destination, "/dest/");
    EXPECT_EQ(g_batch_seen.starts, 1);

    // A recursive pattern in the file reaches the sub-folders.
    zt::write_text(dir / "tree.ini", "[batch]\nname=" + (dir / "t.zbf").string() + "\nrecursive=yes\n[files]\nfile1=" +
                                         (dir / "deep" / "*.mov").string() + "\nsetting1=Web\n");
    install_recording_batch();
    ASSERT_EQ(app_parse_command_line(("do " + quoted(dir / "tree.ini")).c_str(), 0), 0);
    ASSERT_EQ(app_run_command_line_job(), 0);
    EXPECT_EQ(g_batch_seen.added, std::vector<std::string>{(dir / "deep" / "er" / "two.mov").string() + "|Web|"});
}

// The batch file a text job names is deleted before it is built anew only when it is a
// batch file: any other file there is left alone and the job fails.
TEST_F(app_cmdline_job, a_text_job_never_deletes_a_file_that_is_no_batch)
{
    zt::temp_dir dir;
    zt::write_text(dir / "thesis.txt", "my work");
    zt::write_text(dir / "jobs.ini", "[batch]\nname=" + (dir / "thesis.txt").string() + "\n");
    zt::write_text(dir / "noname.ini", "[batch]\ndestination=/x\n");
    install_recording_batch();
    ASSERT_EQ(app_parse_command_line(("text " + quoted(dir / "jobs.ini")).c_str(), 0), 0);
    EXPECT_EQ(app_run_command_line_job(), -1);
    EXPECT_EQ(zt::read_text(dir / "thesis.txt"), "my work");
    EXPECT_TRUE(g_batch_seen.opened.empty());
    ASSERT_EQ(app_parse_command_line(("text " + quoted(dir / "noname.ini")).c_str(), 0), 0);
    EXPECT_EQ(app_run_command_line_job(), -1);
    ASSERT_EQ(app_parse_command_line(("text " + quoted(dir / "missing.ini")).c_str(), 0), 0);
    EXPECT_NE(app_run_command_line_job(), 0);
}

// Server URLs keep a trailing "/"; one that would not fit its field with it is refused whole.
TEST_F(app_cmdline_job, server_urls_get_their_slash_and_never_overrun_the_field)
{
    g_settings_current.output_set_server_url_override_default = 0;
    EXPECT_EQ(cmd_set_server_url_1("rtsp://media.example.com"), 0);
    EXPECT_STREQ(g_prefs.text(prefs_at_real_server), "rtsp://media.example.com/");
    EXPECT_EQ(cmd_set_server_url_2("mms://wm.example.com/"), 0);
    EXPECT_STREQ(g_prefs.text(prefs_at_wm_server), "mms://wm.example.com/");
    const std::string longest = "rtsp://" + std::string(1015, 'a');  // 1,022 characters + "/"
    EXPECT_EQ(cmd_set_server_url_3(longest.c_str()), 0);
    EXPECT_EQ(std::string(g_prefs.text(prefs_at_qt_server)), longest + "/");
    EXPECT_EQ(cmd_set_server_url_3((longest + "b").c_str()), -1);
    EXPECT_EQ(std::string(g_prefs.text(prefs_at_qt_server)), longest + "/");
    EXPECT_EQ(g_prefs.u8(prefs_at_wm_server + 1023 + 1), 0);  // the byte after the field: untouched

    g_settings_current.output_set_server_url_override_default = 1;
    EXPECT_EQ(cmd_set_server_url_1("rtsp://own"), 0);
    EXPECT_STREQ(g_settings_current.output_set_server_url_value, "rtsp://own/");
    EXPECT_STREQ(g_prefs.text(prefs_at_real_server), "rtsp://media.example.com/");
    g_settings_current.output_set_server_url_override_default = 0;
}

}  // namespace TEST_FILE_NAMESPACE
