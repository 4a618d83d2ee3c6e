#include "xml/xml_enclosed_text.h"

#include "xml/xml_cdata.h"

#include <algorithm>
#include <cstring>

xml_enclosed_text::xml_enclosed_text(const kx_string& value) : xml_enclosed_item(value) {}

xml_enclosed_text::~xml_enclosed_text() = default;

void xml_enclosed_text::write(xml_out& out, int16_t indent) const
{
    // Nothing left to write would vanish on reading, and with it the item: an empty section
    // keeps its place.
    const char* p = value.c_str();
    bool all_left_out = std::all_of(p, p + std::strlen(p), [](char c) {
        return xml_is_forbidden_control(static_cast<unsigned char>(c));
    });
    if (all_left_out || xml_needs_cdata(value)) {
        xml_write_tabs(out, indent);
        xml_write_cdata_section(out, value);
        return;
    }
    xml_write_tabs(out, indent);
    xml_write_escaped(out, value);
}

bool xml_needs_cdata(const kx_string& text)
{
    return std::strpbrk(text.c_str(), "\t\r\n") != nullptr;
}
