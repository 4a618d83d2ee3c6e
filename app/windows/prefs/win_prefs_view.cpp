/*
 * Runs the preferences dialog as a modal window with its own message loop. A layout table is
 * turned into controls, the values are put into them, and the button actions and the close and key
 * messages do no more than set an answer in the shared state. The loop watches that answer, reads
 * the controls back after OK and has the model check them before the caller's values change. The
 * controls must therefore stay alive until the loop has ended, and are torn down after it.
 */
#include "app/windows/prefs/win_prefs_view.h"

#include "app/services/app_alerts.h"
#include "app/services/app_state.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_loop.h"
#include "controls/ditem.h"
#include "platform/win/controls.h"
#include "platform/win/w32_windows.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr const char* prefs_class = "QVWinPrefs";
constexpr int32_t dialog_width = 470;
constexpr int32_t dialog_height = 334;

// The dialog's items by their numbers in the dialog resource (1 OK, 2 Cancel); the decoding
// method's menu has none there and takes 1049.
enum : int32_t {
    item_ok = 1,
    item_cancel = 2,
    item_rate_units = 1000,
    item_append_setting = 1003,
    item_chime = 1011,
    item_auto_connect = 1014,
    item_qt_server = 1025,
    item_real_server = 1026,
    item_wm_server = 1027,
    item_source_format = 1047,
    item_auto_detect = 1048,
    item_decode_method = 1049,
    item_label = 0,
};

// One control of the dialog resource PREFS_DIALOG_VO: kind, place (top, left, bottom, right)
// and title.
struct prefs_control {
    int16_t kind;
    int32_t id;
    ditem_rect rect;
    const char* title;
};

constexpr prefs_control layout[] = {
    {ditem_label, item_label, {14, 12, 32, 166}, "Data rate units:"},
    {ditem_popup, item_rate_units, {14, 170, 32, 330}, ""},
    {ditem_check_box, item_chime, {40, 12, 60, 458}, "C&hime on completion && error"},
    {ditem_check_box, item_append_setting, {64, 12, 84, 458}, "Append setting to file &name"},
    {ditem_check_box, item_auto_connect, {88, 12, 108, 458}, "Au&tomatically connect .AVI and .WAV files"},
    {ditem_label, item_label, {120, 12, 138, 166}, "Source Media Format:"},
    {ditem_popup, item_source_format, {120, 170, 138, 330}, ""},
    {ditem_check_box, item_auto_detect, {118, 342, 138, 458}, "Auto-Detect"},
    {ditem_label, item_label, {150, 12, 168, 166}, "Decoding method:"},
    {ditem_popup, item_decode_method, {150, 170, 168, 400}, ""},
    {ditem_label, item_label, {184, 12, 202, 458}, "Streaming Server Paths"},
    // Labels show their text as it is: no mnemonic marks.
    {ditem_label, item_label, {212, 24, 230, 138}, "QuickTime:"},
    {ditem_text_field, item_qt_server, {208, 140, 230, 458}, ""},
    {ditem_label, item_label, {240, 24, 258, 138}, "Real Server:"},
    {ditem_text_field, item_real_server, {236, 140, 258, 458}, ""},
    {ditem_label, item_label, {268, 24, 286, 138}, "Windows Media:"},
    {ditem_text_field, item_wm_server, {264, 140, 286, 458}, ""},
    {ditem_push_button, item_cancel, {298, 268, 322, 358}, "Cancel"},
    {ditem_push_button, item_ok, {298, 368, 322, 458}, "OK"},
};

// The entries of the three menus, in the order of their stored values (from 1).
constexpr char rate_units[][33] = {"Bytes", "Bits"};
constexpr char source_formats[][33] = {"Film", "NTSC video", "PAL video", "Mixed"};
constexpr char decode_methods[][33] = {"Automatic", "Standard", "Fast DV", "Fast DV, half size"};

// What the one open dialog shares with its window procedure and button actions, which are plain
// functions without a context of their own. A window that is not null means a dialog is open, and
// an answer of 0 means none has been given yet.
struct prefs_view_state {
    w32_hwnd window = nullptr;
    int32_t answer = 0;
    std::vector<int32_t> items;
    std::vector<w32_hwnd> labels;
};

prefs_view_state g_view;

// Finds the dialog item index behind a resource number by searching the items made so far; 0
// stands for not found. The menus can therefore be filled only after make_controls has created
// them.
int32_t item(int32_t id)
{
    for (int32_t index : g_view.items)
        if (const ditem_rec* r = ditem_get(index); r && r->id == id)
            return index;
    return 0;
}

