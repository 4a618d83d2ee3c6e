#include "xml/xml_enclosed_item.h"

#include <cstring>
#include <utility>

xml_enclosed_item::xml_enclosed_item(const kx_string& value) : value(value) {}

xml_enclosed_item::xml_enclosed_item(kx_string&& value) : value(std::move(value)) {}

xml_enclosed_item::~xml_enclosed_item() = default;

void xml_enclosed_item::write(xml_out& out, int16_t) const
{
    xml_write_raw(out, value);
}

void xml_enclosed_item::set_value(const kx_string& text)
{
    value = text;  // kx_string assignment leaves a self-assignment alone
}

void xml_enclosed_item::set_value(kx_string&& text)
{
    value = std::move(text);  // kx_string's move assignment leaves a self-move alone
}

void xml_enclosed_item::append_value(const char* text, int32_t count)
{
    value.append(text, count);
}

void xml_enclosed_item::to_text(kx_string& out) const
{
    xml_out stream;
    write(stream, -1);
    size_t n = std::strlen(stream.c_str());
    out = kx_string(stream.data(), static_cast<int32_t>(n));
}

namespace {

// Length of the text up to its first NUL byte.
size_t text_length(const kx_string& text)
{
    return std::strlen(text.c_str());
}

}  // namespace

void xml_write_raw(xml_out& out, const kx_string& text)
{
    out.append(text.c_str(), text_length(text));
}

bool xml_is_forbidden_control(unsigned char c)
{
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

void xml_write_content(xml_out& out, const kx_string& text)
{
    const char* p = text.c_str();
    size_t n = text_length(text);
    for (size_t i = 0; i < n; ++i) {
        if (!xml_is_forbidden_control(static_cast<unsigned char>(p[i])))
            out += p[i];
    }
}

// A NUL inside a value would end the whole document when the stream is copied out, so a
// value is written only up to its first NUL, escaped or not.
void xml_write_escaped(xml_out& out, const kx_string& text)
{
    const char* p = text.c_str();
    size_t n = text_length(text);
    for (size_t i = 0; i < n; ++i) {
        switch (p[i]) {
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        default:
            if (!xml_is_forbidden_control(static_cast<unsigned char>(p[i])))
                out += p[i];
            break;
        }
    }
}

void xml_write_tabs(xml_out& out, int32_t indent)
{
    if (indent > 0)
        out.append(static_cast<size_t>(indent), '\t');
}
