/*
 * Paints the wizard's current page into an offscreen port, copies it to the window, and keeps the
 * dialog items that lie over it in step with the model. winwiz_view_install gives the model a
 * table of functions, and the model drives the view through them; control_hit and key_down carry
 * the user's input the other way. The functions share g_view, which holds the window, the item
 * numbers and the offscreen port. On a new page, page_changed must run before refresh_controls:
 * the first drops the old items and makes the choices, the second makes the rest and places the
 * keyboard focus.
 */
#include "app/windows/wizard/winwiz_view.h"

#include "app/services/app_prefs.h"
#include "app/shell/app_events.h"
#include "app/shell/app_mdi_child.h"
#include "app/shell/app_window_layer.h"
#include "app/shell/app_windows.h"
#include "app/windows/wizard/winwiz.h"
#include "app/windows/wizard/winwiz_preview.h"

#include "app/windows/wizard/winwiz_build_env.h"
#include "app/windows/wizard/winwiz_custom.h"
#include "engine/quicktime/qt_acompress.h"
#include "engine/quicktime/qt_vcodec.h"
#include "controls/ditem.h"
#include "controls/gdi_draw.h"
#include "controls/gdi_port.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/support/support.h"
#include "platform/win/w32_menus.h"
#include "video/gdi_pictures.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

// Passed to win_create. draw_header writes the same base, 11000, as a literal when it builds its
// text numbers, so changing this constant does not move the header texts.
constexpr int32_t wizard_resource = 11000;
constexpr int32_t choice_id_base = 100;  // choice i is control 100 + i
constexpr uint32_t header_text_type = 0x54455854;  // 'TEXT'
// The colour constants are entry numbers for ui_color, not colour values.
constexpr int32_t colour_band = 4;
constexpr int32_t colour_join_pen = 5;
constexpr int32_t colour_edge_light = 30;
constexpr int32_t colour_edge_dark = 31;
constexpr int32_t colour_header_back = 40;
constexpr int32_t colour_header_text = 41;
constexpr int32_t colour_choice_back = 50;
constexpr int32_t colour_choice_text = 51;
constexpr int32_t colour_page = 90;

// The int32_t members are dialog item numbers, with 0 for an item that is not made. open and
// dispose overwrite the whole struct, so the items and the port have to be released before that
// happens.
struct wizard_view_state {
    window_record* window = nullptr;
    int32_t quit = 0, back = 0, next = 0, open_movie = 0, save_setting = 0, still_count = 0, scale = 0, quality = 0;
    // The text number whose label Next shows now; 0 makes refresh_controls set the label again.
    int16_t next_text = 0;
    std::vector<int32_t> choices;  // the dialog item of each choice, 0 for none
    std::array<int32_t, wizard_custom_count> custom{};  // page 30's controls 50 to 59, 0 for none
    bool focus_pending = false;    // a new page: the keyboard goes to its first control
    // The offscreen port, owned here: kept from one draw to the next, replaced by drawing_port
    // when the size changes, and freed in dispose.
    gdi_port* port = nullptr;
};

wizard_view_state g_view;

w32_hwnd native()
{
    return win_native_of(g_view.window);
}

bool custom_source_present()
{
    // The callback may be unset, so it is tested before it is called; an unset one counts as no
    // source.
    return wizard_environment().source && wizard_environment().source().present;
}

bool custom_kilobytes()
{
    return g_prefs.u8(prefs_at_rate_units) == 1;
}

gdi_rect gdi_of(const wizard_rect& r)
{
    // The initialiser relies on the field order top, left, bottom, right, which differs from the
    // usual left, top order.
    return gdi_rect{r.top, r.left, r.bottom, r.right};
}

ditem_rect ditem_of(const wizard_rect& r)
{
    return ditem_rect{r.top, r.left, r.bottom, r.right};
}

std::string text_of(int16_t id)
{
    // With no text callback the result is an empty string, so drawing and labelling go on without
    // words.
    return wizard_environment().text ? wizard_environment().text(id) : std::string();
}

// ---- drawing

