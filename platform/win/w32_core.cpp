// Window classes, window records, the message queue, timers, atoms and accelerators.
#include "platform/win/w32_controls_internal.h"
#include "platform/win/w32_internal.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

struct timer_rec {
    QTimer* timer = nullptr;
};

struct atom_rec {
    std::string text;
    int32_t refs = 0;
};

struct layer_state {
    std::map<std::string, w32_class_rec> classes;  // key: lower-cased name
    // The windows alive: a destroyed window leaves the set for `retired`, its record stays
    // allocated (never reused), so a stale handle is never taken for a window made later.
    // Kept to the living, every check of a handle and every search stays as short as the
    // windows on screen.
    std::set<w32_hwnd> windows;
    std::vector<w32_hwnd> retired;
    std::deque<w32_msg> queue;
    std::map<std::pair<w32_hwnd, uintptr_t>, timer_rec> timers;
    std::map<w32_atom, atom_rec> atoms;
    std::exception_ptr kept;
    QElapsedTimer clock;
    int instance_marker = 0;
};

layer_state& st()
{
    static layer_state* state = new layer_state();  // lives as long as the process
    return *state;
}

std::string lower(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Qt keeps references to the arguments for the life of the application.
char g_arg0[] = "zentrel";
char g_platform_option[] = "-platform";
std::string g_platform_list;
int g_argc = 1;
char* g_argv[] = {g_arg0, nullptr, nullptr, nullptr};
bool g_display_fallback = false;
// The display connection broke: the toolkit is ending the process and must not be asked to
// process events again (it would end it a second time).
bool g_display_lost = false;

// The platforms to try in order when none was chosen: the displays the environment names,
// then the offscreen platform, which Qt takes when none of them can be opened.
std::string platform_candidates()
{
    std::string list;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    if (wayland && *wayland)
        list += "wayland;";
    if (x11 && *x11)
        list += "xcb;";
    return list + "offscreen";
}

void copy_out(const std::string& text, char* out, int32_t size, int32_t* length)
{
    int32_t n = 0;
    if (out && size > 0) {
        n = static_cast<int32_t>(std::min<size_t>(text.size(), static_cast<size_t>(size - 1)));
        std::memcpy(out, text.data(), static_cast<size_t>(n));
        out[n] = '\0';
    }
    *length = n;
}

bool is_local(w32_hwnd hwnd)
{
    return w32_valid(hwnd) && hwnd->kind != w32_kind::remote;
}

// Posts the close request to the window's top-level window unless its class has no close box.
void close_top_level(w32_hwnd hwnd)
{
    w32_hwnd top = hwnd;
    while (is_local(top) && top->parent)
        top = top->parent;
    if (!is_local(top) || top->kind != w32_kind::top_level)
        return;
    const w32_class_rec* cls = w32_find_class(top->class_name);
    if (cls && (cls->style & CS_NOCLOSE))
        return;
    w32_post_message(top, WM_SYSCOMMAND, SC_CLOSE, 0);
}

}  // namespace

void w32_init()
{
    if (QCoreApplication::instance())
        return;
    // A display that cannot be opened would end the process inside Qt; a list of platforms
    // lets Qt fall back to the offscreen one, and the program decides what to do without a
    // display.
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    const bool choose = !chosen || !*chosen;
    if (choose) {
        g_platform_list = platform_candidates();
        g_argv[1] = g_platform_option;
        g_argv[2] = g_platform_list.data();
        g_argc = 3;
    }
    new QApplication(g_argc, g_argv);  // lives as long as the process
    QApplication::setQuitOnLastWindowClosed(false);
    g_display_fallback = choose && QGuiApplication::platformName() == QLatin1String("offscreen");
    st().clock.start();
}

bool w32_display_usable()
{
    w32_init();
    return !g_display_fallback && !g_display_lost;
}

bool w32_display_lost()
{
    return g_display_lost;
}

void w32_forget_display()
{
    g_display_lost = true;
}

