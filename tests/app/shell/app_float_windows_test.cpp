// The front window and the floating windows on real MDI children: suspend hides the floating
// windows and remembers which were shown, resume brings back only those, and the front
// window's activate procedure hears of both; the platform's do-nothing services leave their
// callers' variables alone; a help text reaches the status bar.
#include "app/frame_classes.h"
#include "app/shell/app_float_windows.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_mdi_child.h"
#include "app/shell/app_menu_resources.h"
#include "app/shell/app_platform_stubs.h"
#include "app/shell/app_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// Holds one entry for each activate call, in call order, such as "document off"; the tests compare
// the whole vector, so a missing, extra or misplaced call fails.
std::vector<std::string> g_calls;

void on_update() {}
void on_close() {}

void record_activation(window_record* window, bool active)
{
    char title[64] = "";
    win_get_title(window, title, sizeof title);
    g_calls.push_back(std::string(title) + (active ? " on" : " off"));
}

class float_windows : public testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        ASSERT_EQ(win_mdi_init(w32_get_module_handle()), 0);
        ASSERT_EQ(win_mdi_create_frame(), 0);
        win_layer_init();
        win_mdi_show_frame(SW_SHOWNORMAL);
        pump();
    }
    // The windows go before the frame that holds them. The classes are unregistered last, because
    // the next SetUp registers them again and win_mdi_init fails while they exist.
    void TearDown() override
    {
        for (window_record* w : made)
            win_dispose(w);
        pump();
        win_mdi_shutdown();
        unregister_frame_classes();
    }
    // Runs the queue until it is empty. Passing true takes each message off the queue; without it
    // the same message would be found again and the loop would not end.
    void pump()
    {
        w32_msg msg{};
        while (w32_peek_message(&msg, nullptr, true))
            w32_dispatch_message(&msg);
    }
    // A window of the resource, titled, with the record kind given (7: floating).
    window_record* make(int32_t resource_id, const char* title, int16_t record_kind)
    {
        window_record* w = nullptr;
        win_create(window_kind_news, resource_id, true, -1, -1, on_update, on_close, &w);
        EXPECT_NE(w, nullptr);
        // EXPECT_NE records the failure but does not leave the function, so a null window has to
        // be turned away here before it is used.
        if (!w)
            return nullptr;
        // TearDown disposes of what is listed here, so the window is entered before anything else
        // is done with it.
        made.push_back(w);
        win_set_title(w, title);
        // Each window is created as the same kind, and only this field makes it a floating one, so
        // it must be set before a suspend or a resume.
        w->window_kind = record_kind;
        w->activate_proc = record_activation;
        pump();
        return w;
    }
    std::vector<window_record*> made;
};

}  // namespace

TEST_F(float_windows, a_floating_window_hidden_before_the_suspend_stays_hidden_after_the_resume)
{
    window_record* document = make(1500, "document", 0);
    window_record* shown = make(2000, "shown", win_kind_floating);
    window_record* hidden = make(9000, "hidden", win_kind_floating);
    win_hide(hidden);
    // Selecting the document after the others are made puts it in front, and the front window is
    // the one whose activate procedure is expected to hear of the suspend.
    win_select(document);
    pump();
    ASSERT_EQ(win_front_window(), document);
    // The floating windows lead the window list whatever the order they were made in.
    EXPECT_EQ(win_first_window(), shown);
    // A hidden window keeps its place in the list. The document was made first and still comes
    // last, behind both floating windows.
    EXPECT_EQ(win_next_window(shown), hidden);
    EXPECT_EQ(win_next_window(hidden), document);
    EXPECT_EQ(win_next_window(document), nullptr);

    // Making and selecting windows can call the activate procedure too, so the log is emptied to
    // leave just the calls of the suspend.
    g_calls.clear();
    float_windows_suspend();
    EXPECT_FALSE(win_is_visible(shown));
    EXPECT_FALSE(win_is_visible(hidden));
    // Both windows are invisible by now, so the saved flag alone tells them apart, and the resume
    // has to go by it.
    EXPECT_TRUE(win_get_saved_visible(shown));
    EXPECT_FALSE(win_get_saved_visible(hidden));
    // The floating window that was hidden gets no "off" of its own; the front document alone is
    // told.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"document off"}));

    g_calls.clear();
    float_windows_resume();
    EXPECT_TRUE(win_is_visible(shown));
    EXPECT_FALSE(win_is_visible(hidden));
    // The floating window is told first and the document last, and the document is in front again
    // afterwards.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"shown on", "document on"}));
    EXPECT_EQ(win_front_window(), document);
}

