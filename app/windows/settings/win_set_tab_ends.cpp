/*
 * Moves the fade, quality-frame, link and in/out point values between their controls and the
 * edited settings record. win_set_begin_end_changed splits a control id into group and control and
 * writes the new value to the record; win_set_begin_end_refresh goes the other way, filling one
 * group and deciding which of its controls show. A change that affects which controls are visible
 * calls restack, which refreshes the group and then resizes it, so the record must be written
 * first. Text that cannot be read leaves the stored value as it was.
 */
#include "app/windows/settings/win_set_tab_ends.h"

#include "app/windows/settings/win_set_panes.h"
#include "app/windows/settings/win_set_tab_image_source.h"
#include "base/format.h"
#include "base/text_res.h"
#include "controls/ditem.h"
#include "controls/shell_dialogs.h"
#include "engine/media_out.h"
#include "settings/settings_formats.h"

#include <cstring>
#include <limits>

namespace {

// These are the item numbers found in control ids. win_set_begin_end_refresh checks the range from
// the first to the last, so the values must stay contiguous with pane_video_fade first and
// pane_out last.
enum : int16_t {
    pane_video_fade = 1,
    pane_audio_fade,
    pane_hold,
    pane_quality_frames,
    pane_link,
    pane_in,
    pane_out,
};

// Stands in when the installed picture source offers no usable time scale.
constexpr int32_t default_scale = 1000;

// Whether the output of the edited setting can carry picture and sound; the refresh functions use
// it to show or hide whole groups.
struct availability {
    bool video;
    bool audio;
};

// For the real format the two tracks are treated differently below version 5: video is
// unavailable, while audio is available whatever the track bits say. From version 5 on the bits
// decide, so tracks == 2 gives video without audio.
availability available(const settings_record& s)
{
    switch (s.output_format) {
    case settings_fmt::quicktime:
        return {g_media_out.format_video, s.tracks_audio_tracks_action == 2 && s.option_is_on(2, 3)};
    case settings_fmt::real: {
        const bool v5 = s.output_real_compatibility_version >= 5;
        const int8_t tracks = s.output_real_stream_media_tracks;
        return {v5 && (tracks & 2) != 0, !(v5 && (tracks & 1) == 0)};
    }
    default: return {true, true};
    }
}

// The refresh comes first so that group_resize runs with the controls already shown or hidden to
// match the record.
void restack(int16_t item)
{
    win_set_begin_end_refresh(item);
    group_resize(item);
}

// A duration field in seconds with up to four decimals; a text that is no number is left for
// the user to finish.
void read_duration(int16_t item, int16_t control, int32_t* tenk)
{
    // A zero index means there is no such control. The value is read into a local, so a failed
    // read cannot disturb the stored duration.
    const int32_t index = win_set_tab_control(item, control);
    int32_t v = 0;
    if (index && ditem_edit_get_tenk(index, &v) == 0)
        *tenk = v;
}

settings_rgb to_setting(const ui_rgb& c)
{
    return {c.red, c.green, c.blue};
}

// The present colour is both the starting point and the fallback: the setting is overwritten only
// when color_pick returns 0.
void pick_colour(settings_rgb* colour, int16_t prompt_id)
{
    char prompt[text_res_buffer_size];
    text_res_get_into(prompt, prompt_id);
    ui_rgb chosen{colour->red, colour->green, colour->blue};
    if (color_pick(chosen, &chosen, prompt) == 0)
        *colour = to_setting(chosen);
}

// Choice 4 is the custom colour and opens the picker. The choice is stored before that, so
// cancelling the picker leaves 4 selected with the earlier colour. Values outside 1 to 4 are
// ignored.
void colour_chosen(int16_t* choice, settings_rgb* colour, int32_t value, int16_t prompt_id)
{
    if (value < 1 || value > 4)
        return;
    *choice = static_cast<int16_t>(value);
    if (value == 4)
        pick_colour(colour, prompt_id);
}

// The two switches restack because each governs the visibility of its own controls: 3 to 6 for the
// fade in, 7 to 10 for the fade out. The remaining cases only store a value, so the layout stays
// as it is.
void video_fade_changed(settings_record& s, int16_t control, int32_t value)
{
    switch (control) {
    case 1: s.begin_end_video_fade_in = value ? 1 : 0; restack(pane_video_fade); break;
    case 2: s.begin_end_video_fade_out = value ? 1 : 0; restack(pane_video_fade); break;
    case 4: colour_chosen(&s.begin_end_video_fade_from_color, &s.begin_end_video_fade_from_color_rgb, value, 23239); break;
    case 5: read_duration(pane_video_fade, 5, &s.begin_end_video_fade_in_duration); break;
    case 8: colour_chosen(&s.begin_end_video_fade_to_color, &s.begin_end_video_fade_to_color_rgb, value, 23240); break;
    case 9: read_duration(pane_video_fade, 9, &s.begin_end_video_fade_out_duration); break;
    default: break;
    }
}

// Follows the same pattern as the video fade, with control 1 revealing 3 and 4, and control 2
// revealing 5 and 6.
void audio_fade_changed(settings_record& s, int16_t control, int32_t value)
{
    switch (control) {
    case 1: s.begin_end_audio_fade_in = value ? 1 : 0; restack(pane_audio_fade); break;
    case 2: s.begin_end_audio_fade_out = value ? 1 : 0; restack(pane_audio_fade); break;
    case 3: read_duration(pane_audio_fade, 3, &s.begin_end_audio_fade_in_duration); break;
    case 5: read_duration(pane_audio_fade, 5, &s.begin_end_audio_fade_out_duration); break;
    default: break;
    }
}

void hold_changed(settings_record& s, int16_t control, int32_t value)
{
    switch (control) {
    case 1: s.begin_end_hold_first = value ? 1 : 0; restack(pane_hold); break;
    case 2: s.begin_end_hold_last = value ? 1 : 0; restack(pane_hold); break;
    case 3: read_duration(pane_hold, 3, &s.begin_end_hold_first_duration); break;
    case 5: read_duration(pane_hold, 5, &s.begin_end_hold_last_duration); break;
    default: break;
    }
}

// Only the type, control 5, calls for a restack, because the quality controls 3 and 4 are visible
// for type 2 alone.
void quality_frames_changed(settings_record& s, int16_t control, int32_t value)
{
    switch (control) {
    case 1: s.begin_end_video_high_quality_frames_first = value ? 1 : 0; break;
    case 2: s.begin_end_video_high_quality_frames_last = value ? 1 : 0; break;
    case 3: s.begin_end_video_high_quality_frames_quality = value; break;
    case 5:
        // The record keeps the type in an int8_t, so anything outside 0 to 127 is dropped before
        // the cast.
        if (value < 0 || value > std::numeric_limits<int8_t>::max())
            return;
        s.begin_end_video_high_quality_frames_type = static_cast<int8_t>(value);
        restack(pane_quality_frames);
        break;
    default: break;
    }
}

// The link is kept as typed, whole characters up to 255 bytes; it is never opened here.
void link_changed(settings_record& s)
{
    const int32_t index = win_set_tab_control(pane_link, 1);
    char text[256] = {};
    if (!index || ditem_edit_get_text(index, text) != 0)
        return;
    // Cutting at a whole character keeps a long link from ending in half a UTF-8 sequence.
    const size_t n = win_set_utf8_prefix(text, win_set_link_max);
    // The entire field is cleared first; otherwise a shorter link would be followed by the tail of
    // the previous one.
    std::memset(s.begin_end_end_frame_link_url, 0, sizeof s.begin_end_end_frame_link_url);
    std::memcpy(s.begin_end_end_frame_link_url, text, n);
}

// The source may be installed without a time_scale callback, or the callback may return zero or
// less; both cases fall back to default_scale.
int32_t time_scale()
{
    const win_set_picture_source& source = win_set_picture_source_installed();
    const int32_t scale = source.time_scale ? source.time_scale() : 0;
    return scale > 0 ? scale : default_scale;
}

// Handles both points, with the item choosing the stored field. An accepted time is stored in its
// normalised form while the edit keeps what was typed; a refused one leaves the record alone, so
// the old time can be put back in the field.
void point_changed(settings_record& s, int16_t item)
{
    char* stored = item == pane_in ? s.begin_end_in_point_time : s.begin_end_out_point_time;
    const int32_t index = win_set_tab_control(item, 1);
    char text[256] = {};
    if (!index || ditem_edit_get_text(index, text) != 0)
        return;
    if (!win_set_normal_time_code(text, time_scale(), stored))
        ditem_edit_set_text(index, stored);  // refused: the field shows the time kept
}

// ---- Refresh ----

int16_t colour_in_range(int16_t c)
{
    // Brings a stored choice into the range 1 to 4: 0 becomes 1, and 9 becomes 4.
    return c < 1 ? 1 : c > 4 ? 4 : c;
}

void set_duration(int16_t item, int16_t control, int32_t tenk)
{
    if (const int32_t index = win_set_tab_control(item, control))
        ditem_edit_set_tenk(index, tenk);
}

// Takes the record as non-const because it writes the corrected colour choices back. That happens
// only once the group is known to be on; the earlier exits hide the controls and leave the record
// untouched.
void refresh_video_fade(settings_record& s, availability a)
{
    if (!g_media_out.format_video) {
        win_set_controls_show(pane_video_fade, 1, 10, false);
        win_set_group_show(pane_video_fade, false);
        return;
    }
    win_set_group_show(pane_video_fade, a.video);
    if (!win_set_tab_group_on(pane_video_fade)) {
        win_set_controls_show(pane_video_fade, 1, 10, false);
        return;
    }
    s.begin_end_video_fade_from_color = colour_in_range(s.begin_end_video_fade_from_color);
    s.begin_end_video_fade_to_color = colour_in_range(s.begin_end_video_fade_to_color);
    win_set_tab_set_value(pane_video_fade, 1, s.begin_end_video_fade_in);
    win_set_tab_set_value(pane_video_fade, 2, s.begin_end_video_fade_out);
    win_set_tab_set_value(pane_video_fade, 4, s.begin_end_video_fade_from_color);
    win_set_tab_set_value(pane_video_fade, 8, s.begin_end_video_fade_to_color);
    set_duration(pane_video_fade, 5, s.begin_end_video_fade_in_duration);
    set_duration(pane_video_fade, 9, s.begin_end_video_fade_out_duration);
    win_set_controls_show(pane_video_fade, 1, 2, true);
    // Each detail block follows its own switch in the record, which is why the change handlers
    // store the switch before they restack.
    win_set_controls_show(pane_video_fade, 3, 6, s.begin_end_video_fade_in != 0);
    win_set_controls_show(pane_video_fade, 7, 10, s.begin_end_video_fade_out != 0);
}

void refresh_audio_fade(const settings_record& s, availability a)
{
    if (!g_media_out.format_audio) {
        win_set_controls_show(pane_audio_fade, 1, 6, false);
        win_set_group_show(pane_audio_fade, false);
        return;
    }
    win_set_group_show(pane_audio_fade, a.audio);
    if (!win_set_tab_group_on(pane_audio_fade)) {
        win_set_controls_show(pane_audio_fade, 1, 6, false);
        return;
    }
    win_set_tab_set_value(pane_audio_fade, 1, s.begin_end_audio_fade_in);
    win_set_tab_set_value(pane_audio_fade, 2, s.begin_end_audio_fade_out);
    set_duration(pane_audio_fade, 3, s.begin_end_audio_fade_in_duration);
    set_duration(pane_audio_fade, 5, s.begin_end_audio_fade_out_duration);
    win_set_controls_show(pane_audio_fade, 1, 2, true);
    win_set_controls_show(pane_audio_fade, 3, 4, s.begin_end_audio_fade_in != 0);
    win_set_controls_show(pane_audio_fade, 5, 6, s.begin_end_audio_fade_out != 0);
}

// Applies to QuickTime output only; for other formats the group is hidden before any value is
// loaded.
void refresh_quality_frames(const settings_record& s, availability a)
{
    if (s.output_format != settings_fmt::quicktime) {
        win_set_controls_show(pane_quality_frames, 1, 5, false);
        win_set_group_show(pane_quality_frames, false);
        return;
    }
    win_set_group_show(pane_quality_frames, a.video);
    if (!win_set_tab_group_on(pane_quality_frames)) {
        win_set_controls_show(pane_quality_frames, 1, 5, false);
        return;
    }
    win_set_tab_set_value(pane_quality_frames, 1, s.begin_end_video_high_quality_frames_first);
    win_set_tab_set_value(pane_quality_frames, 2, s.begin_end_video_high_quality_frames_last);
    win_set_tab_set_value(pane_quality_frames, 3, s.begin_end_video_high_quality_frames_quality);
    win_set_tab_set_value(pane_quality_frames, 5, s.begin_end_video_high_quality_frames_type);
    win_set_controls_show(pane_quality_frames, 1, 2, true);
    // Control 5 is shown on its own rather than as part of a range, because 3 and 4 before it
    // depend on the type.
    win_set_controls_show(pane_quality_frames, 5, 5, true);
    win_set_controls_show(pane_quality_frames, 3, 4, s.begin_end_video_high_quality_frames_type == 2);
}

// The link exists for QuickTime and real output. The edit is filled only when the group is on and
// video is available, and is hidden otherwise.
void refresh_link(const settings_record& s, availability a)
{
    if (s.output_format != settings_fmt::quicktime && s.output_format != settings_fmt::real) {
        win_set_controls_show(pane_link, 1, 1, false);
        win_set_group_show(pane_link, false);
        return;
    }
    win_set_group_show(pane_link, a.video);
    const bool on = win_set_tab_group_on(pane_link) && a.video;
    if (on) {
        char text[win_set_link_max + 1] = {};
        // strnlen limits the read even if the stored field has no terminator, and the zeroed
        // buffer has one byte more than can be copied, so the text handed on is always terminated.
        const size_t n = win_set_utf8_prefix(s.begin_end_end_frame_link_url,
                                             strnlen(s.begin_end_end_frame_link_url, sizeof text - 1));
        std::memcpy(text, s.begin_end_end_frame_link_url, n);
        win_set_tab_set_text(pane_link, 1, text);
    }
    win_set_controls_show(pane_link, 1, 1, on);
}

void refresh_point(const settings_record& s, int16_t item)
{
    win_set_group_show(item, true);
    const bool on = win_set_tab_group_on(item);
    if (on) {
        const char* stored = item == pane_in ? s.begin_end_in_point_time : s.begin_end_out_point_time;
        // The stored time takes up to 32 bytes. The extra zero byte ends the string even when all
        // of them are in use.
        char text[33] = {};
        std::memcpy(text, stored, strnlen(stored, 32));
        win_set_tab_set_text(item, 1, text);
    }
    win_set_controls_show(item, 1, 1, on);
}

}  // namespace

