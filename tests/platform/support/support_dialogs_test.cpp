/*
 * Checks how the save dialog builds its starting path and filter, with a modal hook standing in
 * for the user. The hook records what the dialog was asked and writes back a prepared path, which
 * the call must return in the caller's name buffer.
 */
#include "platform/support/support.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

struct save_answer {
    std::string start, filter, answer;
};

int32_t answer_save(const w32_modal_request& r, void* user)
{
    auto* a = static_cast<save_answer*>(user);
    a->start = r.text;
    a->filter = r.filter ? r.filter : "";
    // One byte is held back for the terminator, and strncpy fills the space after a shorter answer
    // with zeros.
    std::strncpy(r.answer, a->answer.c_str(), static_cast<size_t>(r.answer_size) - 1);
    return IDOK;
}

}  // namespace

TEST(support_dialogs, the_save_dialog_starts_from_the_name_in_the_folder_and_filters_by_extension)
{
    zt::temp_dir dir;
    const std::string folder = dir.path().string();
    // Only a path: no such file is created here.
    const std::string file_in_folder = (dir.path() / "table.pic").string();
    struct {
        const char* name;
        std::string folder;
        std::string start;
    } cases[] = {
        {"Colours.pic", folder, folder + "/Colours.pic"},
        {"Colours.pic", file_in_folder, folder + "/Colours.pic"},  // a file stands for its folder
        {"/elsewhere/a.pic", folder, "/elsewhere/a.pic"},
        {"Colours.pic", "", "Colours.pic"},
    };
    save_answer hook;
    hook.answer = folder + "/Chosen.pic";
    w32_set_modal_hook(answer_save, &hook);
    for (const auto& c : cases) {
        // Goes in as the suggested name and comes out as the chosen path, so it is filled afresh
        // for each case.
        char name[256];
        std::strcpy(name, c.name);
        EXPECT_TRUE(WINAPI_GetSaveFileName(nullptr, nullptr, name, sizeof name, "pic", c.folder.c_str(), 32));
        EXPECT_EQ(hook.start, c.start);
        EXPECT_EQ(hook.filter, "PIC Files (*.pic);;All Files (*)");
        EXPECT_STREQ(name, hook.answer.c_str());
    }
    // The hook points at a local variable, so it must be removed before the test returns.
    w32_set_modal_hook(nullptr, nullptr);
}

}  // namespace TEST_FILE_NAMESPACE
