/*
 * Builds and runs a modal dialog on the program's own message pump. A window handle map leads each
 * message back to its dialog object: the two window procedures look the dialog up there and turn
 * clicks and keys into command() and key(), which reach the callback given to run(). open() has to
 * succeed before run(), and the callback is held only while run() is waiting. end() merely stores
 * an answer, which the loop sees once the current message is done.
 */
#include "app/windows/destinations/dest_dialog_view.h"

#include "app/services/app_state.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_loop.h"
#include "platform/win/controls.h"
#include "platform/win/w32_windows.h"

#include <algorithm>
#include <map>

namespace {

constexpr const char* dialog_class = "QVDestDialog";

// Holds plain pointers and owns nothing: open() adds the entry and the destructor erases it. A
// dialog cannot be copied, so the stored address stays good in between.
std::map<w32_hwnd, dest_dialog*>& open_dialogs()
{
    static std::map<w32_hwnd, dest_dialog*> dialogs;
    return dialogs;
}

w32_wndproc g_control_proc = nullptr;

// The controls' own procedure, in front of the layer's: Tab moves between the dialog's
// controls, Return and Escape answer it.
w32_lresult dest_control_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    if (message == WM_CHAR && (wparam == VK_TAB || wparam == VK_RETURN || wparam == VK_ESCAPE)) {
        if (dest_dialog* d = dest_dialog::of(w32_get_parent(hwnd))) {
            if (wparam == VK_TAB)
                d->focus_next(hwnd, (lparam & w32_char_shift) == 0);
            else
                d->key(uint32_t(wparam));
            // Returning here keeps the tab, return or escape character from the control, which
            // would otherwise handle it as typed input.
            return 0;
        }
    }
    return w32_call_window_proc(g_control_proc, hwnd, message, wparam, lparam);
}

w32_lresult dest_dialog_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    dest_dialog* d = dest_dialog::of(hwnd);
    if (d && message == WM_COMMAND) {
        // The low word is the control's number and the high word its notification code: 0x00020005
        // gives id 5, code 2.
        d->command(int32_t(wparam & 0xFFFF), uint16_t((wparam >> 16) & 0xFFFF));
        return 0;
    }
    // The system uses the low four bits of a system command itself, so 0xF063 must still count as
    // SC_CLOSE (0xF060). Default handling is skipped because the window belongs to the dialog
    // object, which destroys it later.
    if (d && message == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_CLOSE) {
        d->end(IDCANCEL);
        return 0;
    }
    if (d && message == WM_KEYDOWN && (wparam == VK_RETURN || wparam == VK_ESCAPE)) {
        d->key(uint32_t(wparam));
        return 0;
    }
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

bool register_dest_class()
{
    static bool registered = false;
    if (registered)
        return true;
    w32_wndclass wc{};
    wc.proc = dest_dialog_proc;
    wc.instance = app_instance();
    wc.class_name = dialog_class;
    wc.background_rgb = 0xECECEC;
    wc.has_background = true;
    // A failed registration leaves the flag false, so the next open() tries again.
    registered = w32_register_class(&wc) != 0;
    return registered;
}

}  // namespace

int32_t dest_dialog_x(int32_t units)
{
    // Multiplying first keeps the precision; the division then drops the fraction: 7 units give 42
    // / 4 = 10 pixels.
    return units * 6 / 4;
}

int32_t dest_dialog_y(int32_t units)
{
    return units * 13 / 8;
}

std::string dest_dialog_plain(const std::string& text)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

dest_dialog* dest_dialog::of(w32_hwnd window)
{
    const auto it = open_dialogs().find(window);
    return it == open_dialogs().end() ? nullptr : it->second;
}

dest_dialog::~dest_dialog()
{
    for (auto& [id, hwnd] : items_)
        w32_destroy_window(hwnd);
    for (w32_hwnd hwnd : plain_)
        w32_destroy_window(hwnd);
    if (window_) {
        // The entry goes before the window does, so messages sent during destruction find no
        // dialog and get default handling.
        open_dialogs().erase(window_);
        w32_destroy_window(window_);
    }
}

bool dest_dialog::open(const char* caption, int16_t width, int16_t height, const std::vector<dest_control>& controls,
                       w32_hwnd owner)
{
    owner_ = owner;
    if (window_ || !register_dest_class())
        return false;
    const int32_t w = dest_dialog_x(width);
    const int32_t h = dest_dialog_y(height);
    int32_t screen_w = 0, screen_h = 0;
    w32_screen_size(&screen_w, &screen_h);
    // Centred across, with a third of the spare height above: a 393-pixel dialog on a 1080-pixel
    // screen starts at 687 / 3 = 229. The lower bound of 0 keeps the top left corner visible when
    // the dialog is larger than the screen.
    const int32_t x = std::max(0, (screen_w - w) / 2);
    const int32_t y = std::max(0, (screen_h - h) / 3);
    window_ = w32_create_window(0, dialog_class, caption, 0, x, y, w, h, nullptr, 0, app_instance(), nullptr);
    if (!window_)
        return false;
    open_dialogs()[window_] = this;
    w32_set_window_look(window_, w32_look::dialog, false);
    if (owner_)
        w32_set_window_owner(window_, owner_);
    w32_move_window(window_, x, y, w, h, false);
    for (const dest_control& c : controls) {
        const bool plain = c.id < 0;
        w32_hwnd hwnd = w32_create_window(0, c.class_name, c.text, WS_CHILD | WS_VISIBLE | c.style, dest_dialog_x(c.x),
                                          dest_dialog_y(c.y), dest_dialog_x(c.width), dest_dialog_y(c.height), window_,
                                          plain ? 0 : c.id, app_instance(), nullptr);
        // The window and the controls made so far stay recorded in the members, and the destructor
        // clears them away.
        if (!hwnd)
            return false;
        if (c.limit > 0)
            w32_send_message(hwnd, EM_LIMITTEXT, w32_wparam(c.limit), 0);
        // A control with a negative number stays out of items_, so item() cannot find it, Tab
        // passes it by and it keeps its own procedure.
        if (plain) {
            plain_.push_back(hwnd);
            continue;
        }
        const w32_wndproc previous = w32_set_window_proc(hwnd, dest_control_proc);
        // Storing dest_control_proc as its own predecessor would make it call itself without end.
        if (previous != dest_control_proc)
            g_control_proc = previous;
        items_.emplace_back(c.id, hwnd);
    }
    return true;
}

