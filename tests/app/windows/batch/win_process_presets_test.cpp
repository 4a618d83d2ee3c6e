// The batch window's preset bar: its tables with no window (recording a choice, rebuilding the
// bar, the marked command, the pop-up's commands reaching the presets, the pop-up menu against
// the table) and the presets applied to a real batch in a real settings folder: one entry
// kept, alternates grouped, names that do not load left out and reported, the user's settings
// folder, a new source, and the pop-up that does not open during a run.
#include "app/commands/app_menus.h"
#include "app/commands/win_process.h"
#include "app/commands/win_process_fixture.h"
#include "app/commands/app_window_services.h"
#include "app/frame_classes.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_mdi_child.h"
#include "app/shell/app_window_layer.h"
#include "controls/ditem.h"
#include "app/services/app_cmdline_state.h"
#include "app/services/app_state.h"
#include "app/shell/app_menu_resources.h"
#include "app/windows/batch/win_process_presets.h"
#include "app/windows/batch/win_process_window.h"
#include "base/text_res.h"
#include "batch/batch_queue.h"
#include "platform/quicktime/movie_fixtures.h"
#include "platform/win/win.h"
#include "settings/settings_current.h"
#include "settings/settings_defaults.h"
#include "settings/settings_folder.h"
#include "settings/settings_list.h"
#include "settings/settings_record.h"
#include "settings/settings_tabs.h"
#include "settings/settings_option.h"
#include "app/windows/batch/win_process_layout.h"
#include "app/windows/batch/win_process_summary.h"
#include "platform/quicktime/qt_gworld.h"
#include "app/services/app_prefs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// The settings model as a new run finds it, in the data folder `home`.
void restart_settings(const std::string& home)
{
    setenv("ZENTREL_HOME", home.c_str(), 1);
    settings_folder_forget();
    settings_list_clear();
    settings_list_forget_scan();
    settings_current_file = tb_fsspec{};
    settings_set_text(settings_current_name, "Untitled");
    settings_saved = true;
    settings_modified = false;
    g_settings_current.dispose_handles();
    set_curr_deflt(g_settings_current);
}

TEST(batch_presets_choice, is_recorded_by_group_command)
{
    struct row {
        int32_t group_command, item, group, recorded_item;
    };
    // From no preset (164, 0) each time.
    const row rows[] = {
        {3, 0, preset_group_none, 0},  // below 15 with item 0: nothing
        {14, 0, preset_group_none, 0},
        {3, 5, 152, 5},
        {13, 2, 162, 2},
        {15, 7, preset_group_none, 7},  // the wizard keeps the group
        {16, 0, preset_group_custom_bare, 0},
        {17, 3, preset_group_custom, 3},
        {18, 1, preset_group_custom, 1},
    };
    for (const row& r : rows) {
        win_process_forget_preset();
        win_process_set_preset(r.group_command, r.item);
        EXPECT_EQ(win_process_preset_group(), r.group) << r.group_command << "/" << r.item;
        EXPECT_EQ(win_process_preset_item(), r.recorded_item) << r.group_command << "/" << r.item;
    }
    win_process_forget_preset();
}

// Rebuilding shows the recorded choice's title and label and applies nothing; the pop-up marks
// the choice's command.
TEST(batch_presets_choice, rebuilding_shows_the_choice_without_applying_it_and_marks_its_command)
{
    app_res_open();
    batch_init();
    struct row {
        int32_t group_command, item;  // 0: forgotten
        int32_t group;
        const char* title;
        const char* label;
        int32_t marked;
    };
    const std::string none = text_res_get(2004);
    const std::string bare = text_res_get(2003);
    const row rows[] = {
        {3, 6, 152, "QuickTime Progressive Download", "Alternates 56k, Broadband/LAN", 20006},
        {4, 16, 153, "QT Streaming", "Audio-only Alternates 28.8k, 56k, Dual ISDN (music)", 21016},
        {8, 1, 157, "Windows Media - Audio", "6.5kbit voice", 25001},
        {12, 2, 161, "MPEG-1", "2X CD-ROM, PAL 352x288", 29002},
        {13, 2, 162, "MP3", "High Quality, stereo", 30002},
        {17, 3, 163, "My Custom Settings", "", 33002},
        {0, 0, 164, none.c_str(), "", 152},
        {16, 0, 165, bare.c_str(), "", 0},
    };
    for (const row& r : rows) {
        win_process_forget_preset();
        if (r.group_command)
            win_process_set_preset(r.group_command, r.item);
        win_process_rebuild_presets();
        EXPECT_EQ(win_process_preset_group(), r.group) << r.group;
        EXPECT_EQ(win_process_preset_title(), r.title) << r.group;
        EXPECT_EQ(win_process_preset_label(), r.label) << r.group;
        EXPECT_EQ(win_process_marked_command(), r.marked) << r.group;
        EXPECT_EQ(win_process_output_count(), 0) << r.group;
    }
    win_process_forget_preset();
}

