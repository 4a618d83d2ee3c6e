// The base of every item of the XML item tree (tags, attributes, texts, comments, CDATA
// sections): a value text and the virtual writer that turns the item into XML text.
#pragma once

#include "base/kx_string.h"

#include <cstdint>
#include <string>

// The writer's output text stream: a growable byte buffer that receives texts in order.
using xml_out = std::string;

class xml_enclosed_item {
public:
    explicit xml_enclosed_item(const kx_string& value);
    // Takes over the value's buffer instead of copying it.
    explicit xml_enclosed_item(kx_string&& value);
    virtual ~xml_enclosed_item();
    xml_enclosed_item(const xml_enclosed_item&) = delete;
    xml_enclosed_item& operator=(const xml_enclosed_item&) = delete;

    // Writes the item; a negative indent asks a tag for the whole-document form.
    virtual void write(xml_out& out, int16_t indent) const;

    const kx_string& get_value() const { return value; }
    void set_value(const kx_string& text);
    void set_value(kx_string&& text);
    // Appends to the value in place; the string's growth makes a run of appends linear.
    void append_value(const char* text, int32_t count);

    // Replaces `out` with this item written in the document form.
    void to_text(kx_string& out) const;

protected:
    kx_string value;
};

// Appends the text up to its first NUL byte, unchanged.
void xml_write_raw(xml_out& out, const kx_string& text);
// Control characters other than tab, CR and LF: no XML document may hold them, not even as
// character references, so the writer leaves them out of values.
bool xml_is_forbidden_control(unsigned char c);
// Appends the text up to its first NUL byte with the four entities &quot; &lt; &gt; &amp;,
// leaving out forbidden control characters.
void xml_write_escaped(xml_out& out, const kx_string& text);
// Appends comment or CDATA content up to its first NUL byte, unescaped, leaving out
// forbidden control characters.
void xml_write_content(xml_out& out, const kx_string& text);
// Appends `indent` tabs (none for 0 or less).
void xml_write_tabs(xml_out& out, int32_t indent);
// The line end of written documents.
inline constexpr const char* xml_line_end = "\r\n";
