// A signed 32-bit field holding a value times 10000 (four fixed decimals), written with up
// to four decimals and no trailing zeros ("29.97" for 299700).
#pragma once

#include "xml/xom_conv.h"

class xom_conv_fd : public xom_conv {
public:
    explicit xom_conv_fd(int32_t offset) : xom_conv(offset) {}

    void to_text(const void* record, kx_string& text) override;
    void from_text(const kx_string& text, void* record) override;
};
