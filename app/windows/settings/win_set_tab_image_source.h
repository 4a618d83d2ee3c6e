// What the picture tabs (Image, Adjust, Begin & End) share: the edited setting, the reading of
// their number fields, and what they ask of the input window once it exists (the open source's
// picture and crop, the crop marquee, the time scale of its media view). Without the input
// window nothing is open: no picture, no marquee, and times are kept in thousandths.
#pragma once

#include "platform/quicktime/qt_types.h"
#include "settings/settings_record.h"

#include <cstdint>

struct win_set_picture_source {
    // The open source's picture size and the crop rectangle drawn on it by hand; false when no
    // source is open.
    bool (*picture)(int16_t* height, int16_t* width, qt_rect* manual_crop) = nullptr;
    // Shows `rect` (source pixels) as the input window's crop marquee.
    void (*set_marquee)(const qt_rect& rect) = nullptr;
    // The time scale of the media view the input window shows; 0 when it shows none.
    int32_t (*time_scale)() = nullptr;
};
// Null removes them.
void win_set_picture_source_install(const win_set_picture_source* source);
const win_set_picture_source& win_set_picture_source_installed();

// The setting the window edits: a batch item's own setting (target 2) or the current one.
settings_record& win_set_tab_edited();
bool win_set_tab_edits_item();

// The dialog item of a control of the built tab (0 when it does not exist).
int32_t win_set_tab_control(int16_t item, int16_t control);
// Reads a text field as a whole number. False when the field holds no number (nothing to store
// yet: the user is still typing); `*out` then unchanged.
bool win_set_tab_read_int(int16_t item, int16_t control, int32_t* out);
// Reads a number within lo..hi: a number outside it puts `restore` back into the field and
// answers false, so a value is never wrapped into the field it is stored in.
bool win_set_tab_read_in_range(int16_t item, int16_t control, int32_t lo, int32_t hi, int32_t restore,
                               int32_t* out);
void win_set_tab_set_int(int16_t item, int16_t control, int32_t n);
void win_set_tab_set_value(int16_t item, int16_t control, int32_t value);
void win_set_tab_set_text(int16_t item, int16_t control, const char* text);
// The group's check box is on (its option group is switched on).
bool win_set_tab_group_on(int16_t item);
