// The settings window's rules with no window: button states, titles, layout and size snapping,
// the refusals that keep a dismissal from changing the batch, the tab table and the summary
// page's boxes.
#include "app/commands/app_menus.h"
#include "app/commands/app_source_commands.h"
#include "app/commands/app_window_services.h"
#include "app/commands/win_process_fixture.h"
#include "app/start/app_settings_wiring.h"
#include "app/services/app_prefs.h"
#include "app/shell/app_mdi_child.h"
#include "app/frame_classes.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_window_layer.h"
#include "controls/check_tree.h"
#include "controls/ditem.h"
#include "app/windows/settings/win_set_view.h"
#include "app/windows/settings/win_set.h"
#include "app/windows/settings/win_set_summary.h"
#include "app/windows/settings/win_set_tab.h"
#include "base/text_res.h"
#include "batch/batch_queue.h"
#include "platform/quicktime/movie_fixtures.h"
#include "settings/settings_commands.h"
#include "settings/settings_current.h"
#include "settings/settings_summary.h"
#include "settings/settings_tabs.h"
#include "settings/settings_record.h"
#include "settings/settings_stock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// Buttons as a string: 1 to 9, "x" for on, "-" for off.
std::string pattern(const std::array<bool, win_set_button_count>& on)
{
    std::string s;
    for (bool b : on)
        s += b ? 'x' : '-';
    return s;
}

std::vector<std::string> numbered_names(int n)
{
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
        names.push_back("Setting " + std::to_string(i));
    return names;
}

}  // namespace

TEST(win_set_rules, button_states_follow_selection_modification_own_setting_wizard_and_batch)
{
    struct row {
        const char* what;
        win_set_button_facts facts;
        const char* expected;  // buttons 1..9
    };
    const auto facts = [](auto edit) {
        win_set_button_facts f;
        f.selected = true;
        f.batch_count = 3;
        f.row_selected = true;
        edit(f);
        return f;
    };
    const row rows[] = {
        {"one setting checked, unmodified", facts([](auto&) {}), "x-xx-xxxx"},
        {"modified", facts([](auto& f) { f.modified = true; }), "xxxxxxxxx"},
        {"modified but nothing checked", facts([](auto& f) { f.modified = true, f.selected = false; }), "x-----xxx"},
        {"the item's own setting", facts([](auto& f) { f.own_selected = true, f.modified = true; }), "xx--x-xxx"},
        {"Untitled cannot be deleted", facts([](auto& f) { f.untitled_selected = true; }), "x-xx--xxx"},
        {"a folder has the focus", facts([](auto& f) { f.focus_is_folder = true; }), "x-xx--xxx"},
        {"the wizard is open", facts([](auto& f) { f.wizard_open = true, f.modified = true; }), "------xx-"},
        {"target 2 has no wizard", facts([](auto& f) { f.target = win_set_target_item; }), "x-xx-xxx-"},
        {"no row selected, three items", facts([](auto& f) { f.row_selected = false; }), "x-xx-xxx-"},
        {"no row selected, one item", facts([](auto& f) { f.row_selected = false, f.batch_count = 1; }), "x-xx-xxxx"},
    };
    for (const row& r : rows)
        EXPECT_EQ(pattern(win_set_button_states(r.facts)), r.expected) << r.what;
}

TEST(win_set_rules, titles_name_the_setting_its_state_and_show_names_as_typed)
{
    ASSERT_EQ(app_res_open(), 0);
    struct row {
        uint8_t target;
        int32_t selected;
        const char* name;
        bool modified;
        const char* expected;
    };
    const row rows[] = {
        {0, 1, "Web Movie", false, "Advanced Settings: [Web Movie]"},
        {0, 0, "Untitled", true, "Advanced Settings: [Untitled *]"},
        {0, 2, "Web Movie", true, "Advanced Settings"},
        {0, 1, "<b>&A", false, "Advanced Settings: [<b>&A]"},
        {2, 1, "Web Movie", true, "Batch Item Setting"},
    };
    for (const row& r : rows)
        EXPECT_EQ(win_set_title_for(r.target, r.selected, r.name, r.modified), r.expected) << r.name;
}

