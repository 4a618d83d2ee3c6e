/*
 * Posts news of the program and its batch run to one controlling window. The window and the on/off
 * flag are shared by all the senders, which drop their message while either is unset. Texts go
 * through post_text, which turns them into global atoms, and numbers go through post_values. The
 * batch functions cut an item's path to its file name before handing it on.
 */
#include "app/services/app_remote_notify.h"

#include "batch/batch_queue.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

w32_hwnd g_controller = nullptr;
bool g_enabled = false;

void post_text(uint32_t message, const char* text)
{
    if (!g_enabled || !g_controller || !text)
        return;
    // An empty text is sent as a single space, so that the atom has a character to hold.
    const w32_atom atom = w32_global_add_atom(*text ? text : " ");
    if (!atom)
        return;
    // A posted atom belongs to the receiver; one that could not be posted has no receiver and is
    // deleted here, or it would stay in the global table.
    if (!w32_post_message(g_controller, message, atom, 0))
        w32_global_delete_atom(atom);
}

void post_values(uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    if (g_enabled && g_controller)
        w32_post_message(g_controller, message, wparam, lparam);
}

const char* status_word(int16_t status)
{
    switch (status) {
    case batch_done_status: return "Done";
    case batch_error: return "Error";
    case batch_stopped: return "Stopped";
    case batch_flattened: return "Flattened";
    case batch_unflattened: return "Unflattened";
    case batch_skip: return "Skipped";
    case batch_uploaded: return "Uploaded";
    case batch_upload_error: return "Error Uploading";
    default: return "Ended";
    }
}

// "/clips/a.mov" gives "a.mov", and a path without a slash is returned whole.
std::string leaf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

void remote_set_controller(w32_hwnd controller, bool enabled)
{
    g_controller = controller;
    g_enabled = enabled;
}

w32_hwnd remote_controller()
{
    return g_controller;
}

bool remote_notifications_enabled()
{
    return g_enabled;
}

void remote_reset()
{
    g_controller = nullptr;
    g_enabled = false;
}

void remote_notify_status(const char* text) { post_text(msg_notify_status, text); }
void remote_notify_item_start(const char* name) { post_text(msg_notify_item_start, name); }
void remote_notify_item_end(const char* text) { post_text(msg_notify_item_end, text); }
void remote_notify_log(const char* text) { post_text(msg_notify_log, text); }

void remote_notify_progress(double done, double remaining)
{
    // Fractions are cut towards zero, so 12.9 is sent as 12. NaN and infinities become 0, since
    // converting them to an integer is undefined.
    const auto whole = [](double v) { return std::isfinite(v) ? static_cast<int64_t>(std::trunc(v)) : 0; };
    post_values(msg_notify_progress, static_cast<w32_wparam>(whole(done)), static_cast<w32_lparam>(whole(remaining)));
}

void remote_notify_batch_done() { post_values(msg_notify_batch_done, 0, 0); }
void remote_notify_exit() { post_values(msg_notify_exit, 0, 0); }

void remote_item_started(int16_t index)
{
    batch_entry entry;
    if (batch_get_item(index, &entry) == 0)
        remote_notify_item_start(leaf(entry.source_path).c_str());
}

void remote_item_ended(const batch_entry& entry)
{
    remote_notify_item_end((leaf(entry.source_path) + ": " + status_word(entry.status)).c_str());
}
