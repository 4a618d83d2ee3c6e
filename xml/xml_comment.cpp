#include "xml/xml_comment.h"

xml_comment::xml_comment(const kx_string& value) : xml_enclosed_item(value) {}

xml_comment::~xml_comment() = default;

void xml_comment::write(xml_out& out, int16_t indent) const
{
    xml_write_tabs(out, indent);
    out += "<!--";
    // "--" may not stand inside a comment, nor "-" at its end: a space goes between, so the
    // comment cannot end early and every XML reader accepts it.
    xml_out kept;
    xml_write_content(kept, value);
    for (size_t i = 0; i < kept.size(); ++i) {
        out += kept[i];
        if (kept[i] == '-' && (i + 1 == kept.size() || kept[i + 1] == '-'))
            out += ' ';
    }
    out += "-->";
}
