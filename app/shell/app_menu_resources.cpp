/*
 * Unpacks named string lists from the resource file into entries, and builds native menus and
 * accelerator tables from them. The entry parsers share leading_number for command ids, and one
 * malformed entry makes the whole load give null rather than a partial result. Both context menus
 * are loaded through load_popup into the single g_popup. The batch list's menu depends on the
 * click stored by win_mdi_list_click, so that call has to come first. The status bar functions
 * work on g_status, which remembers the batch status line while a help text covers it.
 */
#include "app/shell/app_menu_resources.h"

#include "app/shell/app_frame.h"
#include "base/text_res.h"
#include "engine/process_state.h"
#include "platform/toolbox/toolbox.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace {

constexpr tb_ostype menu_type = 0x574D4E55;   // 'WMNU'
constexpr tb_ostype accel_type = 0x57414343;  // 'WACC'
constexpr size_t status_text_size = 230;      // the status text and batch status line hold 229 bytes
constexpr const char* batch_status_prefix = "Batch Status: ";

// The texts of a string list resource found by name in the application's resource file:
// a big-endian count, then each text with its length in front. False when it is missing or
// its entries run past its end.
bool resource_list(tb_ostype type, const char* name, std::vector<std::string>* out)
{
    // On a false result the list may still hold the entries read before the bad one, so callers
    // use it only after true.
    out->clear();
    tb_handle h = app_res_get_named(type, name);
    if (!h)
        return false;
    // The bytes are read through a plain pointer into the handle, so the block is locked against
    // moving until the last entry has been copied out.
    tb_hlock(h);
    const auto* bytes = reinterpret_cast<const unsigned char*>(*h);
    const size_t size = static_cast<size_t>(tb_get_handle_size(h));
    bool ok = size >= 2;
    const size_t count = ok ? (size_t(bytes[0]) << 8 | bytes[1]) : 0;
    size_t at = 2;
    for (size_t i = 0; ok && i < count; ++i) {
        // The length byte must itself lie inside the data before it is read, hence the order of
        // the two tests. For the bytes 00 01 03 'e' 'n' 'd' the entry starts at 2, and 2 + 1 + 3 =
        // 6 equals the size, so "end" is accepted; a length of 4 would fail.
        ok = at < size && at + 1 + bytes[at] <= size;
        if (ok) {
            out->emplace_back(reinterpret_cast<const char*>(bytes + at + 1), bytes[at]);
            at += 1 + bytes[at];
        }
    }
    tb_hunlock(h);
    tb_release_resource(h);
    return ok;
}

// A command id at the start of an entry, and the rest after one blank.
bool leading_number(std::string_view entry, int32_t* number, std::string_view* rest)
{
    size_t digits = 0;
    while (digits < entry.size() && std::isdigit(static_cast<unsigned char>(entry[digits])))
        ++digits;
    // At most five digits are let through, which keeps std::stoi from overflowing. Values from
    // 65536 to 99999 still parse and are turned down by the last test. "40022abc" fails here
    // because a blank must follow the number.
    if (digits == 0 || digits > 5 || (digits < entry.size() && entry[digits] != ' '))
        return false;
    *number = std::stoi(std::string(entry.substr(0, digits)));
    *rest = digits < entry.size() ? entry.substr(digits + 1) : std::string_view();
    return *number <= 0xFFFF;
}

w32_hmenu frame_menu_bar()
{
    return w32_get_menu(app_frame_window());
}

struct status_record {
    std::string text;          // the text shown
    std::string batch_status;  // "Batch Status: " and the last batch status
    int32_t redraws = 0;
};

status_record g_status;

// The batch list's last right-click and the context menu shown for it, kept until the next
// one replaces it or the frame closes.
struct list_click {
    int32_t row = -1;
    int32_t priority = 0;
};
list_click g_list_click;
w32_hmenu g_popup = nullptr;

w32_hmenu load_popup(const char* name)
{
    // The previous popup is freed first, so a failed load leaves g_popup null and not pointing at
    // a destroyed menu.
    win_mdi_popup_release();
    g_popup = menu_resource_load(name, false);
    return g_popup;
}

// A text cut to what the record's 230-byte buffers hold.
std::string cut_status(std::string text)
{
    // A text of 230 or more characters is cut to 229, the room left beside a closing NUL.
    if (text.size() >= status_text_size)
        text.resize(status_text_size - 1);
    return text;
}

}  // namespace