bool w32_display_offscreen()
{
    w32_init();
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

w32_hinstance w32_get_module_handle()
{
    return &st().instance_marker;
}

bool w32_valid(w32_hwnd hwnd)
{
    return hwnd && st().windows.count(hwnd) && !hwnd->destroyed;
}

void w32_adopt_remote(w32_hwnd hwnd)
{
    st().windows.insert(hwnd);
}

bool w32_is_window(w32_hwnd hwnd)
{
    return w32_valid(hwnd);
}

bool w32_is_remote_window(w32_hwnd hwnd)
{
    return w32_valid(hwnd) && hwnd->kind == w32_kind::remote;
}

int32_t w32_window_count()
{
    int32_t n = 0;
    for (w32_hwnd h : st().windows)
        if (!h->destroyed && h->kind != w32_kind::remote)
            ++n;
    return n;
}

w32_hwnd w32_get_dlg_item(w32_hwnd dialog, int32_t item)
{
    if (!w32_valid(dialog))
        return nullptr;
    for (w32_hwnd h : st().windows)
        if (h->parent == dialog && !h->destroyed && h->id == item)
            return h;
    return nullptr;
}

bool w32_hilite_control(w32_hwnd control, int32_t value)
{
    if (!w32_valid(control))
        return false;
    control->hilite = value;
    w32_update_window(control);
    return true;
}

int32_t w32_control_hilite(w32_hwnd control)
{
    return w32_valid(control) ? control->hilite : 0;
}

uint32_t w32_tick_ms()
{
    w32_init();
    return static_cast<uint32_t>(st().clock.elapsed());
}

w32_hwnd w32_from_widget(QWidget* widget)
{
    for (; widget; widget = widget->parentWidget()) {
        w32_hwnd h = nullptr;
        if (const auto* held = dynamic_cast<const w32_view_handle*>(widget)) {
            h = held->hwnd;
        } else {
            QVariant v = widget->property("w32_hwnd");
            if (v.isValid())
                h = reinterpret_cast<w32_hwnd>(v.value<quintptr>());
        }
        if (h && w32_valid(h))
            return h;
    }
    return nullptr;
}

// ---- classes

const w32_class_rec* w32_find_class(const std::string& name)
{
    auto it = st().classes.find(lower(name));
    return it == st().classes.end() ? nullptr : &it->second;
}

w32_atom w32_register_class(const w32_wndclass* wc)
{
    w32_init();
    if (!wc || !wc->class_name || !*wc->class_name || !wc->proc)
        return 0;
    std::string key = lower(wc->class_name);
    if (st().classes.count(key) || key == "mdiclient")
        return 0;
    w32_class_rec rec;
    rec.name = wc->class_name;
    rec.style = wc->style;
    rec.proc = wc->proc;
    rec.window_extra = std::max(0, wc->window_extra);
    rec.background_rgb = wc->background_rgb;
    rec.has_background = wc->has_background;
    rec.menu_name = wc->menu_name ? wc->menu_name : "";
    rec.icon_name = wc->icon_name ? wc->icon_name : "";
    st().classes[key] = rec;
    return static_cast<w32_atom>(0xC000 + st().classes.size());
}

bool w32_unregister_class(const char* class_name)
{
    return class_name && st().classes.erase(lower(class_name)) > 0;
}

int32_t w32_get_class_name(w32_hwnd hwnd, char* out, int32_t size)
{
    int32_t n = 0;
    copy_out(w32_valid(hwnd) ? hwnd->class_name : std::string(), out, size, &n);
    return n;
}

// ---- windows

w32_hwnd w32_create_window(uint32_t exstyle, const char* class_name, const char* title, uint32_t style,
                           int32_t x, int32_t y, int32_t width, int32_t height, w32_hwnd parent,
                           intptr_t menu_or_id, w32_hinstance instance, void* create_param)
{
    w32_init();
    if (!class_name)
        return nullptr;
    if (parent && !is_local(parent))
        return nullptr;
    const std::string key = lower(class_name);
    auto hwnd = new w32_window();
    hwnd->class_name = class_name;
    hwnd->title = title ? title : "";
    hwnd->style = style;
    hwnd->exstyle = exstyle;
    hwnd->parent = parent;
    hwnd->id = menu_or_id;
    if (key == "mdiclient") {
        if (!parent || parent->kind != w32_kind::top_level) {
            delete hwnd;
            return nullptr;
        }
        hwnd->kind = w32_kind::mdi_client;
        hwnd->proc = w32_def_window_proc;
    } else {
        const auto found = st().classes.find(key);
        const w32_class_rec* cls = found == st().classes.end() ? nullptr : &found->second;
        if (!cls) {
            delete hwnd;
            return nullptr;
        }
        hwnd->class_name = cls->name;
        hwnd->proc = cls->proc;
        hwnd->longs.assign(static_cast<size_t>((cls->window_extra + 3) / 4), 0);
        if (!parent)
            hwnd->kind = w32_kind::top_level;
        else if (key == "msctls_statusbar32")
            hwnd->kind = w32_kind::status_bar;
        else if (parent->kind == w32_kind::mdi_client)
            hwnd->kind = w32_kind::mdi_child;
        else
            hwnd->kind = w32_kind::plain;
    }
    st().windows.insert(hwnd);
    if (parent)
        ++parent->live_children;
    w32_make_view(hwnd, x, y, width, height);

    w32_createstruct cs{create_param, instance, menu_or_id, parent, height, width, y, x, style,
                        hwnd->title.c_str(), hwnd->class_name.c_str(), exstyle};
    if (w32_send_message(hwnd, WM_CREATE, 0, reinterpret_cast<w32_lparam>(&cs)) == -1) {
        w32_destroy_window(hwnd);
        return nullptr;
    }
    if (hwnd->kind == w32_kind::top_level)
        w32_bus_register(hwnd);
    if ((style & WS_VISIBLE) && hwnd->kind != w32_kind::top_level)
        w32_show_window(hwnd, SW_SHOW);
    else if (hwnd->kind == w32_kind::plain)
        w32_show_window(hwnd, SW_HIDE);  // stays hidden when its parent is shown later, as on Windows
    return hwnd;
}

bool w32_destroy_window(w32_hwnd hwnd)
{
    if (!is_local(hwnd))
        return false;
    // Children go first, as they do on Windows; only a window that has children searches the
    // table (controls have none).
    std::vector<w32_hwnd> children;
    if (hwnd->live_children > 0)
        for (w32_hwnd h : st().windows)
            if (h->parent == hwnd && !h->destroyed)
                children.push_back(h);
    for (w32_hwnd child : children)
        w32_destroy_window(child);
    w32_send_message(hwnd, WM_DESTROY, 0, 0);
    if (!hwnd->destroyed && w32_valid(hwnd->parent))
        --hwnd->parent->live_children;
    hwnd->destroyed = true;
    st().windows.erase(hwnd);
    st().retired.push_back(hwnd);
    for (auto it = st().timers.begin(); it != st().timers.end();) {
        if (it->first.first == hwnd) {
            delete it->second.timer;
            it = st().timers.erase(it);
        } else {
            ++it;
        }
    }
    auto& q = st().queue;
    q.erase(std::remove_if(q.begin(), q.end(), [hwnd](const w32_msg& m) { return m.hwnd == hwnd; }), q.end());
    if (hwnd->kind == w32_kind::top_level)
        w32_bus_unregister(hwnd);
    if (hwnd->sub) {
        hwnd->sub->hide();
        // The area drops the window from its list and its scroll range now: the deferred
        // delete waits for a turn of Qt's own loop, and until then the area kept scroll bars
        // for a window nobody sees.
        if (QMdiArea* area = hwnd->sub->mdiArea())
            area->removeSubWindow(hwnd->sub);
        hwnd->sub->deleteLater();
    } else if (hwnd->widget) {
        hwnd->widget->hide();
        hwnd->widget->deleteLater();
    }
    // The record stays allocated (and marked destroyed) so stale handles are recognised.
    return true;
}

w32_hwnd w32_get_parent(w32_hwnd hwnd)
{
    return w32_valid(hwnd) ? hwnd->parent : nullptr;
}

intptr_t w32_get_window_long(w32_hwnd hwnd, int32_t offset)
{
    if (!is_local(hwnd) || offset < 0 || static_cast<size_t>(offset / 4) >= hwnd->longs.size())
        return 0;
    return hwnd->longs[static_cast<size_t>(offset / 4)];
}

intptr_t w32_set_window_long(w32_hwnd hwnd, int32_t offset, intptr_t value)
{
    if (!is_local(hwnd) || offset < 0 || static_cast<size_t>(offset / 4) >= hwnd->longs.size())
        return 0;
    return std::exchange(hwnd->longs[static_cast<size_t>(offset / 4)], value);
}

intptr_t w32_get_user_data(w32_hwnd hwnd)
{
    return is_local(hwnd) ? hwnd->user_data : 0;
}

void w32_set_user_data(w32_hwnd hwnd, intptr_t value)
{
    if (is_local(hwnd))
        hwnd->user_data = value;
}

w32_wndproc w32_set_window_proc(w32_hwnd hwnd, w32_wndproc proc)
{
    if (!is_local(hwnd) || !proc)
        return nullptr;
    return std::exchange(hwnd->proc, proc);
}

w32_lresult w32_call_window_proc(w32_wndproc proc, w32_hwnd hwnd, uint32_t message, w32_wparam wparam,
                                 w32_lparam lparam)
{
    return proc ? proc(hwnd, message, wparam, lparam) : 0;
}

int32_t w32_get_window_text(w32_hwnd hwnd, char* out, int32_t size)
{
    int32_t n = 0;
    copy_out(w32_valid(hwnd) ? hwnd->title : std::string(), out, size, &n);
    return n;
}

// ---- default processing

w32_lresult w32_def_window_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam)
{
    switch (message) {
    case WM_CLOSE:
        w32_destroy_window(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        if ((wparam & 0xFFF0) == SC_CLOSE)
            w32_send_message(hwnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 in any window asks its top-level window to close, as its close box does.
        if (wparam == VK_F4)
            close_top_level(hwnd);
        return 0;
    default:
        return 0;
    }
}

w32_lresult w32_def_frame_proc(w32_hwnd hwnd, w32_hwnd client, uint32_t message, w32_wparam wparam,
                               w32_lparam lparam)
{
    if (message == WM_SIZE && is_local(client)) {
        w32_rect r{};
        w32_get_client_rect(hwnd, &r);
        w32_move_window(client, 0, 0, r.right, r.bottom, true);
        return 0;
    }
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

w32_lresult w32_def_mdi_child_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

// ---- the queue

void w32_keep_exception(std::exception_ptr e)
{
    if (!st().kept)
        st().kept = e;
}

void w32_rethrow_kept()
{
    if (st().kept) {
        std::exception_ptr e = std::exchange(st().kept, nullptr);
        std::rethrow_exception(e);
    }
}

// How deep the program runs inside Qt's event handlers (a control's click reaching a window
// procedure, say): 0 at the program's own message loop.
static int g_inside_qt = 0;

w32_lresult w32_send_from_qt(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    struct inside {
        inside() { ++g_inside_qt; }
        ~inside() { --g_inside_qt; }
    } scope;
    try {
        return w32_send_message(hwnd, message, wparam, lparam);
    } catch (...) {
        w32_keep_exception(std::current_exception());
        return 0;
    }
}

uint32_t w32_key_flags_now()
{
    return w32_control_key_state(QGuiApplication::queryKeyboardModifiers());
}

void w32_queue_push(const w32_msg& msg)
{
    st().queue.push_back(msg);
}

int32_t w32_queue_length()
{
    return static_cast<int32_t>(st().queue.size());
}

static void pump_qt(bool wait)
{
    w32_init();
    if (g_display_lost)
        return;
    QCoreApplication::processEvents(wait ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
    // The widgets of destroyed windows are deleted later, which Qt does only on its own loop's
    // turn; the program turns its own loop, so it deletes them here, where no handler of
    // theirs can still be running (a window that builds and destroys its controls again and
    // again kept every old one otherwise).
    if (g_inside_qt == 0)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w32_rethrow_kept();
}

static bool take_message(w32_msg* msg, w32_hwnd hwnd, bool remove)
{
    auto& q = st().queue;
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (hwnd && it->hwnd != hwnd)
            continue;
        if (msg)
            *msg = *it;
        if (remove)
            q.erase(it);
        return true;
    }
    return false;
}

bool w32_peek_message(w32_msg* msg, w32_hwnd hwnd, bool remove)
{
    pump_qt(false);
    return take_message(msg, hwnd, remove);
}

void w32_wait_message()
{
    w32_init();
    w32_rethrow_kept();
    while (st().queue.empty() && !g_display_lost)
        pump_qt(true);
}

bool w32_wait_message_for(int32_t ms)
{
    w32_init();
    w32_rethrow_kept();
    if (!st().queue.empty() || g_display_lost)
        return !st().queue.empty();
    // A single-shot timer bounds Qt's wait: any event returns from it sooner, the timer's own
    // event at the latest.
    static QTimer* wake = [] {
        auto* t = new QTimer;
        t->setSingleShot(true);
        return t;
    }();
    wake->start(std::max(ms, 0));
    pump_qt(true);
    wake->stop();
    return !st().queue.empty();
}

bool w32_get_message(w32_msg* msg, w32_hwnd hwnd)
{
    w32_init();
    w32_rethrow_kept();
    for (;;) {
        if (take_message(msg, hwnd, true))
            return msg->message != WM_QUIT;
        if (g_display_lost) {
            // Nothing more will come: the caller gets a message that does nothing.
            *msg = w32_msg{};
            return true;
        }
        pump_qt(true);
    }
}

bool w32_translate_message(const w32_msg* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return false;
    // The character rides in the high half of lParam's hidden word (see the key views);
    // keys without one (arrows, function keys) make no character message.
    uint32_t ch = static_cast<uint32_t>((static_cast<uint64_t>(msg->lparam) >> 32) & 0xFFFF);
    if (ch == 0)
        return false;
    w32_msg c = *msg;
    c.message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    c.wparam = ch;
    st().queue.push_front(c);
    return true;
}

w32_lresult w32_dispatch_message(const w32_msg* msg)
{
    if (!msg || !is_local(msg->hwnd))
        return 0;
    // The paint draws the whole window: it answers every invalidation made before it.
    if (msg->message == WM_PAINT) {
        msg->hwnd->paint_pending = false;
        msg->hwnd->invalid = false;
    }
    return msg->hwnd->proc ? msg->hwnd->proc(msg->hwnd, msg->message, msg->wparam, msg->lparam) : 0;
}

bool w32_post_message(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    w32_init();
    if (w32_is_remote_window(hwnd)) {
        return w32_bus_post(hwnd, message, wparam, lparam);
    }
    if (hwnd && !is_local(hwnd))
        return false;
    // Only a key message carries the keys held (accelerators read them); asking the display
    // for them is a round trip to its server, which every other message can do without.
    const bool key_message = message >= WM_KEYDOWN && message <= WM_SYSCHAR;
    w32_msg m{hwnd, message, wparam, lparam, w32_tick_ms(), {0, 0}, key_message ? w32_key_flags_now() : 0u};
    st().queue.push_back(m);
    return true;
}

w32_lresult w32_send_message(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    if (w32_is_remote_window(hwnd)) {
        w32_lresult result = 0;
        w32_bus_call(hwnd, message, wparam, lparam, w32_call_timeout_ms, &result);
        return result;
    }
    if (!is_local(hwnd) || !hwnd->proc)
        return 0;
    return hwnd->proc(hwnd, message, wparam, lparam);
}

bool w32_send_message_timeout(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam,
                              uint32_t timeout_ms, w32_lresult* result)
{
    w32_lresult answer = 0;
    bool answered = false;
    if (w32_is_remote_window(hwnd)) {
        answered = w32_bus_call(hwnd, message, wparam, lparam, timeout_ms, &answer) == w32_bus_status::answered;
    } else if (is_local(hwnd) && hwnd->proc) {
        answer = hwnd->proc(hwnd, message, wparam, lparam);
        answered = true;
    }
    if (result)
        *result = answered ? answer : 0;
    return answered;
}

void w32_post_quit_message(int32_t exit_code)
{
    w32_msg m{nullptr, WM_QUIT, static_cast<w32_wparam>(exit_code), 0, w32_tick_ms(), {0, 0}, 0};
    st().queue.push_back(m);
}

// ---- timers

bool w32_set_timer(w32_hwnd hwnd, uintptr_t id, uint32_t period_ms)
{
    if (!is_local(hwnd))
        return false;
    auto key = std::make_pair(hwnd, id);
    timer_rec& rec = st().timers[key];
    if (!rec.timer) {
        rec.timer = new QTimer();
        QObject::connect(rec.timer, &QTimer::timeout, [hwnd, id]() {
            // Like Windows, a timer that has not been taken yet is not queued twice.
            for (const w32_msg& m : st().queue)
                if (m.hwnd == hwnd && m.message == WM_TIMER && m.wparam == id)
                    return;
            w32_msg m{hwnd, WM_TIMER, id, 0, w32_tick_ms(), {0, 0}, 0};
            st().queue.push_back(m);
        });
    }
    rec.timer->start(static_cast<int>(std::max<uint32_t>(period_ms, 1)));
    return true;
}

bool w32_kill_timer(w32_hwnd hwnd, uintptr_t id)
{
    auto it = st().timers.find(std::make_pair(hwnd, id));
    if (it == st().timers.end())
        return false;
    delete it->second.timer;
    st().timers.erase(it);
    return true;
}

// ---- atoms

w32_atom w32_global_add_atom(const char* text)
{
    if (!text || !*text)
        return 0;
    for (auto& [atom, rec] : st().atoms) {
        if (rec.text == text) {
            ++rec.refs;
            return atom;
        }
    }
    for (uint32_t a = 0xC000; a <= 0xFFFF; ++a) {
        if (!st().atoms.count(static_cast<w32_atom>(a))) {
            st().atoms[static_cast<w32_atom>(a)] = atom_rec{text, 1};
            return static_cast<w32_atom>(a);
        }
    }
    return 0;
}

int32_t w32_global_get_atom_name(w32_atom atom, char* out, int32_t size)
{
    auto it = st().atoms.find(atom);
    int32_t n = 0;
    copy_out(it == st().atoms.end() ? std::string() : it->second.text, out, size, &n);
    return it == st().atoms.end() ? 0 : n;
}

std::string w32_global_atom_text(w32_atom atom)
{
    auto it = st().atoms.find(atom);
    return it == st().atoms.end() ? std::string() : it->second.text;
}

w32_atom w32_global_delete_atom(w32_atom atom)
{
    auto it = st().atoms.find(atom);
    if (it == st().atoms.end())
        return atom;
    if (--it->second.refs <= 0)
        st().atoms.erase(it);
    return 0;
}

// ---- accelerators

struct w32_accel_table {
    std::vector<w32_accel> entries;
};

w32_haccel w32_create_accelerator_table(const w32_accel* entries, int32_t count)
{
    if (!entries || count <= 0)
        return nullptr;
    auto table = new w32_accel_table();
    table->entries.assign(entries, entries + count);
    return table;
}

void w32_destroy_accelerator_table(w32_haccel table)
{
    delete table;
}

bool w32_translate_accelerator(w32_hwnd hwnd, w32_haccel table, const w32_msg* msg)
{
    if (!table || !msg || !is_local(hwnd))
        return false;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)
        return false;
    const uint32_t held = msg->key_state & (FSHIFT | FCONTROL | FALT);
    const uint16_t ch = static_cast<uint16_t>((static_cast<uint64_t>(msg->lparam) >> 32) & 0xFFFF);
    // Keys first, then characters, as a key-down comes before the character it makes: Esc
    // makes character 27 as Ctrl+[ does, and its key entry wins.
    const w32_accel* match = nullptr;
    for (const w32_accel& a : table->entries)
        if (!match && (a.flags & FVIRTKEY) && a.key == static_cast<uint16_t>(msg->wparam) &&
            (a.flags & (FSHIFT | FCONTROL | FALT)) == held)
            match = &a;
    for (const w32_accel& a : table->entries)
        if (!match && !(a.flags & FVIRTKEY) && ch != 0 && a.key == ch)
            match = &a;
    if (!match)
        return false;
    w32_send_message(hwnd, WM_COMMAND, (1u << 16) | match->command, 0);
    return true;
}

bool w32_is_dialog_message(w32_hwnd, const w32_msg*)
{
    return false;
}

bool w32_key_down(uint16_t virtual_key)
{
    w32_init();
    uint32_t flags = w32_key_flags_now();
    switch (virtual_key) {
    case VK_CONTROL:
        return flags & FCONTROL;
    case VK_SHIFT:
        return flags & FSHIFT;
    case VK_MENU:
        return flags & FALT;
    default:
        return false;
    }
}

// ---- MDI

w32_hwnd w32_mdi_get_active(w32_hwnd client)
{
    QMdiArea* area = is_local(client) ? w32_mdi_area(client) : nullptr;
    if (!area || !area->activeSubWindow())
        return nullptr;
    return w32_from_widget(area->activeSubWindow()->widget());
}

bool w32_mdi_activate(w32_hwnd client, w32_hwnd child)
{
    QMdiArea* area = is_local(client) ? w32_mdi_area(client) : nullptr;
    if (!area || !is_local(child) || !child->sub)
        return false;
    area->setActiveSubWindow(child->sub);
    return true;
}

bool w32_translate_mdi_sys_accel(w32_hwnd client, const w32_msg* msg)
{
    if (!msg || msg->message != WM_KEYDOWN || !(msg->key_state & FCONTROL) || (msg->key_state & FALT))
        return false;
    w32_hwnd active = w32_mdi_get_active(client);
    if (!active)
        return false;
    if (msg->wparam == VK_F4) {
        w32_post_message(active, WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
    }
    if (msg->wparam == VK_F6) {
        w32_mdi_area(client)->activateNextSubWindow();
        return true;
    }
    return false;
}

// ---- finding windows

w32_hwnd w32_find_window(const char* class_name, const char* title)
{
    w32_init();
    if (!class_name)
        return nullptr;
    const std::string want = lower(class_name);
    for (w32_hwnd h : st().windows) {
        if (h->destroyed || h->kind != w32_kind::top_level || lower(h->class_name) != want)
            continue;
        if (!title || h->title == title)
            return h;
    }
    w32_hwnd remote = w32_bus_find(class_name, title);
    return remote;
}
