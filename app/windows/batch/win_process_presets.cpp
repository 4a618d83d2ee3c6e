/*
 * Turns a choice from the batch window's preset pop-up into loaded settings on the batch, and
 * remembers the choice for the next run. A menu choice arrives as a group command and an item,
 * which win_process_vo_preset_menu resolves through the stock table or the list of the user's
 * setting files. The names found are loaded, applied to the batch's first entry and saved in the
 * batch file. All of this shares g_presets: its rebuilding flag lets the same path restore only
 * the title and label, and its forgets counter tells the menu code that a load failed. The user's
 * list has to be read before a rebuild can show a user setting's name.
 */
#include "app/windows/batch/win_process_presets.h"

#include "app/commands/app_batch_ops.h"
#include "app/commands/app_source_commands.h"
#include "app/commands/win_process.h"
#include "app/commands/win_process_batch.h"
#include "app/services/app_cmdline_state.h"
#include "app/services/app_errors.h"
#include "app/services/app_prefs.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_menu_resources.h"
#include "app/shell/app_window_layer.h"
#include "app/windows/batch/win_process_layout.h"
#include "app/windows/batch/win_process_window.h"
#include "app/windows/settings/win_set.h"
#include "base/app_folder.h"
#include "base/text_res.h"
#include "batch/batch_queue.h"
#include "engine/process_state.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/toolbox/tb_memory.h"
#include "platform/win/w32_menus.h"
#include "settings/settings_commands.h"
#include "settings/settings_current.h"
#include "settings/settings_folder.h"
#include "video/gdi_pictures.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr int32_t group_wizard = 15;
constexpr int32_t group_custom_bare_command = 16;
constexpr int32_t group_custom_command = 17;
// The batch file's settings list is one block of 4 slots of 256 bytes, 1024 in all. The name
// arrays in this code are declared with a literal 256 and must stay equal to list_name_size.
constexpr int32_t list_names = 4;
constexpr int32_t list_name_size = 256;
constexpr const char* custom_title = "My Custom Settings";
constexpr const char* preset_menu_name = "BATCH_PRESETS";

struct preset_state {
    // Stored as the group command plus 149 for the stock groups, so command 3 is kept as 152 and
    // command 13 as 162.
    int32_t group = preset_group_none;
    // Counts from 1 within the group; 0 means no particular item.
    int32_t item = 0;
    std::string title;
    std::string label;
    // While this is set, the functions that load or apply settings return at once, so going
    // through the menu code changes only what is shown.
    bool rebuilding = false;
    // File names in sorted order; item 1 is custom[0], and the pop-up's command 33000 is also
    // custom[0].
    std::vector<std::string> custom;
    int32_t popups = 0;
    // How many times the choice was forgotten: a failed setting shows as one more.
    int32_t forgets = 0;
};

preset_state g_presets;

// The stock groups' titles by group command 3 to 13.
const char* group_title(int32_t group_command)
{
    static const char* const titles[] = {
        "QuickTime Progressive Download", "QT Streaming", "Real Web Downloadable", "Real Streaming",
        "Windows Media - Video", "Windows Media - Audio", "AVI CD-ROM", "QuickTime CD-ROM",
        "Still Image", "MPEG-1", "MP3"};
    // The null for other commands is also the test by which the menu code tells a stock group from
    // the wizard, user and none commands.
    return group_command >= 3 && group_command <= 13 ? titles[group_command - 3] : nullptr;
}

