#include "app/shell/app_splash.h"

#include "app/services/app_cmdline_state.h"
#include "app/services/app_prefs.h"
#include "app/services/app_state.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_loop.h"
#include "app/shell/app_mdi_child.h"
#include "controls/gdi_colors.h"
#include "framework/video_gworld.h"
#include "platform/toolbox/tb_time.h"
#include "platform/win/controls.h"
#include "platform/win/w32_menus.h"
#include "platform/win/w32_windows.h"
#include "video/gdi_pictures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int16_t splash_picture = 1000;
constexpr int16_t about_picture = 1001;
constexpr int16_t credits_picture = 1002;
constexpr const char* splash_class = "QVWinSplash";
constexpr const char* about_class = "QVWinAbout";
constexpr int32_t credits_width = 150;
constexpr int32_t credits_height = 1800;

// The one splash record: the picture, its frame, the port and the window.
struct splash_record {
    std::vector<uint8_t> picture;
    qt_rect frame{};
    qt_gworld port = nullptr;
    w32_hwnd window = nullptr;
    std::string status;
    bool about = false;
};

splash_record g_splash;
bool g_about_closed = false;
int32_t g_about_steps = 0;

qt_rgb_color colour(int32_t index)
{
    const ui_rgb c = ui_color(index, 1);
    return qt_rgb_color{c.red, c.green, c.blue};
}

int16_t frame_width() { return static_cast<int16_t>(g_splash.frame.right - g_splash.frame.left); }
int16_t frame_height() { return static_cast<int16_t>(g_splash.frame.bottom - g_splash.frame.top); }

void show_port()
{
    if (g_splash.port && g_splash.window)
        w32_set_window_image(g_splash.window, qt_gworld_base(g_splash.port), qt_gworld_row_bytes(g_splash.port),
                             frame_width(), frame_height());
}

w32_lresult splash_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    if (message == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_CLOSE) {
        // Only the About window closes by its close box; the splash goes when start-up ends.
        if (g_splash.about)
            g_about_closed = true;
        return 0;
    }
    if (message == WM_PAINT) {
        if (g_splash.window == hwnd)
            splash_draw(!g_splash.about);
        return 0;
    }
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

bool register_class(const char* name)
{
    w32_wndclass wc{};
    wc.proc = splash_proc;
    wc.instance = app_instance();
    wc.class_name = name;
    w32_unregister_class(name);
    return w32_register_class(&wc) != 0;
}

int16_t load_picture(int16_t id)
{
    g_splash.picture.clear();
    if (int16_t error = picture_load(id, &g_splash.picture))
        return error;
    if (!picture_frame(g_splash.picture, &g_splash.frame) || frame_width() <= 0 || frame_height() <= 0) {
        g_splash.picture.clear();
        return picture_damaged;
    }
    return 0;
}

// The window and its port: the picture's size, centred across the screen at a third of the
// room below it.
bool open_window(const char* class_name, w32_look look, bool topmost)
{
    const qt_rect bounds{0, 0, frame_height(), frame_width()};
    if (video_new_gworld(&g_splash.port, bounds, 32, nullptr) != 0)
        return false;
    int32_t screen_w = 0, screen_h = 0;
    w32_screen_size(&screen_w, &screen_h);
    const int32_t x = std::max(0, (screen_w - frame_width()) / 2);
    const int32_t y = std::max(0, (screen_h - frame_height()) / 3);
    // The splash has no title bar and goes by itself: untitled, it is never taken for the
    // frame by a tool that looks for the program's window by its title.
    const char* title = look == w32_look::splash ? "" : app_get_title();
    g_splash.window = w32_create_window(0, class_name, title, 0, x, y, frame_width(), frame_height(), nullptr, 0,
                                        app_instance(), nullptr);
    if (!g_splash.window) {
        video_dispose_gworld(&g_splash.port);
        return false;
    }
    w32_set_window_look(g_splash.window, look, topmost);
    w32_move_window(g_splash.window, x, y, frame_width(), frame_height(), false);
    return true;
}

void close_window()
{
    if (g_splash.window)
        w32_destroy_window(g_splash.window);
    video_dispose_gworld(&g_splash.port);
    g_splash = splash_record();
}

// The credits scroll one pixel every three ticks until the window is closed.
void run_credits()
{
    qt_gworld credits = nullptr;
    const qt_rect bounds{0, 0, credits_height, credits_width};
    std::vector<uint8_t> picture;
    if (video_new_gworld(&credits, bounds, 32, nullptr) != 0 || picture_load(credits_picture, &picture) != 0 ||
        picture_draw(picture, credits, 0, 0) != 0) {
        video_dispose_gworld(&credits);
        return;
    }
    qt_rect source{0, 0, 150, 150};
    const qt_rect dest{50, 240, 200, 390};
    g_about_closed = false;
    uint32_t next = tb_tick_count();
    // A quit, or a signal asking for one, ends the window as its close box does.
    const auto ending = [] { return g_about_closed || g_app.quit || w32_quit_requested(); };
    while (!ending()) {
        while (!ending() && tb_tick_count() < next)
            app_pump_one_message();
        if (ending())
            break;
        qt_copy_bits(credits, g_splash.port, source, dest, qt_src_copy);
        show_port();
        ++g_about_steps;
        source.top = static_cast<int16_t>(source.top + 1);
        source.bottom = static_cast<int16_t>(source.bottom + 1);
        if (source.bottom > credits_height)
            source = qt_rect{0, 0, 150, 150};
        next = tb_tick_count() + 3;
    }
    video_dispose_gworld(&credits);
}

}  // namespace