// Returns how many bytes of the text, at most max, can be kept without splitting its last UTF-8
// character. For "a" followed by the bytes C3 A9, a max of 2 ends on the lead byte C3, which needs
// two bytes, so the result is 1; a max of 3 keeps all three.
size_t win_set_utf8_prefix(const char* text, size_t max)
{
    const auto* b = reinterpret_cast<const unsigned char*>(text);
    const size_t n = strnlen(text, max);
    // The last character that starts before the cut is kept only when all its bytes fit (a
    // text read from a field may itself end inside a character).
    size_t i = n;
    // Steps back over continuation bytes to find the lead byte. Three are enough, as a UTF-8
    // character has no more than that after its lead.
    while (i > 0 && (b[i - 1] & 0xC0) == 0x80 && n - i < 3)
        --i;
    // With no lead byte before the cut, as after plain ASCII, there is no character to complete
    // and the full length stands.
    if (i == 0 || b[i - 1] < 0xC0)
        return n;
    const unsigned char lead = b[i - 1];
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    return i - 1 + length <= n ? n : i - 1;
}

// Parses the typed time and formats it again, so that different spellings of one time are stored
// alike. out must have room for 32 bytes and is written only on success, which point_changed
// relies on when it restores the old text.
bool win_set_normal_time_code(const char* typed, int32_t scale, char* out)
{
    int32_t t = 0;
    parse_timecode(typed, scale, &t);
    // A negative time and the largest int32_t value are both treated as no usable time.
    if (t < 0 || t == std::numeric_limits<int32_t>::max())
        return false;
    char text[format_text_max] = {};
    format_timecode_secs(t, scale, text, 0);
    // At most 31 characters are accepted, which leaves a terminator inside the 32-byte field.
    if (std::strlen(text) >= 32)
        return false;
    std::memset(out, 0, 32);
    std::memcpy(out, text, std::strlen(text));
    return true;
}