// A server address as typed, read past the 254 characters of the dialog items' own reader: a
// text that fills even this buffer is far too long for the record and is refused whole.
std::string field_text(int32_t id)
{
    const ditem_rec* r = ditem_get(item(id));
    if (!r || !r->control)
        return std::string();
    // WM_GETTEXT takes the buffer size with the terminator counted in, so a longer text is cut to
    // prefs_server_size * 4 - 1 characters, still too long for win_prefs_check to accept. The zero
    // fill gives an empty string if nothing is copied.
    std::vector<char> text(prefs_server_size * 4, '\0');
    w32_send_message(r->control, WM_GETTEXT, text.size(), reinterpret_cast<w32_lparam>(text.data()));
    return std::string(text.data());
}

void show_values(const win_prefs_values& v)
{
    ditem_set_value(item(item_rate_units), v.rate_units);
    ditem_set_value(item(item_chime), v.chime ? 1 : 0);
    ditem_set_value(item(item_append_setting), v.append_setting ? 1 : 0);
    ditem_set_value(item(item_auto_connect), v.auto_connect ? 1 : 0);
    ditem_set_value(item(item_source_format), v.source_format);
    ditem_set_value(item(item_auto_detect), v.auto_detect ? 1 : 0);
    // The menu counts from 1 like the stored method: the model's 2 shows entry 1, "Automatic", and
    // read_values adds the 1 back.
    ditem_set_value(item(item_decode_method), v.decode_method_plus_1 - 1);
    ditem_edit_set_text(item(item_qt_server), v.qt_server.c_str());
    ditem_edit_set_text(item(item_real_server), v.real_server.c_str());
    ditem_edit_set_text(item(item_wm_server), v.wm_server.c_str());
}

// What the fields hold now.
win_prefs_values read_values(const win_prefs_values& shown)
{
    win_prefs_values v = shown;
    v.rate_units = uint8_t(ditem_get_value(item(item_rate_units)));
    v.chime = ditem_get_value(item(item_chime)) == 1;
    v.append_setting = ditem_get_value(item(item_append_setting)) == 1;
    v.auto_connect = ditem_get_value(item(item_auto_connect)) == 1;
    v.source_format = uint8_t(ditem_get_value(item(item_source_format)));
    v.auto_detect = ditem_get_value(item(item_auto_detect)) == 1;
    v.decode_method_plus_1 = uint8_t(ditem_get_value(item(item_decode_method)) + 1);
    v.qt_server = field_text(item_qt_server);
    v.real_server = field_text(item_real_server);
    v.wm_server = field_text(item_wm_server);
    return v;
}

// Records the answer and leaves the window alone, since the loop in run_dialog still has to read
// the controls.
void button_pressed(w32_hwnd, int32_t id, int32_t, int32_t)
{
    if (id == item_ok || id == item_cancel)
        g_view.answer = id == item_ok ? IDOK : IDCANCEL;
}

w32_lresult prefs_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    w32_lresult result = 0;
    // The controls see a message first; what they handle does not reach the close and key tests
    // below.
    if (ditem_window_message(hwnd, message, wparam, lparam, &result))
        return result;
    // Windows uses the low four bits of the command for itself, hence the mask. Returning 0 keeps
    // the default procedure from destroying the window, which close_window does after the loop.
    if (message == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_CLOSE) {
        g_view.answer = IDCANCEL;
        return 0;
    }
    // Return confirms and Escape cancels, from whichever control has the keyboard.
    if (message == WM_KEYDOWN && (wparam == VK_RETURN || wparam == VK_ESCAPE)) {
        g_view.answer = wparam == VK_RETURN ? IDOK : IDCANCEL;
        return 0;
    }
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

bool open_window()
{
    w32_wndclass wc{};
    wc.proc = prefs_proc;
    wc.instance = app_instance();
    wc.class_name = prefs_class;
    wc.background_rgb = 0xECECEC;
    wc.has_background = true;
    // Removes the class an earlier dialog registered; registering the same name twice would fail
    // and the dialog would not open.
    w32_unregister_class(prefs_class);
    if (!w32_register_class(&wc))
        return false;
    int32_t screen_w = 0, screen_h = 0;
    w32_screen_size(&screen_w, &screen_h);
    // Centred across and a third of the way down the free space: on a 1024 by 768 screen x is 277
    // and y is 144. A screen smaller than the dialog gives 0, which keeps the top left corner in
    // sight.
    const int32_t x = std::max(0, (screen_w - dialog_width) / 2);
    const int32_t y = std::max(0, (screen_h - dialog_height) / 3);
    g_view.window = w32_create_window(0, prefs_class, app_get_title(), 0, x, y, dialog_width, dialog_height, nullptr,
                                      0, app_instance(), nullptr);
    if (!g_view.window)
        return false;
    w32_set_window_look(g_view.window, w32_look::dialog, false);
    w32_move_window(g_view.window, x, y, dialog_width, dialog_height, false);
    return true;
}

