/*
 * Writes a tag's attribute with its value escaped, since a bare quote would end it early; the name
 * goes out unchanged and must already be legal XML.
 */
#include "xml/xml_attribute.h"

#include <utility>

xml_attribute::xml_attribute(const kx_string& name, const kx_string& value)
    : xml_enclosed_item(value), name(name)
{
}

xml_attribute::xml_attribute(kx_string&& name, kx_string&& value)
    : xml_enclosed_item(std::move(value)), name(std::move(name))
{
}

xml_attribute::~xml_attribute() = default;

void xml_attribute::write(xml_out& out, int16_t) const
{
    out += ' ';
    xml_write_raw(out, name);
    out += "=\"";
    xml_write_escaped(out, value);
    out += '"';
}
