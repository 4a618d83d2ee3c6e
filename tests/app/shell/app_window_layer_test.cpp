#include "app/frame_classes.h"
#include "app/services/app_prefs.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_mdi_child.h"
#include "app/shell/app_window_layer.h"
#include "app/shell/app_windows.h"
#include "app/start/app_startup.h"
#include "platform/win/w32_menus.h"
#include "platform/win/w32_windows.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

int g_updates = 0;
int g_closes = 0;
void on_update()
{
    ++g_updates;
    // Draws a red square into the current port: the window's own backing image.
    qt_rgb_fore_color(qt_rgb_color{0xFFFF, 0, 0});
    qt_rgb_back_color(qt_rgb_color{0xFFFF, 0, 0});
    qt_erase_rect(qt_rect{0, 0, 10, 10});
}
void on_close()
{
    ++g_closes;
}

class window_layer : public testing::Test {
protected:
    void SetUp() override
    {
        g_updates = g_closes = 0;
        ASSERT_EQ(win_mdi_init(w32_get_module_handle()), 0);
        ASSERT_EQ(win_mdi_create_frame(), 0);
        win_layer_init();
        win_mdi_show_frame(SW_SHOWNORMAL);
        w32_move_window(app_frame_window(), 0, 0, 900, 700, true);
        pump();
    }
    void TearDown() override
    {
        for (window_record* w : made)
            win_dispose(w);
        pump();
        win_mdi_shutdown();
        unregister_frame_classes();
    }
    void pump()
    {
        w32_msg msg{};
        while (w32_peek_message(&msg, nullptr, true))
            w32_dispatch_message(&msg);
    }
    // The batch window is made without a close routine, as the program makes it.
    window_record* create(int32_t kind, int32_t id, int16_t x = -1, int16_t y = -1)
    {
        window_record* w = nullptr;
        win_create(kind, id, true, x, y, on_update, kind == window_kind_batch ? nullptr : on_close, &w);
        if (w)
            made.push_back(w);
        pump();
        return w;
    }
    void dispose(window_record* w)
    {
        win_dispose(w);
        std::erase(made, w);
        pump();
    }
    std::vector<std::string> window_list()
    {
        std::vector<std::string> items;
        w32_hmenu bar = w32_get_menu(app_frame_window());
        for (int32_t i = 0; i < w32_get_menu_item_count(bar); ++i) {
            w32_hmenu sub = w32_get_sub_menu(bar, i);
            for (int32_t j = 0; j < w32_get_menu_item_count(sub); ++j) {
                const int32_t id = w32_get_menu_item_id(sub, j);
                if (id < win_list_first_command || id >= win_list_first_command + win_list_max)
                    continue;
                char text[300];
                w32_get_menu_string(sub, static_cast<uint32_t>(j), text, sizeof text, MF_BYPOSITION);
                items.push_back(text);
            }
        }
        return items;
    }
    std::vector<window_record*> made;
};

}  // namespace

TEST_F(window_layer, windows_come_from_the_resource_table_and_register_by_kind)
{
    window_record* untouched = reinterpret_cast<window_record*>(0x1);
    win_create(window_kind_input, 4242, true, -1, -1, on_update, on_close, &untouched);
    EXPECT_EQ(untouched, reinterpret_cast<window_record*>(0x1));  // not in the table
    win_create(window_kind_news, 7000, true, -1, -1, on_update, nullptr, &untouched);
    EXPECT_EQ(untouched, reinterpret_cast<window_record*>(0x1));  // closable without a close routine

    window_record* news = create(window_kind_news, 7000);
    ASSERT_NE(news, nullptr);
    EXPECT_EQ(get_window_kind(news), window_kind_news);
    EXPECT_EQ(win_mdi_slot(9), win_native_of(news));
    char title[64];
    win_get_title(news, title, sizeof title);
    EXPECT_STREQ(title, "News and Updates");
    EXPECT_TRUE(win_is_front(news));
    EXPECT_EQ(win_record_of(app_active_child_hwnd()), news);

    window_record* batch = create(window_kind_batch, 6100);
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(app_batch_hwnd(), win_native_of(batch));
    EXPECT_TRUE(win_is_front(batch));
    EXPECT_FALSE(win_is_front(news));
    EXPECT_EQ(generic_window_activator(batch), get_window_index(batch, 0) + 1);  // registered once

    // The batch window keeps its size: its limits are its default size.
    w32_rect drag{10, 20, 10 + 900, 20 + 100};
    ASSERT_TRUE(win_mdi_child_sizing(app_batch_hwnd(), &drag));
    EXPECT_EQ(drag.left, 10);
    EXPECT_EQ(drag.top, 20);
    EXPECT_EQ(drag.right - drag.left, 450);
    EXPECT_EQ(drag.bottom - drag.top, 331);
    EXPECT_FALSE(win_mdi_child_sizing(win_native_of(news), &drag));

    dispose(news);
    EXPECT_EQ(win_mdi_slot(9), nullptr);
    EXPECT_EQ(get_window_kind(news), 0);
}

