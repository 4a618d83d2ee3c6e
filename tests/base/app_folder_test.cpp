/*
 * Checks how the program finds or makes its data, preference and sub-folders, and what it reports
 * when it cannot. The folders follow environment variables, so a test points ZENTREL_HOME or
 * XDG_DATA_HOME where it needs and the fixture puts ZENTREL_HOME back. Failures are seen twice: as
 * the returned code, and as entries the installed hooks add to g_reports, which SetUp empties
 * before each test.
 */
#include "base/app_folder.h"
#include "base/error_hook.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

namespace fs = std::filesystem;

// The name field is a Pascal string: its first byte is the length and the text follows, so it is
// read by count and not up to a zero byte. It holds a full path.
std::string name_of(const tb_fsspec& file_spec)
{
    return std::string(reinterpret_cast<const char*>(file_spec.name + 1), file_spec.name[0]);
}

// One captured report. A text report leaves message at 0 and a numbered one leaves text empty,
// which tells the two apart.
struct report {
    int16_t code;
    std::string text;
    int16_t message;
};
// Global because the hooks are plain functions with no argument for the caller's own data.
std::vector<report> g_reports;

void capture_text(int16_t code, const char* text)
{
    g_reports.push_back({code, text ? text : "", 0});
}

void capture_message(int16_t code, int16_t message)
{
    g_reports.push_back({code, "", message});
}

// Captures the reports of one test and restores the environment it changes.
class AppFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_reports.clear();
        error_hook_install(capture_text, capture_message);
        const char* home = std::getenv("ZENTREL_HOME");
        // Copied into a string, since the pointer from getenv may not survive the setenv calls of
        // a test.
        saved_home_ = home ? home : "";
    }
    void TearDown() override
    {
        error_hook_install(nullptr, nullptr);
        setenv("ZENTREL_HOME", saved_home_.c_str(), 1);
    }
    std::string saved_home_;
};

TEST_F(AppFolder, DataFolderIsZentrelHomeMadeOnFirstUse)
{
    zt::temp_dir dir;
    setenv("ZENTREL_HOME", (dir / "data" / "nested").c_str(), 1);
    std::string folder;
    ASSERT_EQ(app_data_folder(&folder), 0);
    EXPECT_EQ(folder, (dir / "data" / "nested").string());
    EXPECT_TRUE(fs::is_directory(folder));

    unsigned char path[256];
    // The buffer holds a length byte and up to 255 characters. A path that does not fit gives -37
    // and an empty string, never a shortened path.
    ASSERT_EQ(app_folder_pstr_path(path, "Zentrel Info"), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(path + 1), path[0]), folder + "/Zentrel Info");
    EXPECT_EQ(app_folder_pstr_path(path, std::string(300, 'x').c_str()), -37);
    EXPECT_EQ(path[0], 0);
}

TEST_F(AppFolder, DataFolderFallsBackToXdgDataHome)
{
    zt::temp_dir dir;
    unsetenv("ZENTREL_HOME");
    const char* old_xdg = std::getenv("XDG_DATA_HOME");
    std::string saved_xdg = old_xdg ? old_xdg : "";
    setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    std::string folder;
    int16_t code = app_data_folder(&folder);
    // The variable is put back before the assertions, because a failing ASSERT leaves the test at
    // once and TearDown restores only ZENTREL_HOME.
    if (old_xdg)
        setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(code, 0);
    // Under XDG_DATA_HOME a folder of the program's own is added, whereas ZENTREL_HOME is used as
    // it stands.
    EXPECT_EQ(folder, (dir / "Zentrel").string());
}

TEST_F(AppFolder, PrefsFileSpecAcceptsAMissingFile)
{
    tb_fsspec file_spec{};
    EXPECT_EQ(prefs_file_spec(&file_spec, "Zentrel 5 VO Prefs"), 0);
    EXPECT_EQ(name_of(file_spec), (zt::home_dir() / "Zentrel 5 VO Prefs").string());
}