std::vector<preset_row> make_table()
{
    // A row's command is 20000 + (group command - 3) * 1000 + item, so the first digits must agree
    // with the title used. The item numbers have gaps, such as 20004, for which no row is found. A
    // row may name at most four settings, the size of the names list, and the last one named is
    // the one left loaded when they are applied as alternates.
    const char* qpd = group_title(3);
    const char* qts = group_title(4);
    const char* rwd = group_title(5);
    const char* rs = group_title(6);
    const char* wmv = group_title(7);
    const char* wma = group_title(8);
    // The audio-only Dual ISDN rows apply the big progressive audio setting that the stock
    // settings make.
    return {
        {20001, qpd, "Big movie (best for ISDN+ viewers)", {"QT big progressive"}},
        {20002, qpd, "Medium-size movie", {"QT med progressive"}},
        {20003, qpd, "Small movie (best for modem viewers)", {"QT small progressive"}},
        {20005, qpd, "Alternates 28.8k, 56k, Dual ISDN", {"QT med progressive", "QT small progressive"}},
        {20006, qpd, "Alternates 56k, Broadband/LAN", {"QT small progressive", "QT big progressive"}},
        {20007, qpd, "Alternates 28.8k, 56k, Dual ISDN, Broadband/LAN",
         {"QT big progressive", "QT med progressive", "QT small progressive"}},
        {20009, qpd, "Audio-only 28.8k (voice)", {"QT small progressive audio"}},
        {20010, qpd, "Audio-only 28.8k (music)", {"QT small progressive audio"}},
        {20011, qpd, "Audio-only 56k", {"QT med progressive audio"}},
        {20012, qpd, "Audio-only Dual ISDN", {"QT big progressive audio"}},
        {20014, qpd, "Audio-only Alternates 28.8k, 56k (voice)",
         {"QT med progressive audio", "QT small progressive audio"}},
        {20015, qpd, "Audio-only Alternates 28.8k, 56k, Dual ISDN (music)",
         {"QT big progressive audio", "QT med progressive audio", "QT small progressive audio"}},
        {21001, qts, "28.8k Modem", {"QT 28k Streaming (voice)"}},
        {21002, qts, "56k/single ISDN", {"QT 56k Streaming"}},
        {21003, qts, "Dual ISDN", {"QT ISDN Streaming"}},
        {21004, qts, "Broadband/LAN", {"QT broadband Streaming"}},
        {21006, qts, "Alternates 28.8k, 56k, Dual ISDN",
         {"QT 28k Streaming (voice)", "QT 56k Streaming", "QT ISDN Streaming"}},
        {21007, qts, "Alternates 56k, Broadband/LAN", {"QT 56k Streaming", "QT broadband Streaming"}},
        {21008, qts, "Alternates 28.8k, 56k, Dual ISDN, Broadband/LAN",
         {"QT 28k Streaming (voice)", "QT 56k Streaming", "QT ISDN Streaming", "QT broadband Streaming"}},
        {21010, qts, "Audio-only 28.8k (voice)", {"QT 28k Audio Stream (voice)"}},
        {21011, qts, "Audio-only 28.8k (music)", {"QT 28k Audio Stream"}},
        {21012, qts, "Audio-only 56k", {"QT 56k Audio Stream"}},
        {21013, qts, "Audio-only Dual ISDN", {"QT ISDN Audio Stream"}},
        {21015, qts, "Audio-only Alternates 28.8k, 56k (voice)", {"QT 28k Audio Stream (voice)", "QT 56k Audio Stream"}},
        {21016, qts, "Audio-only Alternates 28.8k, 56k, Dual ISDN (music)",
         {"QT 28k Audio Stream", "QT 56k Audio Stream", "QT ISDN Audio Stream"}},
        {22001, rwd, "Big movie (best for ISDN+ viewers)", {"Real big download"}},
        {22002, rwd, "Medium-size movie", {"Real med download"}},
        {22003, rwd, "Small movie (best for modem viewers)", {"Real small download"}},
        {22005, rwd, "Small voice-only audio", {"RealAudio small download"}},
        {22006, rwd, "Small music audio", {"RealAudio small download"}},
        {22007, rwd, "Medium music", {"RealAudio med download"}},
        {22008, rwd, "Big music", {"RealAudio big download"}},
        {23001, rs, "28.8k Modem", {"Real 28k stream (voice)"}},
        {23002, rs, "56k/single ISDN", {"Real 56k stream"}},
        {23003, rs, "Dual ISDN", {"Real ISDN stream"}},
        {23004, rs, "Broadband/LAN", {"Real broadband stream"}},
        {23006, rs, "SureStream (modem)", {"Real modem SureStream"}},
        {23007, rs, "SureStream (broadband)", {"Real broadband SureStream"}},
        {23009, rs, "Audio-only 28.8k (voice)", {"RealAudio 28k stream (voice)"}},
        {23010, rs, "Audio-only 28.8k (music)", {"RealAudio 28k stream (music)"}},
        {23011, rs, "Audio-only 56k", {"RealAudio 56k stream (music)"}},
        {23012, rs, "Audio-only Dual ISDN", {"RealAudio ISDN stream"}},
        {23013, rs, "Audio-only SureStream (voice)", {"RealAudio SureStream (voice)"}},
        {23014, rs, "Audio-only SureStream (music)", {"RealAudio SureStream (music)"}},
        {24001, wmv, "28.8k modem", {"WMV 28k streaming"}},
        {24002, wmv, "28.8k modem (voice)", {"WMV 28k streaming (voice)"}},
        {24003, wmv, "56k modem", {"WMV 56k streaming"}},
        {24004, wmv, "56k modem (voice)", {"WMV 56k streaming (voice)"}},
        {24005, wmv, "Dual ISDN", {"WMV ISDN streaming"}},
        {24006, wmv, "Broadband/LAN", {"WMV broadband streaming"}},
        {24008, wmv, "Intelligent Streaming (modems)", {"WMV modem Intelligent Stream"}},
        {24009, wmv, "Intelligent Streaming (broadband)", {"WMV b-band Intelligent Stream"}},
        {24010, wmv, "Intelligent Streaming (wide range)", {"WMV gen Intelligent Stream"}},
        {25001, wma, "6.5kbit voice", {"WMA 28k streaming (voice)"}},
        {25002, wma, "28.8k modem mono", {"WMA 28k streaming"}},
        {25003, wma, "28.8k modem stereo", {"WMA 28k streaming"}},
        {25004, wma, "28.8k modem voice", {"WMA 28k streaming (voice)"}},
        {25005, wma, "56k modem mono", {"WMA 56k streaming"}},
        {25006, wma, "56k modem stereo", {"WMA 56k streaming"}},
        {25007, wma, "Dual-ISDN stereo", {"WMA ISDN streaming"}},
        {25008, wma, "Broadband stereo", {"WMA broadband streaming"}},
        {26001, group_title(9), "2X CD-ROM, Cinepak", {"AVI 2X CD-ROM"}},
        {26002, group_title(9), "4X CD-ROM, Cinepak", {"AVI 4X CD-ROM"}},
        {27001, group_title(10), "2X CD-ROM, Cinepak", {"QT 2X CD-ROM, Cinepak"}},
        {27002, group_title(10), "4X CD-ROM, Cinepak", {"QT 4X CD-ROM, Cinepak"}},
        {27003, group_title(10), "CD-ROM, Sorenson", {"QT CD-ROM, Sorenson"}},
        {28001, group_title(11), "JPEG image (high quality)", {"JPEG (high quality)"}},
        {28002, group_title(11), "JPEG image (smaller)", {"JPEG (smaller)"}},
        {28003, group_title(11), "PICT image", {"PICT"}},
        {28004, group_title(11), "BMP image", {"BMP"}},
        {29001, group_title(12), "2X CD-ROM, NTSC 352x240", {"MPEG-1 Video CD (NTSC)"}},
        {29002, group_title(12), "2X CD-ROM, PAL 352x288", {"MPEG-1 Video CD (PAL)"}},
        {30001, group_title(13), "56k Modem, mono", {"MP3 streaming modem VBR"}},
        {30002, group_title(13), "High Quality, stereo", {"MP3 standard 128k"}},
    };
}

