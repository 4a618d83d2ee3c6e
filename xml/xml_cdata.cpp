/*
 * Writes a value as CDATA, filtering it into a temporary buffer before splitting it at each end
 * mark.
 */
#include "xml/xml_cdata.h"

#include <cstring>
#include <string_view>

xml_cdata::xml_cdata(const kx_string& value) : xml_enclosed_item(value) {}

xml_cdata::~xml_cdata() = default;

void xml_cdata::write(xml_out& out, int16_t indent) const
{
    xml_write_tabs(out, indent);
    xml_write_cdata_section(out, value);
}

void xml_write_cdata_section(xml_out& out, const kx_string& value)
{
    // Filtered first: a control character left out may bring "]]" and ">" together.
    xml_out kept;
    xml_write_content(kept, value);
    std::string_view rest(kept);
    out += "<![CDATA[";
    // The cut falls after the two brackets, so no section holds a whole end mark: a]]>b becomes
    // <![CDATA[a]]]]><![CDATA[>b]]>.
    for (size_t end = rest.find("]]>"); end != std::string_view::npos; end = rest.find("]]>")) {
        out.append(rest.substr(0, end + 2));
        out += "]]><![CDATA[";
        rest.remove_prefix(end + 2);
    }
    out.append(rest);
    out += "]]>";
}