TEST_F(float_windows, without_an_active_child_no_front_window_is_told_anything)
{
    // No window has been made yet, so the suspend and the resume run with an empty list and no
    // front window.
    ASSERT_EQ(win_front_window(), nullptr);
    float_windows_suspend();
    float_windows_resume();
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(win_get_activate_proc(nullptr), nullptr);
    win_set_saved_visible(nullptr, true);  // ignored
    EXPECT_FALSE(win_get_saved_visible(nullptr));
    window_record* floating = make(2000, "floating", win_kind_floating);
    EXPECT_EQ(win_get_activate_proc(floating), record_activation);
    win_set_saved_visible(floating, true);
    EXPECT_TRUE(win_get_saved_visible(floating));
}

TEST_F(float_windows, the_content_lies_inside_the_structure_on_the_screen)
{
    window_record* w = make(1500, "document", 0);
    const qt_rect content = win_get_content_region(w);
    const qt_rect structure = win_get_structure_region(w);
    w32_rect client{};
    ASSERT_TRUE(w32_get_client_rect(win_native_of(w), &client));
    // The client rectangle starts at 0, 0, so its right and bottom are the width and height. The
    // content region is in screen coordinates, so its edges are subtracted before the two are
    // compared.
    EXPECT_EQ(content.right - content.left, client.right);
    EXPECT_EQ(content.bottom - content.top, client.bottom);
    EXPECT_GT(client.right, 0);
    EXPECT_LE(structure.left, content.left);
    EXPECT_LT(structure.top, content.top);  // the caption is above the content
    EXPECT_GE(structure.right, content.right);
    EXPECT_GE(structure.bottom, content.bottom);
    const qt_rect none = win_get_content_region(nullptr);
    EXPECT_EQ(none.right - none.left, 0);
}

TEST(platform_stubs, the_do_nothing_services_write_nothing_into_their_callers_variables)
{
    // 77 and "abc" are markers: a service that stored even a zero through its pointer would change
    // them. The return value 0 reports success all the same.
    uint16_t count = 77;
    uint32_t item = 77;
    int32_t size = 77;
    char data[4] = "abc";
    EXPECT_EQ(drag_count_items(nullptr, &count), 0);
    EXPECT_EQ(drag_get_item_reference(nullptr, 1, &item), 0);
    EXPECT_EQ(drag_get_flavor_size(nullptr, 1, 0x68667320, &size), 0);
    EXPECT_EQ(drag_get_flavor_data(nullptr, 1, 0x68667320, data, &size, 0), 0);
    EXPECT_EQ(count, 77);
    EXPECT_EQ(item, 77u);
    EXPECT_EQ(size, 77);
    EXPECT_STREQ(data, "abc");
    EXPECT_EQ(wm_grow_window(nullptr, w32_point{10, 10}, qt_rect{0, 0, 500, 500}), 0);
    EXPECT_FALSE(help_balloon_shown());
    EXPECT_EQ(menu_360_command(1), 0);
}

TEST(platform_stubs, a_help_message_shows_its_text_in_the_status_bar_within_its_record)
{
    status_bar_reset();
    // A record is two bytes, a length byte and then the text. In the first case the length is
    // 0x0c, so all 12 letters are shown; in the second it is 5, so "Abcdefgh" is cut to "Abcde";
    // in the third it is 240 with 5 bytes left, so those 5 are shown.
    struct {
        // The strings are built with an explicit size because the leading zero bytes would end a
        // plain C string. The second literal is split in two, since the letters A to f would
        // otherwise be read as more digits of the hex escape.
        std::string record;
        const char* shown;
    } cases[] = {
        {std::string("\0\0\x0cOpens a file", 15), "Opens a file"},
        {std::string("\0\0\x05" "Abcdefgh", 11), "Abcde"},
        // A length past the record's end shows what the record holds.
        {std::string("\0\0\xF0Short", 8), "Short"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(help_show_balloon(reinterpret_cast<const uint8_t*>(c.record.data()), c.record.size()), 0);
        EXPECT_STREQ(status_bar_text(), c.shown);
    }
    // With no record the call still returns 0, and the text of the last case stays in the bar.
    EXPECT_EQ(help_show_balloon(nullptr, 0), 0);
    EXPECT_STREQ(status_bar_text(), "Short");
    status_bar_reset();
}

}  // namespace TEST_FILE_NAMESPACE
