// The generic value converter: a field of a plain type T converted by the pair
// xom_to_text(const T&, kx_string&) and xom_from_text(const kx_string&, T&). The integer
// types, float, kx_string and colour records (red, green, blue: unsigned 16-bit) have their
// pair here; another type joins the family by declaring its own pair before it is used (the
// annotation time does so next to its own class).
#pragma once

#include "xml/xom_conv.h"
#include "xml/xom_number.h"

#include <concepts>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The unsigned 32-bit member read as an unsigned number ("-1" reads as 4294967295, a number
// beyond the range as 4294967295); plain uint32_t fields are read as signed numbers whose
// bits are stored. The field itself is a uint32_t.
struct xom_ulong {
};

template <class T>
struct xom_field_of {
    using type = T;
};
template <>
struct xom_field_of<xom_ulong> {
    using type = uint32_t;
};

// Integers are written "%ld" after widening to a signed 32-bit value (unsigned 32-bit values
// of 2^31 or more are written negative) and read as signed decimals clamped to 32 bits, then
// cut to the field's width.
void xom_to_text(const char& value, kx_string& text);
void xom_to_text(const signed char& value, kx_string& text);
void xom_to_text(const unsigned char& value, kx_string& text);
void xom_to_text(const int16_t& value, kx_string& text);
void xom_to_text(const uint16_t& value, kx_string& text);
void xom_to_text(const int32_t& value, kx_string& text);
void xom_to_text(const uint32_t& value, kx_string& text);
void xom_to_text(const float& value, kx_string& text);
void xom_to_text(const kx_string& value, kx_string& text);

void xom_from_text(const kx_string& text, char& value);
void xom_from_text(const kx_string& text, signed char& value);
void xom_from_text(const kx_string& text, unsigned char& value);
void xom_from_text(const kx_string& text, int16_t& value);
void xom_from_text(const kx_string& text, uint16_t& value);
void xom_from_text(const kx_string& text, int32_t& value);
void xom_from_text(const kx_string& text, uint32_t& value);
void xom_from_text(const kx_string& text, float& value);
void xom_from_text(const kx_string& text, kx_string& value);

// A colour record: three unsigned 16-bit components named red, green and blue.
template <class T>
concept xom_rgb_record = requires(T& c) {
    { c.red } -> std::same_as<uint16_t&>;
    { c.green } -> std::same_as<uint16_t&>;
    { c.blue } -> std::same_as<uint16_t&>;
};

// "r, g, b" (comma and space) each by the unsigned 16-bit member.
void xom_rgb_to_text(uint16_t red, uint16_t green, uint16_t blue, kx_string& text);
// Red from the start, green after the first ",", blue after the next ","; a missing comma
// leaves its component 0.
void xom_rgb_from_text(const kx_string& text, uint16_t& red, uint16_t& green, uint16_t& blue);

template <xom_rgb_record T>
void xom_to_text(const T& value, kx_string& text)
{
    xom_rgb_to_text(value.red, value.green, value.blue, text);
}

template <xom_rgb_record T>
void xom_from_text(const kx_string& text, T& value)
{
    xom_rgb_from_text(text, value.red, value.green, value.blue);
}

template <class T>
class xom_conv_generic : public xom_conv {
public:
    using field_type = typename xom_field_of<T>::type;

    explicit xom_conv_generic(int32_t offset) : xom_conv(offset) {}
    static xom_conv_generic* create(int32_t offset) { return new xom_conv_generic(offset); }

    void to_text(const void* record, kx_string& text) override
    {
        if constexpr (std::is_trivially_copyable_v<field_type>) {
            field_type value;
            std::memcpy(&value, field(record), sizeof value);  // fields need not be aligned
            xom_to_text(value, text);
        } else {
            xom_to_text(*reinterpret_cast<const field_type*>(field(record)), text);
        }
    }

    void from_text(const kx_string& text, void* record) override
    {
        if constexpr (std::is_same_v<T, xom_ulong>) {
            uint32_t value = xom_number_read_unsigned(text.c_str());
            std::memcpy(field(record), &value, sizeof value);
        } else if constexpr (std::is_trivially_copyable_v<field_type>) {
            field_type value;
            std::memcpy(&value, field(record), sizeof value);  // members the text lacks stay
            xom_from_text(text, value);
            std::memcpy(field(record), &value, sizeof value);
        } else {
            xom_from_text(text, *reinterpret_cast<field_type*>(field(record)));
        }
    }
};
