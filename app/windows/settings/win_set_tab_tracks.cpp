/*
 * Shows and stores, for each kind of source track, whether it is copied or processed and how it is
 * preloaded. A refresh picks one of three layouts from the edited setting's output format: AVI,
 * MPEG with Windows Media, or the rest. A change goes the other way: the control id is split,
 * fields_of gives pointers to the bytes to write, and the group is refreshed from the stored
 * result. Several groups share the same bytes, so the AVI groups and the QuickTime groups show one
 * stored choice in different layouts.
 */
#include "app/windows/settings/win_set_tab_tracks.h"

#include "app/shell/app_window_layer.h"
#include "app/windows/settings/win_set.h"
#include "app/windows/settings/win_set_panes.h"
#include "app/windows/settings/win_set_tab_output_fields.h"
#include "base/text.h"
#include "base/trace.h"
#include "controls/ditem.h"
#include "engine/media_out.h"
#include "platform/win/controls.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"

namespace fields = win_set_fields;

namespace {

constexpr int16_t tracks_tab = 2;
// The action byte is tested as bits, but the change handler stores just one of the two values, so
// choosing one button clears the other.
constexpr uint8_t track_copy = 1;
constexpr uint8_t track_process = 2;

// The action and preload bytes of items 2 to 11 (null where the kind has none).
struct track_fields {
    uint8_t* action;
    uint8_t* preload;
};

// Gives pointers into the record itself, so writing through them changes the setting. Items 12 and
// 13 share the video action byte with item 2, and item 14 shares the audio one with item 3. An
// item outside 2 to 14 gives two nulls, so a caller must test action before using it.
track_fields fields_of(settings_record& r, int16_t item)
{
    switch (item) {
    case 2: return {&r.tracks_video_tracks_action, &r.tracks_video_tracks_preload};
    case 3: return {&r.tracks_audio_tracks_action, &r.tracks_audio_tracks_preload};
    case 4: return {&r.tracks_text_tracks_action, &r.tracks_text_tracks_preload};
    case 5: return {&r.tracks_sprite_action, &r.tracks_sprite_preload};
    case 6: return {&r.tracks_threed_action, &r.tracks_threed_preload};
    case 7: return {&r.tracks_music_action, &r.tracks_music_preload};
    case 8: return {&r.tracks_mpeg_action, &r.tracks_mpeg_preload};
    case 9: return {&r.tracks_timecode_tracks_action, &r.tracks_timecode_preload};
    case 10: return {&r.tracks_other_tracks_1_action, &r.tracks_other_tracks_1_preload};
    case 11: return {&r.tracks_other_tracks_2_action, &r.tracks_other_tracks_2_preload};
    case 12:
    case 13: return {&r.tracks_video_tracks_action, nullptr};
    case 14: return {&r.tracks_audio_tracks_action, nullptr};
    default: return {nullptr, nullptr};
    }
}

uint32_t* type_of(settings_record& r, int16_t item)
{
    return item == 10 ? &r.tracks_other_tracks_1_type : item == 11 ? &r.tracks_other_tracks_2_type : nullptr;
}

// Reads an option of any tab from the setting, not from a built group: (1, 22) belongs to tab 1,
// (2, 1) to this tab.
bool tracks_option(int16_t group, int16_t item)
{
    return settings_option_is_on(fields::target(), uint8_t(group), uint8_t(item));
}

int32_t action_bit(uint8_t action, uint8_t which)
{
    return (action & which) ? 1 : 0;
}

// AVI: the video and audio streams' process and copy buttons, process first.
void refresh_avi(int16_t item)
{
    settings_record& r = fields::edited();
    // Item 13 falls through as hidden in the AVI layout, although fields_of knows it.
    const bool shown = item == 12 || item == 14;
    win_set_group_show(item, shown);
    const bool on = shown && fields::group_on(tracks_tab, item);
    if (on) {
        const uint8_t action = *fields_of(r, item).action;
        fields::set_value(item, 1, action_bit(action, track_process));
        fields::set_value(item, 2, action_bit(action, track_copy));
    }
    // Every control number up to 20 is hidden first, so none is left over from another format's
    // layout; then the two buttons come back if the group is on.
    win_set_controls_show(item, 1, 20, false);
    win_set_controls_show(item, 1, 2, on);
}

// MPEG and Windows Media: the video and audio groups without their controls, when the format
// carries the track at all.
void refresh_mpeg_or_wm(int16_t item, uint8_t f)
{
    const settings_record& r = fields::edited();
    // Windows Media always passes. MPEG-2 fails when the audio layer is 1, and MPEG-1 fails when
    // option 22 of tab 1 is on.
    const bool carries = f == format_windows_media || (f == format_mpeg2 && r.audio_encode_mpeg_layer != 1) ||
                         (f == ::format_mpeg1 && !tracks_option(1, 22));
    if (item == 2 || item == 3) {
        // Windows Media shows the video group but never the audio group here; for the MPEG formats
        // both follow the same condition.
        const bool shown = item == 3 && f == format_windows_media ? false : carries;
        win_set_group_show(item, shown);
        // Just one control can show in this layout: number 5 in the video group, number 4 in the
        // audio group.
        const int16_t last = item == 2 ? 5 : 4;
        win_set_controls_show(item, 1, 20, false);
        win_set_controls_show(item, last, last, shown && fields::group_on(tracks_tab, item));
        return;
    }
    win_set_group_show(item, false);
}

void refresh_other(int16_t item, uint8_t f)
{
    settings_record& r = fields::edited();
    // The per-track groups appear for QuickTime output only while group 1 of this tab is off;
    // group 1 itself always shows, so it can be switched back.
    const bool q = f == format_quicktime && !tracks_option(2, 1);
    if (item == 1) {
        win_set_group_show(1, true);
        return;
    }
    if (item >= 12) {
        win_set_group_show(item, false);
        win_set_controls_show(item, 1, 2, false);
        return;
    }
    win_set_group_show(item, q);
    const bool on = q && fields::group_on(tracks_tab, item);
    win_set_controls_show(item, 1, 20, false);
    const track_fields t = fields_of(r, item);
    // Item 9 has no process button, so its preload control is number 2 instead of 3.
    if (item == 9) {
        if (on) {
            fields::set_value(9, 1, action_bit(*t.action, track_copy));
            fields::set_value(9, 2, *t.preload);
        }
        win_set_controls_show(9, 1, 2, on);
        return;
    }
    if (on) {
        fields::set_value(item, 1, action_bit(*t.action, track_copy));
        // Item 7 has no process choice either, but keeps the usual numbering: control 2 is skipped
        // here and hidden again at the end, after the range that includes it was shown.
        if (item != 7)
            fields::set_value(item, 2, action_bit(*t.action, track_process));
        fields::set_value(item, 3, *t.preload);
        if (item == 2)
            fields::set_value(2, 4, r.output_quicktime_video_track_high_quality);
        if (uint32_t* type = type_of(r, item)) {
            // Four characters and the NUL.
            char text[5];
            fourcc_to_text(*type, text);
            fields::set_text(item, 4, text);
        }
    }
    // Items 2, 10 and 11 have a fourth control: the high-quality flag for video, the type field
    // for the two other-track groups.
    const int16_t last = item == 2 || item == 10 || item == 11 ? 4 : 3;
    win_set_controls_show(item, 1, last, on);
    if (item == 7)
        win_set_controls_show(7, 2, 2, false);
}

// The tracks_tab column, from the first tracks_tab's top-left down to the pane's bottom, drawn again
// without erasing it.
void invalidate_tab_column()
{
    window_record* window = win_set_now().window;
    if (!window)
        return;
    const gdi_rect& first = win_set_tab_at(1).rect;
    // qt_rect takes top, left, bottom, right, in that order, unlike the gdi_rect it is filled
    // from.
    const qt_rect r{int16_t(first.top), int16_t(first.left), int16_t(win_set_panes_host().pane.bottom),
                    int16_t(first.right)};
    win_invalidate_rect(window, r);
}

// Stores the typed type code, or puts the stored one back when the text cannot be a code. Short
// text is stored padded but not redrawn, so typing can go on.
void store_type(int16_t item)
{
    settings_record& r = fields::edited();
    uint32_t* type = type_of(r, item);
    const std::string text = fields::text_of(item, 4);
    uint32_t code = 0;
    if (!win_set_tracks_type_from_text(text, &code)) {
        trace_printf("settings window: track type \"%.*s\" refused (a character of more than one byte)",
                     int(fields::utf8_fit(text, 16)), text.c_str());
        win_set_tracks_refresh(item);
        return;
    }
    *type = code;
    // Text past four characters is replaced by the stored four, and the caret is set behind the
    // fourth, where typing had reached.
    if (text.size() > 4) {
        win_set_tracks_refresh(item);
        if (const int32_t index = win_set_find_control(item, 4))
            if (const ditem_rec* rec = ditem_get(index); rec && rec->control)
                w32_send_message(rec->control, EM_SETSEL, 4, 4);
    }
}

}  // namespace

