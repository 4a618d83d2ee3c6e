/*
 * Moves the 32-bit field through a local copy with memcpy, so its offset need not be aligned;
 * tenk_to_text and text_to_tenk do the conversion.
 */
#include "xml/xom_conv_fd.h"

#include "base/tenk.h"

#include <cstring>

void xom_conv_fd::to_text(const void* record, kx_string& text)
{
    int32_t value;
    std::memcpy(&value, field(record), sizeof value);
    char buffer[tenk_text_max];
    tenk_to_text(value, buffer);
    text = buffer;
}

void xom_conv_fd::from_text(const kx_string& text, void* record)
{
    int32_t value = text_to_tenk(text.c_str());
    std::memcpy(field(record), &value, sizeof value);
}
