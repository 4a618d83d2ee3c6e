// The command path: the frame's close box, Alt+F4 and the File menu's Exit all reach the quit
// request through the frame's command callback and the menu table.
#include "app/commands/app_menus.h"
#include "app/commands/app_sysconfig.h"
#include "app/frame_classes.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_menu_resources.h"
#include "app/start/app_startup.h"
#include "app/windows/batch/win_process_window.h"
#include "engine/avi/avi_codecs.h"
#include "engine/engine_hooks.h"
#include "engine/process_state.h"
#include "settings/settings_defaults.h"
#include "settings/settings_folder.h"
#include "settings/settings_list.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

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
        // The batch window the start-up made goes with the frame.
        win_process_dispose();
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

// The frame's menu bar, context menus and accelerators come from the resource file: the menu
// bar's titles and items with their mnemonics and shortcuts, the Source item greyed as stored,
// and every accelerator.
TEST_F(app_menus, the_menu_bar_and_accelerators_are_built_from_the_resource_file)
{
    w32_hmenu bar = w32_get_menu(app_frame_window());
    ASSERT_TRUE(w32_is_menu(bar));
    std::string titles;
    char text[256];
    for (int32_t i = 0; i < w32_get_menu_item_count(bar); ++i) {
        w32_get_menu_string(bar, static_cast<uint32_t>(i), text, sizeof text, MF_BYPOSITION);
        titles += std::string(text) + "|";
    }
    EXPECT_EQ(titles, "&File|&Edit|&Project|&Windows|&Internet|&Help|");
    w32_hmenu file = w32_get_sub_menu(bar, 0);
    ASSERT_EQ(w32_get_menu_item_count(file), 6);
    EXPECT_EQ(w32_get_menu_item_id(file, 0), 40022);
    EXPECT_EQ(w32_get_menu_item_id(file, 1), 40024);
    EXPECT_EQ(w32_get_menu_item_id(file, 2), -1);  // a separator
    EXPECT_EQ(w32_get_menu_string(file, 40029, text, sizeof text, MF_BYCOMMAND), 12);
    EXPECT_STREQ(text, "E&xit\tAlt+F4");
    EXPECT_EQ(w32_get_menu_string(bar, 40098, text, sizeof text, MF_BYCOMMAND), 28);
    EXPECT_STREQ(text, "Zentrel &Options && Upgrades");
    EXPECT_EQ(w32_get_menu_state(bar, 40058, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    for (const char* name : {"SOURCE_MENU_VO", "PROPERTIES_MENU_VO_FOR_WMT", "PROPERTIES_MENU_NOFILE"}) {
        w32_hmenu popup = menu_resource_load(name, false);
        EXPECT_TRUE(w32_get_sub_menu(popup, 0)) << name;
        w32_destroy_menu(popup);
    }
    EXPECT_FALSE(menu_resource_load("NO_SUCH_MENU", false));

    struct accel_row {
        const char* entry;
        bool ok;
        w32_accel accel;
    } accels[] = {
        {"Ctrl+O 40022", true, {FVIRTKEY | FNOINVERT | FCONTROL, 'O', 40022}},
        {"Ctrl+3 40065", true, {FVIRTKEY | FNOINVERT | FCONTROL, '3', 40065}},
        {"Ctrl+[ 40038", true, {FNOINVERT | FCONTROL, 27, 40038}},
        {"Ctrl+] 40039", true, {FNOINVERT | FCONTROL, 29, 40039}},
        {"Esc 40051", true, {FVIRTKEY | FNOINVERT, VK_ESCAPE, 40051}},
        {"Ctrl+O", false, {}},
        {"Ctrl+Q 70000", false, {}},
        {"Shift+O 40022", false, {}},
        {"[ 40038", false, {}},
    };
    for (const accel_row& r : accels) {
        w32_accel a{};
        EXPECT_EQ(accel_from_entry(r.entry, &a), r.ok) << r.entry;
        if (r.ok) {
            EXPECT_EQ(a.flags, r.accel.flags) << r.entry;
            EXPECT_EQ(a.key, r.accel.key) << r.entry;
            EXPECT_EQ(a.command, r.accel.command) << r.entry;
        }
    }
    std::string error;
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"popup &File", "40022 &Open"}, {"end"}, {"40022"}, {"99999 &Big"}, {"open &File"}}) {
        EXPECT_FALSE(menu_from_entries(bad, true, &error)) << bad.back();
    }
}

