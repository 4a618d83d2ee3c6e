// A CDATA section of a tag: its value is written and read byte for byte.
#pragma once

#include "xml/xml_enclosed_item.h"

class xml_cdata : public xml_enclosed_item {
public:
    explicit xml_cdata(const kx_string& value);
    ~xml_cdata() override;

    // Indent tabs and the value as one CDATA section (split where it holds "]]>").
    void write(xml_out& out, int16_t indent) const override;
};

// Appends "<![CDATA[", the value, "]]>". Each "]]>" inside the value would end the section
// early, so it is written as "]]" + "]]><![CDATA[" + ">": adjacent sections, which the
// parser joins again.
void xml_write_cdata_section(xml_out& out, const kx_string& value);