void remember_in_prefs()
{
    g_prefs.set_u8(prefs_at_preset_group, uint8_t(g_presets.group));
    // Each value has one byte in the preferences, so an item above 255 is kept as 255.
    g_prefs.set_u8(prefs_at_preset_item, uint8_t(std::clamp<int32_t>(g_presets.item, 0, 255)));
}

void forget_choice()
{
    // Callers compare this counter before and after applying a setting, since the row path returns
    // no error. It therefore has to change on every forgetting, even when no preset was chosen.
    ++g_presets.forgets;
    g_presets.group = preset_group_none;
    g_presets.item = 0;
    g_presets.title = text_res_get(2004);
    g_presets.label.clear();
    win_process_set_output_count(0);
    remember_in_prefs();
}

void report_named(int16_t error, const char* name, int16_t message)
{
    // The name goes in as the message's argument before the report is made.
    set_error_args(name, nullptr);
    report_error(error, message);
}

// The batch keeps its first entry only; its group of alternates is undone. Nothing is removed
// while a job runs.
void keep_first_entry()
{
    if (g_batch.count() > 1 && !process_is_busy()) {
        const auto& select_row = batch_window().select_row;
        // Removal runs from the last row to row 1, so the rows still to be removed keep their
        // numbers: with three entries, rows 2 and 1 go. Each row is selected first because the
        // removal works on the selection. Without the select_row hook nothing is removed.
        for (int16_t i = int16_t(g_batch.count() - 1); i >= 1 && select_row; --i) {
            select_row(i);
            win_process_remove_selected();
        }
        if (g_batch.count() > 0) {
            g_batch.entries[0].group_id = 0;
            g_batch.entries[0].group_position = 0;
        }
        win_process_update_btns();
    }
    // The first entry is selected even when a running job kept the others in place.
    if (batch_window().select_row && g_batch.count() > 0)
        batch_window().select_row(0);
}

int16_t apply_to_entries(int32_t count, const char (*names)[256], bool grouped)
{
    // A filled hook takes the place of the direct call; both get the same arguments.
    if (const auto& apply = app_batch().apply_settings)
        return apply(count, names, grouped);
    return win_proc_apply_settings(count, names, grouped);
}

