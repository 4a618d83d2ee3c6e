// A comment item of a tag; counted among the tag's items only.
#pragma once

#include "xml/xml_enclosed_item.h"

class xml_comment : public xml_enclosed_item {
public:
    explicit xml_comment(const kx_string& value);
    ~xml_comment() override;

    // Indent tabs, "<!--", the value, "-->"; a space parts "--" and follows a last "-".
    void write(xml_out& out, int16_t indent) const override;
};