w32_hmenu menu_from_entries(const std::vector<std::string>& entries, bool bar, std::string* error)
{
    // A stack of the menus being filled: the front is the menu returned, the back is the one that
    // takes the next item. "popup" pushes and "end" pops.
    std::vector<w32_hmenu> open{bar ? w32_create_menu() : w32_create_popup_menu()};
    auto fail = [&](const std::string& entry) {
        *error = entry;
        // Each submenu is attached to its parent as soon as it is made, so destroying the
        // outermost menu also frees the half-built ones below it.
        w32_destroy_menu(open.front());
        return nullptr;
    };
    for (const std::string& entry : entries) {
        int32_t command = 0;
        std::string_view rest;
        if (entry.rfind("popup ", 0) == 0) {
            w32_hmenu sub = w32_create_popup_menu();
            // With MF_POPUP the id argument carries the submenu's handle instead of a command. The
            // title is what follows the six characters of "popup ".
            w32_append_menu(open.back(), MF_POPUP, reinterpret_cast<uintptr_t>(sub), entry.c_str() + 6);
            open.push_back(sub);
        } else if (entry == "end") {
            // The outermost menu has no "end" of its own; popping it would leave the stack empty
            // for the next entry.
            if (open.size() == 1)
                return fail(entry);
            open.pop_back();
        } else if (entry == "separator") {
            w32_append_menu(open.back(), MF_SEPARATOR, 0, nullptr);
        } else if (leading_number(entry, &command, &rest) && !rest.empty()) {
            uint32_t flags = MF_STRING;
            // "40022 grayed Open" gives command 40022 with the title "Open", greyed from the
            // start. The seven characters removed are the word and its blank.
            if (rest.rfind("grayed ", 0) == 0) {
                flags |= MF_GRAYED;
                rest.remove_prefix(7);
            }
            w32_append_menu(open.back(), flags, static_cast<uintptr_t>(command), std::string(rest).c_str());
        } else {
            return fail(entry);
        }
    }
    if (open.size() != 1)
        return fail("(a popup without its end)");
    return open.front();
}

w32_hmenu menu_resource_load(const char* name, bool bar)
{
    std::vector<std::string> entries;
    std::string error;
    if (!resource_list(menu_type, name, &entries))
        return nullptr;
    // The name of the bad entry is dropped here; callers of this function learn only that the menu
    // is null.
    return menu_from_entries(entries, bar, &error);
}

bool accel_from_entry(const std::string& entry, w32_accel* out)
{
    // The split is at the last blank, so all before it is the key and all after it must be the
    // command id. "Ctrl+O 40022" gives the key "Ctrl+O" and command 40022.
    const size_t blank = entry.rfind(' ');
    int32_t command = 0;
    std::string_view rest;
    if (blank == std::string::npos || !leading_number(std::string_view(entry).substr(blank + 1), &command, &rest))
        return false;
    std::string keys = entry.substr(0, blank);
    w32_accel a{FNOINVERT, 0, static_cast<uint16_t>(command)};
    if (keys.rfind("Ctrl+", 0) == 0) {
        a.flags |= FCONTROL;
        keys.erase(0, 5);
    }
    // For letters and digits the virtual key code equals the upper-case ASCII code, so "Ctrl+o"
    // and "Ctrl+O" give the same entry. For punctuation that equality does not hold, so the next
    // case stores a character instead: '[' is 0x5B, and 0x5B & 0x1F is 0x1B. Punctuation without
    // Ctrl is refused.
    if (keys.size() == 1 && std::isalnum(static_cast<unsigned char>(keys[0]))) {
        a.flags |= FVIRTKEY;
        a.key = static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(keys[0])));
    } else if (keys.size() == 1 && std::ispunct(static_cast<unsigned char>(keys[0])) && (a.flags & FCONTROL)) {
        // Ctrl with a punctuation key arrives as the control character it makes.
        a.key = static_cast<uint16_t>(keys[0] & 0x1F);
    } else if (keys == "Esc") {
        a.flags |= FVIRTKEY;
        a.key = VK_ESCAPE;
    } else if (keys == "Del") {
        a.flags |= FVIRTKEY;
        a.key = VK_DELETE;
    } else {
        return false;
    }
    *out = a;
    return true;
}

w32_haccel accel_resource_load(const char* name)
{
    std::vector<std::string> entries;
    if (!resource_list(accel_type, name, &entries))
        return nullptr;
    std::vector<w32_accel> table;
    for (const std::string& entry : entries) {
        w32_accel a{};
        // One bad entry gives up the whole table, so no table with some of its keys missing is
        // returned.
        if (!accel_from_entry(entry, &a))
            return nullptr;
        table.push_back(a);
    }
    return w32_create_accelerator_table(table.data(), static_cast<int32_t>(table.size()));
}

bool menu_enable_item(int32_t command, bool enable)
{
    w32_enable_menu_item(frame_menu_bar(), static_cast<uint32_t>(command),
                         MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED | MF_DISABLED));
    return true;
}