void draw_header()
{
    // Each page has its own header text, numbered 11000 plus the page: page 24 reads 11024. If the
    // resource cannot be had, the panel stays empty.
    const winwiz_state& s = winwiz_now();
    std::string bytes;
    if (!wizard_environment().resource ||
        !wizard_environment().resource(header_text_type, int16_t(11000 + s.page), &bytes))
        return;
    // The first line is the title and the remainder is the body. "Title\rBody" is cut at 5 into
    // "Title" and "Body". Without a line break find_first_of gives npos, so the whole text becomes
    // the title and the body stays empty.
    const size_t cut = bytes.find_first_of("\r\n");
    const std::string title = bytes.substr(0, cut);
    const std::string rest = cut == std::string::npos ? std::string() : bytes.substr(cut + 1);
    const gdi_rect h = gdi_of(s.header);
    gdi_set_transparent(gdi_port_dc(gdi_get_port()));
    gdi_text_color(ui_color(colour_header_text, 1));
    gdi_text_size(14);
    gdi_set_font_hdc(0x200);
    gdi_draw_text_wrapped(title.c_str(), gdi_rect{h.top + 10, h.left + 8, h.top + 42, h.right - 8});
    // The rule sits at 45 below the header's top, between the title box, which ends at 42, and the
    // body, which starts at 58.
    gdi_fore_color(ui_color(colour_header_text, 1));
    gdi_move_to(h.left + 8, h.top + 45);
    gdi_line_to(h.right - 8, h.top + 45);
    gdi_text_size(9);
    gdi_set_font_hdc(0);
    gdi_draw_text_wrapped(rest.c_str(), gdi_rect{h.top + 58, h.left + 8, h.bottom - 4, h.right - 8});
}

void draw_frame_raised(const gdi_rect& r)
{
    gdi_draw_frame_light_top(r);
}

void draw_background(const gdi_rect& bounds)
{
    // The layers are painted from back to front: the whole window, the dark strip on the left, the
    // panel, then the lines. A later layer covers part of an earlier one, so the order matters.
    const winwiz_state& s = winwiz_now();
    const gdi_rect h = gdi_of(s.header);
    const ui_rgb dark{0x001A, 0x001A, 0x001A};
    gdi_paint_rect_color(bounds, ui_color(3, 1));
    gdi_paint_rect_color(gdi_rect{bounds.top, bounds.left, bounds.bottom, h.right + 2}, dark);
    // The header panel: 10 pixels larger than the header on every side, framed.
    const gdi_rect panel{h.top - 10, h.left - 10, h.bottom + 10, h.right + 10};
    gdi_paint_rect_color(panel, ui_color(colour_header_back, 1));
    gdi_fore_color(ui_color(colour_edge_light, 1));
    // Two outlines, the second one pixel further in, make a border two pixels thick. The right and
    // bottom of a rectangle lie one past its last pixel, hence the extra 1: a panel from 10 to 110
    // gets lines at 10 and 109, then at 11 and 108.
    for (int32_t k = 0; k < 2; ++k) {
        gdi_move_to(panel.left + k, panel.top + k);
        gdi_line_to(panel.right - 1 - k, panel.top + k);
        gdi_line_to(panel.right - 1 - k, panel.bottom - 1 - k);
        gdi_line_to(panel.left + k, panel.bottom - 1 - k);
        gdi_line_to(panel.left + k, panel.top + k);
    }
    // One dark line just inside the bottom of the two-pixel border, which takes up bottom - 1 and
    // bottom - 2.
    gdi_fore_color(ui_color(colour_edge_dark, 1));
    gdi_move_to(panel.left + 2, panel.bottom - 3);
    gdi_line_to(panel.right - 3, panel.bottom - 3);
    gdi_fore_color(ui_color(colour_edge_light, 1));
    // A divider two pixels wide on the right edge of the dark strip. The panel reaches 10 pixels
    // past the header and so crosses it, which is why the divider is drawn in two parts, above and
    // below. The upper part is a fixed 11 pixels and does not follow panel.top, so moving the
    // header means looking at this number too.
    for (int32_t x : {h.right + 2, h.right + 3}) {
        gdi_move_to(x, bounds.top);
        gdi_line_to(x, bounds.top + 11);
        gdi_move_to(x, panel.bottom);
        gdi_line_to(x, bounds.bottom - 1);
    }
    const gdi_rect p = gdi_of(s.page_rect);
    draw_frame_raised(gdi_rect{p.top - 1, p.left - 1, p.bottom, p.right});
    draw_frame_raised(gdi_rect{p.top - 2, p.left - 2, p.bottom + 1, p.right + 1});
}

