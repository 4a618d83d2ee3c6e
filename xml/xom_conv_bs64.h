// A block of raw bytes of fixed length, written as "Base64:" and the block in the Base64
// alphabet, but with this system's own bit order: each group of three bytes is read as the
// little-endian number b0 + b1*2^8 + b2*2^16 and its four characters carry bits 0-5, 6-11,
// 12-17 and 18-23 in that order (so "abc" gives "hJ2Y"). Settings documents hold this form.
#pragma once

#include "xml/xom_conv.h"

class xom_conv_bs64 : public xom_conv {
public:
    xom_conv_bs64(int32_t offset, int32_t length) : xom_conv(offset), length(length) {}

    // Reads exactly `length` bytes of the block.
    void to_text(const void* record, kx_string& text) override;
    // Drops the first seven characters whatever they are (a shorter text changes nothing)
    // and decodes groups of four characters into the block, never past its `length` bytes
    // nor past the text's end; bytes the text does not reach keep their values.
    void from_text(const kx_string& text, void* record) override;

    // The most bytes from_text can store from `text`: 3 for each group of four characters
    // that begins after the prefix. A size stated next to such a text is checked against it
    // before it is trusted to size a block.
    static int64_t text_capacity(const kx_string& text);

    static char encode_char(uint8_t value);
    static uint8_t decode_char(char c);

private:
    void load_group(uint8_t s0, uint8_t s1, uint8_t s2, uint8_t s3);

    int32_t length;
    uint8_t group[3] = {0, 0, 0};  // the working bytes b0, b1, b2 of the group under way
};