TEST(win_set_rules, the_width_snaps_to_the_minimum_and_an_item_setting_is_narrow)
{
    struct row {
        uint8_t target;
        int32_t width;
        int16_t expected_width;
        int16_t extra;
    };
    for (const row& r : {row{0, 600, 636, 0}, row{0, 636, 636, 0}, row{0, 900, 900, 264}, row{2, 600, 436, -200},
                         row{2, 900, 436, -200}}) {
        const win_set_geometry g = win_set_layout_for(r.target, r.width, 480);
        EXPECT_EQ(g.width, r.expected_width) << r.width;
        EXPECT_EQ(g.extra_width, r.extra) << r.width;
        EXPECT_EQ(g.pane.left, r.extra + 292);
        EXPECT_EQ(g.pane.right, r.extra + 628);
        EXPECT_EQ(g.pane.bottom, 440);
        EXPECT_EQ(g.scroll_bar.left, g.pane.right - 16);
    }
    // The list and its buttons leave the view for an item's setting; OK follows the pane.
    const win_set_geometry named = win_set_layout_for(0, 700, 500);
    EXPECT_EQ(named.list.left, 18);
    EXPECT_EQ(named.list.right, 64 + 190);
    EXPECT_EQ(named.button[0].left, named.list.right + 7);
    EXPECT_EQ(named.button[5].top, 500 - 155 + 5 + 23 * 5);
    EXPECT_EQ(named.button[win_set_button_ok - 1].left, 700 - 97);
    EXPECT_EQ(named.button[win_set_button_alternates - 1].left, 700 - 194);
    EXPECT_EQ(named.button[win_set_button_wizard - 1].left, named.pane.left);
    const win_set_geometry item = win_set_layout_for(2, 700, 500);
    EXPECT_LT(item.list.right, 0);
    EXPECT_LT(item.button[0].right, 0);
    EXPECT_EQ(item.button[win_set_button_ok - 1].left, item.pane.right - 97);
}

TEST(win_set_rules, a_damaged_size_comes_back_within_the_minimum_and_the_screen)
{
    struct row {
        int32_t w, h;
        int32_t expected_w, expected_h;
    };
    for (const row& r : {row{-5, -300, 636, 480}, row{40000, 40000, 1280, 1024}, row{700, 500, 700, 500},
                         row{0, 0, 636, 480}, row{1279, 1100, 1279, 1024}}) {
        int32_t w = r.w;
        int32_t h = r.h;
        win_set_clamp_size(&w, &h, 1280, 1024);
        EXPECT_EQ(w, r.expected_w) << r.w << "x" << r.h;
        EXPECT_EQ(h, r.expected_h) << r.w << "x" << r.h;
    }
    // A screen smaller than the minimum still gives the minimum.
    int32_t w = 2000;
    int32_t h = 2000;
    win_set_clamp_size(&w, &h, 320, 240);
    EXPECT_EQ(w, 636);
    EXPECT_EQ(h, 480);
}

TEST(win_set_rules, a_dismissal_is_refused_before_anything_changes)
{
    const std::string long_name(40, 'L');
    struct row {
        const char* what;
        win_set_dismiss_facts facts;
        int16_t expected;
    };
    const auto facts = [](bool apply, std::vector<std::string> names, int32_t rows, uint8_t target = 0) {
        win_set_dismiss_facts f;
        f.apply = apply;
        f.names = std::move(names);
        f.selected_rows = rows;
        f.target = target;
        return f;
    };
    const row rows[] = {
        {"100 settings", facts(true, numbered_names(100), 1), 0},
        {"101 settings", facts(true, numbered_names(101), 1), win_set_note_too_many},
        {"101 settings, closed", facts(false, numbered_names(101), 1), 0},
        {"own setting with another", facts(true, {settings_custom_name, "Web"}, 1), win_set_note_own_with_others},
        {"own setting on two rows", facts(true, {settings_custom_name}, 2), win_set_note_own_with_others},
        {"own setting on one row", facts(true, {settings_custom_name}, 1), 0},
        {"a 40-byte name", facts(true, {"Web", long_name}, 2), win_set_refused_long_name},
        {"a 31-byte name", facts(true, {std::string(31, 'S')}, 2), 0},
        {"a 40-byte name, closed", facts(false, {long_name}, 2), 0},
        {"a 40-byte name, item's setting", facts(true, {long_name}, 1, win_set_target_item), 0},
    };
    for (const row& r : rows) {
        std::string named;
        EXPECT_EQ(win_set_dismiss_refusal(r.facts, &named), r.expected) << r.what;
        if (r.expected == win_set_refused_long_name) {
            EXPECT_EQ(named, long_name);
        }
    }
}