int32_t dest_dialog::run(const command_fn& on_command, const std::function<void()>& on_idle)
{
    // Only the address is kept. A lambda passed by the caller becomes a temporary function object
    // that lives until run() returns, and the pointer is cleared before that.
    on_command_ = &on_command;
    answer_ = 0;
    const w32_hwnd owner = owner_;
    // An owner that was already disabled must still be so afterwards, hence the saved state.
    const bool owner_was_enabled = owner && w32_is_window_enabled(owner);
    if (owner)
        w32_enable_window(owner, false);
    w32_show_window(window_, SW_SHOW);
    w32_set_foreground_window(window_);
    for (auto& [id, hwnd] : items_)
        if (w32_is_window_enabled(hwnd)) {
            w32_set_focus(hwnd);
            break;
        }
    // Runs once before the first message so that enabling matches the starting field contents.
    if (on_idle)
        on_idle();
    // Zero means no answer yet. A quit leaves it zero, which the return line turns into IDCANCEL.
    while (answer_ == 0 && !g_app.quit) {
        app_pump_one_message();
        if (on_idle)
            on_idle();
    }
    w32_show_window(window_, SW_HIDE);
    if (owner) {
        w32_enable_window(owner, owner_was_enabled);
        w32_set_foreground_window(owner);
    }
    on_command_ = nullptr;
    return answer_ == IDOK ? IDOK : IDCANCEL;
}

w32_hwnd dest_dialog::item(int32_t id) const
{
    for (const auto& [n, hwnd] : items_)
        if (n == id)
            return hwnd;
    return nullptr;
}

std::string dest_dialog::text(int32_t id) const
{
    w32_hwnd hwnd = item(id);
    if (!hwnd)
        return std::string();
    // The size includes the terminator, so at most 1023 bytes of text come back.
    std::string out(1024, '\0');
    const w32_lresult n = w32_send_message(hwnd, WM_GETTEXT, out.size(), reinterpret_cast<w32_lparam>(out.data()));
    out.resize(size_t(std::max<w32_lresult>(n, 0)));
    return out;
}

void dest_dialog::set_text(int32_t id, const std::string& text)
{
    if (w32_hwnd hwnd = item(id))
        w32_send_message(hwnd, WM_SETTEXT, 0, reinterpret_cast<w32_lparam>(text.c_str()));
}

void dest_dialog::enable(int32_t id, bool on)
{
    if (w32_hwnd hwnd = item(id); hwnd && w32_is_window_enabled(hwnd) != on)
        w32_enable_window(hwnd, on);
}

bool dest_dialog::enabled(int32_t id) const
{
    w32_hwnd hwnd = item(id);
    return hwnd && w32_is_window_enabled(hwnd);
}

bool dest_dialog::checked(int32_t id) const
{
    w32_hwnd hwnd = item(id);
    return hwnd && w32_send_message(hwnd, BM_GETCHECK, 0, 0) == 1;
}

void dest_dialog::check(int32_t id, bool on)
{
    if (w32_hwnd hwnd = item(id))
        w32_send_message(hwnd, BM_SETCHECK, on ? 1 : 0, 0);
}

void dest_dialog::command(int32_t id, uint16_t code)
{
    if (on_command_ && *on_command_)
        (*on_command_)(id, code);
}

void dest_dialog::key(uint32_t key)
{
    // Escape cancels at all times, while Return counts only when OK is enabled.
    if (key == VK_ESCAPE)
        command(IDCANCEL, BN_CLICKED);
    else if (key == VK_RETURN && enabled(IDOK))
        command(IDOK, BN_CLICKED);
}

void dest_dialog::focus_next(w32_hwnd from, bool forward)
{
    const int32_t count = int32_t(items_.size());
    int32_t at = 0;
    for (int32_t i = 0; i < count; ++i)
        if (items_[size_t(i)].second == from)
            at = i;
    for (int32_t step = 1; step <= count; ++step) {
        // Adding count before the second remainder keeps the index positive: with 5 controls, one
        // step back from 0 gives (-1 + 5) % 5 = 4. The last step returns to the starting control,
        // so the search ends even when no other is enabled.
        const int32_t i = ((at + (forward ? step : -step)) % count + count) % count;
        if (w32_is_window_enabled(items_[size_t(i)].second)) {
            w32_set_focus(items_[size_t(i)].second);
            return;
        }
    }
}