void save_settings_list()
{
    // The block is cleared so that slots without an entry read as empty names. Two entries fill
    // slots 0 and 1, and a restore passes over the other two.
    tb_handle block = tb_new_handle_clear(list_names * list_name_size);
    if (!block)
        return;
    char* names = reinterpret_cast<char*>(*block);
    // The names come from the entries, not from the caller, so this has to run after the settings
    // were applied.
    for (int32_t i = 0; i < list_names && i < g_batch.count(); ++i)
        std::snprintf(names + i * list_name_size, list_name_size, "%s", g_batch.entries[size_t(i)].setting_name);
    batch_set_settings_list(block);
    tb_dispose_handle(block);
}

// What follows a loaded setting: the settings window knows a setting was chosen, the batch
// keeps its first entry which gets the names, the summaries follow the new setting and the
// batch file keeps the names.
int16_t apply_loaded(int32_t count, const char (*names)[256], bool grouped)
{
    // The order matters: the batch is cut to one entry before the names are applied, and the list
    // is saved afterwards because it is read back from the entries. An error from applying is
    // returned, but the summaries and the saved list are brought up to date all the same.
    win_set_now().list_flags[0] = win_set_now().list_flags[1] = 1;
    keep_first_entry();
    const int16_t error = apply_to_entries(count, names, grouped);
    win_process_compute_summaries();
    save_settings_list();
    return error;
}

// Several settings of a row: each is checked in order, and the ones that load are applied as
// alternates; a single one left is applied alone. Every failed name was reported by its check.
void apply_row_settings(const std::vector<const char*>& settings)
{
    // A single setting needs no check beforehand, because win_process_apply_named_setting reports
    // a failed load and forgets the preset itself.
    if (settings.size() == 1) {
        win_process_apply_named_setting(settings[0]);
        return;
    }
    char names[list_names][256] = {};
    int32_t good = 0;
    for (const char* name : settings) {
        if (good >= list_names)
            break;
        // A failed name does not advance the count, so the next one overwrites its slot. If the
        // second of A, B and C fails, the slots hold A and C.
        if (win_process_check_named_setting(name, names[good]) == 0)
            ++good;
    }
    // During a rebuild the checks return 0 without filling any slot, so the count is not to be
    // trusted and nothing may be applied.
    if (g_presets.rebuilding)
        return;
    // With nothing left the preset is forgotten. A single survivor takes the plain path, which
    // loads it again and sets the output count to 0 instead of marking a group of alternates.
    if (good == 0)
        forget_choice();
    else if (good == 1)
        win_process_apply_named_setting(names[0]);
    else
        win_process_apply_setting_pair(good, names);
}

bool contains_ignoring_case(const std::string& text, const std::string& part)
{
    // An empty part counts as not found, where std::search would report a match at the start.
    if (part.empty())
        return false;
    const auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
        // The casts are needed because std::tower-style character functions are undefined for
        // negative char values, which bytes above 127 can be.
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != text.end();
}

// A file name as a menu item's plain text: "&" is not a mnemonic.
std::string menu_text(const std::string& text)
{
    std::string out;
    for (char c : text) {
        out += c;
        // Doubling makes the menu show the character itself: "R&B" is passed as "R&&B".
        if (c == '&')
            out += '&';
    }
    return out;
}

w32_hmenu custom_submenu(w32_hmenu popup)
{
    const int32_t n = w32_get_menu_item_count(popup);
    for (int32_t i = 0; i < n; ++i) {
        char text[256] = "";
        w32_hmenu sub = w32_get_sub_menu(popup, i);
        // The submenu is known by its text, so the menu resource must use exactly the title held
        // in custom_title. If none matches, the pop-up still opens but without the user's
        // settings.
        if (sub && w32_get_menu_string(popup, uint32_t(i), text, sizeof text, MF_BYPOSITION) >= 0 &&
            std::strcmp(text, custom_title) == 0)
            return sub;
    }
    return nullptr;
}

}  // namespace

const std::vector<preset_row>& win_process_preset_table()
{
    // Built on the first call and kept for the rest of the run, so pointers to its rows stay
    // valid.
    static const std::vector<preset_row> table = make_table();
    return table;
}

const preset_row* win_process_preset_row(int32_t command)
{
    for (const preset_row& row : win_process_preset_table())
        if (row.command == command)
            return &row;
    return nullptr;
}

void win_process_vo_preset_select(int32_t item, int32_t group_command)
{
    win_process_vo_preset_menu(item, group_command);
}