// Builds the code from the low byte up: "vide" gives 0x65646976 and "ab" gives 0x20206261, the two
// blanks being 0x20. On refusal *type is left untouched, because it is written only after all four
// bytes passed.
bool win_set_tracks_type_from_text(const std::string& text, uint32_t* type)
{
    uint32_t code = 0;
    for (size_t i = 0; i < 4; ++i) {
        const uint8_t c = i < text.size() ? uint8_t(text[i]) : uint8_t(' ');
        if (c >= 0x80 || c == 0)
            return false;
        code |= uint32_t(c) << (8 * i);
    }
    *type = code;
    return true;
}

void win_set_tracks_refresh(int16_t item)
{
    if (item < 1 || item > 14)
        return;
    const uint8_t f = fields::edited().output_format;
    if (f == format_avi)
        refresh_avi(item);
    else if (f == ::format_mpeg1 || f == format_mpeg2 || f == format_windows_media)
        refresh_mpeg_or_wm(item, f);
    else
        refresh_other(item, f);
}

void win_set_tracks_changed(w32_hwnd, int32_t id, int32_t value)
{
    int16_t item = 0, control = 0;
    win_set_split_item_id(id, nullptr, &item, &control);
    settings_record& r = fields::edited();
    const track_fields t = fields_of(r, item);
    if (item >= 2 && item <= 11 && t.action) {
        if (item == 9) {
            // Item 9's first control can only set copy, so unlike its neighbours this group never
            // stores process.
            if (control == 1)
                *t.action = track_copy;
            else if (control == 2)
                *t.preload = uint8_t(value);
        } else if (control == 1) {
            *t.action = track_copy;
        } else if (control == 2) {
            *t.action = track_process;
        } else if (control == 3) {
            *t.preload = uint8_t(value);
        } else if (control == 4 && item == 2) {
            r.output_quicktime_video_track_high_quality = uint8_t(value);
        } else if (control == 4 && (item == 10 || item == 11)) {
            store_type(item);
        }
        // Items 10 and 11 refresh only for their buttons and preload. A refresh on every edit of
        // control 4 would rewrite the text while it is being typed; store_type does that itself
        // when needed.
        if ((item == 10 || item == 11) && control >= 1 && control <= 3)
            win_set_tracks_refresh(item);
    } else if (item >= 12 && item <= 14 && t.action) {
        // The AVI groups have process first and copy second, the reverse of items 2 to 11.
        if (control == 1)
            *t.action = track_process;
        else if (control == 2)
            *t.action = track_copy;
    }
    if (item == 2 || item == 3 || item == 8 || (item >= 12 && item <= 14))
        invalidate_tab_column();
    if (item != 10 && item != 11)
        win_set_tracks_refresh(item);
    fields::update_tabs();
}