// A label is a plain text of the window, not a dialog item: Tab passes it by, as a dialog's
// static texts are passed by.
bool make_label(const prefs_control& c)
{
    w32_hwnd label = w32_create_window(0, "STATIC", c.title, WS_CHILD | WS_VISIBLE, c.rect.left, c.rect.top - 1,
                                       c.rect.right - c.rect.left, c.rect.bottom - c.rect.top, g_view.window, 0,
                                       app_instance(), nullptr);
    if (!label)
        return false;
    g_view.labels.push_back(label);
    return true;
}

// Creates the controls in the table's order. On failure the ones already made stay in g_view, and
// the caller disposes of them through close_window.
bool make_controls()
{
    for (const prefs_control& c : layout) {
        if (c.kind == ditem_label) {
            if (!make_label(c))
                return false;
            continue;
        }
        int32_t index = 0;
        ditem_action_fn action = c.kind == ditem_push_button ? button_pressed : nullptr;
        if (ditem_create(&index, g_view.window, c.kind, &c.rect, c.title, 0, 0, 0, action, 0, c.id, true) != 0)
            return false;
        g_view.items.push_back(index);
    }
    ditem_set_menu_items(item(item_rate_units), int32_t(std::size(rate_units)), rate_units);
    ditem_set_menu_items(item(item_source_format), int32_t(std::size(source_formats)), source_formats);
    ditem_set_menu_items(item(item_decode_method), int32_t(std::size(decode_methods)), decode_methods);
    return true;
}

// Items and labels go before the window, because destroying a parent window also destroys its
// children and would leave their handles stale. Resetting the state clears the window handle,
// which lets the dialog open again.
void close_window()
{
    for (int32_t index : g_view.items)
        ditem_dispose(index);
    for (w32_hwnd label : g_view.labels)
        w32_destroy_window(label);
    if (g_view.window)
        w32_destroy_window(g_view.window);
    g_view = prefs_view_state{};
}

// The names of the server fields, for the message about one too long.
const char* server_name(int32_t id)
{
    switch (id) {
    case item_qt_server: return "QuickTime server";
    case item_real_server: return "RealServer";
    default: return "Windows Media server";
    }
}

// Waits for OK or Cancel; an OK whose values cannot be stored says why and waits again.
int32_t run_dialog(win_prefs_values* values)
{
    while (!g_app.quit) {
        // Cleared on every round: the IDOK of a refused attempt would otherwise end the next wait
        // at once.
        g_view.answer = 0;
        while (g_view.answer == 0 && !g_app.quit)
            app_pump_one_message();
        if (g_view.answer != IDOK)
            break;
        const win_prefs_values typed = read_values(*values);
        if (const int32_t bad = win_prefs_check(typed)) {
            // The 2 are the closing "/" and the terminator, which take up room in the record's
            // field too.
            const std::string text = std::string("The ") + server_name(bad) + " path is too long: at most " +
                                     std::to_string(prefs_server_size - 2) + " characters.";
            hi_note(text.c_str());
            continue;
        }
        *values = typed;
        return IDOK;
    }
    return IDCANCEL;
}

}  // namespace

int32_t win_prefs_view_run(win_prefs_values* values)
{
    int32_t answer = IDCANCEL;
    const w32_modal_request request{"preferences", "", app_get_title(), 0};
    if (w32_modal_taken(request, &answer))
        return answer == IDOK ? IDOK : IDCANCEL;
    // The nested loop keeps handling messages, so a second request may arrive while the dialog is
    // open; it is answered as Cancel.
    if (g_view.window || !open_window())
        return IDCANCEL;
    if (!make_controls()) {
        close_window();
        return IDCANCEL;
    }
    show_values(*values);
    w32_hwnd frame = app_frame_window();
    // Disabling the frame is what makes the dialog modal: it takes no mouse or keyboard input
    // until it is enabled again after close_window. Every path past this point has to reach that
    // call.
    w32_enable_window(frame, false);
    w32_show_window(g_view.window, SW_SHOW);
    w32_set_foreground_window(g_view.window);
    // The keyboard starts on the first menu; Tab goes through the items in the layout's order.
    if (const ditem_rec* first = ditem_get(item(item_rate_units)); first && first->control)
        w32_set_focus(first->control);
    answer = run_dialog(values);
    close_window();
    w32_enable_window(frame, true);
    w32_set_foreground_window(frame);
    return answer;
}