void draw_choices()
{
    // Uses the frames stored in the choices, so wizard_choices_layout must have run for this page;
    // draw calls it before any painting.
    const winwiz_state& s = winwiz_now();
    wizard_answers& a = wizard_answers_now();
    if (a.choices.empty())
        return;
    gdi_back_color(ui_color(colour_choice_back, 1));
    for (size_t i = 0; i < a.choices.size(); ++i) {
        if (!wizard_choice_drawn(s.page, i))
            continue;
        const wizard_choice& c = a.choices[i];
        const gdi_rect f = gdi_of(c.frame);
        gdi_paint_rect_color(f, ui_color(colour_choice_back, 1));
        gdi_draw_frame_dark_top(gdi_rect{f.top, f.left, f.bottom - 1, f.right - 1});
        gdi_set_transparent(gdi_port_dc(gdi_get_port()));
        gdi_text_color(ui_color(colour_choice_text, 1));
        gdi_text_size(9);
        gdi_set_font_hdc(0);
        gdi_draw_text_wrapped(c.description.c_str(), gdi_of(wizard_choice_text_rect(c.frame)));
    }
    // Opens the border between two joined choices by painting over it: with the upper frame's
    // bottom at 100, rows 98 to 101 are filled. This has to follow the loop above, because the
    // lower choice's own frame would otherwise be drawn over the join. Only the upper frame is
    // needed to find the place.
    for (const auto& [upper, lower] : wizard_choice_joins(s.page, a.choices.size())) {
        const gdi_rect f = gdi_of(a.choices[size_t(upper)].frame);
        gdi_paint_rect_color(gdi_rect{f.bottom - 2, f.left + 1, f.bottom + 2, f.right - 2},
                             ui_color(colour_choice_back, 1));
        gdi_paint_rect_color(gdi_rect{f.bottom - 2, f.right - 2, f.bottom + 2, f.right - 1}, ui_color(colour_band, 1));
        (void)lower;
    }
    gdi_fore_color(ui_color(colour_join_pen, 1));
}

// Page 24's information lines in the bottom of the header panel.
void draw_preview_info()
{
    const winwiz_state& s = winwiz_now();
    // Filling the area first removes any header text that draw_header put there, as this runs
    // later in the same draw.
    const gdi_rect r = gdi_of(s.info_rect);
    gdi_paint_rect_color(r, ui_color(colour_header_back, 1));
    gdi_set_transparent(gdi_port_dc(gdi_get_port()));
    gdi_text_color(ui_color(colour_header_text, 1));
    gdi_text_size(9);
    gdi_set_font_hdc(0);
    // Distance of the text line from the top of the area: 12 for the first line, then 24, 36 and
    // so on.
    int32_t below = 12;
    for (const std::string& line : winwiz_preview_info_lines()) {
        gdi_move_to(r.left, r.top + below);
        gdi_draw_string(line.c_str());
        below += 12;
    }
}

// Page 24's picture, cut to its place, straight into the window over the drawn page.
void draw_preview_picture()
{
    // Does nothing unless page 24 is showing and a picture exists. It depends on being called
    // after the offscreen page has been copied, since that copy would cover the picture.
    const wizard_preview_state& p = winwiz_preview();
    if (winwiz_now().page != 24 || !p.picture || !g_view.window || !g_view.window->port)
        return;
    const wizard_rect& r = p.place.rect;
    // The source has the same size as the destination and starts at 0,0, so the picture is copied
    // without scaling and whatever lies beyond the place on the right or at the bottom is cut off.
    const qt_rect source{0, 0, int16_t(r.bottom - r.top), int16_t(r.right - r.left)};
    // The current drawing target is put back afterwards, so the caller does not go on drawing into
    // the window by mistake.
    const qt_gworld saved = qt_get_gworld();
    qt_set_gworld(g_view.window->port);
    qt_copy_bits(p.picture, g_view.window->port, source, qt_rect{r.top, r.left, r.bottom, r.right}, qt_src_copy);
    qt_set_gworld(saved);
}


