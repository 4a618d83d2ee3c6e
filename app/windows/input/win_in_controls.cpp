/*
 * Builds the input window's dialog items and carries out what the user picks in them. An item's
 * callback leads to win_in_control_action, which chooses a handler by item id; the handler then
 * updates the batch item, the open source or the view, or hands over to another service. The state
 * from win_in_now holds the item ids, with 0 for an item that does not exist, so placing, enabling
 * and showing skip it. Creation fills the ids, placing relies on the layout already held in that
 * state, and disposal sets them back to 0.
 */
#include "app/windows/input/win_in_controls.h"

#include "app/commands/app_source_commands.h"
#include "app/commands/app_window_services.h"
#include "app/shell/app_window_layer.h"
#include "app/windows/input/win_in.h"
#include "app/windows/input/win_in_view.h"
#include "base/text_res.h"
#include "batch/batch_entry.h"
#include "batch/batch_queue.h"
#include "controls/ditem.h"
#include "engine/source/media_in.h"
#include "engine/source/qv_sam_adapter.h"
#include "framework/kx_source.h"
#include "framework/kx_track.h"
#include "settings/settings_current.h"

namespace {

constexpr int16_t text_edit_button = 406;
constexpr int16_t text_crop_prompt = 4004;
constexpr const char* view_prompt = "Please specify the aspect ratio at which you wish to view this file";

// Looked up afresh from the item id on each call, so no index is kept here while the batch
// changes. Callers treat a negative result as no item.
int16_t controls_item_index() { return batch_find_item(win_in_now().item_id); }

kx_source* controls_source() { return media_cur_source ? media_cur_source->get_source() : nullptr; }

bool controls_source_has_video()
{
    kx_source* s = controls_source();
    return s && s->get_track_of_type(kx_track::video, true, 0) != nullptr;
}

// Both sizes are 0 without a source. The edges are widened before the subtraction so that a large
// rectangle cannot overflow 16 bits.
void controls_picture_size(int32_t* width, int32_t* height)
{
    *width = *height = 0;
    if (kx_source* s = controls_source()) {
        kx_rect b;
        s->get_bounds(b);
        *width = int32_t(b.right) - b.left;
        *height = int32_t(b.bottom) - b.top;
    }
}

int16_t ask_with_dialog(const char* prompt, aspect_ratio_rec* ratio) { return aspect_dialog_run(nullptr, prompt, ratio); }

// The choosers call this without a null test, so a replacement must be a real function.
win_in_aspect_asker g_asker = ask_with_dialog;

// The flag stored with the batch item wins; the source is asked only when the item is not found,
// cannot be read or holds 255, which stands for no stored choice. With neither, the answer is
// false.
bool item_interlaced()
{
    const int16_t index = controls_item_index();
    uint8_t flag = 255;
    if (index >= 0 && batch_get_item_interlaced(index, &flag) == 0 && flag != 255)
        return flag != 0;
    uint8_t asked = 0;
    return media_cur_source && media_cur_source->get_interlaced(&asked) && asked != 0;
}

void show_choice(int32_t item, int32_t value)
{
    if (item > 0 && ditem_get(item))
        ditem_set_value(item, value);
}

// Writes the new id to out only when creation succeeds, so after a failure the field keeps what it
// had. The 16 high by 35 wide rectangle is provisional until win_in_controls_place sets the real
// one.
void make_item(int32_t* out, w32_hwnd window, int16_t kind, int16_t text_id, uint32_t flags, int32_t id)
{
    const ditem_rect r{0, 0, 16, 35};
    int32_t index = 0;
    if (ditem_create(&index, window, kind, &r, nullptr, text_id, flags, 0,
                     [](w32_hwnd w, int32_t item_id, int32_t value, int32_t) { win_in_control_action(w, item_id, value); },
                     0, id, true) == 0)
        *out = index;
}

void place(int32_t item, int16_t left, int16_t top, int16_t width, int16_t height)
{
    if (item <= 0 || !ditem_get(item))
        return;
    // The rectangle runs top, left, bottom, right, unlike the parameters: left 175, top 133, 120
    // by 16 becomes {133, 175, 149, 295}.
    const ditem_rect r{top, left, int16_t(top + height), int16_t(left + width)};
    ditem_set_rect(item, &r);
}

// 1001: the view shows the picture at the chosen aspect (custom through the dialog); the
// item keeps it; the window is laid out again round the new picture.
void choose_view_aspect(int32_t value)
{
    win_in_state& s = win_in_now();
    int32_t w = 0, h = 0;
    controls_picture_size(&w, &h);
    media_view::aspect_ratio r = win_in_view_aspect_of_item(int16_t(value), w, h);
    // Choice 5 is the custom ratio, kept as type 3 with its two numbers. The dialog starts from
    // the view's present ratio, or from zeros without a view.
    if (value == 5) {
        aspect_ratio_rec asked{3, 0, 0};
        if (s.view) {
            const media_view::aspect_ratio& now = s.view->get_aspect_ratio();
            asked = {3, now.x_fd, now.y_fd};
        }
        // On a cancel the pop-up already shows the new choice, so it is put back to the remembered
        // one; nothing has been stored yet.
        if (g_asker(view_prompt, &asked) != 1) {
            show_choice(s.view_popup, s.view_aspect_item);
            return;
        }
        r = {3, asked.width, asked.height};
    }
    const int16_t index = controls_item_index();
    if (index >= 0) {
        const int32_t values[3] = {r.type, r.x_fd, r.y_fd};
        batch_set_item_aspect(index, values);
    }
    // Set only after the dialog is accepted, because a cancelled one restores the pop-up from this
    // value.
    s.view_aspect_item = value;
    if (s.view)
        s.view->set_aspect_ratio(r);
    win_in_resize();
    win_in_invalidate(0xFFFFFFFFu, true);
}

// 1002: the crop aspect (custom through the dialog); any choice removes the crop.
void choose_crop_aspect(int32_t value)
{
    win_in_state& s = win_in_now();
    int32_t w = 0, h = 0;
    controls_picture_size(&w, &h);
    aspect_constraint a = win_in_crop_aspect_of_item(int16_t(value), w, h);
    if (value == 5) {
        // The dialog starts from the crop aspect in force, which also supplies the pop-up entry to
        // return to on a cancel.
        aspect_ratio_rec asked{3, s.crop_aspect.width, s.crop_aspect.height};
        if (g_asker(text_res_get(text_crop_prompt), &asked) != 1) {
            show_choice(s.crop_popup, win_in_item_of_crop_aspect(s.crop_aspect.kind));
            return;
        }
        a = {3, asked.width, asked.height};
    }
    win_in_choose_crop_aspect(a);
}

// 1003: the item's setting becomes current, then the setting choice opens.
void edit_setting()
{
    // If the item is not found or cannot be read, the load is skipped but the setting choice still
    // opens. An item without a setting name is loaded as "Untitled".
    const int16_t index = controls_item_index();
    batch_entry entry;
    if (index >= 0 && batch_get_item(index, &entry) == 0)
        settings_load_for_item(index, entry.setting_name[0] ? entry.setting_name : "Untitled");
    cmd_specify_settings();
}

void store_interlaced(int32_t value)
{
    // The batch item and the open source are updated independently, so either one may be absent.
    const int16_t index = controls_item_index();
    if (index >= 0)
        batch_set_item_interlaced(index, value ? 1 : 0);
    if (media_cur_source)
        media_cur_source->set_interlaced(value != 0);
}

}  // namespace