// The pop-up's commands reach the presets with their group command and item.
TEST(batch_presets_menu, commands_reach_the_presets_with_group_command_and_item)
{
    static std::vector<std::pair<int32_t, int32_t>> got;
    win_process_view().preset_select = [](int32_t item, int32_t group) { got.emplace_back(item, group); };
    struct row {
        int32_t command;
        std::vector<std::pair<int32_t, int32_t>> reached;
    };
    const row rows[] = {
        {20006, {{6, 3}}},   {21004, {{4, 4}}}, {30002, {{2, 13}}}, {29001, {{1, 12}}},
        {32000, {{0, 15}}},  {33000, {{1, 17}}}, {33004, {{5, 17}}}, {33254, {{255, 17}}},
        {31000, {}},         {32001, {}},
    };
    for (const row& r : rows) {
        got.clear();
        app_menu_command(r.command, 0, 0);
        EXPECT_EQ(got, r.reached) << r.command;
    }
    win_process_view().preset_select = nullptr;
}

// The pop-up menu holds every row of the table under its command, with its label, and the
// separators' numbers are not commands of it.
TEST(batch_presets_menu, the_pop_up_holds_every_row_of_the_table)
{
    app_res_open();
    w32_hmenu menu = menu_resource_load("BATCH_PRESETS", false);
    ASSERT_NE(menu, nullptr);
    w32_hmenu popup = w32_get_sub_menu(menu, 0);
    ASSERT_NE(popup, nullptr);
    for (const preset_row& row : win_process_preset_table()) {
        char text[256] = "";
        ASSERT_GE(w32_get_menu_string(popup, uint32_t(row.command), text, sizeof text, MF_BYCOMMAND), 0) << row.command;
        EXPECT_STREQ(text, row.label) << row.command;
        EXPECT_EQ(w32_get_menu_state(popup, uint32_t(row.command), MF_BYCOMMAND) & MF_GRAYED, 0) << row.command;
    }
    EXPECT_LT(w32_get_menu_state(popup, 20004, MF_BYCOMMAND), 0);
    EXPECT_NE(w32_get_menu_state(popup, 152, MF_BYCOMMAND) & MF_GRAYED, 0);
    EXPECT_GE(w32_get_menu_state(popup, 32000, MF_BYCOMMAND), 0);
    EXPECT_EQ(win_process_preset_table().size(), size_t(74));
    w32_destroy_menu(menu);
}

int32_t answer_popup(const w32_modal_request& request, void* user)
{
    auto* seen = static_cast<std::vector<std::string>*>(user);
    seen->push_back(std::string(request.kind) + "\n" + (request.text ? request.text : ""));
    return std::string(request.kind) == "popup_menu" ? 0 : IDOK;
}

// The presets on a real batch "Jobs" of three entries of one movie, in a settings folder made
// by the settings model on its first start; message boxes are answered and kept.
class batch_presets : public win_process_fixture {
protected:
    std::vector<std::string> boxes;
    std::string home;
    char saved_cwd[4096] = "";

