/*
 * Makes, fills and paints the one window that holds a news message. news_window_show replaces
 * whatever window is open, keeps the window and the message in a single shared view and adds the
 * buttons; news_draw later paints from that view. Clicks and the close box change nothing here
 * themselves: they go to the news check, which decides what follows.
 */
#include "app/shell/app_news_window.h"

#include "app/shell/app_windows.h"
#include "controls/ditem.h"
#include "controls/gdi_colors.h"
#include "video/gdi_pictures.h"

#include <string>

namespace {

constexpr int32_t news_resource = 7000;
constexpr int16_t text_next = 400;
constexpr int16_t text_link = 2100;
constexpr int32_t button_next = 1;
constexpr int32_t button_link = 2;
constexpr int16_t head_size = 14;
constexpr int16_t body_size = 11;
constexpr qt_rgb_color text_colour{0, 0, 0};
constexpr qt_rgb_color back_colour{0xFFFF, 0xFFFF, 0xFFFF};

struct news_view {
    window_record* window = nullptr;
    ovilo_message message;
};

news_view& view()
{
    static news_view v;
    return v;
}

// The pane: the content inset by 10 pixels, and 24 more at the bottom for the buttons.
qt_rect pane_rect(const qt_rect& port)
{
    // For a port 300 wide and 200 high the pane runs from 10 to 290 across and from 10 to 166
    // down.
    return qt_rect{static_cast<int16_t>(port.top + 10), static_cast<int16_t>(port.left + 10),
                   static_cast<int16_t>(port.bottom - 34), static_cast<int16_t>(port.right - 10)};
}

void draw_body(qt_gworld port, const std::string& text, const qt_rect& bounds)
{
    const gdi_rect area{38, 20, bounds.bottom - 30, bounds.right - 20};
    // Measured with the same size and flag as the drawing below, so that lines break where the
    // drawn words really end.
    const auto width = [](const std::string& word) { return gdi_string_width(word.c_str(), body_size, false); };
    for (const gdi_word& word : gdi_wrap_words(text.c_str(), area, width))
        if (word.baseline <= area.bottom)
            gdi_draw_string(port, word.x, word.baseline, word.text.c_str(), body_size, false, text_colour);
}

void news_draw()
{
    news_view& v = view();
    // A paint that comes before news_window_show has stored the window, or after news_window_close
    // has cleared it, draws nothing.
    if (!v.window || !v.window->port)
        return;
    const qt_rect bounds = win_port_rect(v.window);
    const qt_rect pane = pane_rect(bounds);
    win_pattern_clear();
    win_pattern_add_rect(pane, true);
    win_pattern_paint(v.window, nullptr);
    // qt_erase_rect takes no port and works on the current one, so the window's port is made
    // current for it and the earlier one put back.
    const qt_gworld saved = qt_get_gworld();
    qt_set_gworld(v.window->port);
    qt_rgb_back_color(back_colour);
    qt_erase_rect(pane);
    qt_set_gworld(saved);
    gdi_draw_string(v.window->port, 20, 30, v.message.head.c_str(), head_size, true, text_colour);
    draw_body(v.window->port, v.message.text, bounds);
}

// The close box: the window goes, and the news check hears of it.
void news_closed()
{
    ovilo_window_closed();
}

void news_button(w32_hwnd, int32_t id, int32_t, int32_t)
{
    if (id == button_next)
        ovilo_button_next();
    else if (id == button_link)
        ovilo_button_link();
}

void add_button(w32_hwnd native, int32_t id, int16_t text, const ditem_rect& rect)
{
    int32_t index = 0;
    ditem_create(&index, native, ditem_push_button, &rect, nullptr, text, 0, 0, news_button, 0, id, true);
}

}  // namespace

bool news_window_show(const ovilo_message& message)
{
    // The view has room for one window: without this the old one would lose its only pointer here
    // and stay open.
    news_window_close();
    news_view& v = view();
    window_record* window = nullptr;
    win_create(window_kind_news, news_resource, true, -1, -1, news_draw, news_closed, &window);
    w32_hwnd native = win_native_of(window);
    // Nothing has been stored yet, so after a failure news_window() is still null.
    if (!native)
        return false;
    v.window = window;
    v.message = message;
    const qt_rect r = win_port_rect(window);
    const auto edge = [](int32_t value) { return static_cast<int16_t>(value); };
    // In a port 300 wide, this button spans 230 to 290 and the link button 100 to 220, which
    // leaves 10 pixels between them.
    add_button(native, button_next, text_next,
               ditem_rect{edge(r.bottom - 26), edge(r.right - 70), edge(r.bottom - 6), edge(r.right - 10)});
    if (!message.url.empty() && message.button)
        add_button(native, button_link, text_link,
                   ditem_rect{edge(r.bottom - 26), edge(r.right - 200), edge(r.bottom - 6), edge(r.right - 80)});
    // While win_create ran the view held no window, so a paint then drew nothing; this asks for
    // one now that the message is in place.
    win_invalidate(window, false);
    return true;
}

void news_window_close()
{
    news_view& v = view();
    if (window_record* window = v.window) {
        // Cleared before the disposal, so that a paint or a second close arriving during it finds
        // no window.
        v.window = nullptr;
        win_dispose(window);
    }
}

window_record* news_window()
{
    return view().window;
}