void win_process_vo_preset_menu(int32_t item, int32_t group)
{
    if (g_presets.title.empty())
        g_presets.title = text_res_get(2004);
    bool applied_ok = true;
    // Stock group: the title and label are set first and a failed load clears them again. Group 5
    // with item 7 gives 20000 + 2000 + 7 = 22007, "Medium music". An item without a row changes
    // the title only.
    if (const char* title = group_title(group)) {
        g_presets.title = title;
        if (const preset_row* row = win_process_preset_row(20000 + (group - 3) * 1000 + item)) {
            g_presets.label = row->label;
            const int32_t forgets = g_presets.forgets;
            apply_row_settings(row->settings);
            applied_ok = g_presets.forgets == forgets;
        }
    } else if (group == group_wizard) {
        // The wizard needs an entry to work on and no running job; otherwise the remembered preset
        // is just shown again.
        if (g_batch.count() > 0 && !process_is_busy()) {
            const int16_t row = win_process_select_single();
            // A negative result means there is no single selected row, and the first entry is
            // used.
            const int16_t index = row < 0 ? int16_t(0) : row;
            if (batch_window().select_row)
                batch_window().select_row(index);
            // The entry's own setting is loaded before the settings command runs, so that the
            // command starts from it; an entry without a setting leaves the current one loaded.
            if (g_batch.entries[size_t(index)].setting_name[0])
                settings_load_for_item(index, g_batch.entries[size_t(index)].setting_name);
            cmd_specify_settings();
        } else {
            win_process_rebuild_presets();
        }
        item = 0;
    } else if (group == group_custom_bare_command) {
        g_presets.title = text_res_get(2003);
        g_presets.label.clear();
    } else if (group == group_custom_command || group == group_custom_command + 1) {
        g_presets.title = custom_title;
        // A remembered item can lie outside the list, for instance when files have gone from the
        // folder. The label is then empty and nothing is applied.
        const bool listed = item >= 1 && item <= int32_t(g_presets.custom.size());
        g_presets.label = listed ? g_presets.custom[size_t(item - 1)] : std::string();
        // The group is the user's before the setting is applied, so a failure names their setting.
        g_presets.group = preset_group_custom;
        if (listed && !g_presets.rebuilding) {
            // The name is copied because a failed load clears g_presets.label before the name is
            // used in the error message.
            const std::string name = g_presets.label;
            const int32_t forgets = g_presets.forgets;
            win_process_apply_named_setting(name.c_str());
            applied_ok = g_presets.forgets == forgets;
        }
    } else {
        g_presets.title = text_res_get(2004);
        g_presets.label.clear();
        // None: recorded as group 164 whatever the command was.
        if (!g_presets.rebuilding)
            forget_choice();
        // forget_choice has already recorded the empty choice, and a rebuild has nothing to
        // record, so win_process_set_preset is passed over in both cases.
        applied_ok = false;
    }
    // A setting that failed to load leaves the preset forgotten: it is not recorded again.
    if (applied_ok)
        win_process_set_preset(group, item);
    // A rebuild invalidates the window itself once it is done.
    if (!g_presets.rebuilding)
        win_process_inval_rects(6);
}

void win_process_set_preset(int32_t group_command, int32_t item)
{
    // Item 0 is no preset in a stock group, so the earlier choice is kept.
    if (item == 0 && group_command < group_wizard)
        return;
    // Commands 3 to 13 become groups 152 to 162, and 17 and 18 both become the user's group. The
    // wizard's command 15 fits no branch: the group stays and only the item is set.
    if (group_command < group_wizard)
        g_presets.group = group_command + 149;
    else if (group_command == group_custom_bare_command)
        g_presets.group = preset_group_custom_bare;
    else if (group_command > group_custom_bare_command)
        g_presets.group = preset_group_custom;
    g_presets.item = item;
    remember_in_prefs();
}

void win_process_rebuild_presets()
{
    int32_t command = 0;
    int32_t item = g_presets.item;
    // The stock groups 152 to 162 are group commands 3 to 13; the user's group 163 is not
    // command 14 (which shows no preset) but 17.
    if (g_presets.group >= preset_group_first && g_presets.group < preset_group_custom)
        command = g_presets.group - 149;
    else if (g_presets.group == preset_group_custom)
        command = group_custom_command;
    else if (g_presets.group == preset_group_custom_bare)
        command = group_custom_bare_command;
    else {
        // Command 1 has no stock title and matches no other branch, so the menu code shows the
        // text for no preset.
        command = 1;
        item = 0;
    }
    // The flag must enclose the whole call. Without it, redrawing the remembered preset would load
    // its settings again and cut the batch to its first entry. Group 153 with item 7 goes in as
    // command 4 and only brings back the title and label of row 21007.
    g_presets.rebuilding = true;
    win_process_vo_preset_menu(item, command);
    g_presets.rebuilding = false;
    win_process_inval_rects(4);
}

