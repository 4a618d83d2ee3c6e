/*
 * Draws the batch window's summary box: a header with the disclosure triangle and the preset's
 * title and label, and below it one cut-to-fit line for each visible settings tab, or a message
 * when there is no setting to show. Drawing in the batch window goes through in_window_port, which
 * switches to the window's port and hands the callback a box_pen; the helpers then clip their
 * fills to the box. One list of line places serves both painting and hit testing, so the two
 * agree. A separate routine draws the same kind of lines for a given record in a given window and
 * rectangle.
 */
#include "app/windows/batch/win_process_summary.h"

#include "app/commands/win_process.h"
#include "app/commands/win_process_batch.h"
#include "app/services/app_prefs.h"
#include "app/services/app_state.h"
#include "app/shell/app_window_layer.h"
#include "app/windows/batch/win_process_layout.h"
#include "app/windows/batch/win_process_presets.h"
#include "app/windows/batch/win_process_window.h"
#include "base/text_res.h"
#include "batch/batch_queue.h"
#include "controls/gdi_colors.h"
#include "platform/quicktime/qt_gworld.h"
#include "settings/settings_record.h"
#include "settings/settings_summary.h"
#include "settings/settings_tabs.h"
#include "video/gdi_pictures.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

namespace {

// Declared ahead because fit_title, which caches the results, comes before the definition.
std::string fit_title_to_room(const std::string& title, bool bold);

constexpr int16_t line_text_size = 11;
constexpr int32_t title_x = 25;
constexpr int32_t text_x = 110;
constexpr int32_t tab_titles = 3000;
constexpr qt_rgb_color ink_black{0, 0, 0};
constexpr qt_rgb_color ink_white{0xFFFF, 0xFFFF, 0xFFFF};
constexpr qt_rgb_color dimmed{0x8888, 0x8888, 0x8888};
constexpr qt_rgb_color raised_dark{0x9999, 0x9999, 0x9999};

// What drawing in the box needs: the port, the box, its colour and the text colour (dimmed
// while the window is not in front or the program is in the background).
struct box_pen {
    qt_gworld port = nullptr;
    qt_rect box{};
    qt_rgb_color fill{};
    qt_rgb_color ink = ink_black;
};

int32_t box_theme()
{
    // A stored theme of 0 is read as theme 1, so the colour lookup does not get 0.
    const int32_t t = g_prefs.u8(prefs_at_theme);
    return t == 0 ? 1 : t;
}

qt_rgb_color box_colour()
{
    const ui_rgb c = ui_color(50, box_theme());
    return qt_rgb_color{c.red, c.green, c.blue};
}

// Fills the part of `area` inside `clip`.
void fill(const qt_rect& area, const qt_rect& clip, const qt_rgb_color& colour)
{
    // Intersects the two rectangles. An area wholly outside the clip comes out with its edges
    // crossed or equal, and the next test drops it before the port's back colour is touched.
    const qt_rect r{std::max(area.top, clip.top), std::max(area.left, clip.left), std::min(area.bottom, clip.bottom),
                    std::min(area.right, clip.right)};
    if (r.bottom <= r.top || r.right <= r.left)
        return;
    qt_rgb_back_color(colour);
    qt_erase_rect(r);
}

qt_rect box_rect(int32_t top, int32_t left, int32_t bottom, int32_t right)
{
    // Narrows to 16 bits, so callers can do their sums in int32_t, but the results must fit in
    // int16_t.
    return qt_rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
}

// The tabs' titles, read once from the resource file.
const std::string& tab_title(int tab)
{
    static std::vector<std::string> titles;
    if (titles.empty()) {
        // The resource items and the tab numbers count from 1 while the vector counts from 0,
        // hence the tab - 1 on lookup. The size test above makes the reading happen on the first
        // call.
        for (int n = 1; n <= settings_tab_count; ++n) {
            char title[text_res_buffer_size] = "";
            text_res_list_item(tab_titles, int16_t(n), title);
            titles.push_back(title);
        }
    }
    // The function returns a reference, so a tab number out of range needs an empty string that
    // outlives the call.
    static const std::string none;
    return tab >= 1 && tab <= settings_tab_count ? titles[size_t(tab - 1)] : none;
}

// The tabs the current setting offers; all of them when the output's flags are not known, as
// the summaries are computed.
std::vector<int> visible_tabs()
{
    bool visible[settings_tab_count];
    // The array has no initial values; when the call reports an error every slot is set here, so
    // nothing undefined is read below.
    if (winset_tabs_vis(settings_sel_current, visible) != 0)
        std::fill(std::begin(visible), std::end(visible), true);
    std::vector<int> tabs;
    for (int tab = 1; tab <= settings_tab_count; ++tab)
        if (visible[tab - 1])
            tabs.push_back(tab);
    return tabs;
}

// Runs `draw` with the batch window's port current and puts back the port and colours found.
template <class F>
void in_window_port(F draw)
{
    // Without a window or its port the callback is not run, so callers need no check of their own.
    window_record* window = win_process_window();
    if (!window || !window->port)
        return;
    const qt_gworld saved = qt_get_gworld();
    const qt_rgb_color fore = qt_get_fore_color();
    const qt_rgb_color back = qt_get_back_color();
    qt_set_gworld(window->port);
    box_pen pen;
    pen.port = window->port;
    pen.box = win_process_current_geometry().summary;
    pen.fill = box_colour();
    pen.ink = win_is_front(window) && g_app.system_ready ? ink_black : dimmed;
    draw(pen);
    qt_set_gworld(window->port);
    qt_rgb_fore_color(fore);
    qt_rgb_back_color(back);
    qt_set_gworld(saved);
}

// The triangle is four fills inside a white square with a black edge. Open, the rows shrink from 7
// pixels wide (x to x + 7 at i = 0) to 1 (x + 3 to x + 4 at i = 3); closed, the columns shrink the
// same way from 7 pixels tall to 1.
void draw_disclosure(const box_pen& pen, bool open)
{
    const qt_rect& d = win_process_current_geometry().disclosure;
    fill(d, pen.box, ink_black);
    fill(box_rect(d.top + 1, d.left + 1, d.bottom - 1, d.right - 1), pen.box, ink_white);
    const int32_t x = d.left + 3;
    const int32_t y = d.top + 3;
    for (int32_t i = 0; i < 4; ++i) {
        if (open)  // pointing down
            fill(box_rect(y + 1 + i, x + i, y + 2 + i, x + 7 - i), pen.box, pen.ink);
        else  // pointing right
            fill(box_rect(y + i, x + 2 + i, y + 7 - i, x + 3 + i), pen.box, pen.ink);
    }
}

void etched_line(const box_pen& pen, int32_t y)
{
    fill(box_rect(y, pen.box.left, y + 1, pen.box.right - 1), pen.box, ink_black);
    fill(box_rect(y + 1, pen.box.left, y + 2, pen.box.right - 1), pen.box, ink_white);
}

// The entry whose setting the lines show: the first selected row, else the first entry.
const batch_entry* shown_entry()
{
    // The pointer leads into the batch's own entries, so use it before the batch changes. An empty
    // batch gives null, which callers must test.
    for (int16_t i = 0; i < g_batch.count(); ++i)
        if (win_process_is_selected(i))
            return &g_batch.entries[size_t(i)];
    return g_batch.count() > 0 ? &g_batch.entries.front() : nullptr;
}

// A tab's title cut to end before the line's text.
std::string fit_title(const std::string& title, bool bold = true)
{
    // Bold is part of the key because the same title has a different width in bold. At 64 entries
    // the cache is simply emptied and fills again as titles are drawn.
    static std::map<std::pair<std::string, bool>, std::string> fitted;
    if (const auto it = fitted.find({title, bold}); it != fitted.end())
        return it->second;
    if (fitted.size() >= 64)
        fitted.clear();
    return fitted[{title, bold}] = fit_title_to_room(title, bold);
}

std::string fit_title_to_room(const std::string& title, bool bold)
{
    // The room is 110 - 25 - 4 = 81 pixels, which leaves a 4 pixel gap before the text column.
    const int32_t room = text_x - title_x - 4;
    if (gdi_string_width(title.c_str(), line_text_size, bold) <= room)
        return title;
    size_t n = title.size();
    // Drops at least one byte a turn, moving back to a character boundary so that a multi-byte
    // character is not split. It ends at 0 if not even the first character fits.
    while (n > 0 && gdi_string_width(title.substr(0, n).c_str(), line_text_size, bold) > room)
        n = win_process_utf8_prefix(title.c_str(), n - 1);
    return title.substr(0, n);
}

struct line_place {
    int tab;
    qt_rect area;  // the erased area, for the hit test
    int32_t baseline;
};

// Where the lines go in the box: from box top + 44, 17 pixels apart, only the visible tabs.
std::vector<line_place> line_places(const qt_rect& box, int32_t right)
{
    std::vector<line_place> places;
    int32_t y = box.top + 44;
    for (int tab : visible_tabs()) {
        // The area is as high as the tab's row height plus one, while the next line starts just
        // one step lower, so neighbouring areas overlap. Painting cuts them to strips, and the hit
        // test takes the last match.
        places.push_back({tab, box_rect(y, 10, y + win_process_summary_row_height(tab) + 1, right - 10), y + 11});
        y += win_process_summary_line_step;
    }
    return places;
}

qt_rect rect_of_strip(const qt_rect& area)
{
    return box_rect(area.top, area.left, area.top + win_process_summary_line_step, area.right);
}

void draw_lines(const box_pen& pen)
{
    const qt_rect& box = pen.box;
    const int32_t right = win_process_width;
    etched_line(pen, box.top + 42);
    int32_t y = box.top + 44;
    for (const line_place& line : line_places(box, right)) {
        y = line.area.top;
        // A line's area reaches over the lines below it, which erase their own strips in turn:
        // each line erases the strip down to the next one only, and the end the rest.
        fill(rect_of_strip(line.area), box, pen.fill);
        // A line the box cannot hold whole is left out, so nothing is drawn below the box.
        if (line.baseline + 4 <= box.bottom) {
            gdi_draw_string(pen.port, title_x, line.baseline, fit_title(tab_title(line.tab)).c_str(), line_text_size,
                            true, pen.ink);
            const std::string text =
                win_process_summary_fit(win_process_summary_text(line.tab), right - 10 - text_x);
            gdi_draw_string(pen.port, text_x, line.baseline, text.c_str(), line_text_size, false, pen.ink);
        }
        // The separator covers the two rows from y + 15, so it needs y + 17 inside the box, while
        // the text needs just y + 15. The last line can therefore appear without its separator.
        if (y + 15 + 2 <= box.bottom)
            etched_line(pen, y + 15);
        y += win_process_summary_line_step;
    }
    // y is now one step past the last line. If that is already below the box, the clipped
    // rectangle is empty and nothing is erased.
    fill(box_rect(y + 2, box.left, box.bottom, box.right), box, pen.fill);
}

void draw_empty(const box_pen& pen)
{
    etched_line(pen, pen.box.top + 42);
    fill(box_rect(pen.box.top + 44, pen.box.left, pen.box.bottom, pen.box.right), pen.box, pen.fill);
    gdi_draw_string(pen.port, 140, pen.box.top + 72, text_res_get(23007), line_text_size, false, pen.ink);
}

}  // namespace