TEST_F(AppFolder, ProcessInfoNamesTheRunningProgram)
{
    app_process_info info{};
    ASSERT_EQ(app_get_process_info(&info), 0);
    // The spec holds the full path with links resolved, the name field only its last part.
    EXPECT_EQ(fs::path(name_of(info.app_spec)), fs::canonical("/proc/self/exe"));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info.name + 1), info.name[0]),
              fs::canonical("/proc/self/exe").filename().string());
}

TEST_F(AppFolder, SubFolderIsMadeOnceThenFound)
{
    tb_fsspec folder{};
    // -10000 says that this call made the folder and 0 that it was there already, so callers must
    // not take every non-zero code for a failure. Neither is reported through the hooks.
    EXPECT_EQ(app_get_sub_folder("Zentrel Settings", &folder), -10000);
    EXPECT_EQ(name_of(folder), (zt::home_dir() / "Zentrel Settings").string());
    EXPECT_TRUE(fs::is_directory(zt::home_dir() / "Zentrel Settings"));
    EXPECT_EQ(app_get_sub_folder("Zentrel Settings", &folder), 0);
    EXPECT_EQ(name_of(folder), (zt::home_dir() / "Zentrel Settings").string());
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(AppFolder, SubFolderFollowsAShortcut)
{
    zt::temp_dir elsewhere;
    fs::create_directory_symlink(elsewhere.path(), zt::home_dir() / "Batches");
    tb_fsspec folder{};
    EXPECT_EQ(app_get_sub_folder("Batches", &folder), 0);
    // The spec names the folder the link leads to, not the link itself.
    EXPECT_EQ(fs::path(name_of(folder)), elsewhere.path());
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(AppFolder, SubFolderFailuresAreReportedOnce)
{
    // A file in the folder's place.
    zt::write_text(zt::home_dir() / "Plain", "");
    tb_fsspec folder{};
    // Each failure returns -999 while the actual cause goes to the hooks. error_report_text prints
    // nothing for -999, so a caller passing it on does not repeat the report.
    EXPECT_EQ(app_get_sub_folder("Plain", &folder), -999);
    // Asserted, not just expected, because the next lines index the first entry.
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].code, -1);
    EXPECT_EQ(g_reports[0].message, 1309);

    // A shortcut to nothing.
    g_reports.clear();
    fs::create_symlink(zt::home_dir() / "nowhere", zt::home_dir() / "Dangling");
    EXPECT_EQ(app_get_sub_folder("Dangling", &folder), -999);
    ASSERT_EQ(g_reports.size(), 1u);
    // The link exists but its target does not, so the cause is file not found and the text names
    // the folder asked for.
    EXPECT_EQ(g_reports[0].code, -43);
    EXPECT_NE(g_reports[0].text.find("Dangling"), std::string::npos) << g_reports[0].text;

    // A name too long for the name field.
    g_reports.clear();
    std::string long_name(300, 'l');
    EXPECT_EQ(app_get_sub_folder(long_name.c_str(), &folder), -999);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].code, -37);
}

TEST_F(AppFolder, SubFolderThatCannotBeMadeIsReported)
{
    // A folder where nobody, not even the super-user, may make sub-folders.
    setenv("ZENTREL_HOME", "/proc/self", 1);
    tb_fsspec folder{};
    EXPECT_EQ(app_get_sub_folder("Zentrel Settings", &folder), -999);
    ASSERT_EQ(g_reports.size(), 1u);
    // The same cause code as for a file in the way, but sent as text with the folder's name
    // instead of a message number.
    EXPECT_EQ(g_reports[0].code, -1);
    EXPECT_NE(g_reports[0].text.find("Zentrel Settings"), std::string::npos) << g_reports[0].text;
}

}  // namespace

}  // namespace TEST_FILE_NAMESPACE
