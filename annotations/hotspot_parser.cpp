#include "annotations/hotspot_parser.h"

#include "annotations/hotspot_ano.h"
#include "annotations/hotspot_oval.h"
#include "annotations/hotspot_poly.h"
#include "annotations/hotspot_rect.h"
#include "xml/xml_tag.h"
#include "xml/xom_conv_generic.h"

#include <memory>

namespace {

using shape = hotspot_ano::hotspot_shape;

void append_coordinate(kx_string& text, int16_t value)
{
    kx_string number;
    xom_to_text(value, number);
    text += number;
}

// "top, left, bottom, right" for rectangles and ovals; "x,y, x,y" for polygons.
kx_string shape_text(const shape& s)
{
    kx_string text;
    if (s.get_kind() == 2) {
        const auto& p = dynamic_cast<const hotspot_ano::hotspot_poly&>(s);
        for (size_t i = 0; i < p.xs.size(); ++i) {
            if (i > 0)
                text += ", ";
            append_coordinate(text, p.xs[i]);
            text += ",";
            append_coordinate(text, p.ys[i]);
        }
        return text;
    }
    const auto& r = dynamic_cast<const hotspot_ano::hotspot_rect&>(s);
    for (int16_t v : {r.top, r.left, r.bottom, r.right}) {
        if (!text.empty())
            text += ", ";
        append_coordinate(text, v);
    }
    return text;
}

void write_shape(xml_tag* tag, const shape* s, const char* prefix)
{
    if (!s)
        return;
    static const char* const names[] = {"rectangle", "oval", "polygon"};
    int32_t kind = s->get_kind();
    if (kind < 0 || kind > 2)
        return;
    kx_string name(prefix);
    name += names[kind];
    tag->set_attribute(name, shape_text(*s));
}

// A moving read position in a shape text, so that reading costs time linear in the text.
struct shape_reader {
    const kx_string& text;
    int32_t at = 0;

    bool at_end() const { return at >= text.length(); }
    char peek() const { return text[at]; }
};

// Reads one coordinate at the reader's position the way every 16-bit field is read (white
// space, a sign, digits; nothing readable gives 0; the low 16 bits kept), then moves past the
// next comma, or to the end when there is none. The comma is thus the only separator and
// whatever follows a number before it is ignored: stored documents rely on this leniency, so
// a damaged value reads as zeros instead of being refused.
int16_t take_number(shape_reader& in, xom_conv& conv, bool drop = true)
{
    static const kx_string comma_text(",");
    int32_t comma = in.text.find(comma_text, in.at);
    int32_t end = comma < 0 ? in.text.length() : comma;
    int16_t value = 0;
    conv.from_text(in.text.substr(in.at, end - in.at), &value);
    if (drop)
        in.at = comma < 0 ? in.text.length() : comma + 1;
    return value;
}

// Four numbers in the order top, left, bottom, right; missing ones read as 0, more are ignored.
void fill_rect(hotspot_ano::hotspot_rect& r, shape_reader& in, xom_conv& conv)
{
    r.top = take_number(in, conv);
    r.left = take_number(in, conv);
    r.bottom = take_number(in, conv);
    r.right = take_number(in, conv, false);
}

// Pairs x, y until the text runs out or an empty item (a leading comma) ends it; an odd count
// leaves the last y 0, and text after the last comma makes one more point.
void fill_poly(hotspot_ano::hotspot_poly& p, shape_reader& in, xom_conv& conv)
{
    while (!in.at_end() && in.peek() != ',') {
        p.xs.push_back(take_number(in, conv));
        p.ys.push_back(take_number(in, conv));
    }
}

// A new shape from the first present of oval, rectangle and polygon (with the prefix); the
// later ones are not looked at. Null when none of the three attributes is there.
std::unique_ptr<shape> read_shape(xml_tag* tag, const char* prefix, xom_conv& conv)
{
    static const char* const order[] = {"oval", "rectangle", "polygon"};
    for (const char* word : order) {
        kx_string name(prefix);
        name += word;
        const xml_attribute* attribute = tag->find_attribute(name);
        if (!attribute)
            continue;
        shape_reader in{attribute->get_value()};
        if (word[0] == 'p') {
            auto p = std::make_unique<hotspot_ano::hotspot_poly>();
            fill_poly(*p, in, conv);
            return p;
        }
        std::unique_ptr<hotspot_ano::hotspot_rect> r;
        if (word[0] == 'o')
            r = std::make_unique<hotspot_ano::hotspot_oval>();
        else
            r = std::make_unique<hotspot_ano::hotspot_rect>();
        fill_rect(*r, in, conv);
        return r;
    }
    return nullptr;
}

hotspot_ano* hotspot_of(void* record)
{
    return static_cast<hotspot_ano*>(static_cast<media_ano*>(record));
}

}  // namespace

void hotspot_parser::read_hook(xml_tag* tag, void* record, int, kx_string&)
{
    hotspot_ano* h = hotspot_of(record);
    maml& children = h->get_children();
    children.read(tag, maml_format);
    h->set_flag(1);
    for (uint32_t i = 0; i < children.size(); ++i)
        children[i]->set_flag(2);
    // A shape attribute that is absent leaves the hotspot's shape as it was.
    xom_conv_generic<int16_t> conv(0);
    if (std::unique_ptr<shape> start = read_shape(tag, "", conv))
        h->set_shape(start.release());
    if (std::unique_ptr<shape> end = read_shape(tag, "end_", conv))
        h->set_end_shape(end.release());
}

// Writing sorts a child list flagged as unsorted, which is why the hotspot is not const here.
void hotspot_parser::write_hook(xml_tag* tag, const void* record, int, int, kx_string&)
{
    hotspot_ano* h = hotspot_of(const_cast<void*>(record));
    h->get_children().write(tag, maml_format);
    write_shape(tag, h->get_shape(), "");
    write_shape(tag, h->get_end_shape(), "end_");
}