TEST(win_set_tabs, titles_come_from_the_string_list_and_visible_tabs_stack)
{
    ASSERT_EQ(app_res_open(), 0);
    win_set_tabs_init();
    EXPECT_STREQ(win_set_tab_at(1).title, "Output");
    EXPECT_STREQ(win_set_tab_at(7).title, "");  // a tab without a title is still a tab
    EXPECT_STREQ(win_set_tab_at(12).title, "Summary");
    for (int16_t t = 1; t <= win_set_tab_total; ++t)
        win_set_tab_at(t).visible = (t == 1 || t == 3 || t == 7 || t == 8) ? 1 : 0;
    win_set_tabs_place(100);
    const int32_t tops[] = {8, 29, 50, 71};
    const int16_t shown[] = {1, 3, 7, 8};
    for (int k = 0; k < 4; ++k) {
        const gdi_rect& r = win_set_tab_at(shown[k]).rect;
        EXPECT_EQ(r.top, tops[k]) << shown[k];
        EXPECT_EQ(r.bottom - r.top, 20);
        EXPECT_EQ(r.left, 309);
        EXPECT_EQ(r.right, 393);
    }
    EXPECT_EQ(win_set_tab_at(5).rect.bottom, 0);
    EXPECT_EQ(win_set_tabs_visible_count(), 4);
    // A current tab that went gives the summary; one still shown stays.
    EXPECT_EQ(win_set_tab_fallback(3), 3);
    EXPECT_EQ(win_set_tab_fallback(5), win_set_summary_tab);
    EXPECT_EQ(win_set_tab_fallback(win_set_summary_tab), win_set_summary_tab);
    EXPECT_EQ(win_set_tab_fallback(0), win_set_summary_tab);
    win_set_tabs_init();
}

TEST(win_set_summary, boxes_stack_per_visible_tab_and_those_past_the_bottom_get_no_text)
{
    bool visible[win_set_tab_total] = {};
    for (int16_t t : {1, 3, 5, 8, 9, 11})
        visible[t - 1] = true;
    visible[11] = true;  // the summary itself is never boxed
    int32_t rest = 0;
    const gdi_rect tall{8, 292, 440, 628};
    const auto boxes = win_set_summary_layout(tall, visible, &rest);
    ASSERT_EQ(boxes.size(), 6u);
    for (size_t k = 0; k < boxes.size(); ++k) {
        EXPECT_EQ(boxes[k].box.top, 8 + 41 * int32_t(k));
        EXPECT_EQ(boxes[k].box.bottom - boxes[k].box.top, 40);
        EXPECT_EQ(boxes[k].box.right, 612);
        EXPECT_EQ(boxes[k].text.left, 372);
        EXPECT_TRUE(boxes[k].has_text);
    }
    EXPECT_EQ(boxes[5].tab, 11);
    EXPECT_EQ(rest, 440);
    // A pane of 100 pixels: two boxes whole, the third's text would pass the bottom.
    const gdi_rect short_pane{8, 292, 108, 628};
    const auto cut = win_set_summary_layout(short_pane, visible, &rest);
    EXPECT_TRUE(cut[0].has_text);
    EXPECT_TRUE(cut[1].has_text);
    EXPECT_FALSE(cut[2].has_text);
    EXPECT_EQ(rest, 8 + 82);
}

