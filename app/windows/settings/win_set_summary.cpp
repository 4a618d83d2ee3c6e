/*
 * Turns the tab table into the summary page in two steps. The layout function works only on the
 * pane rectangle and the visible flags, so it can be called without a port to draw in. The drawing
 * function gives it the current state, writes each box back into its tab's record as the summary
 * rectangle, and paints box, title and text. It takes the visible flags as they stand, so they
 * must already describe the edited setting.
 */
#include "app/windows/settings/win_set_summary.h"

#include "app/windows/settings/win_set.h"
#include "base/text_res.h"
#include "controls/gdi_draw.h"
#include "controls/gdi_port.h"
#include "settings/settings_record.h"
#include "settings/settings_summary.h"

namespace {

constexpr int16_t last_summarised_tab = 11;
constexpr int32_t box_height = 40;
constexpr int32_t box_step = 41;
constexpr int32_t summary_small_window_colour = 50;
constexpr int16_t summary_small_window_text = 23029;

// The text's size, with the same font for measuring and drawing, drawn over what is there.
void text_style(int16_t size)
{
    gdi_text_size(size);
    gdi_set_font_hdc(0);
    gdi_set_transparent(gdi_port_dc(gdi_get_port()));
}

}  // namespace

std::vector<win_set_summary_box> win_set_summary_layout(const gdi_rect& pane, const bool* visible,
                                                        int32_t* rest_top)
{
    std::vector<win_set_summary_box> boxes;
    int32_t top = pane.top;
    *rest_top = pane.bottom;
    for (int16_t tab = 1; tab <= last_summarised_tab; ++tab) {
        // A hidden tab leaves no gap: top moves on only after a box is added.
        if (!visible[tab - 1])
            continue;
        win_set_summary_box b;
        b.tab = tab;
        b.box = gdi_rect{top, pane.left, top + box_height, pane.right - 16};
        b.text = gdi_rect{top + 2, pane.left + 80, top + box_height - 2, pane.right - 16 - 3};
        b.has_text = b.text.bottom <= pane.bottom;
        // While rest_top still equals the pane's bottom, no box has lacked text yet, so only the
        // first such box sets it. With a pane from 0 to 100 the boxes start at 0, 41 and 82; the
        // third text would end at 120, so rest_top becomes 82.
        if (!b.has_text && *rest_top == pane.bottom)
            *rest_top = top;
        boxes.push_back(b);
        top += box_step;
    }
    return boxes;
}

void win_set_draw_summary()
{
    win_set_state& s = win_set_now();
    bool visible[win_set_tab_total];
    for (int16_t t = 1; t <= win_set_tab_total; ++t) {
        visible[t - 1] = win_set_tab_at(t).visible != 0;
        // Every rectangle is emptied first, so a tab hidden since the last drawing does not keep
        // its old box.
        win_set_tab_at(t).summary_rect = gdi_rect{};
    }
    int32_t rest_top = 0;
    const gdi_rect& pane = s.geometry.pane;
    settings_record& record = settings_copy_by_selector(s.target);
    for (const win_set_summary_box& b : win_set_summary_layout(pane, visible, &rest_top)) {
        win_set_tab_at(b.tab).summary_rect = b.box;
        gdi_paint_rect_color(b.box, ui_color(0, 1));
        gdi_draw_frame_dark_top(b.box);
        text_style(12);
        gdi_text_color(ui_color(5, 1));
        gdi_move_to(b.box.left + 5, b.box.top + 17);
        gdi_draw_text(win_set_tab_at(b.tab).title);
        if (!b.has_text)
            continue;
        char text[settings_summary_size] = {};
        settings_summary_category_text(s.target, record, text, b.tab, true);
        text_style(9);
        gdi_draw_text_wrapped(text, b.text);
    }
    if (rest_top < pane.bottom) {
        const gdi_rect rest{rest_top, pane.left, pane.bottom, pane.right - 16};
        gdi_fore_color(ui_color(summary_small_window_colour, 1));
        gdi_move_to(rest.left, rest.top);
        // The lines stay one pixel inside the right and bottom edges, because those coordinates
        // lie just outside the rectangle.
        gdi_line_to(rest.right - 1, rest.top);
        gdi_line_to(rest.right - 1, rest.bottom - 1);
        gdi_line_to(rest.left, rest.bottom - 1);
        gdi_line_to(rest.left, rest.top);
        const char* note = text_res_get(summary_small_window_text);
        text_style(9);
        // Centres the note: in a rest 600 wide, a note 200 wide starts 200 from the left.
        gdi_move_to(rest.left + (rest.right - rest.left - gdi_text_width(note)) / 2,
                    rest.top + (rest.bottom - rest.top) / 2 + 4);
        gdi_draw_text(note);
    }
}
