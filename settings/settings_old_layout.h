// The fixed-field records that setting files of earlier versions hold in place of a settings
// document: the later 5,112-byte layout and the earlier 3,056-byte one (told apart by length
// alone), and their conversion into a settings_record. The 5,112-byte layout's fields are
// named by the key paths of the field table, so the conversion cannot drift from the record.
#pragma once

#include <cstdint>

#include "settings/settings_fields.h"
#include "settings/settings_record.h"

inline constexpr int32_t settings_old_5112_size = 5112;
inline constexpr int32_t settings_old_3056_size = 3056;
// Where a 3,056-byte record keeps its version number (signed 32-bit, little-endian).
inline constexpr int32_t settings_old_3056_version_at = 3052;

// Fills a 5,112-byte record with the defaults of that layout: the values a 3,056-byte record
// does not carry (every other byte is zero and is overwritten by the upgrade).
void settings_old_set_defaults(uint8_t* old_5112);

// Lifts the fields of a 3,056-byte record into a 5,112-byte one that holds the defaults; texts
// are cut to the room of their new place and always terminated.
void settings_upgrade_3056_fields(const uint8_t* old_3056, uint8_t* old_5112);

// Copies the fields of a 5,112-byte record into `record`; fields the layout does not reach
// keep their values (callers give the record the defaults first). Texts are read no further
// than their area in the layout and cut to the room of the record's field.
void settings_convert_old_fields(const uint8_t* old_5112, settings_record& record);

// One value of the 5,112-byte layout: where it lies, how many bytes the layout gives it, and
// the record field that receives it (by key path, or by offset for a value no key path
// carries). A text's size is its area in the layout.
struct settings_old_row {
    int32_t at;
    int32_t size;
    const char* key_path;  // null: `member` and `conv` name the record's value
    int32_t member;
    settings_conv conv;
};
const settings_old_row* settings_old_rows(int32_t* count);