// The list as the window holds it: checks are the selection, settings numbered in tree order.
TEST(win_set_list_model, checks_select_settings_and_folders_carry_none)
{
    win_set_list list;
    list.fill_from({{"AVI", true, 0, true},
                    {"AVI 320", false, 1, false},
                    {"AVI 640", false, 1, false},
                    {"<b>&A", false, 0, false}});
    EXPECT_EQ(list.setting_count(), 3);
    EXPECT_FALSE(list.entries()[0].checked);  // a folder's mark is dropped
    EXPECT_TRUE(list.select_only("<b>&A"));
    EXPECT_EQ(list.selected_names(), std::vector<std::string>{"<b>&A"});
    list.set_selected(0, true);
    EXPECT_EQ(list.selected_count(), 2);
    EXPECT_EQ(list.next_selected(1), 2);
    std::string first;
    ASSERT_TRUE(list.first_selected_name(&first));
    EXPECT_EQ(first, "AVI 320");
    EXPECT_FALSE(list.set_selected(3, true));
    EXPECT_FALSE(list.select_only("Missing"));
    EXPECT_EQ(list.selected_count(), 0);
    list.set_focus(0);
    EXPECT_TRUE(list.focus_is_folder());
    EXPECT_EQ(list.setting_of_entry(2), 1);
    EXPECT_EQ(list.entry_of_setting(2), 3);
}

// On a real batch: a checked name the batch cannot keep stops OK before any row changes, so
// that a group is never half given; the item's own setting checked with two rows changes none.
class win_set_dismissal : public win_process_fixture {
protected:
    void SetUp() override
    {
        win_process_fixture::SetUp();
        if (HasFatalFailure())
            return;
        open_jobs_batch();
        if (HasFatalFailure())
            return;
        const zt::fs::path movie =
            mf::make_movie(dir, "a.mov", "-c:v mjpeg -q:v 5", "testsrc=size=64x48:rate=10", "0.3");
        for (const char* setting : {"Web", "CD"})
            ASSERT_EQ(win_process_add_file(movie.c_str(), setting, ""), 0);
        win_process_select_all();
        win_set_now() = win_set_state{};
    }
    void TearDown() override
    {
        win_set_now() = win_set_state{};
        win_process_fixture::TearDown();
    }

    static std::vector<std::string> row_settings()
    {
        std::vector<std::string> out;
        for (int16_t i = 0; i < g_batch.count(); ++i) {
            batch_entry e;
            batch_get_item(i, &e);
            out.push_back(e.setting_name);
        }
        return out;
    }
};

TEST_F(win_set_dismissal, nothing_reaches_the_rows_when_the_dismissal_is_refused)
{
    struct row {
        const char* what;
        std::vector<std::string> checked;
        int16_t note;
    };
    const row rows[] = {
        {"a 40-byte name beside a good one", {"Good", std::string(40, 'N')}, win_set_refused_long_name},
        {"the own setting on two rows", {settings_custom_name}, win_set_note_own_with_others},
        {"101 settings", numbered_names(101), win_set_note_too_many},
    };
    for (const row& r : rows) {
        std::vector<win_set_list_entry> entries;
        for (const std::string& name : r.checked)
            entries.push_back({name, false, 0, true});
        win_set_now().list.fill_from(entries);
        EXPECT_EQ(win_set_dismiss(1), r.note) << r.what;
        EXPECT_EQ(row_settings(), (std::vector<std::string>{"Web", "CD"})) << r.what;
        EXPECT_EQ(g_batch.count(), 2) << r.what;
    }
}

// The window made in the frame (offscreen): OK gives the checked settings to the selected rows,
// the first to each row and each further one to a copy of it; the close box gives nothing.
class win_set_window : public win_set_dismissal {
protected:
    void SetUp() override
    {
        win_set_dismissal::SetUp();
        if (HasFatalFailure())
            return;
        unregister_frame_classes();
        ASSERT_EQ(win_mdi_init(w32_get_module_handle()), 0);
        win_layer_init();
        ASSERT_EQ(win_mdi_create_frame(), 0);
        w32_show_window(app_frame_window(), SW_SHOWNORMAL);
        ASSERT_EQ(ditem_table_init(), 0);
        win_set_init();
    }
    void TearDown() override
    {
        win_set_shutdown();
        ditem_table_free();
        win_mdi_shutdown();
        unregister_frame_classes();
        win_set_dismissal::TearDown();
    }

    static void check(const std::vector<std::string>& names)
    {
        std::vector<win_set_list_entry> entries;
        for (const std::string& name : names)
            entries.push_back({name, false, 0, true});
        win_set_now().list.fill_from(entries);
    }
};

