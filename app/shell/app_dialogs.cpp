/*
 * Shows the shell's file and input boxes over the frame window and supplies event filters for its
 * dialogs. The open and save calls collect a path in a local buffer and convert it with
 * reply_set_path; good ends up true only when that worked, so callers must test it before using
 * the file. While the open box runs, get_file_accept judges paths by the rules the caller gave.
 * The key filter turns certain keys into item 1 or 2 and passes other events to the filter in
 * g_chained.
 */
#include "app/shell/app_dialogs.h"

#include "app/services/app_errors.h"
#include "app/services/app_state.h"
#include "app/shell/app_frame.h"
#include "platform/support/support.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Room for whatever path a dialog answers; what does not fit a reply is refused afterwards.
constexpr int32_t dialog_path_size = 4096;

dlg_filter g_chained = nullptr;

// Stores a chosen full path in the reply; false (with an error report) when it is longer
// than the name field holds.
bool reply_set_path(std_file_reply* reply, const char* path)
{
    tb_fsspec file_spec{};
    if (tb_make_fsspec_path(path, &file_spec) == tb_err_bdnam) {
        report_error_text(tb_err_bdnam, "The path of the chosen file is longer than 255 characters.");
        return false;
    }
    reply->file_spec = file_spec;
    return true;
}

// The string is built by the count in name[0], so the name needs no zero at its end.
std::string reply_path(const std_file_reply* reply)
{
    return std::string(reinterpret_cast<const char*>(reply->file_spec.name + 1), reply->file_spec.name[0]);
}

struct get_file_rules {
    hi_file_filter filter;
    int16_t type_count;
    const tb_ostype* types;
};

// A file passes when its type is listed (or it has none recorded, as most files here) and
// the caller's filter does not hide it.
bool get_file_accept(const char* path, void* user)
{
    const auto* rules = static_cast<const get_file_rules*>(user);
    tb_fsspec file_spec{};
    tb_cat_info info{};
    if (tb_make_fsspec_path(path, &file_spec) != tb_no_err || tb_get_cat_info(&file_spec, &info) != tb_no_err)
        return false;
    // No list, an empty list or a file of type 0 skips the type test; otherwise one match is
    // enough.
    if (rules->type_count > 0 && rules->types && info.type != 0) {
        bool listed = false;
        for (int16_t i = 0; i < rules->type_count; ++i)
            listed = listed || rules->types[i] == info.type;
        if (!listed)
            return false;
    }
    // The caller's filter answers true to hide a file, the reverse of this function's result.
    return !(rules->filter && rules->filter(&info));
}

void get_file(hi_file_filter filter, int16_t type_count, const tb_ostype* types, std_file_reply* reply)
{
    *reply = std_file_reply{};
    get_file_rules rules{filter, type_count, types};
    char path[dialog_path_size] = "";
    if (!w32_get_open_file_name(app_frame_window(), "", nullptr, get_file_accept, &rules, path, dialog_path_size))
        return;
    if (!reply_set_path(reply, path))
        return;
    tb_cat_info info{};
    if (tb_get_cat_info(&reply->file_spec, &info) == tb_no_err)
        reply->file_type = info.type;
    reply->good = true;
}

// Shows item 1 or 2 pressed for 8 ticks, as a click on it would.
void flash_item(w32_hwnd dialog, int16_t item)
{
    w32_hwnd control = dlg_get_item_handle(dialog, item);
    if (!control)
        return;
    w32_hilite_control(control, 10);
    // 8 ticks of 1/60 second come to 133 ms in whole numbers; the calling thread sleeps, so
    // nothing else runs on it meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(8 * 1000 / 60));
    w32_hilite_control(control, 0);
}

}  // namespace

void hi_put_file(const char* prompt, const char*, const char* default_name, std_file_reply* reply, bool native)
{
    char path[dialog_path_size] = "";
    if (native) {
        // Here the reply is also input: the file it already names is the starting point, so it is
        // read first and not cleared as it is below.
        const std::string start = reply_path(reply);
        std::strncpy(path, start.c_str(), sizeof path - 1);
        reply->good = WINAPI_GetSaveFileName(app_frame_window(), app_instance(), path, dialog_path_size, "kxes",
                                             start.c_str(), 0);
        if (reply->good)
            reply->good = reply_set_path(reply, path);
        return;
    }
    *reply = std_file_reply{};
    // The buffer starts all zero and its last byte is left out of the copy, so a longer name is
    // cut but still ends in zero.
    std::strncpy(path, default_name ? default_name : "", sizeof path - 1);
    if (!w32_get_save_file_name(app_frame_window(), prompt ? prompt : "", nullptr, nullptr, path, dialog_path_size))
        return;
    if (!reply_set_path(reply, path))
        return;
    tb_cat_info info{};
    // A file whose catalogue entry can be read exists already and would be replaced.
    reply->replacing = tb_get_cat_info(&reply->file_spec, &info) == tb_no_err;
    reply->good = true;
}

void hi_get_file(const char*, hi_file_filter filter, int16_t type_count, const tb_ostype* types,
                 std_file_reply* reply)
{
    get_file(filter, type_count, types, reply);
}

void hi_get_file_multi(const char*, hi_file_filter filter, int16_t type_count, const tb_ostype* types,
                       std_file_reply* reply, bool images, bool media, bool event_streams, int16_t)
{
    if (images || media || event_streams) {
        // The batch window's own multi-select dialog answers these kinds once it exists.
        *reply = std_file_reply{};
        return;
    }
    get_file(filter, type_count, types, reply);
}

// As a file filter, true hides: a plain file and an invisible folder are hidden, a visible folder
// is shown.
bool hi_folder_filter(const tb_cat_info* info)
{
    if (!info)
        return true;
    return !(info->attributes & tb_attr_folder) || (info->finder_flags & tb_finder_invisible);
}

bool hi_input_box(const char* prompt, char* text, int16_t size)
{
    return WINAPI_InputBox(app_frame_window(), app_get_title(), prompt, text, size);
}

bool dlg_key_filter(w32_hwnd dialog, const event_record* event, int16_t* item)
{
    if (event && (event->what == 3 || event->what == 5)) {
        const auto ch = static_cast<uint8_t>(event->message & 0xFF);
        const bool command = (event->modifiers & 0x0100) != 0;
        // 0 means that the key is not for this filter. A full stop picks item 2 only with the
        // command modifier; alone it goes on to the chained filter.
        int16_t chosen = 0;
        if (ch == 13 || ch == 3)
            chosen = 1;
        else if (ch == 27 || (ch == '.' && command))
            chosen = 2;
        if (chosen) {
            flash_item(dialog, chosen);
            if (item)
                *item = chosen;
            return true;
        }
    }
    return g_chained ? g_chained(dialog, event, item) : false;
}

// There is one slot: a new filter replaces the former one, and null removes it.
void dlg_set_chained_filter(dlg_filter filter)
{
    g_chained = filter;
}

bool dlg_event_filter(w32_hwnd, const event_record* event, int16_t*)
{
    if (event && event->what == 6 && event->window)
        app_window_update(event->window);
    // False even after an update, so that the event is not claimed as a choice of an item.
    return false;
}

w32_hwnd dlg_get_item_handle(w32_hwnd dialog, int16_t item)
{
    return w32_get_dlg_item(dialog, item);
}

int16_t refmovie_progress_noop(int16_t, int32_t, int32_t)
{
    return 0;
}

bool platform_stub_false()
{
    return false;
}