bool menu_item_is_enabled(int32_t command)
{
    const int32_t state = w32_get_menu_state(frame_menu_bar(), static_cast<uint32_t>(command), MF_BYCOMMAND);
    // A command that is not on the menu gives -1, which has every bit set; the sign is tested
    // first so that it counts as not enabled.
    return state >= 0 && !(state & MF_GRAYED);
}

void menu_copy_enable_state(w32_hmenu menu_bar, w32_hmenu popup, int32_t command)
{
    if (!w32_is_menu(menu_bar) || !w32_is_menu(popup))
        return;
    const int32_t state = w32_get_menu_state(menu_bar, static_cast<uint32_t>(command), MF_BYCOMMAND);
    // A command the menu bar lacks keeps the state it was loaded with in the popup.
    if (state < 0)
        return;
    w32_enable_menu_item(popup, static_cast<uint32_t>(command),
                         MF_BYCOMMAND | ((state & MF_GRAYED) ? MF_GRAYED | MF_DISABLED : MF_ENABLED));
}

void menu_enable_presets(w32_hmenu menu, bool enable)
{
    // Fourteen blocks of seventeen commands, 238 in all; the numbers between the blocks, such as
    // 20017 to 20999, are left alone.
    for (int32_t base = 20000; base <= 33000; base += 1000)
        for (int32_t command = base; command <= base + 16; ++command)
            w32_enable_menu_item(menu, static_cast<uint32_t>(command),
                                 MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED | MF_DISABLED));
}

void win_mdi_list_click(int32_t row, int32_t priority)
{
    g_list_click = list_click{row, priority};
}

void win_mdi_list_context_menu(int32_t x, int32_t y)
{
    const bool on_row = g_list_click.row >= 0;
    w32_hmenu popup = load_popup(on_row ? "PROPERTIES_MENU_VO_FOR_WMT" : "PROPERTIES_MENU_NOFILE");
    if (!popup)
        return;
    // The popup is loaded anew for each showing, so the greying and the check mark below start
    // from the resource's own states and need no undoing.
    if (process_is_busy())
        for (int32_t command : {40088, 40090, 40035, 40092})
            w32_enable_menu_item(popup, static_cast<uint32_t>(command), MF_BYCOMMAND | MF_GRAYED | MF_DISABLED);
    // The priority commands run downwards: priority 1 is 40079, priority 3 is 40077 and priority
    // 10 is 40070. A priority outside 1 to 10 checks nothing.
    if (on_row && g_list_click.priority >= 1 && g_list_click.priority <= 10)
        w32_check_menu_item(popup, static_cast<uint32_t>(40080 - g_list_click.priority), MF_BYCOMMAND | MF_CHECKED);
    w32_track_popup_menu(w32_get_sub_menu(popup, 0), 0, x, y, app_frame_window());
}

void win_mdi_input_context_menu(int32_t x, int32_t y)
{
    w32_hmenu popup = load_popup("SOURCE_MENU_VO");
    if (!popup)
        return;
    // The menu bar's states are worked out for the window now in front, then copied.
    win_mdi_update_menus();
    for (int32_t command : {40063, 40068, 40064, 40065, 40037, 40036, 40038, 40039, 40066, 40087, 40089})
        menu_copy_enable_state(frame_menu_bar(), popup, command);
    w32_track_popup_menu(w32_get_sub_menu(popup, 0), 0, x, y, app_frame_window());
}

void win_mdi_popup_release()
{
    w32_destroy_menu(g_popup);
    g_popup = nullptr;
}

void status_bar_set_text(bool is_help, const char* text)
{
    // Only a batch status with a text changes the remembered line; showing a help text or emptying
    // the bar leaves it for a later withdrawal. A new batch status replaces a help text still on
    // show. The prefix takes 14 of the 229 characters, so 215 remain for the status itself.
    std::string next = g_status.text;
    if (is_help && text)
        next = cut_status(text);
    else if (is_help)
        next = g_status.batch_status;
    else if (text)
        next = g_status.batch_status = cut_status(batch_status_prefix + std::string(text));
    else
        next.clear();
    // The remembered batch line is already stored at this point, so leaving early saves only the
    // redraw and the count.
    if (next == g_status.text)
        return;
    g_status.text = next;
    ++g_status.redraws;
    w32_status_set_text(app_frame_status_bar(), 0, g_status.text.c_str());
}

const char* status_bar_text()
{
    return g_status.text.c_str();
}

int32_t status_bar_redraws()
{
    return g_status.redraws;
}

void status_bar_reset()
{
    // Clears the record alone; the status bar control is not told.
    g_status = status_record();
}