// Page 30: a framed box with its headings, the labels of its rows and its notes; the controls
// stand on top of it where `place_custom_controls` put them.
void draw_custom_page()
{
    // refresh_controls makes the same test before it creates the controls, so labels and controls
    // appear together or not at all.
    if (!custom_source_present())
        return;
    // place_custom_controls computes its layout from the same facts and unit. Both must keep the
    // same inputs, or the labels no longer line up with their controls.
    const wizard_custom_layout l = wiz_custom_layout(winwiz_custom_facts(), custom_kilobytes());
    // The content runs from 230 to 547 across and 26 to 375 down; margins of 20 and 10 pixels give
    // a box from 210 to 567 and 16 to 385. These are fixed window positions, not taken from
    // page_rect.
    const gdi_rect box{26 - 10, 230 - 20, 375 + 10, 547 + 20};
    gdi_paint_rect_color(box, ui_color(2, 1));
    gdi_fore_color(ui_color(4, 1));
    gdi_move_to(box.left, box.top);
    gdi_line_to(box.right - 1, box.top);
    gdi_line_to(box.right - 1, box.bottom - 1);
    gdi_line_to(box.left, box.bottom - 1);
    gdi_line_to(box.left, box.top);
    // A rule stored as 0 is unused. The others are two pixels high and span the content without
    // the margins.
    for (int16_t y : l.rules)
        if (y)
            gdi_paint_rect_color(gdi_rect{y, 230, int32_t(y + 2), 547}, ui_color(colour_choice_text, 1));
    gdi_set_transparent(gdi_port_dc(gdi_get_port()));
    gdi_text_color(ui_color(colour_choice_text, 1));
    for (int i = 0; i < l.labels_used; ++i) {
        const wizard_custom_label& label = l.labels[size_t(i)];
        const std::string text = text_of(label.text);
        gdi_text_size(label.style == 513 ? 9 : 12);
        gdi_set_font_hdc(label.style == 513 ? 0x200 : 0);
        // The width is measured after the size and font are set, because it depends on both. x is
        // then the right edge, the centre or the left edge of the text: for x 300 and a width of
        // 40 the text starts at 260, 280 or 300. Right alignment wins if both flags are set.
        const int32_t width = gdi_text_width(text.c_str());
        const int32_t x = label.right_aligned ? label.x - width : label.centred ? label.x - width / 2 : label.x;
        gdi_move_to(x, label.baseline);
        gdi_draw_string(text.c_str());
    }
}

void draw_page()
{
    // Pages 1, 24 and 30 paint their own content and return early; the remaining pages show the
    // list of choices.
    const winwiz_state& s = winwiz_now();
    const gdi_rect p = gdi_of(s.page_rect);
    gdi_paint_rect_color(p, ui_color(colour_page, 1));
    if (s.page == 1) {
        // Inset by 150 at top and bottom, then moved up by 20: on a page from 0 to 400 the box
        // runs from 130 to 230.
        const gdi_rect box{p.top + 150 - 20, p.left + 130, p.bottom - 150 - 20, p.right - 130};
        gdi_paint_rect_color(box, ui_color(colour_choice_back, 1));
        gdi_draw_frame_light_top(box);
        gdi_set_transparent(gdi_port_dc(gdi_get_port()));
        gdi_text_color(ui_color(colour_choice_text, 1));
        gdi_text_size(9);
        gdi_set_font_hdc(0);
        gdi_draw_text_wrapped(text_of(wizard_text_page_one).c_str(),
                              gdi_rect{box.top + 8, box.left + 30, box.top + 40, box.right - 8});
        return;
    }
    if (s.page == 24) {
        // The strip of the two sliders, in a sunken frame, with their labels above them.
        const gdi_rect strip{p.bottom - 46, p.left + 4, p.bottom - 4, p.right - 4};
        gdi_paint_rect_color(strip, ui_color(colour_choice_back, 1));
        gdi_draw_frame_dark_top(strip);
        draw_preview_info();
        return;
    }
    if (s.page == 30) {
        draw_custom_page();
        return;
    }
    draw_choices();
    // Painted after the choices, so on page 23 this band covers anything they drew in those 29
    // rows.
    if (s.page == 23)
        gdi_paint_rect_color(gdi_rect{p.top + 260, p.left + 1, p.top + 289, p.right - 1}, ui_color(colour_band, 1));
}

gdi_port* drawing_port(int32_t width, int32_t height)
{
    // Reuses the port while the size stays the same, else disposes it and makes a new one. Callers
    // should not hold on to the pointer past one draw. If no port can be made, the null is stored
    // and the next draw tries again.
    if (g_view.port) {
        const gdi_rect r = gdi_port_rect(g_view.port);
        if (r.right - r.left == width && r.bottom - r.top == height)
            return g_view.port;
        gdi_port_dispose(g_view.port);
    }
    g_view.port = gdi_port_new(width, height);
    return g_view.port;
}

void draw()
{
    if (!g_view.window || !g_view.window->port)
        return;
    const qt_rect r = win_port_rect(g_view.window);
    const int32_t w = r.right - r.left;
    const int32_t h = r.bottom - r.top;
    gdi_port* port = drawing_port(w, h);
    if (!port)
        return;
    // The drawing functions work on whichever port is current, so the offscreen one is made
    // current for the page and the earlier one is put back before the copy.
    gdi_port* saved = gdi_set_port(port);
    wizard_answers& a = wizard_answers_now();
    // The layout is redone at each draw and must come before draw_page, which reads the frames.
    // The preview call likewise precedes the code that reads its lines and its picture.
    wizard_choices_layout(winwiz_now().page, winwiz_now().page_rect, &a.choices);
    winwiz_preview_ensure();
    draw_background(gdi_rect{0, 0, h, w});
    draw_header();
    draw_page();
    gdi_set_port(saved);
    gdi_port_copy_rects(port, {gdi_port_rect(port)});
    // Last on purpose: the picture is not part of the offscreen page, and the copy above would
    // paint over it.
    draw_preview_picture();
}

