/*
 * Writes the text inside the input window's setting, changes and destination panels. The first two
 * are drawn only when open and given some height, as summary lines in the rectangle from
 * win_in_panel_summary_rect; the destination is wrapped word by word. Drawing is not a pure read:
 * showing the setting panel loads the entry's setting as the current one. The setting and changes
 * follow the item index passed in, while the destination follows the batch's current index.
 */
#include "app/windows/input/win_in_panels.h"

#include "app/shell/app_window_layer.h"
#include "app/windows/batch/win_process_summary.h"
#include "base/text_res.h"
#include "base/kx_string.h"
#include "batch/batch_queue.h"
#include "controls/gdi_colors.h"
#include "settings/settings_current.h"
#include "settings/settings_defaults.h"
#include "settings/settings_document.h"
#include "settings/settings_record.h"
#include "video/gdi_pictures.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int16_t text_no_setting = 4014;
constexpr int16_t text_default_folder = 6028;
constexpr int16_t text_destination_title = 4003;
constexpr int16_t panel_text_size = 10;
constexpr qt_rgb_color panel_ink{0x1111, 0x1111, 0x1111};

// Null for an index outside the batch. Otherwise it points at the batch's own entry, not a copy,
// so it should not be kept across changes to the batch.
const batch_entry* entry_at(int16_t index)
{
    return index >= 0 && index < g_batch.count() ? &g_batch.entries[size_t(index)] : nullptr;
}

qt_rect summary_box(const kx_rect& r) { return {r.top, r.left, r.bottom, r.right}; }

// The destination's words, broken between words from x 100 (or past the panel's bold title,
// which is wider than that in DejaVu Sans: 12-pixel bold, measured a size up for room) to
// width - 40.
void draw_destination(qt_gworld port, const win_in_panel& panel, int16_t width)
{
    const std::string text = win_in_destination_text(g_batch.current_index);
    if (text.empty() || panel.height <= 0)
        return;
    // A title 60 pixels wide gives 28 + 60 + 10 = 98, so the words start at 100; one 80 pixels
    // wide pushes them to 118.
    const int32_t left = std::max(100, 28 + gdi_string_width(text_res_get(text_destination_title), 13, true) + 10);
    const gdi_rect room{panel.top + 1, left, panel.top + panel.height - 6, width - 40};
    const auto measure = [](const std::string& s) {
        return gdi_string_width(s.c_str(), panel_text_size, false);
    };
    // A word whose baseline falls below the room is left out, so a long label is cut short instead
    // of running over the panel's lower edge.
    for (const gdi_word& word : gdi_wrap_words(text.c_str(), room, measure))
        if (word.baseline <= room.bottom)
            gdi_draw_string(port, word.x, word.baseline, word.text.c_str(), panel_text_size, false, panel_ink);
}

}  // namespace

std::string win_in_destination_text(int16_t index)
{
    const batch_entry* entry = entry_at(index);
    if (!entry)
        return {};
    // An empty label also gives the default folder's text, whatever the destination's kind.
    if (entry->destination.kind == batch_dest_default || !entry->destination.label[0])
        return text_res_get(text_default_folder);
    // The length is bounded by the field's size, so a label that fills it with no terminator is
    // not read past its end.
    return std::string(entry->destination.label, strnlen(entry->destination.label, sizeof entry->destination.label));
}

int16_t win_in_load_item_changes(int16_t index, settings_record& record)
{
    // The defaults are set before anything can return, so a bad index, a failed read or an empty
    // text returns 0 with the defaults in the record. Otherwise the result is that of
    // settings_from_document, and 0 means success.
    set_curr_deflt(record);
    record.dispose_handles();
    record.clear_options();
    kx_string text;
    if (!entry_at(index) || batch_get_item_modified_setting(index, text) != 0 || text.empty())
        return 0;
    bool modified = false;
    return settings_from_document(record, modified, text.c_str());
}

kx_rect win_in_panel_summary_rect(const win_in_panel& panel, int16_t width)
{
    // The panel's frame runs from x 8 to width - 8 and stops 4 above the next panel.
    return kx_rect{int16_t(panel.top + 2), 12, int16_t(panel.top + panel.height - 6), int16_t(width - 12)};
}

void win_in_draw_panel_contents(window_record* window, const win_in_layout& layout, int16_t item_index,
                                bool setting_open, bool changes_open)
{
    if (!window || !window->port)
        return;
    const int16_t width = int16_t(qt_rect_width(win_port_rect(window)));
    const batch_entry* entry = entry_at(item_index);
    if (setting_open && layout.setting.height > 0) {
        // With no entry, the name is built from "" and length 0, so it takes the same path as an
        // entry without a setting name. An empty name and a failed load both end in text 4014.
        const std::string name(entry ? entry->setting_name : "",
                               entry ? strnlen(entry->setting_name, sizeof entry->setting_name) : 0);
        // The entry's setting becomes the current one (nothing is loaded when it is already).
        if (!name.empty() && settings_load_for_item(item_index, name.c_str()) == 0)
            win_process_summary_draw(nullptr, window, summary_box(win_in_panel_summary_rect(layout.setting, width)), true,
                                     panel_ink);
        else
            gdi_draw_string(window->port, 28, layout.setting.top + 30, text_res_get(text_no_setting),
                            panel_text_size, false, panel_ink);
    }
    if (changes_open && layout.changes.height > 0 && entry) {
        // A copy of its own: the live item copy may be the one the settings window edits.
        static settings_record* changes = new settings_record;
        // The static record is created once and reused by later draws, which works because the
        // load resets it first. An item with no changes of its own shows the defaults' summary; a
        // failed load draws nothing.
        if (win_in_load_item_changes(item_index, *changes) == 0)
            win_process_summary_draw(changes, window, summary_box(win_in_panel_summary_rect(layout.changes, width)), true,
                                     panel_ink);
    }
    draw_destination(window->port, layout.destination, width);
}
