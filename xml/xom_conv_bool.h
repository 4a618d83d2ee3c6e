// A one-byte flag written as one of two texts ("True"/"False" in settings documents) and
// read as 1 only when the text equals the true text without regard to ASCII letter case.
#pragma once

#include "xml/xom_conv.h"

#include <type_traits>

template <class T = unsigned char>
class xom_conv_bool : public xom_conv {
    static_assert(std::is_same_v<T, unsigned char>, "flags are one unsigned byte");

public:
    xom_conv_bool(int32_t offset, const kx_string& true_text, const kx_string& false_text)
        : xom_conv(offset), true_text(true_text), false_text(false_text)
    {
    }
    static xom_conv_bool* create(int32_t offset, const kx_string& true_text, const kx_string& false_text)
    {
        return new xom_conv_bool(offset, true_text, false_text);
    }

    void to_text(const void* record, kx_string& text) override
    {
        text = *reinterpret_cast<const unsigned char*>(field(record)) != 0 ? true_text : false_text;
    }

    void from_text(const kx_string& text, void* record) override
    {
        kx_string given(text);
        kx_string wanted(true_text);
        given.to_lower();
        wanted.to_lower();
        *reinterpret_cast<unsigned char*>(field(record)) = given == wanted ? 1 : 0;
    }

private:
    kx_string true_text;
    kx_string false_text;
};
