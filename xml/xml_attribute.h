// An attribute of a tag: a name and its value text.
#pragma once

#include "xml/xml_enclosed_item.h"

class xml_attribute : public xml_enclosed_item {
public:
    xml_attribute(const kx_string& name, const kx_string& value);
    // Takes over the buffers of both texts.
    xml_attribute(kx_string&& name, kx_string&& value);
    ~xml_attribute() override;

    // A space, the name, ="escaped value"; never indented.
    void write(xml_out& out, int16_t indent) const override;

    const kx_string& get_name() const { return name; }

private:
    kx_string name;
};
