#include "annotations/hotspot_parser.h"

#include "annotations/hotspot_ano.h"
#include "annotations/hotspot_oval.h"
#include "annotations/hotspot_poly.h"
#include "annotations/hotspot_rect.h"
#include "framework/xml_exception.h"
#include "xml/xml_tag.h"
#include "xml/xom_conv_generic.h"

#include <memory>
#include <vector>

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

[[noreturn]] void bad_shape(const kx_string& name, const kx_string& value, const char* why)
{
    KX_THROW(xml_exception, -36, "hotspot_parser", "hotspot_parser::read_hook: %s=\"%s\" %s", name.c_str(),
             value.c_str(), why);
}

// The comma-separated coordinates of a shape value: each item an optionally signed decimal
// number within 16 bits, blanks around it allowed. Anything else is refused rather than read
// as 0, so a damaged shape never passes for a real one.
std::vector<int16_t> coordinates(const kx_string& name, const kx_string& value)
{
    std::vector<int16_t> out;
    if (value.empty())
        return out;
    const char* p = value.c_str();
    for (;;) {
        while (*p == ' ')
            ++p;
        bool negative = false;
        if (*p == '+' || *p == '-')
            negative = *p++ == '-';
        if (*p < '0' || *p > '9')
            bad_shape(name, value, "holds an item that is not a number");
        int32_t n = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            n = n * 10 + (*p - '0');
            if (n > 32768)
                bad_shape(name, value, "holds a coordinate beyond 16 bits");
        }
        if (negative)
            n = -n;
        if (n > 32767)
            bad_shape(name, value, "holds a coordinate beyond 16 bits");
        out.push_back(static_cast<int16_t>(n));
        while (*p == ' ')
            ++p;
        if (*p == '\0')
            return out;
        if (*p != ',')
            bad_shape(name, value, "holds an item that is not a number");
        ++p;
    }
}

// The first present of oval, rectangle and polygon (with the prefix) becomes the shape; null
// when none is there.
std::unique_ptr<shape> read_shape(xml_tag* tag, const char* prefix)
{
    static const char* const order[] = {"oval", "rectangle", "polygon"};
    for (const char* word : order) {
        kx_string name(prefix);
        name += word;
        const xml_attribute* attribute = tag->find_attribute(name);
        if (!attribute)
            continue;
        const kx_string& value = attribute->get_value();
        std::vector<int16_t> n = coordinates(name, value);
        if (word[0] == 'p') {
            if (n.size() % 2 != 0)
                bad_shape(name, value, "has an odd number of coordinates");
            auto poly = std::make_unique<hotspot_ano::hotspot_poly>();
            for (size_t i = 0; i < n.size(); i += 2) {
                poly->xs.push_back(n[i]);
                poly->ys.push_back(n[i + 1]);
            }
            return poly;
        }
        if (n.size() != 4)
            bad_shape(name, value, "does not hold four coordinates");
        std::unique_ptr<hotspot_ano::hotspot_rect> r;
        if (word[0] == 'o')
            r = std::make_unique<hotspot_ano::hotspot_oval>();
        else
            r = std::make_unique<hotspot_ano::hotspot_rect>();
        r->top = n[0];
        r->left = n[1];
        r->bottom = n[2];
        r->right = n[3];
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
    std::unique_ptr<shape> start = read_shape(tag, "");
    std::unique_ptr<shape> end = read_shape(tag, "end_");
    if (start)
        h->set_shape(start.release());
    if (end)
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