TEST_F(win_set_window, ok_gives_the_checked_settings_to_the_selected_rows_and_the_close_box_nothing)
{
    win_set_select(win_set_summary_tab);
    ASSERT_NE(win_set_now().window, nullptr);
    ASSERT_TRUE(win_set_is_open());
    EXPECT_EQ(win_set_now().current_tab, win_set_summary_tab);
    // The close box: hidden, nothing given.
    check({"Web Movie", "CD Movie"});
    EXPECT_EQ(win_set_dismiss(0), 0);
    EXPECT_FALSE(win_set_is_open());
    EXPECT_EQ(row_settings(), (std::vector<std::string>{"Web", "CD"}));
    // Opened again and closed by OK with two settings checked.
    win_set_select(win_set_summary_tab);
    ASSERT_TRUE(win_set_is_open());
    check({"Web Movie", "CD Movie"});
    win_set_now().last_button = win_set_button_ok;
    EXPECT_EQ(win_set_dismiss(1), 0);
    EXPECT_FALSE(win_set_is_open());
    EXPECT_EQ(row_settings(), (std::vector<std::string>{"Web Movie", "Web Movie", "CD Movie", "CD Movie"}));
}

// A refill after New, Save As, Rename or Delete shows the list once, not the old entries and
// the new ones after them.
TEST_F(win_set_window, a_refill_replaces_the_list)
{
    win_set_select(win_set_summary_tab);
    const w32_hwnd window = app_settings_hwnd();
    ASSERT_NE(window, nullptr);
    std::vector<win_set_list_entry> entries{{"AVI", true, 0, false},
                                            {"AVI 2X", false, 1, false},
                                            {"Untitled", false, 0, true}};
    // Every item of the tree, folders and settings.
    const auto items = [tree = tree_of_window(window)] {
        int32_t n = 0;
        const auto count = [&](auto& self, w32_tree_item parent) -> void {
            for (w32_tree_item i = w32_tree_first_child(tree, parent); i; i = w32_tree_next_sibling(tree, i)) {
                ++n;
                self(self, i);
            }
        };
        count(count, w32_tree_root);
        return n;
    };
    win_set_now().list.fill_from(entries);
    win_set_view_fill_list();
    EXPECT_EQ(items(), 3);
    entries.push_back({"Walk One", false, 0, false});
    win_set_now().list.fill_from(entries);
    win_set_view_fill_list();
    EXPECT_EQ(items(), 4);
}

// Specify Setting with the advanced editor preferred opens the window on the summary (tab 12);
// once closed, it opens it again, on the summary whatever tab was shown last.
TEST_F(win_set_window, specify_setting_opens_the_summary_each_time)
{
    app_window_service_hooks& windows = app_window_services();
    windows.settings_select = win_set_select;
    windows.settings_set_target = [](int32_t target) { win_set_set_target(target); };
    windows.settings_method = [] { return int32_t(1); };
    cmd_specify_settings();
    ASSERT_TRUE(win_set_is_open());
    EXPECT_EQ(win_set_now().current_tab, win_set_summary_tab);
    win_set_tab_hit(1);
    EXPECT_EQ(win_set_now().current_tab, 1);
    win_set_dismiss(0);
    ASSERT_FALSE(win_set_is_open());
    cmd_specify_settings();
    EXPECT_TRUE(win_set_is_open());
    EXPECT_EQ(win_set_now().current_tab, win_set_summary_tab);
    // Open, it only makes the window edit the current named setting.
    win_set_set_target(win_set_target_item);
    cmd_specify_settings();
    EXPECT_EQ(win_set_target(), win_set_target_named);
    windows = app_window_service_hooks{};
}