    void SetUp() override
    {
        win_process_fixture::SetUp();
        if (HasFatalFailure())
            return;
        home = (dir / "home").string();
        zt::fs::create_directories(home);
        restart_settings(home);
        settings_init();
        ASSERT_TRUE(zt::fs::exists(zt::fs::path(home) / "Zentrel Settings" / "QuickTime - Progressive"));
        open_jobs_batch();
        movie_path = mf::make_movie(dir, "a.mov", "-c:v mjpeg -q:v 5", "testsrc=size=64x48:rate=10", "0.3");
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(win_process_add_file(movie_path.c_str(), "", ""), 0);
        win_process_forget_preset();
        win_process_read_custom_settings();
        // Reports become message boxes that the hook answers.
        app_clear_quiet();
        w32_set_modal_hook(answer_popup, &boxes);
        ASSERT_NE(getcwd(saved_cwd, sizeof saved_cwd), nullptr);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
    }

    void TearDown() override
    {
        if (saved_cwd[0]) {
            EXPECT_EQ(chdir(saved_cwd), 0);
        }
        close_window();
        w32_set_modal_hook(nullptr, nullptr);
        win_process_forget_preset();
        g_batch.state = batch_stopped_state;
        win_process_fixture::TearDown();
        restart_settings(home);
        unsetenv("ZENTREL_HOME");
    }

    zt::fs::path movie_path;
    bool framed = false;

    // The batch window in the frame, offscreen, on the batch "Jobs".
    void make_window()
    {
        unregister_frame_classes();
        ASSERT_EQ(win_mdi_init(w32_get_module_handle()), 0);
        win_layer_init();
        ASSERT_EQ(win_mdi_create_frame(), 0);
        ASSERT_EQ(ditem_table_init(), 0);
        framed = true;
        win_process_window_install();
        ASSERT_EQ(win_process_create(), 0);
        open_jobs_batch();
    }

    void close_window()
    {
        if (!framed)
            return;
        win_process_dispose();
        win_process_view() = win_process_view_hooks{};
        ditem_table_free();
        win_mdi_shutdown();
        unregister_frame_classes();
        framed = false;
        win_process_batch_install();
        open_jobs_batch();
    }

    static std::vector<std::string> settings_of_entries()
    {
        std::vector<std::string> names;
        for (const batch_entry& e : g_batch.entries)
            names.push_back(e.setting_name);
        return names;
    }

    std::string custom_folder() const { return home + "/Zentrel Settings/My Custom Settings"; }
};

}  // namespace

// Every setting a preset names loads from the settings folder the first start made.
TEST_F(batch_presets, every_preset_rows_setting_loads)
{
    for (const preset_row& row : win_process_preset_table())
        for (const char* name : row.settings)
            EXPECT_EQ(settings_load_named(name), 0) << row.command << " " << name;
}

// Three entries and a stock preset: one entry with the setting; then the alternates: entry 0
// and one copy, grouped, with the two settings in order, an output count of 2 that the strip
// and the settings window's tabs follow, and the settings list in the batch file.
TEST_F(batch_presets, a_stock_preset_keeps_the_first_entry_and_alternates_add_grouped_copies)
{
    win_process_vo_preset_select(1, 3);
    EXPECT_EQ(settings_of_entries(), (std::vector<std::string>{"QT big progressive"}));
    EXPECT_EQ(win_process_output_count(), 0);
    EXPECT_EQ(win_process_preset_group(), 152);
    EXPECT_EQ(win_process_preset_label(), "Big movie (best for ISDN+ viewers)");
    EXPECT_EQ(g_batch.entries[0].group_id, 0);

    win_process_vo_preset_select(6, 3);
    EXPECT_EQ(settings_of_entries(), (std::vector<std::string>{"QT small progressive", "QT big progressive"}));
    EXPECT_EQ(win_process_output_count(), 2);
    ASSERT_EQ(g_batch.count(), 2);
    EXPECT_NE(g_batch.entries[0].group_id, 0);
    EXPECT_EQ(g_batch.entries[0].group_id, g_batch.entries[1].group_id);
    EXPECT_STREQ(g_batch.entries[1].source_path, movie_path.c_str());
    EXPECT_EQ(win_process_strip(), "1: Ready, 2: Ready");
    EXPECT_EQ(win_process_saved_settings_list(),
              (std::vector<std::string>{"QT small progressive", "QT big progressive", "", ""}));
    EXPECT_STREQ(settings_current_name, "QT big progressive");
    EXPECT_TRUE(boxes.empty()) << boxes.front();

    // A separator's number changes the title only.
    win_process_vo_preset_select(5, 4);
    EXPECT_EQ(win_process_preset_title(), "QT Streaming");
    EXPECT_EQ(win_process_preset_label(), "Alternates 56k, Broadband/LAN");
    EXPECT_EQ(settings_of_entries(), (std::vector<std::string>{"QT small progressive", "QT big progressive"}));
    EXPECT_EQ(win_process_output_count(), 2);
}