void win_process_select_custom_preset()
{
    // The group is recorded first because the rebuild works from the recorded one.
    win_process_set_preset(group_custom_bare_command, 0);
    win_process_rebuild_presets();
}

int16_t win_process_apply_named_setting(const char* name)
{
    if (g_presets.rebuilding || !name)
        return 0;
    // Set before the load, so the count is 0 whether or not the setting can be loaded.
    win_process_set_output_count(0);
    if (const int16_t error = settings_load_named(name)) {
        // Read before forget_choice resets the group; it decides between message 1314 for the
        // user's group and 1313 for the others.
        const bool users = g_presets.group == preset_group_custom;
        forget_choice();
        win_process_inval_rects(8);
        report_named(error, name, users ? 1314 : 1313);
        return error;
    }
    char names[1][256] = {};
    std::snprintf(names[0], sizeof names[0], "%s", name);
    return apply_loaded(1, names, false);
}

int16_t win_process_check_named_setting(const char* name, char* slot)
{
    if (g_presets.rebuilding || !name || !slot)
        return 0;
    // The slot needs room for 256 bytes. It is filled before the load, so it holds the name even
    // after a failure, and the caller must go by the result.
    std::snprintf(slot, list_name_size, "%s", name);
    // The check is a full load, so the last name that loads is the one left in place.
    const int16_t error = settings_load_named(name);
    if (error)
        report_named(error, name, 1313);
    return error;
}

int16_t win_process_apply_setting_pair(int32_t count, const char (*names)[256])
{
    if (g_presets.rebuilding || count <= 0 || !names)
        return 0;
    // The count is capped at 255.
    win_process_set_output_count(int16_t(std::min<int32_t>(count, 255)));
    // Only the last name is loaded here; the others are just handed on. A failure is returned
    // without a message and without forgetting the preset, unlike in
    // win_process_apply_named_setting.
    if (const int16_t error = settings_load_named(names[count - 1]))
        return error;
    return apply_loaded(count, names, true);
}

void win_process_vo_new_source()
{
    // The user's own setting is applied again to the new source. The bare custom group names no
    // setting that could be applied, so it is forgotten. Stock groups depend on the names saved in
    // the batch file, which are restored next in every case.
    if (g_presets.group == preset_group_custom) {
        win_process_vo_preset_menu(g_presets.item, group_custom_command);
    } else if (g_presets.group == preset_group_custom_bare) {
        forget_choice();
        win_process_inval_rects(14);
    }
    win_process_vo_restore_settings_list();
    win_process_inval_rects(3);
}

int16_t win_process_vo_restore_settings_list()
{
    tb_handle block = nullptr;
    if (batch_get_settings_list(&block) != 0 || !block)
        return -1;
    char names[list_names][256] = {};
    int32_t count = 0;
    const int64_t size = tb_get_handle_size(block);
    const char* bytes = reinterpret_cast<const char*>(*block);
    // A slot is read only if it lies wholly inside the block: 600 bytes give two slots, not three.
    for (int32_t i = 0; i < list_names && (i + 1) * int64_t(list_name_size) <= size; ++i) {
        const char* name = bytes + i * list_name_size;
        // At most 255 bytes are copied into a zeroed row, so each name ends in a null even if its
        // slot has none.
        const size_t length = strnlen(name, list_name_size - 1);
        if (length == 0)
            continue;
        // Empty slots are closed up here: A, empty, B, empty becomes A and B with a count of 2,
        // and they are applied as alternates.
        std::memcpy(names[count], name, length);
        ++count;
    }
    // The names have been copied out, so the block can go before they are applied, which saves a
    // new list.
    tb_dispose_handle(block);
    if (count > 1)
        win_process_apply_setting_pair(count, names);
    else if (count == 1)
        win_process_apply_named_setting(names[0]);
    // This says only that a list was found; the result of applying it is not passed on.
    return 0;
}

std::vector<std::string> win_process_saved_settings_list()
{
    std::vector<std::string> names;
    tb_handle block = nullptr;
    if (batch_get_settings_list(&block) != 0 || !block)
        return names;
    const int64_t size = tb_get_handle_size(block);
    const char* bytes = reinterpret_cast<const char*>(*block);
    // Unlike the restore, this keeps empty slots as empty strings, so a name's index is still its
    // slot number. No list gives an empty vector.
    for (int32_t i = 0; i < list_names && (i + 1) * int64_t(list_name_size) <= size; ++i)
        names.emplace_back(bytes + i * list_name_size, strnlen(bytes + i * list_name_size, list_name_size - 1));
    tb_dispose_handle(block);
    return names;
}