// The scale slider moving: the outline of the size it stands at, no render.
void scale_tracked(int32_t value)
{
    // Clamped before the cast to 16 bits, so 250 is stored as 200.
    winwiz_now().scale = int16_t(std::clamp(value, 0, 200));
    if (wizard_environment().render_preview)
        wizard_environment().render_preview(false);
}

void xor_outline(const wizard_rect& r)
{
    if (!g_view.window || !g_view.window->port)
        return;
    // With exclusive-or, drawing the same outline a second time removes it. The caller erases one
    // by passing the same rectangle again, so a redraw of the window between the two calls upsets
    // the pair.
    gdi_xor_frame_shape(g_view.window->port, shape_rect, {{r.top, r.left}, {r.bottom, r.right}}, 0);
    win_flush(g_view.window);
}

void redraw_preview()
{
    // Nothing is drawn here; the window is marked as out of date and draw does the work when the
    // window repaints.
    if (g_view.window)
        win_invalidate(g_view.window, false);
}

// ---- controls

// A change on page 30: the text of a field, or a menu's position (and, for the sample rate, the
// entry's text). The trace tells what the page took.
void custom_hit(int32_t id, int32_t value, int32_t index)
{
    // The text stays empty for controls that report only a position. index is the dialog item
    // number, which the ditem calls need, while id says which control of the page it is.
    std::string text;
    if (id >= 51 && id <= 54) {
        text = ditem_edit_get_string(index);
    } else if (id == 57) {
        char entry[256] = {};
        ditem_popup_get_item_text(index, value, entry);
        text = entry;
    }
    winwiz_custom_control_hit(int16_t(id), text, value);
    // Typing 320 into field 51 traces "wizard custom 51 320"; position 2 of menu 58 traces "wizard
    // custom 58 2". An emptied field falls back to its value.
    w32_trace_line(("wizard custom " + std::to_string(id) + " " + (text.empty() ? std::to_string(value) : text)).c_str());
    // Control 50 is the video codec menu, the one control of this page whose change asks for a
    // repaint here.
    if (id == 50 && g_view.window)
        win_invalidate(g_view.window, false);
}

void control_hit(w32_hwnd, int32_t id, int32_t value, int32_t index)
{
    // The id alone decides where a hit goes: 50 to 59 are page 30's controls, 100 and up are
    // choices, so 103 is choice 3, and the rest are the page's own buttons and sliders. The first
    // test must stay ahead of the last branch, which would also take those ids.
    if (id >= wizard_custom_first && id < wizard_custom_first + wizard_custom_count) {
        custom_hit(id, value, index);
        return;
    }
    if (id >= choice_id_base)
        winwiz_choice_hit(id - choice_id_base, value);
    else
        winwiz_control_hit(int16_t(id), value);
}

void drop(int32_t* item)
{
    // Setting the number to 0 marks the item as not made, so a second drop does nothing and apply
    // knows to create it again.
    if (*item)
        ditem_dispose(*item);
    *item = 0;
}

void apply(int32_t* item, const wizard_control_plan& plan, int16_t kind, int16_t id)
{
    // Brings one item into line with the plan: dropped if it should not exist, created if it is
    // missing, else kept. A kept item has only its enabled state updated. A new position or range
    // takes effect only after the item has been dropped, as page_changed does.
    if (!plan.exists) {
        drop(item);
        return;
    }
    if (!*item) {
        const ditem_rect r = ditem_of(plan.rect);
        // Any kind other than a push button is treated as a slider here. A slider gets its range
        // through the last numeric arguments, a button gets its label by text number.
        const bool slider = kind != ditem_push_button;
        if (slider)
            ditem_create(item, native(), kind, &r, "", 0, uint32_t(plan.minimum), uint32_t(plan.maximum), control_hit,
                         0, id, true);
        else
            ditem_create(item, native(), kind, &r, nullptr, plan.text, 0, 0, control_hit, 0, id, true);
    }
    ditem_enable(*item, plan.enabled);
}

// Both tables are indexed by control id minus 50. The four text fields, 51 to 54, have 0 in the
// menu table because they use no menu.
constexpr std::array<int16_t, wizard_custom_count> custom_widths{170, 36, 36, 36, 80, 120, 170, 80, 90, 90};
constexpr std::array<int16_t, wizard_custom_count> custom_menus{11100, 0, 0, 0, 0, 11101, 11102, 11103, 11104, 11105};

