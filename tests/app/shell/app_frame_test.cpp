#include "app/cmdline/app_cmdline.h"
#include "app/frame_classes.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_menu_resources.h"
#include "app/shell/app_windows.h"
#include "app/start/app_hooks.h"
#include "app/start/app_startup.h"
#include "platform/win/win.h"

#include "support/test_support.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

struct size_call {
    int32_t a, b, state;
};
std::vector<size_call> g_sizes;
void on_size(int32_t a, int32_t b, int32_t state)
{
    g_sizes.push_back({a, b, state});
}

class app_frame : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(win_mdi_init(w32_get_module_handle()), 0);
        ASSERT_EQ(win_mdi_create_frame(), 0);
        frame = app_frame_window();
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override
    {
        win_mdi_shutdown();
        unregister_frame_classes();
        app_parse_command_line("", 0);  // a handed-over line stays parsed
    }
    void pump()
    {
        w32_msg msg{};
        while (w32_peek_message(&msg, nullptr, true))
            w32_dispatch_message(&msg);
    }
    w32_hwnd frame = nullptr;
};

}  // namespace

TEST_F(app_frame, the_frame_carries_the_title_a_client_and_a_status_bar_along_its_bottom)
{
    char title[64];
    w32_get_window_text(frame, title, sizeof title);
    EXPECT_STREQ(title, "Zentrel VO");
    char cls[64];
    w32_get_class_name(frame, cls, sizeof cls);
    EXPECT_STREQ(cls, "MainClassW");
    char status[64];
    w32_status_get_text(app_frame_status_bar(), 0, status, sizeof status);
    EXPECT_STREQ(status, "Ready");

    win_mdi_set_callback(3, on_size);
    g_sizes.clear();
    win_mdi_show_frame(SW_SHOWNORMAL);
    w32_move_window(frame, 20, 20, 800, 600, true);
    pump();
    ASSERT_FALSE(g_sizes.empty());
    EXPECT_EQ(g_sizes.back().a, 800);
    // The menu bar takes the top of the window; the client area is the rest.
    const int32_t height = g_sizes.back().b;
    EXPECT_LT(height, 600);
    EXPECT_GT(height, 550);
    EXPECT_EQ(g_sizes.back().state, 1);
    int32_t sx = 0, sy = 0;
    w32_get_window_pos(app_frame_status_bar(), &sx, &sy);
    w32_point origin{0, 0};
    w32_client_to_screen(frame, &origin);
    w32_rect client{};
    win_mdi_client_rect(&client);
    EXPECT_EQ(client.bottom, height - 30);
    EXPECT_EQ(client.right, 800);
    w32_rect bar{};
    w32_get_client_rect(app_frame_status_bar(), &bar);
    EXPECT_EQ(bar.bottom, 30);
    EXPECT_EQ(bar.right, 800);
    EXPECT_EQ(sy - origin.y, height - 30);
    EXPECT_EQ(sx, origin.x);
    EXPECT_EQ(win_mdi_frame_show_state(), 1);
    EXPECT_FALSE(win_mdi_set_callback(7, on_size));
    EXPECT_FALSE(win_mdi_set_callback(2, on_size));
    EXPECT_EQ(win_mdi_init(w32_get_module_handle()), -1);  // a class registration fails: they exist
}

TEST_F(app_frame, a_screenshot_shows_the_frame_with_its_status_bar)
{
    win_mdi_show_frame(SW_SHOWNORMAL);
    w32_move_window(frame, 0, 0, 640, 400, true);
    status_bar_set_text(true, "Ready");
    pump();
    const std::string path = (zt::bin_dir() / "frame_window.png").string();
    ASSERT_TRUE(w32_grab_window_png(frame, path.c_str()));
    QImage shot(QString::fromStdString(path));
    ASSERT_EQ(shot.width(), 640);
    ASSERT_EQ(shot.height(), 400);
    // The status strip is light grey with dark text; the client above it is the MDI grey.
    EXPECT_EQ(shot.pixelColor(320, 385).rgb() & 0xFFFFFF, 0xD9D9D9u);
    EXPECT_EQ(shot.pixelColor(320, 200).rgb() & 0xFFFFFF, 0x808080u);
    int dark = 0;
    for (int x = 0; x < 80; ++x)
        for (int y = 372; y < 398; ++y)
            dark += shot.pixelColor(x, y).lightness() < 100;
    EXPECT_GT(dark, 20);  // "Ready"
}

TEST_F(app_frame, hand_over_messages_read_and_delete_their_atoms)
{
    // 1365 answers the program path as an atom the caller deletes.
    const w32_lresult atom = w32_send_message(frame, msg_program_path, 0, 0);
    ASSERT_GE(atom, 0xC000);
    char path[300];
    w32_global_get_atom_name(static_cast<w32_atom>(atom), path, sizeof path);
    EXPECT_EQ(std::string(path), (zt::bin_dir() / "app_tests").string());
    w32_global_delete_atom(static_cast<w32_atom>(atom));

    // A handed-over line (the sender's folder, then its command line) is queued as a job of
    // its own and answered with a ticket; a line that cannot be read is refused. The copy's
    // own command line is left as it was. The frame hands these on to the jobs as start-up
    // wires it.
    app_shell_hooks_install();
    ASSERT_EQ(app_parse_command_line("", 0), 0);
    struct row {
        const char* text;
        w32_lresult result;
    } rows[] = {{"/work\nfile /in.mov Web", 1}, {"/work\nfile", -1}, {"/work\nbatch /a.zbf extra", -1},
                {"/work\nfile in.mov Web", 2}};
    for (const row& r : rows) {
        const w32_atom a = w32_global_add_atom(r.text);
        EXPECT_EQ(w32_send_message(frame, msg_second_instance, a, 0), r.result) << r.text;
        EXPECT_EQ(w32_global_get_atom_name(a, path, sizeof path), 0) << r.text;  // deleted
    }
    EXPECT_EQ(app_cmdline_job_kind(), cmdline_job_none);
    EXPECT_EQ(w32_send_message(frame, msg_second_instance, 0, 0), 0);  // an empty text
    // The sender asks what became of its job; an unknown ticket has no answer.
    const w32_lresult state = w32_send_message(frame, msg_job_state, 2, 0);
    ASSERT_GE(state, 0xC000);
    EXPECT_EQ(w32_global_get_atom_name(static_cast<w32_atom>(state), path, sizeof path), 6u);
    EXPECT_STREQ(path, "queued");
    w32_global_delete_atom(static_cast<w32_atom>(state));
    EXPECT_EQ(w32_send_message(frame, msg_job_state, 9, 0), 0);
    // A sender that gives up takes its queued job back.
    EXPECT_EQ(w32_send_message(frame, msg_job_cancel, 2, 0), 0);
    const w32_lresult returned = w32_send_message(frame, msg_job_state, 2, 0);
    w32_global_get_atom_name(static_cast<w32_atom>(returned), path, sizeof path);
    EXPECT_STREQ(path, "returned");
    w32_global_delete_atom(static_cast<w32_atom>(returned));

    const w32_atom file = w32_global_add_atom("/in.mov");
    EXPECT_EQ(w32_send_message(frame, msg_add_one_file, 0, file), 0);
    EXPECT_EQ(w32_global_get_atom_name(file, path, sizeof path), 0);
    EXPECT_EQ(w32_send_message(frame, msg_batch_title, 0, 0), 0);  // no batch window
}

}  // namespace TEST_FILE_NAMESPACE