// A batch item's own setting (target 2): a 436-pixel window without the list, the tab column
// and the summary of the item's setting (a stock QuickTime setting here) as reviewed. The
// picture is the window's own, offscreen, cropped above the button row (whose text is the
// platform's); DejaVu Sans is the drawing's font.
TEST_F(win_set_window, an_items_own_setting_shows_its_summary_without_the_list)
{
    if (!zt::have_program("compare") || !zt::have_program("convert"))
        GTEST_SKIP() << "ImageMagick is missing";
    // The summary and the tab choice read the engine through the services start-up installs;
    // the runner's other tests find the services as they were.
    struct services_kept {
        settings_command_services commands = settings_command_services_installed();
        settings_summary_services summary = settings_summary_services_installed();
        const settings_tab_services* tabs_installed = settings_installed_tab_services();
        settings_tab_services tabs = tabs_installed ? *tabs_installed : settings_tab_services{};
        ~services_kept()
        {
            settings_command_services_install(&commands);
            settings_summary_services_install(&summary);
            settings_tab_services_install(tabs_installed ? &tabs : nullptr);
            settings_services_install(nullptr);
            app_window_services() = app_window_service_hooks{};
        }
    } kept;
    app_install_settings_services();
    ASSERT_TRUE(settings_stock_apply("QT 2X CD-ROM, Cinepak", settings_copy_by_selector(settings_sel_current)));
    settings_copy_by_selector(settings_sel_item) = settings_copy_by_selector(settings_sel_current);
    win_set_select(win_set_summary_tab);
    window_record* window = win_set_now().window;
    ASSERT_NE(window, nullptr);
    // As the project window's changes panel sets it, for the item it shows.
    win_set_set_target(win_set_target_item);
    win_set_resize(window);
    win_set_force_update();
    win_set_update_title();
    EXPECT_EQ(win_set_now().geometry.width, 436);
    EXPECT_LT(win_set_now().geometry.list.right, 0);
    win_invalidate(window, true);
    for (int pass = 0; pass < 3; ++pass)
        for (w32_msg msg{}; w32_peek_message(&msg, nullptr, true);)
            w32_dispatch_message(&msg);
    const zt::fs::path shot = dir / "target_item.png";
    const zt::fs::path cropped = dir / "target_item_cropped.png";
    ASSERT_TRUE(w32_grab_window_png(app_settings_hwnd(), shot.c_str()));
    zt::run("convert '" + shot.string() + "' -crop 436x440+0+0 +repage -colorspace Gray '" + cropped.string() + "'");
    const zt::fs::path golden = zt::fixture("settings_window") / "target_item.png";
    if (std::getenv("ZENTREL_UPDATE_GOLDEN")) {
        zt::fs::copy_file(cropped, golden, zt::fs::copy_options::overwrite_existing);
        return;
    }
    std::string differing;
    zt::run("compare -metric AE -fuzz 12% '" + golden.string() + "' '" + cropped.string() + "' null: 2>&1", &differing);
    EXPECT_LT(std::atoi(differing.c_str()), 1000)
        << "the item's summary differs from the reviewed picture: " << differing << " pixels; " << cropped;
}

// The Edit menu's clipboard items reach the text field that has the focus in the settings
// window while that window is in front, and nothing once it is closed.
TEST_F(win_set_window, edit_menu_clipboard_items_act_on_the_focused_field_while_the_window_is_in_front)
{
    app_window_services().settings_edit = win_set_edit;
    w32_set_foreground_window(app_frame_window());
    win_set_select(win_set_summary_tab);
    const w32_hwnd window = app_settings_hwnd();
    ASSERT_TRUE(win_is_active_child(window));
    int32_t field = 0;
    const ditem_rect r{300, 320, 320, 420};
    ASSERT_EQ(ditem_create(&field, window, ditem_text_field, &r, "", 0, 0, 0, nullptr, 0, 31000, true), 0);
    ASSERT_EQ(ditem_edit_set_text(field, "Frame rate 25"), 0);
    for (w32_msg msg{}; w32_peek_message(&msg, nullptr, true);)
        w32_dispatch_message(&msg);
    ASSERT_EQ(ditem_edit_select(field), 0);
    ASSERT_EQ(w32_get_focus(), ditem_get(field)->control);
    const auto text = [field] {
        char buffer[255] = {};
        ditem_edit_get_text(field, buffer);
        return std::string(buffer);
    };
    app_menu_select(menu_edit, 12);  // Select All
    app_menu_select(menu_edit, 1);   // Cut
    EXPECT_EQ(text(), "");
    app_menu_select(menu_edit, 3);  // Paste
    app_menu_select(menu_edit, 3);
    EXPECT_EQ(text(), "Frame rate 25Frame rate 25");
    app_menu_select(menu_edit, 12);
    app_menu_select(menu_edit, 4);  // Clear
    EXPECT_EQ(text(), "");
    app_menu_select(menu_edit, 3);
    EXPECT_EQ(text(), "Frame rate 25");
    // Closed, the window's field hears nothing of the menu.
    win_set_dismiss(0);
    app_menu_select(menu_edit, 3);
    EXPECT_EQ(text(), "Frame rate 25");
    app_window_services().settings_edit = {};
}