// A preset whose setting is missing is reported (1313), forgotten, and changes nothing; of
// alternates, the missing name is left out and reported, and the one left applies alone.
TEST_F(batch_presets, names_that_do_not_load_are_reported_and_left_out)
{
    const zt::fs::path big = zt::fs::path(home) / "Zentrel Settings" / "QuickTime - Progressive" / "QT big progressive";
    ASSERT_TRUE(zt::fs::remove(big));
    settings_list_forget_scan();
    win_process_vo_preset_select(1, 3);
    EXPECT_EQ(settings_of_entries(), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(win_process_preset_group(), preset_group_none);
    EXPECT_EQ(win_process_preset_title(), text_res_get(2004));
    ASSERT_EQ(boxes.size(), size_t(1));
    EXPECT_NE(boxes[0].find("\"QT big progressive\" could not be found"), std::string::npos) << boxes[0];

    boxes.clear();
    win_process_vo_preset_select(6, 3);
    EXPECT_EQ(settings_of_entries(), (std::vector<std::string>{"QT small progressive"}));
    EXPECT_EQ(win_process_output_count(), 0);
    EXPECT_EQ(g_batch.entries[0].group_id, 0);
    EXPECT_EQ(win_process_preset_group(), 152);
    ASSERT_EQ(boxes.size(), size_t(1));
    EXPECT_NE(boxes[0].find("\"QT big progressive\""), std::string::npos) << boxes[0];

    // Three alternates with one missing: the two others, grouped, in order.
    boxes.clear();
    win_process_vo_preset_select(7, 3);
    EXPECT_EQ(settings_of_entries(), (std::vector<std::string>{"QT med progressive", "QT small progressive"}));
    EXPECT_EQ(win_process_output_count(), 2);
    EXPECT_EQ(boxes.size(), size_t(1));
}

// The user's folder: sidecars and marked names are passed over, names are menu text as they
// are ("&" is no mnemonic), and a setting of theirs that fails reports 1314.
TEST_F(batch_presets, the_users_settings_are_listed_and_applied_from_their_folder)
{
    zt::fs::create_directories(custom_folder());
    ASSERT_EQ(settings_load_named("QT small progressive"), 0);
    for (const char* name : {"Mine & yours", "x.#RES", "draft...", "Zed"})
        zt::fs::copy_file(zt::fs::path(home) / "Zentrel Settings" / "QuickTime - Progressive" / "QT small progressive",
                          zt::fs::path(custom_folder()) / name);
    zt::fs::create_directories(zt::fs::path(custom_folder()) / "a folder");
    settings_list_forget_scan();
    ASSERT_EQ(win_process_read_custom_settings(), 0);
    EXPECT_EQ(win_process_custom_settings(), (std::vector<std::string>{"Mine & yours", "Zed"}));

    win_process_vo_preset_select(1, 17);
    EXPECT_EQ(settings_of_entries(), (std::vector<std::string>{"Mine & yours"}));
    EXPECT_EQ(win_process_preset_group(), preset_group_custom);
    EXPECT_EQ(win_process_preset_title(), "My Custom Settings");
    EXPECT_EQ(win_process_preset_label(), "Mine & yours");
    EXPECT_EQ(win_process_marked_command(), 33000);

    // The pop-up lists them as plain text with the current one marked.
    make_window();
    win_process_vo_preset_select(1, 17);
    boxes.clear();
    EXPECT_TRUE(win_process_preset_bar_click());
    ASSERT_EQ(boxes.size(), size_t(1));
    EXPECT_NE(boxes[0].find("33000 *Mine && yours"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("33001 Zed"), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[0].find("RES"), std::string::npos) << boxes[0];
    close_window();

    boxes.clear();
    zt::fs::remove(zt::fs::path(custom_folder()) / "Zed");
    settings_list_forget_scan();
    win_process_vo_preset_select(2, 17);
    EXPECT_EQ(win_process_preset_group(), preset_group_none);
    ASSERT_EQ(boxes.size(), size_t(1));
    EXPECT_NE(boxes[0].find("Your setting \"Zed\" could not be loaded"), std::string::npos) << boxes[0];
}

// More than 255 files: the first 255 by name are listed and the error log says so once; a
// missing folder is made.
TEST_F(batch_presets, a_folder_of_more_than_255_files_lists_255_and_notes_it)
{
    ASSERT_EQ(win_process_read_custom_settings(), 0);
    EXPECT_TRUE(zt::fs::is_directory(custom_folder()));
    for (int i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "setting %03d", i);
        std::ofstream(zt::fs::path(custom_folder()) / name) << "x";
    }
    ASSERT_EQ(win_process_read_custom_settings(), 0);
    ASSERT_EQ(win_process_custom_settings().size(), size_t(255));
    EXPECT_EQ(win_process_custom_settings().back(), "setting 254");
    const std::string log = zt::read_text(dir / "QVRErrorLog.txt");
    EXPECT_NE(log.find("Only the first 255 files of \"My Custom Settings\""), std::string::npos) << log;
}

// A new source after alternates were chosen gets the batch file's settings list again.
TEST_F(batch_presets, a_new_source_gets_the_saved_settings_again)
{
    win_process_vo_preset_select(5, 3);
    ASSERT_EQ(settings_of_entries(), (std::vector<std::string>{"QT med progressive", "QT small progressive"}));
    // A drop replaces what the batch holds.
    win_process_select_all();
    ASSERT_EQ(win_process_remove_selected(), 0);
    ASSERT_EQ(win_process_add_file(movie_path.c_str(), "", ""), 0);
    win_process_vo_new_source();
    EXPECT_EQ(settings_of_entries(), (std::vector<std::string>{"QT med progressive", "QT small progressive"}));
    EXPECT_EQ(win_process_output_count(), 2);
}

// The bar opens the pop-up below its top left with the choice marked, and not while a batch
// runs: nothing can then be removed under the running job.
TEST_F(batch_presets, the_bar_opens_the_pop_up_only_while_no_batch_runs)
{
    make_window();
    ASSERT_EQ(g_batch.count(), 3);
    win_process_vo_preset_select(6, 3);
    boxes.clear();
    const int32_t opened = win_process_preset_popups();
    g_batch.state = batch_processing;
    EXPECT_TRUE(win_process_preset_bar_click());
    EXPECT_EQ(win_process_preset_popups(), opened);
    g_batch.state = batch_stopped_state;
    EXPECT_TRUE(win_process_preset_bar_click());
    EXPECT_EQ(win_process_preset_popups(), opened + 1);
    ASSERT_EQ(boxes.size(), size_t(1));
    EXPECT_NE(boxes[0].find("20006 *Alternates 56k, Broadband/LAN"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("152 ~Choose how to encode"), std::string::npos) << boxes[0];
    // A new window shows the preset chosen last, and the batch file keeps its settings list.
    win_process_dispose();
    ASSERT_EQ(win_process_create(), 0);
    EXPECT_EQ(win_process_preset_title(), win_process_preset_row(20006)->title);
    EXPECT_EQ(win_process_preset_group(), 152);
    EXPECT_EQ(win_process_preset_item(), 6);
    open_jobs_batch();
    EXPECT_EQ(win_process_saved_settings_list(),
              (std::vector<std::string>{"QT small progressive", "QT big progressive", "", ""}));
}

}  // namespace TEST_FILE_NAMESPACE

namespace TEST_FILE_NAMESPACE {

namespace {

// The output of a QuickTime setting carries video and audio.
bool av_output(uint8_t, settings_format_flags* out)
{
    *out = settings_format_flags{true, true, false};
    return true;
}

// The darkest grey of a rectangle of the batch window's picture (0 black, 255 white).
int darkest(const qt_rect& r)
{
    const qt_gworld port = win_process_window()->port;
    const uint8_t* base = qt_gworld_base(port);
    const int32_t row_bytes = qt_gworld_row_bytes(port);
    int low = 255;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const uint8_t* p = base + y * row_bytes + x * 4;
            low = std::min(low, (p[1] + p[2] + p[3]) / 3);
        }
    return low;
}

int32_t content_height()
{
    return win_process_current_geometry().summary.bottom + 10;
}

// Moves the window so that its content's bottom edge is `below` pixels above the screen's.
void place_bottom(int32_t below)
{
    int32_t w = 0;
    int32_t h = 0;
    w32_screen_size(&w, &h);
    w32_hwnd native = win_native_of(win_process_window());
    w32_point origin{0, 0};
    w32_client_to_screen(native, &origin);
    w32_point parent{0, 0};
    w32_client_to_screen(w32_get_parent(native), &parent);
    w32_placement p{};
    ASSERT_TRUE(w32_get_window_placement(native, &p));
    const int32_t inset = origin.y - (parent.y + p.normal.top);
    const int32_t top = h - below - content_height() - inset - parent.y;
    w32_move_window(native, p.normal.left, top, p.normal.right - p.normal.left, p.normal.bottom - p.normal.top, false);
    w32_point moved{0, 0};
    w32_client_to_screen(native, &moved);
    ASSERT_EQ(h - (moved.y + content_height()), below) << "screen " << w << "x" << h;
}

}  // namespace

// Collapsed, the box is its header; expanded, an entry without a setting shows text 23007 and
// one with a setting a line per tab the setting offers, closed up, in which a point finds its
// tab; inactive, the header's title is dimmed.
TEST_F(batch_presets, the_summary_box_shows_the_lines_of_the_tabs_the_setting_offers)
{
    static const settings_tab_services tabs{av_output, nullptr, nullptr, nullptr, nullptr};
    settings_tab_services_install(&tabs);
    make_window();
    g_app.system_ready = true;
    win_process_update(0);
    EXPECT_EQ(win_process_summary_shown(), "");
    const qt_rect box = win_process_current_geometry().summary;
    EXPECT_EQ(box.bottom - box.top, 42);

    win_process_toggle_summary();
    EXPECT_EQ(win_process_summary_shown(), text_res_get(23007));
    win_process_vo_preset_select(1, 3);
    std::vector<std::string> titles;
    std::string shown = win_process_summary_shown();
    for (size_t at = 0; at < shown.size();) {
        const size_t end = shown.find('\n', at);
        titles.push_back(shown.substr(at, shown.find('|', at) - at));
        at = end == std::string::npos ? shown.size() : end + 1;
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Output", "Image", "Video", "Audio", "Begin & End", "Metadata"}))
        << shown;
    const qt_rect open_box = win_process_current_geometry().summary;
    EXPECT_EQ(open_box.bottom - open_box.top, 140);
    // The second line is the third tab's: the tab the setting does not offer leaves no gap.
    EXPECT_EQ(win_process_draw_summary(30, open_box.top + 44 + 17 + 4), 3);
    EXPECT_EQ(win_process_draw_summary(30, open_box.top + 44 + 4), 1);
    EXPECT_EQ(win_process_draw_summary(30, open_box.top + 10), 0);

    const qt_rect title{int16_t(open_box.top + 6), int16_t(open_box.left + 20), int16_t(open_box.top + 20),
                        int16_t(open_box.left + 70)};
    EXPECT_LT(darkest(title), 40);
    g_app.system_ready = false;
    win_process_update(0);
    EXPECT_GT(darkest(title), 100);
    g_app.system_ready = true;
    settings_tab_services_install(nullptr);
}

// Expanding grows the window by 100 (148 with the advanced settings window as the editor) when
// the screen has room below it; without room the box grows inside the window. Collapsing
// gives the room back.
TEST_F(batch_presets, expanding_grows_the_window_when_the_screen_has_room)
{
    struct row {
        int16_t editor;
        int32_t below;  // room under the window's content
        int32_t grown;
    };
    const row rows[] = {{2, 400, 100}, {1, 400, 148}, {2, 60, 0}, {1, 120, 0}};
    for (const row& r : rows) {
        g_prefs.set_i16(prefs_at_edit_method, r.editor);
        win_process_init();
        if (!framed)
            make_window();
        else
            open_jobs_batch();
        ASSERT_NE(win_process_window(), nullptr);
        ASSERT_EQ(win_process_settings_editor(), r.editor);
        place_bottom(r.below);
        const int32_t before = content_height();
        win_process_toggle_summary();
        EXPECT_TRUE(win_process_summary_expanded());
        EXPECT_EQ(content_height(), before + r.grown) << r.editor << " " << r.below;
        const qt_rect box = win_process_current_geometry().summary;
        EXPECT_EQ(box.bottom - box.top, 140) << r.editor << " " << r.below;
        win_process_toggle_summary();
        EXPECT_EQ(content_height(), before) << r.editor << " " << r.below;
        EXPECT_EQ(win_process_current_geometry().summary.bottom - win_process_current_geometry().summary.top, 42);
        win_process_dispose();
    }
    g_prefs.set_i16(prefs_at_edit_method, 2);
}

}  // namespace TEST_FILE_NAMESPACE

namespace TEST_FILE_NAMESPACE {

namespace {

bool valid_utf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

}  // namespace

// A metadata summary longer than the 2,000-byte area: the text is cut between characters, and
// the line drawn is the start of it that fits, cut between characters as well.
TEST(batch_summary_texts, a_long_utf8_summary_is_cut_between_characters)
{
    app_res_open();
    settings_record& r = g_settings_current;
    set_curr_deflt(r);
    // Each value 125 bytes: "x" and 62 two-byte letters, so that cuts fall inside letters.
    std::string value = "x";
    for (int i = 0; i < 62; ++i)
        value += "\xC3\xA9";
    for (char* field : {r.metadata_title_value, r.metadata_author_value, r.metadata_copyright_value,
                        r.metadata_album_value, r.metadata_software_value})
        std::snprintf(field, 128, "%s", value.c_str());
    for (settings_metadata_entry& e : r.metadata_other) {
        std::snprintf(e.type, sizeof e.type, "%s", "comment");
        std::snprintf(e.value, sizeof e.value, "%s", value.c_str());
    }
    for (uint8_t item = 1; item <= 25; ++item)
        settings_option_set(settings_sel_current, 11, item, 1);
    win_process_compute_summaries();
    const std::string text = win_process_summary_text(11);
    EXPECT_GT(text.size(), size_t(1990));
    EXPECT_LE(text.size(), size_t(1999));
    EXPECT_TRUE(valid_utf8(text));
    for (int32_t width : {40, 117, 300, 1000}) {
        const std::string line = win_process_summary_fit(text, width);
        EXPECT_TRUE(valid_utf8(line)) << width;
        EXPECT_LT(line.size(), text.size()) << width;
        EXPECT_FALSE(line.empty()) << width;
    }
    r.dispose_handles();
    set_curr_deflt(r);
}

}  // namespace TEST_FILE_NAMESPACE

namespace TEST_FILE_NAMESPACE {

namespace {

struct drawn_rows {
    int coloured = 0;  // pixels of the caller's red in the rows
    int marked = 0;    // pixels not white
};

drawn_rows look_at(qt_gworld port, int top, int bottom, int left, int right)
{
    drawn_rows d;
    const uint8_t* base = qt_gworld_base(port);
    const int32_t row_bytes = qt_gworld_row_bytes(port);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const uint8_t* p = base + y * row_bytes + x * 4;
            d.marked += (p[1] < 250 || p[2] < 250 || p[3] < 250) ? 1 : 0;
            d.coloured += (p[1] > 150 && p[2] < 100 && p[3] < 100) ? 1 : 0;
        }
    return d;
}

}  // namespace

// The input window's panels: one line per tab the setting offers from the rectangle's top + 44,
// titles in the caller's colour, bold when asked; nothing below the last line; the caller's
// port stays current.
TEST(batch_summary_texts, the_input_windows_lines_follow_the_callers_rectangle_and_style)
{
    app_res_open();
    static const settings_tab_services tabs{av_output, nullptr, nullptr, nullptr, nullptr};
    settings_tab_services_install(&tabs);
    set_curr_deflt(g_settings_current);
    const qt_rect bounds{0, 0, 260, 420};
    int dark[2] = {};
    for (bool bold : {false, true}) {
        qt_gworld port = nullptr;
        ASSERT_EQ(qt_new_gworld(&port, 32, &bounds, nullptr, 0), 0);
        const qt_gworld saved = qt_get_gworld();
        qt_set_gworld(port);
        qt_rgb_back_color(qt_rgb_color{0xFFFF, 0xFFFF, 0xFFFF});
        qt_erase_rect(bounds);
        qt_set_gworld(saved);
        window_record window;
        window.port = port;
        const qt_rect panel{20, 0, 250, 420};
        EXPECT_EQ(win_process_summary_draw(nullptr, &window, panel, bold, qt_rgb_color{0xFFFF, 0, 0}), 0);
        EXPECT_EQ(qt_get_gworld(), saved);
        // Six tabs: Output, Image, Video, Audio, Begin & End, Metadata; each title in red.
        for (int line = 0; line < 6; ++line) {
            const int top = 20 + 44 + line * 17;
            EXPECT_GT(look_at(port, top, top + 14, 25, 100).coloured, 20) << line << " bold " << bold;
        }
        dark[bold] = look_at(port, 64, 64 + 6 * 17, 25, 100).coloured;
        // Nothing under the sixth line's separator.
        EXPECT_EQ(look_at(port, 20 + 44 + 6 * 17 + 2, 250, 0, 420).marked, 0) << bold;
        // Nothing above the first separator.
        EXPECT_EQ(look_at(port, 0, 20 + 42, 0, 420).marked, 0) << bold;
        qt_dispose_gworld(port);
    }
    EXPECT_GT(dark[1], dark[0]);
    settings_tab_services_install(nullptr);
}

}  // namespace TEST_FILE_NAMESPACE

