/*
 * Checks how error reports, questions and notes reach the user: as a modal box in the normal mode,
 * or as text in a log file when the command line asks for -log. A hook stands in for the boxes, so
 * each one becomes a string in g_boxes and is answered at once. The arguments given to
 * set_error_args wait in shared state until a report takes them, so the order of the calls inside
 * a test matters. Tests that log work in a temporary current directory and put the directory and
 * the command line back at their end.
 */
#include "app/cmdline/app_cmdline.h"
#include "app/services/app_alerts.h"
#include "app/services/app_errors.h"
#include "app/services/app_texts.h"
#include "base/error_hook.h"
#include "platform/win/win.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

std::vector<std::string> g_boxes;

int32_t record_box(const w32_modal_request& r, void*)
{
    // Caption and text are joined with a bar, so one comparison checks both.
    g_boxes.push_back(std::string(r.caption) + "|" + r.text);
    // The low four bits of a box type hold its button set: MB_YESNO with MB_ICONQUESTION is 0x24,
    // and the mask leaves 4, which is MB_YESNO. Such a box is answered yes, other boxes OK.
    return (r.type & 0x0F) == MB_YESNO ? IDYES : IDOK;
}

class app_errors : public testing::Test {
protected:
    void SetUp() override
    {
        g_boxes.clear();
        w32_set_modal_hook(record_box, nullptr);
        // An empty command line selects the mode in which reports open boxes, whatever an earlier
        // test had parsed.
        app_parse_command_line("", 0);
    }
    void TearDown() override { w32_set_modal_hook(nullptr, nullptr); }
};

// Expected texts are read from the program's own resources, so the tests pin the text number and
// not its wording.
std::string text_of(int16_t id)
{
    char buffer[256];
    return app_text_into(buffer, id);
}

}  // namespace

TEST_F(app_errors, a_report_shows_the_message_with_its_arguments_under_the_product_title)
{
    set_error_args("/m/a.mov", nullptr);
    report_error_text(-43, "Could not open %s.");
    set_error_args("one", "two");
    // Only %s is filled, in order; %d and %n must come out as they went in, which a plain printf
    // call would not do.
    report_error_text(-1, "%s and %s, not %d or %n");
    report_error_text(-1, "Arguments were used up: %s");
    ASSERT_EQ(g_boxes.size(), 3u);
    EXPECT_EQ(g_boxes[0], "Zentrel VO|Could not open /m/a.mov.");
    EXPECT_EQ(g_boxes[1], "Zentrel VO|one and two, not %d or %n");
    EXPECT_EQ(g_boxes[2], "Zentrel VO|Arguments were used up: %s");
}

TEST_F(app_errors, already_reported_says_nothing_and_clears_the_arguments)
{
    // The silent report still drops "pending". If it were kept, the second report would read "no
    // argument: pending".
    set_error_args("pending", nullptr);
    report_error_text(err_already_reported, "never shown %s");
    report_error_text(-1, "no argument: %s");
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Zentrel VO|no argument: %s");
}

TEST_F(app_errors, code_texts_by_table)
{
    char out[256];
    EXPECT_STREQ(error_code_text(-1, out), "");
    EXPECT_STREQ(error_code_text(0, out), "");
    const std::string number_form = text_of(23144);
    // Builds the expected text: head, then the number form with the code in place of its
    // placeholder. The character after the percent sign tells whether two characters (%d) or three
    // (%ld) are replaced; a form with neither is left as it is.
    auto with_number = [&](const std::string& head, int code) {
        std::string tail = number_form;
        const size_t at = tail.find("%d") != std::string::npos ? tail.find("%d") : tail.find("%ld");
        if (at != std::string::npos)
            tail.replace(at, tail[at + 1] == 'd' ? 2 : 3, std::to_string(code));
        return head + tail;
    };
    EXPECT_EQ(std::string(error_code_text(-43, out)), with_number(text_of(20314), -43));
    EXPECT_EQ(std::string(error_code_text(777, out)), with_number(text_of(20347), 777));
    EXPECT_EQ(std::string(error_code_text(-108, out)), with_number(text_of(20304), -108));
    // A code with no text of its own gives the number form alone, hence the empty head.
    EXPECT_EQ(std::string(error_code_text(12345, out)), with_number("", 12345));
}

TEST_F(app_errors, in_command_line_mode_with_log_a_report_appends_one_error_log_line)
{
    zt::temp_dir dir;
    const auto saved = std::filesystem::current_path();
    // The log is written to the current directory, so the test moves into a temporary one before
    // anything is reported.
    std::filesystem::current_path(dir.path());
    ASSERT_EQ(app_parse_command_line("file /m/a.mov Web -log", 0), 0);
    // Connects the lower layer's error_report_text to the program's reports; the matching removal
    // is at the end of the test.
    app_errors_install();
    set_error_args("/m/a.mov", nullptr);
    error_report_text(-43, "Could not open %s.");  // a lower layer's report
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(app_exit_code(), 1);
    char code_text[256];
    error_code_text(-43, code_text);
    const std::string log = zt::read_text(dir / "QVRErrorLog.txt");
    const std::string head = text_of(5012) + " at ";
    const std::string tail = ": Could not open /m/a.mov. (" + std::string(code_text) + ")\r\n";
    EXPECT_EQ(log.compare(0, head.size(), head), 0) << log;
    // Must hold before the substr below, as the unsigned subtraction would wrap round for a log
    // shorter than the tail.
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    error_hook_install(nullptr, nullptr);
    std::filesystem::current_path(saved);
    app_parse_command_line("", 0);
}

TEST_F(app_errors, numbered_messages_come_from_the_resource_file_and_a_missing_one_reports_nothing)
{
    report_error(-43, 1309);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Zentrel VO|The path of a program folder does not lead to a folder.");
    set_error_args("left over", nullptr);
    report_error(-43, 31999);
    hi_note_res(31999);
    EXPECT_EQ(g_boxes.size(), 1u);
    report_error_text(-1, "next: %s");  // a silent report consumes no arguments
    EXPECT_EQ(g_boxes.back(), "Zentrel VO|next: left over");
}

TEST_F(app_errors, questions_answer_from_the_box_or_no_when_logging)
{
    EXPECT_FALSE(report_error_message(-43, "The file is damaged."));  // answered yes: go on
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_NE(g_boxes[0].find("The file is damaged."), std::string::npos) << g_boxes[0];
    zt::temp_dir dir;
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    ASSERT_EQ(app_parse_command_line("file /m/a.mov Web -log", 0), 0);
    // The recorder would have answered yes, so false here shows that logging answers no without
    // opening a box.
    EXPECT_FALSE(alert_show("Overwrite?", true, false));
    hi_note("Finished.");
    EXPECT_EQ(g_boxes.size(), 1u);
    const std::string log = zt::read_text(dir / "QVRErrorLog.txt");
    EXPECT_NE(log.find("Question at "), std::string::npos) << log;
    EXPECT_NE(log.find(": Overwrite?\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Note at "), std::string::npos) << log;
    std::filesystem::current_path(saved);
    app_parse_command_line("", 0);
}

}  // namespace TEST_FILE_NAMESPACE
