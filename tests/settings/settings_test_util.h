// Reading and writing a setting's fields by key path, through the field table, for tests.
#pragma once

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "settings/settings_defaults.h"
#include "settings/settings_fields.h"
#include "settings/settings_record.h"

namespace st {

// An unknown path records a non-fatal failure and still yields a usable reference, so the calling
// test runs on to its later checks.
inline const settings_field& field(const char* key_path)
{
    const settings_field* f = settings_field_find(key_path);
    if (!f)
        ADD_FAILURE() << "no field for " << key_path;
    // Static, because the returned reference must outlive this call; all failed lookups share this
    // one entry.
    static const settings_field none{};
    return f ? *f : none;
}

// The offset counts bytes from the start of the record, hence the cast to char before adding.
inline const char* at(const settings_record& r, int32_t offset)
{
    return reinterpret_cast<const char*>(&r) + offset;
}

inline char* at(settings_record& r, int32_t offset)
{
    return reinterpret_cast<char*>(&r) + offset;
}

// The value of a numeric field (element `index` of an array row), widened as its kind says.
inline double number(const settings_record& r, const settings_field& f, int index = 0)
{
    // The index is not checked against the field's count, so the caller must keep it in range.
    // With offset 40 and stride 4, index 2 reads at byte 48.
    const char* p = at(r, f.offset + index * f.stride);
    switch (f.conv) {
    case settings_conv::int_s8:
    case settings_conv::named_s8: {
        // The kind picks both size and sign: a byte 0xFF gives -1 here but 255 as int_u8. Copying
        // with memcpy avoids any demand on the field's alignment.
        int8_t v;
        std::memcpy(&v, p, 1);
        return v;
    }
    case settings_conv::int_u8:
    case settings_conv::named_u8:
    case settings_conv::flag: {
        uint8_t v;
        std::memcpy(&v, p, 1);
        return v;
    }
    case settings_conv::int_s16:
    case settings_conv::named_s16: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case settings_conv::int_u16: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case settings_conv::int_s32:
    case settings_conv::named_s32:
    // The stored integer comes back unscaled, so tests compare against the raw value.
    case settings_conv::tenk: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case settings_conv::int_u32: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case settings_conv::real_f32: {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    default:
        ADD_FAILURE() << f.key_path << " is not a number";
        return 0;
    }
}

inline double number(const settings_record& r, const char* key_path)
{
    return number(r, field(key_path));
}

// The length stops at the field's width, so text that fills the field with no terminator is not
// read past its end.
inline std::string text(const settings_record& r, const char* key_path)
{
    const settings_field& f = field(key_path);
    return std::string(at(r, f.offset), strnlen(at(r, f.offset), f.width));
}

// Fills every byte of a field with `byte`.
inline void fill(settings_record& r, const settings_field& f, uint8_t byte)
{
    // An array row is covered whole, including any gap between elements: stride 4 and count 3 give
    // 12 bytes.
    int32_t size = f.count > 1 ? f.stride * f.count : f.width;
    std::memset(at(r, f.offset), byte, size);
}

// Compares raw bytes rather than values, so 0.0 and -0.0 in a float field count as different.
inline bool same_bytes(const settings_record& a, const settings_record& b, const settings_field& f)
{
    int32_t size = f.count > 1 ? f.stride * f.count : f.width;
    return std::memcmp(at(a, f.offset), at(b, f.offset), size) == 0;
}

// Puts the three live copies back to a fresh state.
inline void reset_copies()
{
    g_settings_current.reset();
    g_settings_process.reset();
    g_settings_item.reset();
    settings_set_text(settings_current_name, "Untitled");
}

}  // namespace st