TEST_F(window_layer, a_remembered_corner_past_the_client_brings_the_window_back_inside)
{
    w32_rect client{};
    win_mdi_client_rect(&client);
    window_record* far = create(window_kind_input, 1500, 30000, 30000);
    ASSERT_NE(far, nullptr);
    w32_placement p{};
    ASSERT_TRUE(w32_get_window_placement(win_native_of(far), &p));
    EXPECT_GE(p.normal.left, 0);
    EXPECT_GE(p.normal.top, 0);
    EXPECT_LE(p.normal.right, client.right);
    EXPECT_LE(p.normal.bottom, client.bottom);

    window_record* near = create(window_kind_output, 2000, 40, 50);
    ASSERT_TRUE(w32_get_window_placement(win_native_of(near), &p));
    EXPECT_EQ(p.normal.left, 40);
    EXPECT_EQ(p.normal.top, 50);

    // Moving it keeps its corner among the preferences, relative to the client.
    g_prefs.set_u32(prefs_at_magic, prefs_magic);
    w32_move_window(win_native_of(near), 70, 80, 400, 300, true);
    pump();
    app_window_moved(near);
    EXPECT_EQ(g_prefs.i16(prefs_at_output_pos), 80);
    EXPECT_EQ(g_prefs.i16(prefs_at_output_pos + 2), 70);
    // A corner on the edge of the desktop keeps the one remembered before.
    w32_move_window(win_native_of(near), 0, 90, 400, 300, true);
    pump();
    app_window_moved(near);
    EXPECT_EQ(g_prefs.i16(prefs_at_output_pos + 2), 70);
}

TEST_F(window_layer, the_windows_menu_lists_the_open_windows_with_ampersands_shown_as_written)
{
    EXPECT_TRUE(window_list().empty());
    window_record* input = create(window_kind_input, 1500);
    window_record* events = create(window_kind_events, 9000);
    win_set_title(input, "/media/Tom & Jerry.mov");
    EXPECT_EQ(window_list(), (std::vector<std::string>{"&1 Project: Tom && Jerry.mov", "&2 EventStream"}));

    // Choosing an entry brings its window to the front.
    ASSERT_TRUE(win_is_front(events));
    w32_post_message(app_frame_window(), WM_COMMAND, win_list_first_command, 0);
    pump();
    EXPECT_TRUE(win_is_front(input));

    dispose(input);
    EXPECT_EQ(window_list(), (std::vector<std::string>{"&1 EventStream"}));
    dispose(events);
    EXPECT_TRUE(window_list().empty());
}

TEST_F(window_layer, titles_show_a_paths_file_name)
{
    window_record* input = create(window_kind_input, 1500);
    window_record* output = create(window_kind_output, 2000);
    struct row {
        window_record* window;
        const char* text;
        const char* shown;
    } rows[] = {
        {input, "C:\\clips\\clip.mov", "Project: clip.mov"},
        {output, "C:\\clips\\clip.mov", "clip.mov"},
        {output, "/home/me/clip.mov", "clip.mov"},
        {input, "plain", "plain"},
    };
    for (const row& r : rows) {
        win_set_title(r.window, r.text);
        char title[300];
        win_get_title(r.window, title, sizeof title);
        EXPECT_STREQ(title, r.shown) << r.text;
    }
    win_set_title(output, std::string(400, 'x').c_str());
    char title[600];
    win_get_title(output, title, sizeof title);
    EXPECT_EQ(std::string(title).size(), 255u);
}

