/*
 * Loads and stores the metadata texts of the edited setting, one group per item. Items 1 to 5 map
 * to fixed fields of the record, items 6 to 25 to its list of free entries, each a kind and a
 * text. Refresh decides from the output format whether a group is offered, then fills its controls
 * only if its check box is on. A change goes straight into the same record fields, so the next
 * refresh shows what was stored.
 */
#include "app/windows/settings/win_set_tab_metadata.h"

#include "app/windows/settings/win_set_panes.h"
#include "app/windows/settings/win_set_tab_output_fields.h"
#include "engine/media_out.h"
#include "settings/settings_defaults.h"
#include "settings/settings_metadata_kind.h"
#include "settings/settings_record.h"

#include <algorithm>

namespace fields = win_set_fields;

namespace {

constexpr int16_t metadata_tab = 11;
constexpr int16_t first_entry_item = 6;
constexpr int16_t last_item = 25;
constexpr int16_t always_offered_entries = 5;
constexpr int16_t free_kinds = 20;

char* fixed_text(settings_record& r, int16_t item)
{
    switch (item) {
    case 1: return r.metadata_title_value;
    case 2: return r.metadata_author_value;
    case 3: return r.metadata_copyright_value;
    case 4: return r.metadata_album_value;
    case 5: return r.metadata_software_value;
    default: return nullptr;
    }
}

// Indexed by item number, so slot 0 is only filler and the order must match the cases of
// fixed_text.
constexpr const char* fixed_names[] = {"", "title", "author", "copyright", "album", "software"};

}  // namespace

void win_set_metadata_refresh(int16_t item)
{
    if (item < 1 || item > last_item)
        return;
    settings_record& r = fields::edited();
    const uint8_t f = r.output_format;
    // A batch item is offered every group whatever its format; otherwise `q` limits a group to
    // QuickTime and `w` widens that to Real, ASF and Windows Media.
    const bool q = fields::target() == settings_sel_item || f == format_quicktime;
    const bool w = q || f == format_real || f == format_asf || f == format_windows_media;
    win_set_group_show(item, false);
    bool shown = false;
    if (item <= 3) {
        shown = w;
    } else if (item < first_entry_item) {
        shown = q;
    } else {
        // Item 6 is entry 0 and item 25 entry 19. Items 6 to 10 are offered even when empty; from
        // item 11 on, an entry needs both a type and a value to appear.
        const settings_metadata_entry& e = r.metadata_other[item - first_entry_item];
        const int16_t n = int16_t(item - first_entry_item + 1);
        shown = q && (n <= always_offered_entries || (e.type[0] && e.value[0]));
    }
    win_set_group_show(item, shown);
    const bool on = shown && fields::group_on(metadata_tab, item);
    win_set_controls_show(item, 1, 2, false);
    if (!on)
        return;
    if (item < first_entry_item) {
        fields::set_text(item, 1, fixed_text(r, item));
        win_set_controls_show(item, 1, 1, true);
        if (item >= 4)
            win_set_controls_show(item, 2, 2, fields::target() == settings_sel_item);
        return;
    }
    settings_metadata_entry& e = r.metadata_other[item - first_entry_item];
    // A kind outside 1 to 20 is pulled to the nearer end, and its name is written back, so the
    // record agrees with what the pop-up shows even if the user changes nothing.
    const int16_t kind = std::clamp<int16_t>(settings_annotation_kind_from_name(e.type), 1, free_kinds);
    settings_set_text(e.type, settings_annotation_kind_name(kind));
    fields::set_value(item, 1, kind);
    fields::set_text(item, 2, e.value);
    win_set_controls_show(item, 1, 2, true);
}

void win_set_metadata_changed(w32_hwnd, int32_t id, int32_t value)
{
    int16_t item = 0, control = 0;
    win_set_split_item_id(id, nullptr, &item, &control);
    settings_record& r = fields::edited();
    if (item >= 1 && item < first_entry_item && control == 1) {
        char* field = fixed_text(r, item);
        // The title field's size serves as the limit for all five texts, so the other four fields
        // must be at least as large.
        fields::store_text(item, 1, field, sizeof r.metadata_title_value, nullptr, fixed_names[item]);
    } else if (item >= first_entry_item && item <= last_item) {
        settings_metadata_entry& e = r.metadata_other[item - first_entry_item];
        if (control == 1 && value >= 1 && value <= free_kinds)
            settings_set_text(e.type, settings_annotation_kind_name(int16_t(value)));
        else if (control == 2)
            fields::store_text(item, 2, e.value, sizeof e.value, nullptr, "metadata text");
    }
    fields::update_tabs();
}
