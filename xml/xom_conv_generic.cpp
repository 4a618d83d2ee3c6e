/*
 * Gives the plain field types their text form by passing them to the xom_number functions, while
 * strings are copied unchanged. The integer types share one signed 32-bit writer and reader, so
 * width and sign are settled by the casts here. Colours are built from three unsigned 16-bit
 * conversions.
 */
#include "xml/xom_conv_generic.h"

void xom_to_text(const char& value, kx_string& text)
{
    // Plain char may be signed or unsigned depending on the platform; the cast makes byte 255 come
    // out as "-1" on both.
    xom_number_write(static_cast<signed char>(value), text);
}

void xom_to_text(const signed char& value, kx_string& text)
{
    xom_number_write(value, text);
}

void xom_to_text(const unsigned char& value, kx_string& text)
{
    xom_number_write(value, text);
}

void xom_to_text(const int16_t& value, kx_string& text)
{
    xom_number_write(value, text);
}

void xom_to_text(const uint16_t& value, kx_string& text)
{
    xom_number_write(value, text);
}

void xom_to_text(const int32_t& value, kx_string& text)
{
    xom_number_write(value, text);
}

void xom_to_text(const uint32_t& value, kx_string& text)
{
    // 4294967295 is written as "-1", which the matching reader turns back into the same bits.
    xom_number_write(static_cast<int32_t>(value), text);
}

void xom_to_text(const float& value, kx_string& text)
{
    xom_number_write_float(value, text);
}

void xom_to_text(const kx_string& value, kx_string& text)
{
    text = value;
}

// The 32-bit reading is cut to the field's width by keeping its low bits.
void xom_from_text(const kx_string& text, char& value)
{
    value = static_cast<char>(static_cast<uint8_t>(xom_number_read_signed(text.c_str())));
}

void xom_from_text(const kx_string& text, signed char& value)
{
    value = static_cast<signed char>(xom_number_read_signed(text.c_str()));
}

void xom_from_text(const kx_string& text, unsigned char& value)
{
    // "300" is stored as 44 and "-1" as 255.
    value = static_cast<unsigned char>(xom_number_read_signed(text.c_str()));
}

void xom_from_text(const kx_string& text, int16_t& value)
{
    value = static_cast<int16_t>(xom_number_read_signed(text.c_str()));
}

void xom_from_text(const kx_string& text, uint16_t& value)
{
    value = static_cast<uint16_t>(xom_number_read_signed(text.c_str()));
}

void xom_from_text(const kx_string& text, int32_t& value)
{
    value = xom_number_read_signed(text.c_str());
}

void xom_from_text(const kx_string& text, uint32_t& value)
{
    // Clamping comes before the cast, so "3000000000" stores 2147483647; values from 2^31 up are
    // reached only through negative text.
    value = static_cast<uint32_t>(xom_number_read_signed(text.c_str()));
}

void xom_from_text(const kx_string& text, float& value)
{
    value = xom_number_read_float(text.c_str());
}

void xom_from_text(const kx_string& text, kx_string& value)
{
    value = text;
}

void xom_rgb_to_text(uint16_t red, uint16_t green, uint16_t blue, kx_string& text)
{
    kx_string g, b;
    // Red replaces the old contents of text, so it must be written before the appends.
    xom_to_text(red, text);
    xom_to_text(green, g);
    xom_to_text(blue, b);
    text += ", ";
    text += g;
    text += ", ";
    text += b;
}

void xom_rgb_from_text(const kx_string& text, uint16_t& red, uint16_t& green, uint16_t& blue)
{
    // Each position is one past a comma, with 0 for none: "10, 20, 30" gives 3 and 7. The number
    // reader skips the space there and stops at the next comma.
    int32_t p1 = text.find(",", 0) + 1;
    int32_t p2 = p1 > 0 ? text.find(",", p1) + 1 : 0;
    const char* all = text.c_str();
    red = static_cast<uint16_t>(xom_number_read_signed(all));
    // With no comma the whole text is dropped, leaving the empty text (0).
    green = static_cast<uint16_t>(xom_number_read_signed(p1 > 0 ? all + p1 : ""));
    blue = static_cast<uint16_t>(xom_number_read_signed(p2 > 0 ? all + p2 : ""));
}
