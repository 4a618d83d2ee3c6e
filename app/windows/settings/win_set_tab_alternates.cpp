/*
 * Links the controls of the alternates tab to the edited setting. Refreshing loads a group's
 * controls from the record, and a change stores the control's value with the opposite conversion
 * and then updates the visible tabs. The processor speed is the involved case: a typed field and a
 * pop-up show the same number, and each change to either one ends by rebuilding the pop-up from
 * the field. The path group also depends on the fallback group, so refreshing group 8 refreshes
 * group 7 too.
 */
#include "app/windows/settings/win_set_tab_alternates.h"

#include "app/services/app_prefs.h"
#include "app/windows/settings/win_set_panes.h"
#include "app/windows/settings/win_set_tab_output_fields.h"
#include "base/text_res.h"
#include "base/trace.h"
#include "controls/ditem.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fields = win_set_fields;

namespace {

constexpr int16_t alternates_tab = 10;
constexpr int16_t text_no_streaming_path = 1516;
constexpr int32_t alternate_speed_max = 32767;

constexpr struct {
    int32_t speed;
    int16_t text;
} alternate_speeds[] = {{100, 23277}, {200, 23278}, {300, 23279}, {400, 23280}, {500, 23281}};

// A whole decimal number from 0 to 32767, blanks around it allowed.
bool parse_speed(const std::string& text, int32_t* out)
{
    // strtol skips leading blanks and the loop below skips trailing spaces, so " 300 " gives 300.
    // An empty text, "300x", "-1" and "40000" are refused, and the caller's number is then left
    // untouched.
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE)
        return false;
    while (*end == ' ')
        ++end;
    if (*end != 0 || n < 0 || n > alternate_speed_max)
        return false;
    *out = int32_t(n);
    return true;
}

void set_popup(int16_t item, int16_t control, const std::vector<std::string>& entries, int16_t selected)
{
    const int32_t index = win_set_find_control(item, control);
    if (!index)
        return;
    // Each menu slot is 33 bytes and starts zeroed, so a shorter entry is already terminated after
    // the copy.
    std::vector<char> slots(entries.size() * 33, 0);
    auto* slot = reinterpret_cast<char(*)[33]>(slots.data());
    for (size_t i = 0; i < entries.size(); ++i)
        std::memcpy(slot[i], entries[i].data(), fields::utf8_fit(entries[i], 32));
    ditem_set_menu_items(index, int32_t(entries.size()), slot);
    ditem_set_value(index, selected);
}

void refresh_custom_path()
{
    const settings_record& r = fields::edited();
    // The path group is hidden while option 8 of this tab is on.
    const bool shown = !settings_option_is_on(fields::target(), 10, 8);
    win_set_group_show(7, shown);
    const bool on = shown && fields::group_on(alternates_tab, 7);
    if (on) {
        // The first case that applies wins: a notice when option 15 of tab 1 is off, then the
        // setting's own server address when it overrides the default, then the address from the
        // preferences.
        const char* text = !settings_option_is_on(fields::target(), 1, 15) ? text_res_get(text_no_streaming_path)
                           : r.output_set_server_url_override_default ? r.output_set_server_url_value
                                                                      : g_prefs.text(prefs_at_qt_server);
        fields::set_text(7, 1, text);
    }
    win_set_controls_show(7, 1, 1, on);
}

}  // namespace

std::vector<std::string> win_set_speed_menu_entries(int32_t speed, int16_t* selected)
{
    std::vector<std::string> entries;
    int16_t match = 0;
    for (size_t i = 0; i < std::size(alternate_speeds); ++i)
        if (alternate_speeds[i].speed == speed)
            match = int16_t(i + 1);
    char line[64];
    // A speed of 250 gives seven entries, "250", a separator and the five named ones, with the
    // first selected. A speed of 300 gives just the five, with the third selected.
    if (!match) {
        std::snprintf(line, sizeof line, "%ld", long(speed));
        entries.emplace_back(line);
        entries.emplace_back("-");
    }
    for (const auto& row : alternate_speeds) {
        std::snprintf(line, sizeof line, "%ld: %s", long(row.speed), text_res_get(row.text));
        entries.emplace_back(line);
    }
    if (selected)
        *selected = match ? match : 1;
    return entries;
}