// While the settings window shows, a click on another window only beeps: the click reaches
// nothing, the other window's controls are off, and an activation by the mouse goes back to
// the settings window. Closed, the other window answers again.
TEST_F(win_set_window, other_windows_only_beep_while_the_window_shows)
{
    const w32_hwnd batch =
        win_mdi_create_child(nullptr, nullptr, 300, 200, 0, 0, true, "Batch", 1, false, 6100);
    ASSERT_NE(batch, nullptr);
    w32_show_window(batch, SW_SHOW);
    EXPECT_FALSE(win_mdi_click_refused(batch));
    win_set_select(win_set_summary_tab);
    const w32_hwnd settings = app_settings_hwnd();
    ASSERT_TRUE(win_is_active_child(settings));
    EXPECT_TRUE(win_mdi_click_refused(batch));
    EXPECT_FALSE(win_mdi_click_refused(settings));
    EXPECT_FALSE(w32_is_window_enabled(batch));
    w32_send_message(batch, WM_LBUTTONDOWN, 0, (20 << 16) | 20);
    EXPECT_TRUE(win_is_active_child(settings));
    // The client activates the batch window as a click on it would.
    w32_mdi_activate(app_frame_client(), batch);
    EXPECT_TRUE(win_is_active_child(settings));
    win_set_dismiss(0);
    EXPECT_FALSE(win_mdi_click_refused(batch));
    EXPECT_TRUE(w32_is_window_enabled(batch));
    w32_mdi_activate(app_frame_client(), batch);
    EXPECT_TRUE(win_is_active_child(batch));
    w32_destroy_window(batch);
}

// A drag to a new size is kept in the preferences and laid out; a drag below the minimum
// comes back to 636 x 480, and the window's limits hold a drag to the minimum and the screen.
TEST_F(win_set_window, a_drag_is_kept_snapped_and_limited)
{
    win_set_select(win_set_summary_tab);
    window_record* window = win_set_now().window;
    ASSERT_NE(window, nullptr);
    win_size(window, 760, 560, true);
    EXPECT_EQ(win_set_now().geometry.width, 760);
    EXPECT_EQ(win_set_now().geometry.height, 560);
    EXPECT_EQ(win_set_now().extra_width, 760 - 636);
    EXPECT_EQ(g_prefs.i16(prefs_at_settings_width), 760);
    EXPECT_EQ(g_prefs.i16(prefs_at_settings_height), 560);
    win_size(window, 600, 300, true);
    EXPECT_EQ(win_set_now().geometry.width, 636);
    EXPECT_EQ(win_set_now().geometry.height, 480);
    EXPECT_EQ(g_prefs.i16(prefs_at_settings_width), 636);
    EXPECT_EQ(g_prefs.i16(prefs_at_settings_height), 480);
    int32_t screen_w = 0;
    int32_t screen_h = 0;
    w32_screen_size(&screen_w, &screen_h);
    w32_rect dragged{10, 10, 10 + 400, 10 + 100};
    ASSERT_TRUE(win_mdi_child_sizing(app_settings_hwnd(), &dragged));
    // The content's minimum and the frame round it.
    EXPECT_GE(dragged.right - dragged.left, 636);
    EXPECT_GE(dragged.bottom - dragged.top, 480);
    EXPECT_LT(dragged.bottom - dragged.top, 480 + 60);
    w32_rect wide{0, 0, screen_w + 500, 12000};
    ASSERT_TRUE(win_mdi_child_sizing(app_settings_hwnd(), &wide));
    EXPECT_LT(wide.right - wide.left, screen_w + 500);
    EXPECT_LT(wide.bottom - wide.top, 11000 + 60);
}

}  // namespace TEST_FILE_NAMESPACE
