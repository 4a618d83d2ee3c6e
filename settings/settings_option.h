// Option switches of the three setting copies, chosen by selector (0 current, 1 job, 2 batch
// item), the crop that the source window and the media layer use, and the table that names
// each option's element in a settings document.
#pragma once

#include <cstdint>

#include "settings/settings_record.h"

bool settings_option_is_on(uint8_t selector, uint8_t group, uint8_t item);
// Stores 1 for any non-zero `on` and 0 otherwise.
void settings_option_set(uint8_t selector, uint8_t group, uint8_t item, uint8_t on);

struct settings_crop_insets {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// Cropping is on in the batch item's copy, or else in the current copy.
bool settings_crop_is_on();
// The crop type (1 manual, 2 numeric) of the batch item's copy when its crop option is on,
// else of the current copy when its crop option is on, else 0.
uint8_t settings_crop_type();
// The crop rectangle by the same rule; false, with `out` untouched, when neither copy crops.
bool settings_crop_rect(settings_crop_insets& out);

// An option and the element that carries it in a settings document as the attribute
// "active"; `element` is null for an option that exists only in memory.
struct settings_option_element {
    uint8_t group;
    uint8_t item;
    const char* element;
};

// Every option of a setting, by group and item; 151 of them have an element.
const settings_option_element* settings_option_elements();
int32_t settings_option_elements_count();
// The element of (group, item), or null when it has none or is no option.
const char* settings_option_element_of(uint8_t group, uint8_t item);

// Option (5, 10) has no element of its own: the element "video_encode>keyframes>" carries
// option (5, 17), and (5, 10) follows it. A writer writes the element from (5, 17) alone; the
// settings parser's read hook calls this after the options are read, which gives (5, 10) the
// on byte of (5, 17) (and leaves (5, 10) alone when the document did not carry (5, 17)). So
// both survive a write and a read, as the defaults switch them on and off together.
void settings_option_follow_shared(settings_record& record);
