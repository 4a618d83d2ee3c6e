#include "app/cmdline/app_cmdline.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace TEST_FILE_NAMESPACE {

namespace {

// Each test leaves no command line behind: the next test starts outside command-line mode.
class app_cmdline : public testing::Test {
protected:
    void TearDown() override { app_parse_command_line("", 0); }
};

}  // namespace

TEST_F(app_cmdline, jobs_options_and_their_errors)
{
    struct row {
        const char* text;
        int32_t handover;
        int16_t result;
        int32_t kind;
        const char* file;
        const char* setting;
        bool command_line_mode;
    } rows[] = {
        {"", 0, 0, cmdline_job_none, "", "", false},
        {"FILE /Movies/In.MOV \"Web Setting\"", 0, 0, cmdline_job_file, "/Movies/In.MOV", "Web Setting", true},
        {"-debug batch /b.zbf", 0, 0, cmdline_job_none, "", "", false},  // the first token was an option
        {"file -log /a.mov", 0, -5, cmdline_job_file, "", "", true},
        {"file /a.mov S -bringtotop", 0, 0, cmdline_job_file, "/a.mov", "S", true},
        {"file /a.mov -noquit", 0, 0, cmdline_job_file, "/a.mov", "", true},
        {"file  /a.mov", 0, 0, cmdline_job_file, "", "/a.mov", true},  // two blanks: an empty second token
        {"batch /b.zbf extra", 0, -4, cmdline_job_batch, "", "", true},
        {"batch", 0, -4, cmdline_job_batch, "", "", true},
        {"text /t.ini", 0, 0, cmdline_job_text, "/t.ini", "", true},
        {"do /t.ini x", 0, -6, cmdline_job_text, "", "", true},
        {"nle", 0, 0, cmdline_job_nle, "", "", true},
        {"file /a.mov -d", 0, -3, cmdline_job_none, "", "", false},
        {"file /a.mov S", 1, 0, cmdline_job_file, "/a.mov", "S", true},  // handed over: run as its sender would
        {"unknown /a.mov", 0, 0, cmdline_job_none, "", "", false},
        {"/Debug batch /b.zbf", 0, 0, cmdline_job_none, "", "", false},
        // Names that start with "-" or "/" but are no option keep their case and bytes.
        {"file -My.MOV -Setting", 0, 0, cmdline_job_file, "-My.MOV", "-Setting", true},
        {"file /Movies/R S /R", 0, 0, cmdline_job_file, "/Movies/R", "S", true},
    };
    for (const row& r : rows) {
        EXPECT_EQ(app_parse_command_line(r.text, r.handover), r.result) << r.text;
        if (r.result != 0)
            continue;
        EXPECT_EQ(app_cmdline_job_kind(), r.kind) << r.text;
        EXPECT_STREQ(app_cmdline_file_name(), r.file) << r.text;
        EXPECT_STREQ(app_cmdline_setting_name(), r.setting) << r.text;
        EXPECT_EQ(app_command_line_mode(), r.command_line_mode) << r.text;
    }
}

TEST_F(app_cmdline, option_values_and_limits)
{
    ASSERT_EQ(app_parse_command_line("file /a.mov S -d /Out/Dir -log -NoLogo -r -mirror", 0), 0);
    EXPECT_STREQ(app_cmdline_destination(), "/Out/Dir");
    EXPECT_TRUE(app_log_option());
    EXPECT_FALSE(app_splash_on_top());
    EXPECT_TRUE(app_cmdline_option("-recursive"));
    EXPECT_TRUE(app_cmdline_option("-mirror"));
    EXPECT_FALSE(app_cmdline_option("-add"));

    const std::string url1023 = "mms://" + std::string(1017, 'a');
    EXPECT_EQ(app_parse_command_line(("file /a.mov S -wmserver " + url1023).c_str(), 0), 0);
    EXPECT_EQ(std::string(app_cmdline_server(2)), url1023);
    EXPECT_EQ(app_parse_command_line(("file /a.mov S -wmserver " + url1023 + "a").c_str(), 0), -7);
    EXPECT_EQ(app_parse_command_line("file /a.mov S -realserver", 0), -8);
    EXPECT_EQ(app_parse_command_line("file /a.mov S -qtserver", 0), -9);
    // A folder longer than its field is refused, never cut.
    EXPECT_EQ(app_parse_command_line(("file /a.mov S -d /" + std::string(259, 'd')).c_str(), 0), -3);
    EXPECT_EQ(app_parse_command_line(("file /" + std::string(260, 'f')).c_str(), 0), -5);
    // The line holds ten words; an eleventh is refused rather than dropped, so a "-d" there
    // never sends the output to the default folder unnoticed.
    ASSERT_EQ(app_parse_command_line("file /a.mov S x x x x x x -log", 0), 0);
    EXPECT_TRUE(app_log_option());
    EXPECT_EQ(app_parse_command_line("file /a.mov S x x x x x x x -d /out", 0), -11);
    EXPECT_EQ(app_parse_command_line("file /a.mov S -d /o -qtserver u -realserver u -wmserver u", 0), -11);
}

