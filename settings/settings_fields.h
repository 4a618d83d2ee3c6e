// The table of a setting's stored fields: one row per key path (tag names closed by ">", the
// attribute name closed by "<"), with the field's byte offset in settings_record, its width,
// the kind of converter that turns it into document text and back, and its named values.
// The key-tree writer and reader, the settings parser and the conversion of older layouts all
// work from this one table.
#pragma once

#include <cstdint>
#include <string_view>

// How a field is spelled in a settings document.
enum class settings_conv : uint8_t {
    int_s8,     // plain numbers ("%ld" after widening to 32 bits)
    int_u8,
    int_s16,
    int_u16,
    int_s32,
    int_u32,
    real_f32,   // "%f"
    color_rgb,  // three unsigned 16-bit components joined by ", "
    flag,       // "True" / "False"
    named_s8,   // a name from the field's table, else the number
    named_u8,
    named_s16,
    named_s32,
    tenk,       // ten-thousandths: up to four decimals
    text,       // NUL-terminated characters; width is the size of the area
    block,      // "Base64:" and base64 text; width is the block's length
};

struct settings_named_value {
    const char* name;
    int32_t value;
};

// One row of the table. A one-value row has count 1; an array row (the QuickTime effects)
// holds `count` elements `stride` bytes apart, each written as a child tag `child_tag`.
struct settings_field {
    const char* key_path;
    int32_t offset;     // bytes from the start of settings_record
    int32_t width;      // bytes of the field (of one element for an array row)
    settings_conv conv;
    const settings_named_value* names;  // null unless conv is a named kind
    int32_t name_count;
    int32_t count;
    int32_t stride;
    const char* child_tag;
};

// The rows in record order. Every key path has one row except the QuickTime-effects group
// path, which has two (the enabled flags, then the effect types).
const settings_field* settings_fields_table();
int32_t settings_fields_count();

// The first row of a key path, or null. Exact and case-sensitive.
const settings_field* settings_field_find(std::string_view key_path);

// Bytes a converter kind reads and writes for one value; 0 for text and block (any size).
int32_t settings_conv_width(settings_conv conv);