namespace {

// The batch the engine sees and the driver's state, set for one case and put back after it.
class menu_state_case {
public:
    menu_state_case(int32_t items, int16_t batch_state, int16_t process_state)
        : saved_(engine_batch()), saved_state_(g_process.state)
    {
        items_ = items;
        batch_state_ = batch_state;
        engine_batch().item_count = [] { return items_; };
        engine_batch().state = [] { return batch_state_; };
        g_process.state = process_state;
    }
    ~menu_state_case()
    {
        engine_batch() = saved_;
        g_process.state = saved_state_;
    }

private:
    static inline int32_t items_ = 0;
    static inline int16_t batch_state_ = 3;
    engine_batch_hooks saved_;
    int16_t saved_state_;
};

}  // namespace

// The items' states follow the encoding state and the batch: no batch, idle with items, and
// encoding (paused counts as encoding). A command arriving for a greyed item, by accelerator
// or otherwise, does nothing.
TEST_F(app_menus, item_states_follow_the_encoding_state_and_greyed_commands_do_nothing)
{
    struct row {
        const char* state;
        int32_t items;
        int16_t batch_state, process_state;
        // Open, Exit, Preferences, Encode, Pause, Stop, Clear Status, Save Log, Project window
        bool open, exit, prefs, encode, pause, stop, clear_status, save_log, fit;
    } rows[] = {
        {"no batch", 0, 3, process_idle_state, true, true, true, false, false, false, false, true, false},
        {"idle", 2, 3, process_idle_state, true, true, true, true, false, false, false, true, false},
        {"encoding", 2, 2, process_compressing, false, true, false, false, true, true, false, false, false},
        {"paused", 2, 2, process_suspended, false, true, false, false, true, true, false, false, false},
    };
    for (const row& r : rows) {
        menu_state_case state(r.items, r.batch_state, r.process_state);
        app_menus_update();
        const std::pair<int32_t, bool> expected[] = {
            {40022, r.open},   {40029, r.exit},  {40045, r.prefs},        {40050, r.encode},
            {40019, r.pause},  {40051, r.stop},  {40054, r.clear_status}, {40057, r.save_log},
            {40065, r.fit},    {40058, false},   {40030, false},          {40046, true},
            {40061, r.open},  // Advanced Settings, while no job runs
            {40053, r.open},  // Set Default Destination, while no job runs
        };
        for (const auto& [command, enabled] : expected)
            EXPECT_EQ(menu_item_is_enabled(command), enabled) << r.state << " " << command;
    }
    // Commands that the menu bar lacks count as greyed.
    for (int32_t command : {40021, 40026, 40034, 40093 + 1})
        EXPECT_FALSE(menu_item_is_enabled(command)) << command;
    // A command is judged on the state when it arrives: Encode with an empty batch is not run.
    zt::temp_dir dir;
    const std::string trace = (dir / "trace.txt").string();
    setenv("ZENTREL_WIN_TRACE", trace.c_str(), 1);
    {
        menu_state_case state(2, 3, process_idle_state);
        app_menus_update();
    }
    w32_post_message(app_frame_window(), WM_COMMAND, (1u << 16) | 40050, 0);
    w32_post_message(app_frame_window(), WM_COMMAND, (1u << 16) | 40029, 0);
    pump();
    unsetenv("ZENTREL_WIN_TRACE");
    EXPECT_EQ(zt::read_text(trace), "command 40050 greyed\ncommand 40029\n");
    EXPECT_TRUE(g_app.quit);
}

