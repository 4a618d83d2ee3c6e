// The value converters of the object mapping: each turns one field of a record, found by
// its byte offset from the record base that every call receives, into its XML value text
// and back. Converters know nothing of XML (escaping belongs to the writer and parser) and
// report no errors: every text yields a value.
#pragma once

#include "base/kx_string.h"

#include <cstdint>

class xom_conv {
public:
    explicit xom_conv(int32_t offset) : offset(offset) {}
    virtual ~xom_conv() = default;
    xom_conv(const xom_conv&) = delete;
    xom_conv& operator=(const xom_conv&) = delete;

    // Replaces the whole of `text` (also with an empty text) with the field's text.
    virtual void to_text(const void* record, kx_string& text) = 0;
    // Sets the field from `text`; only the field's own bytes change.
    virtual void from_text(const kx_string& text, void* record) = 0;

    int32_t get_offset() const { return offset; }

protected:
    // Address of the field within the record.
    char* field(void* record) const { return static_cast<char*>(record) + offset; }
    const char* field(const void* record) const { return static_cast<const char*>(record) + offset; }

    int32_t offset;
};