namespace TEST_FILE_NAMESPACE {

// The wizard's item: the first selected entry's setting becomes current and the Specify Setting
// command opens the wizard; the group stays, the item becomes 0. With an empty batch the bar is
// only shown again.
TEST_F(batch_presets, the_wizard_item_makes_the_entrys_setting_current_and_opens_the_wizard)
{
    static int shown = 0;
    shown = 0;
    app_window_services().wizard_show = [] { ++shown; };
    win_process_vo_preset_select(1, 3);
    ASSERT_EQ(settings_of_entries(), (std::vector<std::string>{"QT big progressive"}));
    ASSERT_EQ(settings_load_named("QT small progressive"), 0);
    win_process_vo_preset_select(0, 15);
    EXPECT_EQ(shown, 1);
    EXPECT_STREQ(settings_current_name, "QT big progressive");
    EXPECT_EQ(win_process_preset_group(), 152);
    EXPECT_EQ(win_process_preset_item(), 0);
    EXPECT_EQ(settings_of_entries(), (std::vector<std::string>{"QT big progressive"}));

    win_process_select_all();
    ASSERT_EQ(win_process_remove_selected(), 0);
    win_process_vo_preset_select(0, 15);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(win_process_preset_title(), "QuickTime Progressive Download");
    app_window_services().wizard_show = nullptr;
}

}  // namespace TEST_FILE_NAMESPACE