// The batch list's context menu (message 1364): below the rows it offers New Batch, Open, Add
// Files and Preferences; on a row of priority 7 it checks "7"; during a job it is not shown.
TEST_F(app_menus, the_batch_list_context_menu_follows_the_click_and_is_not_shown_during_a_job)
{
    struct shown {
        int count = 0;
        std::string items;
    } seen;
    w32_set_modal_hook(
        [](const w32_modal_request& r, void* user) -> int32_t {
            auto* seen = static_cast<shown*>(user);
            if (std::strcmp(r.kind, "popup_menu") == 0) {
                ++seen->count;
                seen->items = r.text;
            }
            return 0;
        },
        &seen);
    const w32_wparam point = (200u << 16) | 100u;
    auto idle = std::make_unique<menu_state_case>(2, 3, process_idle_state);
    win_mdi_list_click(-1, 0);
    w32_post_message(app_frame_window(), 1364, point, 0);
    pump();
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.items, "40021 &New Batch\tCtrl+N\n40022 &Open...\tCtrl+O\n-\n40024 &Add Files to Batch...\n-\n"
                          "40045 Prefere&nces...\n");
    win_mdi_list_click(3, 7);
    w32_post_message(app_frame_window(), 1364, point, 0);
    pump();
    EXPECT_EQ(seen.count, 2);
    EXPECT_NE(seen.items.find("40088 ~&Advanced Settings...\n40090 &Wizard...\n"), std::string::npos) << seen.items;
    EXPECT_NE(seen.items.find("  40073 *7\n  40074 6\n"), std::string::npos) << seen.items;
    idle.reset();
    {
        menu_state_case state(2, 2, process_compressing);
        w32_post_message(app_frame_window(), 1364, point, 0);
        pump();
    }
    EXPECT_EQ(seen.count, 2);
    w32_set_modal_hook(nullptr, nullptr);
    win_mdi_list_click(-1, 0);
}

// Esc makes the character Ctrl+[ makes; its key entry wins, so Esc is Stop and Ctrl+[ is Set
// In Point.
TEST_F(app_menus, esc_and_ctrl_bracket_reach_their_own_commands)
{
    struct row {
        uint16_t key;
        uint32_t mods;
        uint64_t ch;
        uint16_t command;
    } rows[] = {{VK_ESCAPE, 0, 27, 40051}, {0, FCONTROL, 27, 40038}, {'O', FCONTROL, 15, 40022}};
    static int32_t last_command = 0;
    win_mdi_set_callback(1, [](int32_t command, int32_t, int32_t) { last_command = command; });
    for (const row& r : rows) {
        w32_msg msg{app_frame_client(), WM_KEYDOWN, r.key, static_cast<w32_lparam>(r.ch << 32 | 1), 0, {0, 0}, r.mods};
        last_command = 0;
        ASSERT_TRUE(w32_translate_accelerator(app_frame_window(), app_frame_accelerators(), &msg)) << r.command;
        EXPECT_EQ(last_command, r.command);
    }
    win_mdi_set_callback(1, app_menu_command);
}

// One status text: a help text and its withdrawal bring back the batch status line, which an
// empty batch status does not clear; the same text twice redraws once.
TEST(app_status_bar, help_texts_and_the_batch_status_share_the_bar)
{
    status_bar_reset();
    struct step {
        bool is_help;
        const char* text;
        const char* shown;
        int32_t redraws;
    } steps[] = {
        {false, "Encoding a.mov", "Batch Status: Encoding a.mov", 1},
        {false, "Encoding a.mov", "Batch Status: Encoding a.mov", 1},
        {true, "Opens a movie", "Opens a movie", 2},
        {true, nullptr, "Batch Status: Encoding a.mov", 3},
        {false, nullptr, "", 4},
        {true, "Help", "Help", 5},
        {true, nullptr, "Batch Status: Encoding a.mov", 6},
    };
    for (const step& s : steps) {
        status_bar_set_text(s.is_help, s.text);
        EXPECT_STREQ(status_bar_text(), s.shown) << (s.text ? s.text : "(none)");
        EXPECT_EQ(status_bar_redraws(), s.redraws) << (s.text ? s.text : "(none)");
    }
    const std::string long_status(300, 's');
    status_bar_set_text(false, long_status.c_str());
    EXPECT_EQ(std::strlen(status_bar_text()), 229u);
    status_bar_reset();
}

}  // namespace TEST_FILE_NAMESPACE

