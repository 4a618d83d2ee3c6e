#include "xml/xml_comment.h"

xml_comment::xml_comment(const kx_string& value) : xml_enclosed_item(value) {}

xml_comment::~xml_comment() = default;

void xml_comment::write(xml_out& out, int16_t indent) const
{
    xml_write_tabs(out, indent);
    out += "<!--";
    xml_write_raw(out, value);
    out += "-->";
}