// The window handle is not needed, as the id alone identifies the group and the control. The
// record is fetched afresh for each change, so the value goes to whichever setting is being edited
// at that moment.
void win_set_begin_end_changed(w32_hwnd, int32_t id, int32_t value)
{
    int16_t item = 0, control = 0;
    win_set_split_item_id(id, nullptr, &item, &control);
    settings_record& s = win_set_tab_edited();
    switch (item) {
    case pane_video_fade: video_fade_changed(s, control, value); break;
    case pane_audio_fade: audio_fade_changed(s, control, value); break;
    case pane_hold: hold_changed(s, control, value); break;
    case pane_quality_frames: quality_frames_changed(s, control, value); break;
    case pane_link:
        if (control == 1)
            link_changed(s);
        break;
    case pane_in:
    case pane_out: point_changed(s, item); break;
    default: break;
    }
}

void win_set_begin_end_refresh(int16_t item)
{
    // Items outside the enum and groups that are not present are skipped. The range check also
    // means that the default case below can only be pane_in or pane_out.
    if (item < pane_video_fade || item > pane_out || !win_set_group_at(item))
        return;
    settings_record& s = win_set_tab_edited();
    const availability a = available(s);
    switch (item) {
    case pane_video_fade: refresh_video_fade(s, a); break;
    case pane_audio_fade: refresh_audio_fade(s, a); break;
    // The hold group is hidden for every output format, and its stored values are left as they
    // are.
    case pane_hold:
        win_set_controls_show(pane_hold, 1, 6, false);
        win_set_group_show(pane_hold, false);
        break;
    case pane_quality_frames: refresh_quality_frames(s, a); break;
    case pane_link: refresh_link(s, a); break;
    default: refresh_point(s, item); break;
    }
}