void win_set_speed_menu()
{
    settings_record& r = fields::edited();
    int32_t speed = 0;
    // The entries are built from the field's text, not from the record, so a caller that changes
    // the speed must write the field first.
    if (!parse_speed(fields::text_of(5, 1), &speed)) {
        trace_printf("settings window: processor speed \"%s\" refused; %d kept", fields::text_of(5, 1).c_str(),
                     int(r.output_quicktime_alternate_processor_speed));
        speed = r.output_quicktime_alternate_processor_speed;
        fields::set_text(5, 1, std::to_string(speed).c_str());
    }
    int16_t selected = 0;
    const std::vector<std::string> entries = win_set_speed_menu_entries(speed, &selected);
    set_popup(5, 2, entries, selected);
}

void win_set_alternates_refresh(int16_t item)
{
    if (item < 1 || item > 8)
        return;
    settings_record& r = fields::edited();
    if (item == 7) {
        refresh_custom_path();
        return;
    }
    win_set_group_show(item, true);
    const bool on = fields::group_on(alternates_tab, item);
    if (on) {
        switch (item) {
        case 1: fields::set_value(1, 1, r.output_quicktime_alternate_connection_speed); break;
        // Some stored values are shifted against the 1-based menu entries: language 0 is entry 1,
        // quality 10 is entry 1 because the scale runs backwards, and version 3 is entry 1. The
        // change handler must undo exactly these shifts.
        case 2: fields::set_value(2, 1, r.output_quicktime_alternate_language_name + 1); break;
        case 3: fields::set_value(3, 1, r.output_quicktime_alternate_platform_operating_system); break;
        case 4: fields::set_value(4, 1, 11 - r.output_quicktime_alternate_quality_value); break;
        case 5:
            fields::set_text(5, 1, std::to_string(r.output_quicktime_alternate_processor_speed).c_str());
            win_set_speed_menu();
            break;
        case 6: fields::set_value(6, 1, r.output_quicktime_alternate_version_number - 2); break;
        default: break;
        }
    }
    const int16_t last = item == 5 ? 2 : item == 8 ? 5 : 1;
    win_set_controls_show(item, 1, last, on);
    if (item == 8)
        refresh_custom_path();
}

void win_set_alternates_changed(w32_hwnd, int32_t id, int32_t value)
{
    int16_t item = 0, control = 0;
    win_set_split_item_id(id, nullptr, &item, &control);
    settings_record& r = fields::edited();
    switch (item) {
    case 1: r.output_quicktime_alternate_connection_speed = value; break;
    case 2: r.output_quicktime_alternate_language_name = value - 1; break;
    case 3: r.output_quicktime_alternate_platform_operating_system = value; break;
    case 4: r.output_quicktime_alternate_quality_value = 11 - value; break;
    case 6: r.output_quicktime_alternate_version_number = value + 2; break;
    case 5: {
        int32_t speed = 0;
        if (control == 1) {
            // The speed is stored before the menu is rebuilt, and an unreadable text leaves the
            // record alone, so the rebuild can put the stored number back into the field.
            if (parse_speed(fields::text_of(5, 1), &speed))
                r.output_quicktime_alternate_processor_speed = int16_t(speed);
            win_set_speed_menu();
        } else if (control == 2) {
            char entry[128] = {};
            long chosen = 0;
            const int32_t index = win_set_find_control(5, 2);
            // The chosen speed is read from the start of the entry's text, so "300: ..." gives 300
            // whether or not the extra first entry is present. The separator holds no number, so
            // choosing it stores nothing and the rebuild restores the selection.
            if (index && ditem_popup_get_item_text(index, value, entry) == 0 && std::sscanf(entry, "%ld", &chosen) == 1 &&
                chosen >= 0 && chosen <= alternate_speed_max) {
                fields::set_text(5, 1, std::to_string(chosen).c_str());
                r.output_quicktime_alternate_processor_speed = int16_t(chosen);
            }
            win_set_speed_menu();
        }
        break;
    }
    default: break;
    }
    fields::update_tabs();
}