win_in_aspect_asker& win_in_custom_aspect_asker() { return g_asker; }

// The window argument is not used; the handlers work from win_in_now. Aspect values outside the
// ranges tested here are dropped, and a service that is not installed makes its button do nothing.
void win_in_control_action(w32_hwnd, int32_t id, int32_t value)
{
    switch (id) {
    case win_in_item_view_aspect:
        if (value >= 1 && value <= 5)
            choose_view_aspect(value);
        break;
    case win_in_item_crop_aspect:
        if (value >= 1 && value <= 6)
            choose_crop_aspect(value);
        break;
    case win_in_item_setting: edit_setting(); break;
    case win_in_item_changes:
        if (app_window_services().settings_edit_item)
            app_window_services().settings_edit_item();
        break;
    case win_in_item_destination:
        if (app_window_services().edit_destination)
            app_window_services().edit_destination();
        break;
    case win_in_item_interlaced: store_interlaced(value); break;
    default: break;
    }
}

void win_in_controls_create()
{
    win_in_state& s = win_in_now();
    const w32_hwnd window = win_native_of(s.window);
    // Leaves before making anything when there is no native window, no source, or a source of kind
    // 2.
    if (!window || !media_cur_source || media_cur_source->get_source_kind() == 2)
        return;
    if (controls_source_has_video()) {
        make_item(&s.view_popup, window, ditem_popup, 0, win_in_item_view_aspect, win_in_item_view_aspect);
        make_item(&s.crop_popup, window, ditem_popup, 0, win_in_item_crop_aspect, win_in_item_crop_aspect);
        make_item(&s.interlace_box, window, ditem_check_box, 0, 0, win_in_item_interlaced);
        show_choice(s.view_popup, s.view_aspect_item);
        show_choice(s.crop_popup, win_in_item_of_crop_aspect(s.crop_aspect.kind));
        // Read before the source is told: without a stored flag this answer comes from the source
        // itself. Setting it afterwards makes the check box and the source agree.
        const bool interlaced = item_interlaced();
        show_choice(s.interlace_box, interlaced ? 1 : 0);
        media_cur_source->set_interlaced(interlaced);
    }
    make_item(&s.setting_button, window, ditem_push_button, text_edit_button, 0, win_in_item_setting);
    make_item(&s.changes_button, window, ditem_push_button, text_edit_button, 0, win_in_item_changes);
    make_item(&s.destination_button, window, ditem_push_button, text_edit_button, 0, win_in_item_destination);
}

