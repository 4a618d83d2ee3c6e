#include "app/commands/win_process.h"
#include "app/services/app_remote_notify.h"
#include "app/services/app_state.h"
#include "app/shell/app_splash.h"

#include "app/shell/app_frame.h"
#include "app/shell/app_menu_resources.h"
#include "platform/win/w32_menus.h"
#include "settings/settings_record.h"
#include "settings/settings_summary.h"
#include "settings/settings_tabs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr size_t status_max = 249;
std::string g_status_text;
// The whole choice, however many names it holds: a dialog's result is never cut short.
std::string g_choice;
char g_summaries[settings_tab_count][settings_summary_size] = {};

// The names of the choice buffer, up to the double NUL (or its end).
std::vector<std::string> choice_parts()
{
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < g_choice.size() && g_choice[i]) {
        const size_t n = strnlen(g_choice.c_str() + i, g_choice.size() - i);
        parts.emplace_back(g_choice, i, n);
        i += n + 1;
    }
    return parts;
}

// Fixed-point 16.16 product of a length and a ratio, to the nearest integer.
int32_t scaled(int32_t length, int64_t ratio)
{
    return static_cast<int32_t>((length * ratio + 0x8000) >> 16);
}

}  // namespace

size_t win_process_utf8_prefix(const char* text, size_t limit)
{
    if (!text)
        return 0;
    const size_t length = strnlen(text, limit + 1);
    if (length <= limit)
        return length;
    // A cut falls between characters where the next byte does not continue a character:
    // back from the limit over at most three continuation bytes to the character's lead.
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80 && limit - cut < 3)
        --cut;
    // Continuation bytes with no lead before them are damaged text: cut at the limit.
    return (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80 ? limit : cut;
}

win_process_view_hooks& win_process_view()
{
    static win_process_view_hooks hooks;
    return hooks;
}

namespace {

// A status sent to the status box, the frame's status bar and a controller, in the window trace
// when ZENTREL_BATCH_TRACE asks for it (a status the splash took is traced by the splash).
void trace_status()
{
    static const bool on = std::getenv("ZENTREL_BATCH_TRACE") != nullptr;
    if (on)
        w32_trace_line(("batch status " + g_status_text).c_str());
}

}  // namespace

void win_process_set_status(const char* text)
{
    if (text)
        g_status_text.assign(text, win_process_utf8_prefix(text, status_max));
    // While the start-up splash is up the text goes to its status line only.
    if (splash_draw_status(g_status_text.c_str()))
        return;
    if (g_app.quit)
        return;
    trace_status();
    if (win_process_view().draw_status)
        win_process_view().draw_status();
    status_bar_set_text(false, g_status_text.c_str());
    remote_notify_status(g_status_text.c_str());
}

const char* win_process_status()
{
    return g_status_text.c_str();
}

void win_process_fit_rect(const win_rect& source, win_rect* bounds)
{
    if (!bounds)
        return;
    int32_t width = source.right - source.left;
    int32_t height = source.bottom - source.top;
    const int32_t bw = bounds->right - bounds->left;
    const int32_t bh = bounds->bottom - bounds->top;
    int64_t scale = 0x10000;
    if (width > 0)
        scale = std::min<int64_t>(scale, (int64_t(bw) << 16) / width);
    if (height > 0)
        scale = std::min<int64_t>(scale, (int64_t(bh) << 16) / height);
    if (scale < 0x10000) {
        width = std::min<int32_t>(scaled(width, scale), bounds->right);
        height = std::min<int32_t>(scaled(height, scale), bounds->bottom);
    }
    *bounds = {0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
}

void win_process_set_selected_files(const char* buffer, int32_t size)
{
    g_choice.clear();
    if (!buffer || size <= 0)
        return;
    // Up to the double NUL that ends the choice, or the buffer's end.
    size_t end = 0;
    while (end < size_t(size) && !(buffer[end] == 0 && (end + 1 >= size_t(size) || buffer[end + 1] == 0)))
        ++end;
    g_choice.assign(buffer, end);
}

int32_t win_process_count_selected_files()
{
    const auto parts = choice_parts();
    if (parts.empty())
        return 0;
    return parts.size() == 1 ? 1 : static_cast<int32_t>(parts.size() - 1);
}

int16_t win_process_get_selected_file(int32_t n, char* path, int32_t size)
{
    if (!path || size <= 0)
        return -1;
    path[0] = 0;
    const auto parts = choice_parts();
    std::string result;
    if (parts.empty() || n < 1)
        return -1;
    if (parts.size() == 1) {
        if (n != 1)
            return -1;
        result = parts[0];
    } else {
        if (static_cast<size_t>(n) >= parts.size())
            return -1;
        // The root folder ends with its "/" already.
        result = parts[0] + (parts[0].back() == '/' ? "" : "/") + parts[n];
    }
    if (result.size() >= static_cast<size_t>(size))
        return -1;
    std::memcpy(path, result.c_str(), result.size() + 1);
    return 0;
}

void win_process_compute_summaries()
{
    bool visible[settings_tab_count];
    // Without the output's flags no tab can be chosen: every summary is shown.
    if (winset_tabs_vis(settings_sel_current, visible) != 0)
        std::fill(std::begin(visible), std::end(visible), true);
    for (int tab = 1; tab <= settings_tab_count; ++tab) {
        char* text = g_summaries[tab - 1];
        text[0] = '\0';
        if (visible[tab - 1])
            settings_summary_category_text(settings_sel_current, g_settings_current, text, tab, false);
    }
}

const char* win_process_summary_text(int tab)
{
    return tab >= 1 && tab <= settings_tab_count ? g_summaries[tab - 1] : "";
}
