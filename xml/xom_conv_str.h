// A NUL-terminated text kept in a character field of fixed width; nothing is ever written
// outside the field's max_length bytes.
#pragma once

#include "xml/xom_conv.h"

class xom_conv_str : public xom_conv {
public:
    xom_conv_str(int32_t offset, int32_t max_length, uint8_t enabled)
        : xom_conv(offset), max_length(max_length), enabled(enabled)
    {
    }

    // The field's bytes up to its first NUL, at most max_length of them; empty when off.
    void to_text(const void* record, kx_string& text) override;
    // At most max_length - 1 characters of the text (up to its first NUL), then a NUL; the
    // bytes after that NUL keep their values. Does nothing when off.
    void from_text(const kx_string& text, void* record) override;

private:
    int32_t max_length;
    uint8_t enabled;
};