TEST_F(app_cmdline, an_error_log_line_is_appended_in_the_current_folder)
{
    zt::temp_dir dir;
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    ASSERT_EQ(app_parse_command_line("file /a.mov S -log", 0), 0);
    EXPECT_EQ(std::string(app_error_log_path()), (dir / "QVRErrorLog.txt").string());
    EXPECT_EQ(app_exit_code(), 0);
    error_log_line("Could not open the file.", "File not found. (-43)", "Error");
    error_log_line("Overwrite?", "", "Question");
    EXPECT_EQ(app_exit_code(), 1);
    // Digits masked, so the date and time of the lines do not matter.
    std::string log = zt::read_text(dir / "QVRErrorLog.txt");
    for (char& c : log)
        if (c >= '0' && c <= '9')
            c = '9';
    EXPECT_EQ(log, "Error at 9999-99-99 99:99:99: Could not open the file. (File not found. (-99))\r\n"
                   "Question at 9999-99-99 99:99:99: Overwrite?\r\n");
    std::filesystem::current_path(saved);
}

// Arguments joined into one command line (as the program does with its argv, and as a second
// copy hands it over) are split back into the same file and setting names.
TEST_F(app_cmdline, joined_arguments_split_back_unchanged)
{
    struct row {
        const char* file;
        const char* setting;
        const char* joined;
    } rows[] = {
        {"/m/a.mov", "Web", "file /m/a.mov Web"},
        {"/m/My Movie.mov", "Web Setting", "file \"/m/My Movie.mov\" \"Web Setting\""},
        {"/m/say\"hi\".mov", "S", "file \"/m/say\\\"hi\\\".mov\" S"},
        {"/m/odd\"quote.mov", "S", "file \"/m/odd\\\"quote.mov\" S"},
        {"/m/\"", "two words\"", "file \"/m/\\\"\" \"two words\\\"\""},
        {"/m/back\\slash\\", "S", "file /m/back\\slash\\ S"},
        {"/m/back\\ \\", "\\\"", "file \"/m/back\\ \\\\\" \"\\\\\\\"\""},
        {"/m/caf\xe9.mov", "", "file /m/caf\xe9.mov \"\""},
    };
    for (const row& r : rows) {
        const char* args[] = {"file", r.file, r.setting};
        const std::string line = app_join_arguments(3, args);
        EXPECT_EQ(line, r.joined) << r.file;
        ASSERT_EQ(app_parse_command_line(line.c_str(), 0), 0) << line;
        EXPECT_STREQ(app_cmdline_file_name(), r.file) << line;
        EXPECT_STREQ(app_cmdline_setting_name(), r.setting) << line;
    }
    // The separating blank after an argument with one double quote still ends it.
    const char* args[] = {"file", "/m/a\"b.mov", "-d", "/out"};
    ASSERT_EQ(app_parse_command_line(app_join_arguments(4, args).c_str(), 0), 0);
    EXPECT_STREQ(app_cmdline_file_name(), "/m/a\"b.mov");
    EXPECT_STREQ(app_cmdline_destination(), "/out");
}

TEST_F(app_cmdline, every_refusal_has_a_line_of_its_own)
{
    for (int16_t error : {-3, -4, -5, -6, -7, -8, -9, -10, -11, -100}) {
        const std::string text = app_cmdline_error_text(error);
        EXPECT_FALSE(text.empty()) << error;
        EXPECT_EQ(text.find('\n'), std::string::npos) << error;
    }
}

}  // namespace TEST_FILE_NAMESPACE