void win_in_controls_place(bool info_open)
{
    const win_in_state& s = win_in_now();
    const win_in_layout& l = s.layout;
    // Fixed offsets below the top of the info area: with info.top at 100 the rows start at 133,
    // 154 and 177.
    place(s.view_popup, 175, int16_t(l.info.top + 33), 120, 16);
    place(s.crop_popup, 175, int16_t(l.info.top + 54), 120, 16);
    place(s.interlace_box, 175, int16_t(l.info.top + 77), 12, 12);
    // Items in a closed info area are hidden but still placed, so they are in position when it
    // opens.
    for (int32_t item : {s.view_popup, s.crop_popup, s.interlace_box})
        if (item > 0 && ditem_get(item))
            ditem_show(item, info_open);
    // Keeps the buttons at the right side: in a window 300 wide they run from 254 to 289, leaving
    // 11 pixels.
    const int16_t left = int16_t(l.width - 46);
    place(s.setting_button, left, int16_t(l.setting.top + 1), 35, 16);
    place(s.changes_button, left, int16_t(l.changes.top + 1), 35, 16);
    place(s.destination_button, left, int16_t(l.destination.top + 1), 35, 16);
}

void win_in_controls_enable(bool active, bool busy)
{
    const win_in_state& s = win_in_now();
    for (int32_t item : {s.view_popup, s.crop_popup, s.interlace_box, s.setting_button, s.changes_button})
        if (item > 0 && ditem_get(item))
            ditem_enable(item, active);
    // The destination button alone also depends on busy: active and busy together leave the others
    // enabled and this one disabled.
    if (s.destination_button > 0 && ditem_get(s.destination_button))
        ditem_enable(s.destination_button, active && !busy);
}

void win_in_controls_dispose()
{
    win_in_state& s = win_in_now();
    if (const w32_hwnd window = win_native_of(s.window))
        ditem_dispose_window(window);
    // The ids are cleared even without a native window, so later calls to place or enable do not
    // reach for disposed items.
    s.view_popup = s.crop_popup = s.interlace_box = 0;
    s.setting_button = s.changes_button = s.destination_button = 0;
}