void set_menu(int32_t item, const std::vector<std::string>& names, int32_t selected)
{
    // The item call takes names in fixed slots of 33 bytes, so snprintf keeps at most 32
    // characters and the closing zero: a name of 40 characters loses its last 8.
    std::vector<std::array<char, 33>> slots(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        std::snprintf(slots[i].data(), 33, "%s", names[i].c_str());
    ditem_set_menu_items(item, int32_t(slots.size()),
                         reinterpret_cast<const char (*)[33]>(slots.empty() ? nullptr : slots.data()));
    // Positions count from 1; 0 or less leaves the menu's selection as it is.
    if (selected >= 1)
        ditem_set_value(item, selected);
}

// The first time page 30 shows: its ten controls, hidden, filled from the page-30 values.
void make_custom_controls()
{
    // The ten controls are made and dropped as a set, so the first one stands for them all.
    if (g_view.custom[0])
        return;
    for (int i = 0; i < wizard_custom_count; ++i) {
        const int16_t id = int16_t(wizard_custom_first + i);
        // They start at 0,0 with their final width; place_custom_controls moves them to their rows
        // and shows them.
        const ditem_rect r{0, 0, 20, custom_widths[size_t(i)]};
        const bool field = id >= 51 && id <= 54;
        if (field)
            ditem_create(&g_view.custom[size_t(i)], native(), ditem_text_field, &r, nullptr, 0, ditem_style_9pt, 0,
                         control_hit, 0, id, false);
        else
            ditem_create(&g_view.custom[size_t(i)], native(), ditem_popup, &r, nullptr, 0, uint32_t(custom_menus[size_t(i)]),
                         ditem_style_9pt, control_hit, 0, id, false);
        // The control's own title (texts 1720 to 1729) names it for help; the page draws the labels.
        if (g_view.custom[size_t(i)])
            ditem_set_help_text(g_view.custom[size_t(i)], text_of(int16_t(1720 + i)).c_str());
    }
    const wizard_custom_values& v = winwiz_custom_values();
    const wizard_custom_contents c = wiz_custom_contents(v, g_wizard_settings().total, custom_kilobytes());
    // Turns a control id into its item number: item(57) reads custom[7]. The id has to lie between
    // 50 and 59.
    auto item = [](int16_t id) { return g_view.custom[size_t(id - wizard_custom_first)]; };
    if (item(50)) {
        qt_vcodec_build_menu(int16_t(item(50)), nullptr, nullptr);
        // The codec menu is built first because its names are read here. The video index gets 1
        // added to become a menu position, so an index of -1 selects nothing; the sound index
        // below is used as it comes.
        set_menu(item(50), g_qt_vcodecs.menu_names, qt_vcodec_menu_index(v.video_codec, v.video_codec_maker) + 1);
    }
    if (item(56)) {
        qt_scodec_build_menu(int16_t(item(56)), nullptr, nullptr);
        set_menu(item(56), g_qt_acompress.menu_names, qt_scodec_menu_index(v.sound_codec));
    }
    ditem_edit_set_text(item(51), c.width.c_str());
    ditem_edit_set_text(item(52), c.height.c_str());
    ditem_edit_set_text(item(53), c.frame_rate.c_str());
    ditem_edit_set_text(item(54), c.total_rate.c_str());
    if (c.sample_rate_position > 0)
        ditem_set_value(item(57), c.sample_rate_position);
    ditem_set_value(item(58), c.channels_position);
    ditem_set_value(item(59), c.sample_size_position);
}

// Each control of page 30 shown where the layout puts it (moved only when its place differs),
// the others hidden.
void place_custom_controls()
{
    const wizard_custom_layout l = wiz_custom_layout(winwiz_custom_facts(), custom_kilobytes());
    for (int i = 0; i < wizard_custom_count; ++i) {
        const int32_t item = g_view.custom[size_t(i)];
        const wizard_custom_place& p = l.control[size_t(i)];
        if (!item)
            continue;
        // A hidden control is not moved; its place is brought up to date when it is next shown.
        ditem_rect now{};
        ditem_get_rect(item, &now);
        if (p.shown && (now.left != p.left || now.top != p.top))
            ditem_move(item, p.left, p.top);
        ditem_show(item, p.shown);
    }
}

void drop_custom_controls()
{
    // Clearing the numbers also clears the first one, which make_custom_controls tests, so the
    // next visit to page 30 builds the controls afresh from the stored values.
    for (int32_t& item : g_view.custom)
        if (item) {
            ditem_dispose(item);
            item = 0;
        }
}

void drop_choices()
{
    for (int32_t& item : g_view.choices)
        drop(&item);
    g_view.choices.clear();
}

void sync_choices()
{
    const wizard_answers& a = wizard_answers_now();
    // Stops at the shorter list, since the model's choices can change in number before the items
    // are made again. Choices that are not drawn have no item and are skipped.
    for (size_t i = 0; i < g_view.choices.size() && i < a.choices.size(); ++i)
        if (g_view.choices[i])
            ditem_set_value(g_view.choices[i], a.choices[i].selected);
}

// A check box or radio button for each choice drawn, laid out as the page draws them.
void make_choices()
{
    drop_choices();
    const winwiz_state& s = winwiz_now();
    wizard_answers& a = wizard_answers_now();
    wizard_choices_layout(s.page, s.page_rect, &a.choices);
    // Sized in full before the loop, because the address of a slot is handed to ditem_create and
    // must not move while items are being made.
    g_view.choices.assign(a.choices.size(), 0);
    const int16_t kind = a.list_kind == 2 ? ditem_radio : ditem_check_box;
    for (size_t i = 0; i < a.choices.size(); ++i) {
        if (!wizard_choice_drawn(s.page, i))
            continue;
        const ditem_rect r = ditem_of(wizard_choice_button_rect(a.choices[i].frame));
        const std::string label = winwiz_plain_label(a.choices[i].title);
        // The id keeps the choice's own index even when earlier choices were not drawn, so
        // control_hit can recover it. If an item cannot be made the loop ends, and the remaining
        // slots stay 0, which the other functions skip.
        if (ditem_create(&g_view.choices[i], native(), kind, &r, label.c_str(), 0, 0, 0, control_hit, 0,
                         int32_t(choice_id_base + i), true) != 0)
            break;
        ditem_enable(g_view.choices[i], a.choices[i].enabled);
    }
    sync_choices();
}

// The keyboard starts on a page's first choice, else on its own control, else on Next.
void focus_page()
{
    // Takes the first item that exists, is enabled and has a control. Back and the quality slider
    // are not candidates. If none qualifies, the focus stays where it was.
    std::vector<int32_t> order = g_view.choices;
    for (int32_t item : {g_view.open_movie, g_view.still_count, g_view.scale, g_view.save_setting, g_view.next,
                         g_view.quit})
        order.push_back(item);
    for (int32_t item : order)
        if (const ditem_rec* r = ditem_get(item); item && r && r->enabled && r->control) {
            w32_set_focus(r->control);
            return;
        }
}

void refresh_controls()
{
    if (!g_view.window)
        return;
    const wizard_controls_plan plan = winwiz_controls();
    // On a fresh page the order of these calls fixes the Tab order, so the page's own controls
    // have to stay ahead of Quit, Back and Next.
    apply(&g_view.open_movie, plan.open_movie, ditem_push_button, wizard_control_open_movie);
    apply(&g_view.still_count, plan.still_count, ditem_slider_1, wizard_control_still_count);
    apply(&g_view.scale, plan.scale, ditem_slider_1, wizard_control_scale);
    // Set at each refresh, because the slider may just have been made.
    if (g_view.scale)
        ditem_set_track_proc(g_view.scale, scale_tracked);
    apply(&g_view.quality, plan.quality, ditem_slider_1, wizard_control_quality);
    if (winwiz_now().page == 30 && custom_source_present()) {
        make_custom_controls();
        place_custom_controls();
    } else {
        drop_custom_controls();
    }
    apply(&g_view.save_setting, plan.save_setting, ditem_push_button, wizard_control_save_setting);
    apply(&g_view.quit, plan.quit, ditem_push_button, wizard_control_quit);
    apply(&g_view.back, plan.back, ditem_push_button, wizard_control_back);
    apply(&g_view.next, plan.next, ditem_push_button, wizard_control_next);
    if (g_view.next && plan.next.text != g_view.next_text) {
        ditem_set_text(g_view.next, winwiz_plain_label(text_of(plan.next.text)).c_str());
        g_view.next_text = plan.next.text;
    }
    const winwiz_state& s = winwiz_now();
    if (g_view.still_count) ditem_set_value(g_view.still_count, s.still_count);
    if (g_view.scale) ditem_set_value(g_view.scale, s.scale);
    if (g_view.quality) ditem_set_value(g_view.quality, s.quality);
    ditem_apply_visibility();
    // The flag is cleared at the first refresh of a new page, so later refreshes leave the
    // keyboard where the user has put it.
    if (g_view.focus_pending) {
        g_view.focus_pending = false;
        focus_page();
        // Told once the page's controls stand and the keyboard is on its first one: a key
        // typed from here reaches the page.
        w32_trace_line(("wizard page " + std::to_string(s.page)).c_str());
    }
}

// Every control of the page is made again, in the order Tab visits them: the choices from the
// top, the page's own controls, then Quit, Back and Next (a new item takes the lowest free
// number, and Tab follows the numbers).
void drop_controls()
{
    for (int32_t* item : {&g_view.quit, &g_view.back, &g_view.next, &g_view.open_movie, &g_view.save_setting,
                          &g_view.still_count, &g_view.scale, &g_view.quality})
        drop(item);
    drop_custom_controls();
    // Without this a new Next button whose text number had not changed would miss its plain label.
    g_view.next_text = 0;
}

void page_changed()
{
    if (!g_view.window)
        return;
    // The model must already hold the new page and its choices, since make_choices reads them. The
    // old items go first, which frees the low item numbers for the choices.
    drop_controls();
    make_choices();
    g_view.focus_pending = true;
    win_invalidate(g_view.window, false);
}

// The trace tells each choice's state, in order, one character each ('1' chosen).
void trace_choices()
{
    // Three choices with the second one chosen give "wizard choices 010".
    std::string line = "wizard choices ";
    for (const wizard_choice& c : wizard_answers_now().choices)
        line += c.selected ? '1' : '0';
    w32_trace_line(line.c_str());
}

void choices_changed()
{
    sync_choices();
    trace_choices();
    if (g_view.window)
        win_invalidate(g_view.window, false);
}

// ---- the window

void closed()
{
    // Closing the window goes through the model; g_view is released in dispose, not here.
    winwiz_dispose();
}

void key_down(intptr_t, intptr_t key, intptr_t)
{
    // Translates Windows key codes into the character codes the model takes: 13 for Return, 28 for
    // Left, 29 for Right. Other keys are ignored.
    switch (key) {
    case VK_RETURN: winwiz_key(13); break;
    case VK_LEFT: winwiz_key(28); break;
    case VK_RIGHT: winwiz_key(29); break;
    default: break;
    }
}

bool open()
{
    window_record* window = nullptr;
    // The saved position is two 16-bit values, vertical first. It is used only if both are above
    // zero; with 0 and 120 stored, both coordinates are passed as -1.
    const int16_t v = g_prefs.i16(prefs_at_wizard_pos);
    const int16_t h = g_prefs.i16(prefs_at_wizard_pos + 2);
    const bool kept = v > 0 && h > 0;
    win_create(window_kind_wizard, wizard_resource, false, kept ? h : -1, kept ? v : -1, draw, closed, &window);
    // On failure g_view has not been touched yet, so the view still counts as closed.
    if (!win_native_of(window))
        return false;
    // Cleared before use so that no item number from an earlier window is left over.
    g_view = wizard_view_state{};
    g_view.window = window;
    win_set_button_proc_wizard(2, key_down);
    win_show_front(window);
    // While the wizard shows, the other windows only beep (as for the settings window).
    win_mdi_hold_update();
    // Sized once shown: the decoration round the content is known only then.
    win_size(window, wizard_window_width, wizard_window_height, false);
    return true;
}

void dispose()
{
    // The order counts. The items go first, as native() needs g_view.window. The state is then
    // cleared before win_dispose, so a call back into draw or dispose while the window closes
    // finds no window and returns at once.
    if (!g_view.window)
        return;
    ditem_dispose_window(native());
    window_record* window = g_view.window;
    if (g_view.port)
        gdi_port_dispose(g_view.port);
    g_view = wizard_view_state{};
    win_dispose(window);
    w32_trace_line("wizard closed");
}

void front()
{
    if (g_view.window) {
        win_show_front(g_view.window);
        win_invalidate(g_view.window, false);
        focus_page();
    }
}

}  // namespace

// Windows takes a single "&" in a control's label as the mark for the next letter's shortcut and
// shows "&&" as one ampersand, so each one is doubled: "Save & Quit" becomes "Save && Quit".
std::string winwiz_plain_label(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += '&';
        out += c;
    }
    return out;
}

// Fills two tables, one for the window and one for the preview; it must run before the model first
// calls through them.
void winwiz_view_install()
{
    wizard_view_ops& v = wizard_view();
    v.open = open;
    v.dispose = dispose;
    v.front = front;
    v.refresh_controls = refresh_controls;
    v.page_changed = page_changed;
    v.choices_changed = choices_changed;
    wizard_preview_view().redraw = redraw_preview;
    wizard_preview_view().xor_outline = xor_outline;
}
