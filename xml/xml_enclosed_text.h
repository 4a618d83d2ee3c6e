// A text item of a tag (character data between tags).
#pragma once

#include "xml/xml_enclosed_item.h"

class xml_enclosed_text : public xml_enclosed_item {
public:
    explicit xml_enclosed_text(const kx_string& value);
    ~xml_enclosed_text() override;

    // Indent tabs and the escaped value; a value holding a tab or a line break is written as
    // a CDATA section instead, because the parser drops those bytes from character data; so
    // is one with nothing to write.
    void write(xml_out& out, int16_t indent) const override;
};

// True when the text holds a tab, CR or LF before its first NUL: such a text only survives
// a write and a read inside a CDATA section.
bool xml_needs_cdata(const kx_string& text);