int32_t win_process_summary_row_height(int tab)
{
    // Here this sets the height of a line's hit area; the distance between lines does not depend
    // on it.
    return tab == 5 ? 64 : tab == 8 ? 40 : 52;
}

std::string win_process_summary_fit(const std::string& text, int32_t width)
{
    if (width <= 0)
        return std::string();
    // The box draws the same texts on every paint: each is measured once for its width.
    static std::map<std::pair<std::string, int32_t>, std::string> fitted;
    // The width is part of the key since callers have different room. The text size is fixed, so
    // it need not be.
    const auto key = std::make_pair(text, width);
    if (const auto it = fitted.find(key); it != fitted.end())
        return it->second;
    if (fitted.size() >= 256)
        fitted.clear();
    return fitted[key] = win_process_summary_fit_now(text, width);
}

// Searches by halves for the longest start that fits, taking a longer start to be no narrower.
// With ten one-byte characters of 6 pixels and a width of 40, it tries 5 (30, fits), 8 (48, too
// wide), 6 (36, fits) and 7 (42, too wide), and keeps 6.
std::string win_process_summary_fit_now(const std::string& text, int32_t width)
{
    if (gdi_string_width(text.c_str(), line_text_size, false) <= width)
        return text;
    // The longest start, cut between characters, that fits.
    size_t low = 0;
    size_t high = text.size();
    while (low < high) {
        // Rounds up: with low 6 and high 7, rounding down would try 6 again, set low to 6 and loop
        // for ever.
        const size_t mid = (low + high + 1) / 2;
        const std::string part = text.substr(0, win_process_utf8_prefix(text.c_str(), mid));
        if (gdi_string_width(part.c_str(), line_text_size, false) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    // low may have stopped inside a multi-byte character, so the cut is moved back to a boundary
    // once more.
    return text.substr(0, win_process_utf8_prefix(text.c_str(), low));
}

void win_process_draw_summary_box()
{
    in_window_port([](const box_pen& pen) {
        const qt_rect& box = pen.box;
        const bool expanded = win_process_summary_expanded();
        // When expanded just the 42 pixel header is erased, because draw_lines or draw_empty
        // erases what lies below it. When collapsed nothing else does, so the whole box is
        // cleared.
        fill(expanded ? box_rect(box.top, box.left, box.top + 42, box.right) : box, box, pen.fill);
        draw_disclosure(pen, expanded);
        gdi_draw_string(pen.port, box.left + 20, box.top + 18, text_res_get(23008), line_text_size, true, pen.ink);
        if (expanded) {
            const batch_entry* entry = shown_entry();
            // An entry without a setting name is treated like an empty batch and gets the message.
            if (entry && entry->setting_name[0])
                draw_lines(pen);
            else
                draw_empty(pen);
        }
        const std::string title = win_process_preset_title();
        win_process_vo_paint(title.c_str());
        if (win_process_preset_group() != preset_group_none) {
            // A title containing text 2005 leaves the label out, though the preset group is not
            // the none group.
            const bool no_label = title.find(text_res_get(2005)) != std::string::npos;
            const std::string label = no_label ? std::string() : win_process_preset_label();
            // The label starts at 107 and may be the box's width less 110, so it ends at least 3
            // pixels before the right edge.
            gdi_draw_string(pen.port, box.left + 107, box.top + 36,
                            win_process_summary_fit(label, box.right - box.left - 110).c_str(), line_text_size, false,
                            pen.ink);
        }
    });
}

// With both coordinates non-zero this draws nothing and returns the tab under the point, or 0 for
// none. If either is 0 it draws the lines instead and returns 0. The areas start at x 10, so a
// point at x 0 could not have hit a line anyway.
int win_process_draw_summary(int32_t x, int32_t y)
{
    int hit = 0;
    const bool test_only = x != 0 && y != 0;
    if (test_only) {
        // A line's erased area reaches over the lines below it: the last one holding the point
        // is the line under it.
        for (const line_place& line : line_places(win_process_current_geometry().summary, win_process_width))
            if (x >= line.area.left && x < line.area.right && y >= line.area.top && y < line.area.bottom)
                hit = line.tab;
        return hit;
    }
    in_window_port([](const box_pen& pen) { draw_lines(pen); });
    return 0;
}

void win_process_draw_empty_summary()
{
    in_window_port([](const box_pen& pen) { draw_empty(pen); });
}

void win_process_summary_line(int32_t y)
{
    // y is in the window's coordinates; the line is clipped to the summary box, so a y outside it
    // draws nothing.
    in_window_port([y](const box_pen& pen) { etched_line(pen, y); });
}

void win_process_toggle_summary()
{
    window_record* window = win_process_window();
    if (!window)
        return;
    const bool expanded = !win_process_summary_expanded();
    win_process_set_summary_expanded(expanded);
    // The height added on expanding is the same amount taken off on collapsing, as long as the
    // settings editor value is unchanged between the two.
    const int32_t grow = win_process_settings_editor() == 1 ? 148 : 100;
    const int32_t step = expanded ? grow : -grow;
    const int32_t height = win_process_current_geometry().summary.bottom + 10;
    // Where the window's bottom edge is on the screen now.
    w32_point bottom{0, height};
    w32_client_to_screen(win_native_of(window), &bottom);
    int32_t screen_w = 0;
    int32_t screen_h = 0;
    w32_screen_size(&screen_w, &screen_h);
    // If the new bottom edge would fall below the screen, the window keeps its height and is laid
    // out again with the flag already switched. With the bottom at 950 on a screen 1000 high, a
    // step of 100 gives 1050 and takes this path.
    if (bottom.y + step > screen_h) {
        win_process_relayout(int16_t(height), 0);
        return;
    }
    // The least height includes the added part while expanded, so a window that was too short is
    // brought up to it and collapsing cannot go below the plain minimum.
    const int32_t least = win_process_min_height + (expanded ? grow : 0);
    win_process_relayout(int16_t(std::max(height + step, least)), int16_t(least));
}

// Draws the lines over whatever background the rectangle has: unlike draw_lines it erases no
// strips, and its separators are white over grey. The result is 0 in every case, also when there
// is no window or port to draw in.
int16_t win_process_summary_draw(const settings_record* setting, window_record* window, const qt_rect& rect,
                                 bool bold, const qt_rgb_color& colour)
{
    if (!window || !window->port)
        return 0;
    // A null setting means the current settings. The cast lets a caller's record and the global
    // share one non-const reference, as passed to the category text call below.
    settings_record& record = setting ? const_cast<settings_record&>(*setting) : g_settings_current;
    const qt_gworld saved = qt_get_gworld();
    const qt_rgb_color fore = qt_get_fore_color();
    const qt_rgb_color back = qt_get_back_color();
    qt_set_gworld(window->port);
    const auto bevel = [&](int32_t y) {
        fill(box_rect(y, rect.left, y + 1, rect.right), rect, ink_white);
        fill(box_rect(y + 1, rect.left, y + 2, rect.right), rect, raised_dark);
    };
    bevel(rect.top + 42);
    int32_t y = rect.top + 44;
    // One buffer shared by all calls, so this must not be entered again while it is running.
    static char text[settings_summary_size];
    for (int tab : visible_tabs()) {
        // Stops at the first line whose text does not fit whole; the lines below it would not fit
        // either.
        if (y + 15 > rect.bottom)
            break;
        // Cleared for each tab so that the previous tab's text cannot show again if nothing is
        // written.
        text[0] = '\0';
        settings_summary_category_text(settings_sel_current, record, text, tab, false);
        gdi_draw_string(window->port, rect.left + title_x, y + 11, fit_title(tab_title(tab), bold).c_str(),
                        line_text_size, bold, colour);
        // The room ends 10 pixels before the right edge: a rectangle from 0 to 400 leaves 400 - 10
        // - 110 = 280 pixels.
        const std::string fitted = win_process_summary_fit(text, rect.right - 10 - (rect.left + text_x));
        gdi_draw_string(window->port, rect.left + text_x, y + 11, fitted.c_str(), line_text_size, false, colour);
        bevel(y + 15);
        y += win_process_summary_line_step;
    }
    qt_rgb_fore_color(fore);
    qt_rgb_back_color(back);
    qt_set_gworld(saved);
    return 0;
}

// Gives the box's content as text: empty when collapsed, the message when there is no setting,
// else one "title|text" line per visible tab. The texts are uncut, and lines the box has no height
// for are included.
std::string win_process_summary_shown()
{
    std::string shown;
    if (!win_process_summary_expanded())
        return shown;
    const batch_entry* entry = shown_entry();
    if (!entry || !entry->setting_name[0])
        return text_res_get(23007);
    for (int tab : visible_tabs())
        shown += tab_title(tab) + "|" + win_process_summary_text(tab) + "\n";
    return shown;
}