std::string win_process_settings_folder()
{
    std::string folder;
    if (app_data_folder(&folder) != 0)
        return std::string();
    // Adds the separator only where the data folder lacks one. An empty result means that folder
    // could not be found, and callers test for it.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + settings_folder_name + "/" + settings_custom_category;
}

const std::vector<std::string>& win_process_custom_settings()
{
    return g_presets.custom;
}

int16_t win_process_read_custom_settings()
{
    namespace fs = std::filesystem;
    // Cleared first, so every failure below leaves an empty list and not the names of an earlier
    // read.
    g_presets.custom.clear();
    const std::string folder = win_process_settings_folder();
    if (folder.empty()) {
        report_error(-43, settings_message_folder_unreadable);
        return -43;
    }
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        // A missing folder is not an error: it is created, and the result is 0 with no names.
        if (!fs::create_directories(folder, ec)) {
            char text[512];
            std::snprintf(text, sizeof text, text_res_get(23115), custom_title);
            report_error_text(-43, text);
            return -43;
        }
        return 0;
    }
    if (!fs::is_directory(folder, ec)) {
        report_error(-120, settings_message_folder_unreadable);
        return -120;
    }
    std::vector<std::string> names;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        report_error(-36, settings_message_folder_unreadable);
        return -36;
    }
    const std::string hidden_mark = text_res_get(2005);
    for (const fs::directory_entry& entry : it) {
        std::error_code kind_error;
        // With the error argument this returns false when the kind cannot be read, so such an
        // entry goes on to the name tests as a file would.
        if (entry.is_directory(kind_error))
            continue;
        const std::string name = entry.path().filename().string();
        // Resource sidecars and marked names are not settings; a name too long to keep whole is
        // passed over rather than cut into another name.
        if (name.size() > preset_name_max || contains_ignoring_case(name, ".#res") ||
            name.find(hidden_mark) != std::string::npos)
            continue;
        names.push_back(name);
    }
    // Directory order is unspecified, and items and menu commands are positions in this list, so
    // it has to be sorted to give the same numbers for the same files. The comparison is by byte,
    // which puts capitals before small letters.
    std::sort(names.begin(), names.end());
    // The cut comes after sorting, so the first names in order are kept. It is noted in the error
    // log and the read still succeeds.
    if (names.size() > size_t(preset_custom_max)) {
        char note[512];
        std::snprintf(note, sizeof note, text_res_get(23120), int(preset_custom_max), custom_title);
        error_log_append(note);
        names.resize(size_t(preset_custom_max));
    }
    g_presets.custom = std::move(names);
    return 0;
}

void win_process_vo_init_presets()
{
    // The list is read first because the rebuild looks up a user setting's label in it.
    win_process_read_custom_settings();
    win_process_rebuild_presets();
    // A batch that already holds several entries is taken as the outputs of one preset, with the
    // count capped at 255.
    if (g_batch.count() > 1)
        win_process_set_output_count(int16_t(std::min<int32_t>(g_batch.count(), 255)));
}

// The window shows the preset the preferences remember, kept there from the last run: the
// hand-over of another application reads its item, and the custom group without an item is
// selected again. A byte that names no group (an older or damaged file) is taken as none.
void win_process_presets_window_created()
{
    const int32_t group = g_prefs.u8(prefs_at_preset_group);
    const bool known = group >= preset_group_first && group <= preset_group_custom_bare;
    const bool custom = group == preset_group_custom_bare;
    g_presets.group = known ? group : preset_group_none;
    g_presets.item = known ? g_prefs.u8(prefs_at_preset_item) : 0;
    g_presets.title = text_res_get(2004);
    g_presets.label.clear();
    // Written back at once, so a byte that named no group is replaced in the preferences too.
    remember_in_prefs();
    if (custom)
        win_process_select_custom_preset();
    else
        win_process_rebuild_presets();
}

void win_process_forget_preset()
{
    forget_choice();
}

int32_t win_process_marked_command()
{
    if (g_presets.group == preset_group_none)
        return preset_group_first;
    // Must match the numbers given when the pop-up is filled: item 1 is command 33000.
    if (g_presets.group == preset_group_custom)
        return 33000 + g_presets.item - 1;
    // The custom group without an item has no command of its own: nothing is marked (the
    // formula would mark the user's first setting).
    if (g_presets.group == preset_group_custom_bare)
        return 0;
    // The reverse of the table's numbering: group 154 with item 7 gives 2000 + 20000 + 7 = 22007.
    return (g_presets.group - preset_group_first) * 1000 + 20000 + g_presets.item;
}

