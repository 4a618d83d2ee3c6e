// The command path: the frame's close box, Alt+F4 and the File menu's Exit all reach the quit
// request through the frame's command callback and the menu table.
#include "app/app_frame.h"
#include "app/app_menus.h"
#include "app/app_startup.h"
#include "frame_classes.h"
#include "settings/settings_defaults.h"
#include "settings/settings_folder.h"
#include "settings/settings_list.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace TEST_FILE_NAMESPACE {

namespace {

class app_menus : public testing::Test {
protected:
    void SetUp() override
    {
        unregister_frame_classes();
        ASSERT_EQ(win_mdi_init(w32_get_module_handle()), 0);
        ASSERT_EQ(app_windows_init(), 0);
        g_app.quit = false;
    }
    void TearDown() override
    {
        win_mdi_shutdown();
        unregister_frame_classes();
        g_app.quit = false;
    }
    // Handles what is queued; true when a quit message was among it.
    bool pump()
    {
        bool quit_message = false;
        w32_msg msg{};
        while (w32_peek_message(&msg, nullptr, true)) {
            if (msg.message == WM_QUIT)
                quit_message = true;
            w32_dispatch_message(&msg);
        }
        return quit_message;
    }
};

}  // namespace

TEST_F(app_menus, the_close_box_and_alt_f4_run_exit_and_end_the_loop)
{
    struct row {
        const char* how;
        w32_hwnd target;
        uint32_t message;
        w32_wparam wparam;
    } rows[] = {
        {"close box", app_frame_window(), WM_SYSCOMMAND, SC_CLOSE},
        {"Alt+F4 on the frame", app_frame_window(), WM_SYSKEYDOWN, VK_F4},
        {"Alt+F4 in the status bar", app_frame_status_bar(), WM_SYSKEYDOWN, VK_F4},
        {"Alt+F4 in the client", app_frame_client(), WM_SYSKEYDOWN, VK_F4},
        {"File menu Exit", app_frame_window(), WM_COMMAND, 40029},
    };
    for (const row& r : rows) {
        g_app.quit = false;
        pump();
        ASSERT_TRUE(w32_post_message(r.target, r.message, r.wparam, 0)) << r.how;
        const bool quit_message = pump();
        EXPECT_TRUE(g_app.quit) << r.how;
        // The close box and Alt+F4 also close the frame, which posts the quit message.
        EXPECT_EQ(quit_message, r.message != WM_COMMAND) << r.how;
        EXPECT_TRUE(w32_is_window(app_frame_window())) << r.how;  // destroyed at shut-down
    }
    g_app.quit = false;
    for (w32_wparam other : {static_cast<w32_wparam>(VK_F1), static_cast<w32_wparam>('X')}) {
        w32_post_message(app_frame_window(), WM_SYSKEYDOWN, other, 0);
        EXPECT_FALSE(pump());
    }
    w32_post_message(app_frame_window(), WM_COMMAND, 40050, 0);  // Encode: not the quit request
    pump();
    EXPECT_FALSE(g_app.quit);
}

TEST(app_menu_table, commands_and_menu_positions_map_both_ways)
{
    struct row {
        int32_t command, menu, item;
    } rows[] = {{40029, 310, 5}, {40021, 310, 6}, {40050, 330, 1}, {40069, 300, 1}, {40103, 350, 7}, {40040, 0, 0}};
    for (const row& r : rows) {
        int32_t menu = -5;
        int32_t item = -5;
        win_mdi_menuitem_win2mac(&menu, &item, r.command);
        EXPECT_EQ(menu, r.menu) << r.command;
        EXPECT_EQ(item, r.item) << r.command;
        if (r.menu) {
            EXPECT_EQ(win_mdi_menuitem_mac2win(r.menu, r.item), r.command);
        }
    }
    EXPECT_EQ(win_mdi_menuitem_mac2win(310, 2), 0);  // a separator
    g_app.quit = false;
    app_menu_command(20000 + 5, 0, 0);  // preset commands are not menu commands
    app_menu_command(0, 0, 0);
    app_menu_select(310, 4);
    EXPECT_FALSE(g_app.quit);
    app_menu_select(310, 5);
    EXPECT_TRUE(g_app.quit);
    g_app.quit = false;
}

// Command 40093 asks for a name and stores the current setting under it in "My Custom
// Settings"; cancelled, it stores nothing.
TEST_F(app_menus, the_save_setting_command_stores_the_current_setting_under_the_name_given)
{
    zt::temp_dir home;
    const std::string old_home = std::getenv("ZENTREL_HOME") ? std::getenv("ZENTREL_HOME") : "";
    setenv("ZENTREL_HOME", home.path().c_str(), 1);
    settings_folder_forget();
    settings_list_forget_scan();
    struct answer {
        const char* name;  // null: cancel
        int asked = 0;
    } a{"From The Menu"};
    w32_set_modal_hook(
        [](const w32_modal_request& r, void* user) -> int32_t {
            auto* a = static_cast<answer*>(user);
            ++a->asked;
            if (std::strcmp(r.kind, "input_box") != 0 || !a->name)
                return IDCANCEL;
            std::snprintf(r.answer, static_cast<size_t>(r.answer_size), "%s", a->name);
            return IDOK;
        },
        &a);
    w32_post_message(app_frame_window(), WM_COMMAND, 40093, 0);
    pump();
    const zt::fs::path made = home / "Zentrel Settings" / "My Custom Settings" / "From The Menu";
    EXPECT_EQ(a.asked, 1);
    EXPECT_TRUE(zt::fs::exists(made));
    EXPECT_STREQ(settings_current_name, "From The Menu");
    a.name = nullptr;
    w32_post_message(app_frame_window(), WM_COMMAND, 40093, 0);
    pump();
    EXPECT_EQ(a.asked, 2);
    EXPECT_STREQ(settings_current_name, "From The Menu");
    w32_set_modal_hook(nullptr, nullptr);
    settings_folder_forget();
    settings_list_forget_scan();
    setenv("ZENTREL_HOME", old_home.c_str(), 1);
}

}  // namespace TEST_FILE_NAMESPACE