namespace TEST_FILE_NAMESPACE {

namespace {

struct save_answer {
    std::string path;  // empty: cancel
    std::vector<std::string> boxes;
};

int32_t answer_save(const w32_modal_request& r, void* user)
{
    auto* a = static_cast<save_answer*>(user);
    if (std::strcmp(r.kind, "save_file") != 0) {
        a->boxes.push_back(r.text ? r.text : "");
        return IDOK;
    }
    if (a->path.empty())
        return IDCANCEL;
    std::snprintf(r.answer, static_cast<size_t>(r.answer_size), "%s", a->path.c_str());
    return IDOK;
}

std::vector<std::string> files_in(const zt::fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : zt::fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool valid_utf8(const std::string& text)
{
    std::string out;
    const zt::fs::path file = zt::fs::temp_directory_path() / ("zentrel_utf8_" + std::to_string(getpid()));
    zt::write_text(file, text);
    const int rc = zt::run("iconv -f UTF-8 -t UTF-8 '" + file.string() + "' >/dev/null 2>&1");
    zt::fs::remove(file);
    return rc == 0;
}

}  // namespace

// Command 40081 writes the report where the save dialog says: every section, the AVI codecs
// and the export components the program found at start-up, CR LF lines, UTF-8 text. A target
// that cannot be written is reported and nothing is said to be saved.
TEST_F(app_menus, the_system_report_lists_this_machine_and_every_codec_found_at_start_up)
{
    const avi_codec_tables saved_tables = g_avi_codecs;
    if (g_avi_codecs.video_count == 0)
        avi_init();
    zt::temp_dir dir;
    save_answer a{(dir / "System Config Info.txt").string(), {}};
    w32_set_modal_hook(answer_save, &a);
    app_menu_command(40081, 0, 0);
    const std::string text = zt::read_text(dir / "System Config Info.txt");
    for (const char* part : {"App build # ", "Approx ", "OS Version ", "Additional version info:", "QuickTime (FFmpeg ",
                             "Sound Manager version ", "QUICKTIME\r\n   Video Codecs:\r\n", "   Audio Codecs:\r\n",
                             "   Export Components:\r\n", " processor"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    EXPECT_NE(text.find(std::string(79, '-') + "\r\n"), std::string::npos);
    for (int32_t i = 0; i < g_avi_codecs.video_count; ++i)
        if (g_avi_codecs.video[i].fourcc != avi_placeholder_fourcc) {
            EXPECT_NE(text.find(std::string("  ") + g_avi_codecs.video[i].name + " ('"), std::string::npos)
                << g_avi_codecs.video[i].name;
        }
    for (int32_t i = 0; i < g_avi_codecs.audio_count; ++i)
        EXPECT_NE(text.find(std::string("  ") + g_avi_codecs.audio[i].name + "\r\n  ID:"), std::string::npos);
    EXPECT_NE(text.find("(WAVE, soun)"), std::string::npos);  // an exporter, subtype and maker
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    EXPECT_TRUE(valid_utf8(text));
    EXPECT_TRUE(a.boxes.empty());

    // A folder in the way, and a folder that is not there: each reported once, nothing left
    // behind, and the failure is the result.
    zt::fs::create_directories(dir / "in the way");
    EXPECT_EQ(sys_config_write((dir / "in the way").string(), text), -48);
    EXPECT_EQ(sys_config_write((dir / "missing" / "report.txt").string(), text), -43);
    EXPECT_EQ(a.boxes.size(), 2u);
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"System Config Info.txt", "in the way"}));
    w32_set_modal_hook(nullptr, nullptr);
    g_avi_codecs = saved_tables;

    EXPECT_EQ(sys_config_processor_line(5, true, 1), "Machine ID=Pentium MMX(R) Processor (1 processor)");
    EXPECT_EQ(sys_config_processor_line(32773, false, 2), "AMD K6, CPU does not support MMX (2 processors)");
    EXPECT_EQ(sys_config_processor_line(25, true, 16), "Unknown CPU (ID is 25), CPU supports MMX (16 processors)");
    EXPECT_EQ(format_version_fixed(0x00020003), "2.3");
}

}  // namespace TEST_FILE_NAMESPACE