std::string splash_version_text()
{
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d%s", 5, 0, 1, "");
    return text;
}

int16_t display_splash_screen()
{
    if (!app_user_present() || app_command_line_mode() || g_splash.window)
        return 0;
    if (int16_t error = load_picture(splash_picture))
        return error;
    if (!register_class(splash_class) || !open_window(splash_class, w32_look::splash, app_splash_on_top())) {
        g_splash = splash_record();
        return 0;
    }
    w32_show_window(g_splash.window, SW_SHOW);
    if (app_splash_on_top())
        w32_set_foreground_window(g_splash.window);
    splash_draw(true);
    return 0;
}

void splash_draw(bool splash)
{
    if (!g_splash.port)
        return;
    picture_draw(g_splash.picture, g_splash.port, 0, 0);
    const std::string version = splash_version_text();
    const qt_rgb_color text = splash ? colour(0) : colour(5);
    const int16_t size = 11;
    const int32_t width = gdi_string_width(version.c_str(), size, true);
    if (splash)
        gdi_draw_string(g_splash.port, frame_width() - width - 2 - 8, frame_height() - 30, version.c_str(), size, true,
                        text);
    else
        gdi_draw_string(g_splash.port, 13, frame_height() - 20, version.c_str(), size, true, text);
    if (splash && !g_splash.status.empty())
        splash_draw_status(nullptr);
    show_port();
}

namespace {

// A status the splash took, in the window trace when the batch status line's trace is asked
// for (ZENTREL_BATCH_TRACE): scripts see where the start-up's texts went.
void trace_splash_status()
{
    static const bool on = std::getenv("ZENTREL_BATCH_TRACE") != nullptr;
    if (on)
        w32_trace_line(("splash status " + g_splash.status).c_str());
}

}  // namespace

// The status band along the bottom of the picture, filled and written again for each text.
bool splash_draw_status(const char* text)
{
    if (!g_splash.port || g_splash.about)
        return false;
    if (text)
        g_splash.status.assign(text, std::min<size_t>(std::strlen(text), 255));
    const int16_t bottom = frame_height();
    const int16_t right = frame_width();
    const qt_rect band{static_cast<int16_t>(bottom - 25), 8, static_cast<int16_t>(bottom - 8),
                       static_cast<int16_t>(right - 79)};
    const qt_gworld saved = qt_get_gworld();
    qt_set_gworld(g_splash.port);
    const qt_rgb_color back = qt_get_back_color();
    qt_rgb_back_color(colour(5));
    qt_erase_rect(band);
    qt_rgb_back_color(back);
    qt_set_gworld(saved);
    gdi_draw_string(g_splash.port, 8, bottom - 12, g_splash.status.c_str(), 11, false, colour(0));
    show_port();
    if (text)
        trace_splash_status();
    return true;
}

void close_splash_screen()
{
    if (!g_splash.about)
        close_window();
}

bool splash_is_up()
{
    return g_splash.window != nullptr;
}

int16_t about_cmd(bool)
{
    // A first run holds About back until its batch window is made. No batch window is made at
    // start-up here, so the hold ends with the start-up; holding it for the whole first run
    // left the command doing nothing until the program was started again.
    if ((g_prefs_first_run && g_app.startup_display) || g_splash.window)
        return 0;
    if (int16_t error = load_picture(about_picture))
        return error;
    g_splash.about = true;
    // Nobody is there to close it: drawn, written to standard error and closed at once.
    const std::string version = splash_version_text();
    w32_modal_request request{"about", version.c_str(), app_get_title(), 0};
    const bool unattended = w32_modal_taken(request, nullptr);
    w32_hwnd frame = app_frame_window();
    w32_hwnd active = app_active_child_hwnd();
    if (!register_class(about_class) || !open_window(about_class, w32_look::dialog, false)) {
        g_splash = splash_record();
        return 0;
    }
    // Modal for the frame: kept above it, even when a click on the disabled frame raises it.
    w32_set_window_owner(g_splash.window, frame);
    w32_enable_window(frame, false);
    w32_show_window(g_splash.window, SW_SHOW);
    w32_set_foreground_window(g_splash.window);
    splash_draw(false);
    g_about_steps = 0;
    if (!unattended)
        run_credits();
    close_window();
    w32_enable_window(frame, true);
    if (active && w32_is_window(active)) {
        win_mdi_select_child(active);
        w32_set_foreground_window(frame);
    }
    return 0;
}

w32_window* splash_window()
{
    return g_splash.window;
}

int32_t about_steps()
{
    return g_about_steps;
}
