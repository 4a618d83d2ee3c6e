/*
 * Runs the aspect ratio dialog, the folder chooser and the progress box with no one at the screen.
 * For the first two a modal hook stands in for the person: it notes what the dialog would show,
 * writes the planned answer into the request's buffer and returns the planned button. The progress
 * box is a real Qt dialog, found among the top-level widgets and clicked. Hooks and box outlive a
 * test, so the fixture clears them after each one.
 */
#include "controls/shell_dialogs.h"
#include "platform/win/controls.h"

#include "support/test_support.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

// The test sets answer and result beforehand; the hook fills in the two seen fields.
struct answers {
    std::string seen_text;
    std::string seen_start;
    std::string answer;
    int32_t result = IDOK;
};

int32_t answer_with(const w32_modal_request& request, void* user)
{
    auto* a = static_cast<answers*>(user);
    a->seen_text = request.text;
    a->seen_start = request.answer ? request.answer : "";
    // The answer is written only for IDOK, and snprintf cuts it to the request's buffer size.
    if (request.answer && a->result == IDOK)
        std::snprintf(request.answer, static_cast<size_t>(request.answer_size), "%s", a->answer.c_str());
    return a->result;
}

QProgressDialog* shown_progress()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<QProgressDialog*>(w); p && p->isVisible())
            return p;
    return nullptr;
}

int g_pumps = 0;

class shell_dialogs : public ::testing::Test {
protected:
    void TearDown() override
    {
        w32_set_modal_hook(nullptr, nullptr);
        shell_dialog_hooks() = {};
        progress_dialog_close();
    }
};

}  // namespace

TEST_F(shell_dialogs, the_aspect_dialog_shows_the_ratio_and_reads_the_answer_as_numbers)
{
    answers a;
    a.answer = "1.333:1";
    w32_set_modal_hook(answer_with, &a);
    // 40000 to 30000 is offered as 4:3. The answer comes back in ten-thousandths, so 1.333:1
    // becomes 13330 and 10000, and kind is left alone.
    aspect_ratio_rec ratio{3, 40000, 30000};
    EXPECT_EQ(aspect_dialog_run(nullptr, "Pixel shape", &ratio), 1);
    EXPECT_EQ(a.seen_text, "Pixel shape");
    EXPECT_EQ(a.seen_start, "4:3");
    EXPECT_EQ(ratio.width, 13330);
    EXPECT_EQ(ratio.height, 10000);
    EXPECT_EQ(ratio.kind, 3);

    a.result = IDCANCEL;
    EXPECT_EQ(aspect_dialog_run(nullptr, "Pixel shape", &ratio), 2);
    EXPECT_EQ(ratio.width, 13330);
    a.result = IDOK;
    a.answer = std::string(40, '9') + ":1";  // longer than the field: refused as a person's would be
    EXPECT_EQ(aspect_dialog_run(nullptr, "Pixel shape", &ratio), 2);
}

TEST_F(shell_dialogs, the_folder_chooser_answers_only_folders)
{
    const zt::temp_dir dir;
    const std::string folder = dir.path().string();
    answers a;
    a.answer = folder;
    w32_set_modal_hook(answer_with, &a);
    char path[512] = "/nowhere";
    EXPECT_TRUE(w32_choose_folder(nullptr, "Destination", path, sizeof path));
    EXPECT_EQ(std::string(path), folder);
    a.answer = folder + "/missing";
    EXPECT_FALSE(w32_choose_folder(nullptr, "Destination", path, sizeof path));
    EXPECT_EQ(std::string(path), folder);  // a refused answer leaves the caller's path alone
}

TEST_F(shell_dialogs, progress_keeps_its_first_message_and_cancel_holds_until_shown_again)
{
    shell_dialog_hooks().pump = [] { ++g_pumps; };
    g_pumps = 0;
    ASSERT_EQ(progress_dialog_show("Copying", 10), 0);
    // Showing an open box again succeeds but changes neither its text nor its maximum.
    ASSERT_EQ(progress_dialog_show("Other", 99), 0);
    QProgressDialog* box = shown_progress();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->labelText(), QStringLiteral("Copying"));
    EXPECT_EQ(box->maximum(), 10);
    EXPECT_FALSE(progress_dialog_update(4));
    EXPECT_EQ(box->value(), 4);
    box->findChild<QPushButton*>()->click();  // as a person presses Cancel
    EXPECT_TRUE(progress_dialog_update(5));
    EXPECT_TRUE(progress_dialog_update(6));
    // One pump for each of the three updates, the cancelled ones included.
    EXPECT_EQ(g_pumps, 3);
    progress_dialog_close();
    ASSERT_EQ(progress_dialog_show("Again", 5), 0);
    EXPECT_FALSE(progress_dialog_update(1));
    EXPECT_EQ(gdi_font_14().height, 14);
    // The fonts are returned by reference, and the two must be separate objects.
    EXPECT_NE(&gdi_font_14(), &gdi_font_14_style_2());
    EXPECT_EQ(gdi_small_font().face, w32_font_resolve("MS Sans Serif"));
}

}  // namespace TEST_FILE_NAMESPACE