TEST_F(window_layer, closing_the_active_window_hands_activation_to_the_wizard_else_the_batch_window)
{
    window_record* batch = create(window_kind_batch, 6100);
    window_record* wizard = create(window_kind_wizard, 11000);
    window_record* input = create(window_kind_input, 1500);
    ASSERT_TRUE(win_is_front(input));
    dispose(input);
    EXPECT_TRUE(win_is_front(wizard));
    win_hide(wizard);
    window_record* input2 = create(window_kind_input, 1500);
    ASSERT_TRUE(win_is_front(input2));
    dispose(input2);
    EXPECT_TRUE(win_is_front(batch));
}

TEST_F(window_layer, the_close_box_calls_the_close_routine_and_the_batch_window_has_none)
{
    window_record* input = create(window_kind_input, 1500);
    w32_send_message(win_native_of(input), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(g_closes, 1);
    // Minimise and maximise are swallowed; the window stays as it is.
    w32_send_message(win_native_of(input), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    pump();
    EXPECT_FALSE(w32_is_zoomed(win_native_of(input)));
    // The batch window has no close routine: its close box does nothing.
    window_record* batch = create(window_kind_batch, 6100);
    w32_send_message(win_native_of(batch), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(g_closes, 1);
    EXPECT_TRUE(w32_is_window(win_native_of(batch)));
}

TEST_F(window_layer, a_paint_runs_the_update_routine_into_the_port_and_shows_it)
{
    window_record* input = create(window_kind_input, 1500);
    w32_send_message(win_native_of(input), WM_PAINT, 0, 0);
    EXPECT_GE(g_updates, 1);
    pump();
    EXPECT_EQ(w32_window_pixel(win_native_of(input), 5, 5), 0xFF0000);
    EXPECT_EQ(w32_window_pixel(win_native_of(input), 50, 50), 0xFFFFFF);
}

TEST_F(window_layer, the_background_is_painted_round_the_panes_with_sunken_bevels)
{
    window_record* input = create(window_kind_input, 1500);
    // A pane's own pixels are never painted over.
    qt_gworld saved = qt_get_gworld();
    qt_set_gworld(input->port);
    qt_rgb_back_color(qt_rgb_color{0, 0, 0xFFFF});
    qt_erase_rect(qt_rect{20, 20, 60, 100});
    qt_set_gworld(saved);

    win_pattern_clear();
    for (int i = 0; i < win_pattern_max; ++i)
        ASSERT_EQ(win_pattern_add_rect(qt_rect{20, 20, 60, 100}, i == 0), 0);
    EXPECT_EQ(win_pattern_add_rect(qt_rect{0, 0, 1, 1}, false), -1);
    EXPECT_EQ(win_pattern_count(), win_pattern_max);
    ASSERT_EQ(win_pattern_draw(input, nullptr), 0);
    pump();
    const auto pixel = [&](int x, int y) {
        const uint8_t* p = qt_gworld_base(input->port) + y * qt_gworld_row_bytes(input->port) + x * 4;
        return uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    EXPECT_EQ(pixel(50, 40), 0x0000FFu);                  // inside the pane
    EXPECT_EQ(pixel(19, 30), 0x808080u);                  // the inner bevel's left edge
    EXPECT_EQ(pixel(18, 30), 0x808080u);                  // the outer bevel's left edge
    EXPECT_EQ(pixel(100, 30), 0xFFFFFFu);                 // the outer bevel's right edge
    const uint32_t back = pixel(200, 150);
    EXPECT_NE(back, 0xFFFFFFu);                           // the tile or the grey
    EXPECT_EQ(w32_window_pixel(win_native_of(input), 50, 40), 0x0000FF);
    win_pattern_clear();
}

// The event-stream window kept hidden when it closes counts as closed everywhere: out of the
// window table, its class slot, the window list, the front and Ctrl+F6's round. Taken back, it
// is in all of them again, at the place asked and its resource's size though it was made larger
// before. At shut-down the layer disposes of a kept window and tells its owner.
int g_forgotten = 0;
void on_forget()
{
    ++g_forgotten;
}

TEST_F(window_layer, a_window_kept_hidden_counts_as_closed_until_it_is_taken_back)
{
    g_forgotten = 0;
    window_record* input = create(window_kind_input, 1500);
    window_record* events = create(window_kind_events, 9000, 300, 40);
    const qt_rect port = win_port_rect(events);
    ASSERT_TRUE(win_is_front(events));
    win_size(events, 500, 500, true);
    pump();

    ASSERT_TRUE(win_keep_hidden(events, on_forget));
    pump();
    EXPECT_EQ(app_window_of_kind(window_kind_events), nullptr);
    EXPECT_EQ(app_events_hwnd(), nullptr);
    EXPECT_FALSE(win_is_visible(events));
    EXPECT_FALSE(win_is_front(events));
    EXPECT_NE(app_active_child_hwnd(), win_native_of(events));
    EXPECT_EQ(window_list(), std::vector<std::string>{"&1 Project"});
    win_select(input);
    pump();
    const w32_msg next{app_frame_window(), WM_KEYDOWN, VK_F6, 0, 0, {0, 0}, FCONTROL};
    EXPECT_TRUE(w32_translate_mdi_sys_accel(app_frame_client(), &next));
    pump();
    EXPECT_TRUE(win_is_front(input));

    EXPECT_FALSE(win_take_kept(input, window_kind_input, 0, 0));
    ASSERT_TRUE(win_take_kept(events, window_kind_events, 200, 30));
    // Its owner lays it out from its port before it shows.
    const qt_rect taken = win_port_rect(events);
    EXPECT_EQ(taken.right - taken.left, port.right - port.left);
    EXPECT_EQ(taken.bottom - taken.top, port.bottom - port.top);
    win_show_front(events);
    pump();
    EXPECT_EQ(app_window_of_kind(window_kind_events), events);
    EXPECT_EQ(get_window_kind(events), window_kind_events);
    EXPECT_EQ(app_events_hwnd(), win_native_of(events));
    EXPECT_TRUE(win_is_front(events));
    EXPECT_EQ(window_list(), (std::vector<std::string>{"&1 Project", "&2 EventStream"}));
    const qt_rect now = win_port_rect(events);
    EXPECT_EQ(now.right - now.left, port.right - port.left);
    EXPECT_EQ(now.bottom - now.top, port.bottom - port.top);
    w32_placement at{};
    ASSERT_TRUE(w32_get_window_placement(win_native_of(events), &at));
    EXPECT_EQ(at.normal.left, 200);
    EXPECT_EQ(at.normal.top, 30);

    ASSERT_TRUE(win_keep_hidden(events, on_forget));
    std::erase(made, events);
    win_close_all();
    pump();
    EXPECT_EQ(g_forgotten, 1);
    EXPECT_EQ(win_native_of(events), nullptr);
    EXPECT_EQ(g_closes, 1);  // the input window's close routine; none for the kept one
}

// A window made ahead of its opening, hidden, leaves the active window and the keyboard where
// they are (made with win_create hidden it was made the active child); taken back and shown,
// it comes to the front as any window opened.
TEST_F(window_layer, a_window_made_ahead_leaves_the_active_window_where_it_was)
{
    window_record* input = create(window_kind_input, 1500);
    ASSERT_TRUE(win_is_front(input));
    const w32_hwnd keyboard = w32_get_focus();
    window_record* events = nullptr;
    win_create_ahead(window_kind_events, 9000, 300, 40, on_update, on_close, &events);
    ASSERT_NE(events, nullptr);
    pump();
    EXPECT_FALSE(win_is_visible(events));
    EXPECT_TRUE(win_is_front(input));
    EXPECT_EQ(app_active_child_hwnd(), win_native_of(input));
    EXPECT_EQ(w32_get_focus(), keyboard);
    ASSERT_TRUE(win_keep_hidden(events, on_forget));
    pump();
    EXPECT_TRUE(win_is_front(input));
    EXPECT_EQ(window_list(), std::vector<std::string>{"&1 Project"});

    ASSERT_TRUE(win_take_kept(events, window_kind_events, 200, 30));
    made.push_back(events);
    win_show_front(events);
    pump();
    EXPECT_TRUE(win_is_front(events));
    EXPECT_EQ(app_active_child_hwnd(), win_native_of(events));
    EXPECT_EQ(window_list(), (std::vector<std::string>{"&1 Project", "&2 EventStream"}));
}

}  // namespace TEST_FILE_NAMESPACE