bool win_process_preset_bar_click()
{
    // The pop-up opens only while the batch is stopped and no job runs, since a choice replaces
    // the batch's settings.
    if (g_batch.state != batch_stopped_state || process_is_busy())
        return true;
    window_record* window = win_process_window();
    // The menu is loaded afresh for each click and destroyed below, so the names appended to it do
    // not pile up and follow the current list.
    w32_hmenu menu = menu_resource_load(preset_menu_name, false);
    if (!window || !menu)
        return true;
    w32_hmenu popup = w32_get_sub_menu(menu, 0);
    if (w32_hmenu custom = popup ? custom_submenu(popup) : nullptr)
        for (size_t i = 0; i < g_presets.custom.size(); ++i)
            w32_append_menu(custom, MF_STRING, uintptr_t(33000 + i), menu_text(g_presets.custom[i]).c_str());
    if (popup) {
        w32_check_menu_item(popup, uint32_t(win_process_marked_command()), MF_BYCOMMAND | MF_CHECKED);
        const qt_rect& bar = win_process_current_geometry().preset_bar;
        w32_point at{bar.left, bar.bottom};
        // The bar is in window coordinates, while a pop-up is placed in screen coordinates.
        w32_client_to_screen(win_native_of(window), &at);
        ++g_presets.popups;
        // The choice goes to the frame window as a menu command; nothing is applied here.
        w32_track_popup_menu(popup, 0, at.x, at.y, app_frame_window());
    }
    // Destroying the loaded menu takes its submenus with it, so the pop-up needs no call of its
    // own.
    w32_destroy_menu(menu);
    return true;
}

void win_process_vo_paint(const char* text)
{
    window_record* window = win_process_window();
    if (!window || !window->port)
        return;
    const qt_rect& r = win_process_current_geometry().preset_bar;
    const qt_rgb_color face{0xEFEF, 0xEFEF, 0xEFEF};
    const qt_rgb_color white{0xFFFF, 0xFFFF, 0xFFFF};
    const qt_rgb_color dark{0xCFCF, 0xCFCF, 0xCFCF};
    const auto fill = [](const qt_rect& area, const qt_rgb_color& colour) {
        qt_rgb_back_color(colour);
        qt_erase_rect(area);
    };
    // The face covers the whole bar, so it has to be painted before the light top and left edges
    // and the dark right and bottom ones. Rectangles are given as top, left, bottom, right.
    fill(r, face);
    fill(qt_rect{int16_t(r.top + 1), int16_t(r.left + 1), int16_t(r.bottom - 1), int16_t(r.left + 2)}, white);
    fill(qt_rect{int16_t(r.top + 1), int16_t(r.left + 1), int16_t(r.top + 2), int16_t(r.right - 1)}, white);
    fill(qt_rect{int16_t(r.top + 1), int16_t(r.right - 1), int16_t(r.bottom - 1), r.right}, dark);
    fill(qt_rect{int16_t(r.bottom - 1), int16_t(r.left + 1), r.bottom, int16_t(r.right - 1)}, dark);
    // The pop-up's mark: a small triangle pointing down at the bar's left.
    for (int16_t i = 0; i < 4; ++i)
        fill(qt_rect{int16_t(r.top + 9 + i), int16_t(r.left + 5 + i), int16_t(r.top + 10 + i), int16_t(r.left + 12 - i)},
             qt_rgb_color{0x3333, 0x3333, 0x3333});
    if (text)
        gdi_draw_string(window->port, r.left + 19, r.top + 15, text, 11, false, qt_rgb_color{0, 0, 0});
}

int32_t win_process_preset_group()
{
    return g_presets.group;
}

int32_t win_process_preset_item()
{
    return g_presets.item;
}

const std::string& win_process_preset_title()
{
    // Before any choice has been made the title is filled in here, so callers get the text for no
    // preset and not an empty string.
    if (g_presets.title.empty())
        g_presets.title = text_res_get(2004);
    return g_presets.title;
}

const std::string& win_process_preset_label()
{
    return g_presets.label;
}

int32_t win_process_preset_popups()
{
    return g_presets.popups;
}

void win_process_presets_install()
{
    // The batch window reaches the preset code through this slot, so it must be filled before a
    // preset is chosen.
    win_process_view().preset_select = [](int32_t item, int32_t group) { win_process_vo_preset_select(item, group); };
}
