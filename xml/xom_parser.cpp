/*
 * Moves data between a tag tree and the raw memory of a record, using byte offsets and converters
 * from a field map. Reading is led by the document: the walk builds a key path for what it meets
 * and looks it up. Writing is led by the map, which is run through field by field. Nested objects
 * go straight to the sub-parser's read_fields or write_fields, which call no hook, so the hooks
 * run from read_object and write_object alone.
 */
#include "xml/xom_parser.h"

#include "xml/xml_tag.h"
#include "xml/xom_conv.h"

#include <cstring>
#include <utility>

namespace {

// Address of element `index` of an array at `offset`, computed wide.
char* element(void* record, int64_t offset, int64_t index, int64_t stride)
{
    // With offset 16, stride 12 and index 2 the result lies 16 + 24 = 40 bytes into the record.
    return static_cast<char*>(record) + offset + index * stride;
}

const char* element(const void* record, int64_t offset, int64_t index, int64_t stride)
{
    return static_cast<const char*>(record) + offset + index * stride;
}

}  // namespace

// The caller's map still holds the same pointers afterwards and must not delete them.
xom_parser::xom_parser(const xom_field_map& fields) : map(fields) {}

xom_parser::~xom_parser()
{
    // The kind decides which member of the target is deleted. Two fields must not share a target,
    // or it would be deleted twice.
    for (auto& [key, f] : map) {
        switch (f.kind) {
        case xom_kind_value:
        case xom_kind_value_array:
            delete f.target.conv;
            break;
        case xom_kind_object:
        case xom_kind_object_array:
            delete f.target.sub_parser;
            break;
        default:
            break;  // a field of another kind keeps its target
        }
    }
}

void xom_parser::read_object(xml_tag* tag, void* record, const kx_string& prefix)
{
    // The hook gets a string of its own, so what it does to it cannot change the prefix used for
    // the fields.
    kx_string hook_prefix;
    read_hook(tag, record, 0, hook_prefix);
    read_fields(tag, record, prefix);
}

void xom_parser::write_object(xml_tag* tag, const void* record, int mode)
{
    write_fields(tag, record);
    kx_string hook_prefix;
    write_hook(tag, record, mode, 0, hook_prefix);
}

void xom_parser::read_hook(xml_tag*, void*, int, kx_string&) {}

void xom_parser::write_hook(xml_tag*, const void*, int, int, kx_string&) {}

// True when some key of the map begins with `prefix`. A subtree whose prefix leads to no key
// holds nothing to read, so the walk need not enter it; this keeps the walk's depth and its
// prefix texts bounded by the map, whatever the document's nesting.
bool xom_parser::leads_to_key(const kx_string& prefix) const
{
    // Keys beginning with the prefix sort directly from the prefix onwards, so checking the first
    // key not below it is enough. For "a>" the key "a>b<" is a hit, while "b<" means there is
    // none.
    auto candidate = map.lower_bound(prefix);
    if (candidate == map.end())
        return false;
    const kx_string& key = candidate->first;
    return key.length() >= prefix.length() &&
           std::memcmp(key.c_str(), prefix.c_str(), static_cast<size_t>(prefix.length())) == 0;
}

void xom_parser::read_fields(xml_tag* tag, void* record, kx_string prefix)
{
    // A key ends in "<" for an attribute, "&" for text and ">" for a child: attribute c of tag b
    // inside a is "a>b>c<". Keys of the first two sorts must belong to value fields, since conv is
    // used without a look at the kind.
    for (uint32_t i = 0; i < tag->attribute_count(); ++i) {
        xml_attribute* attribute = tag->get_attribute(static_cast<int32_t>(i));
        kx_string key(prefix);
        key += attribute->get_name();
        key += "<";
        auto f = map.find(key);
        if (f != map.end())
            f->second.target.conv->from_text(attribute->get_value(), record);
    }

    kx_string text_key(prefix);
    text_key += "&";
    auto text_field = map.find(text_key);
    if (text_field != map.end()) {
        // Each text item is converted into the same field, so a later one replaces an earlier one.
        for (uint32_t i = 0; i < tag->text_count(); ++i)
            text_field->second.target.conv->from_text(tag->get_text(static_cast<int32_t>(i))->get_value(), record);
    }

    for (uint32_t i = 0; i < tag->child_count(); ++i) {
        xml_tag* child = tag->get_child(static_cast<int32_t>(i));
        kx_string key(prefix);
        key += child->get_name();
        key += ">";
        if (!leads_to_key(key))
            continue;
        // Longer keys below this child address the same record. An object or array found under the
        // key itself is handled afterwards, by its sub-parser or item loop.
        read_fields(child, record, key);
        auto f = map.find(key);
        if (f == map.end())
            continue;
        switch (f->second.kind) {
        case xom_kind_object:
            // The sub-parser's keys are relative to its own tag, hence the empty prefix and the
            // shifted record.
            f->second.target.sub_parser->read_fields(child, static_cast<char*>(record) + f->second.offset, kx_string());
            break;
        case xom_kind_value_array:
            read_value_array(f->second, child, record);
            break;
        case xom_kind_object_array:
            read_object_array(f->second, child, record);
            break;
        default:
            break;
        }
    }
}

// Fills elements 0, 1, 2 ... from the item tags that hold a text; the record has `count`
// elements, so further item tags are passed over.
void xom_parser::read_value_array(const xom_field& f, xml_tag* container, void* record)
{
    // Counting starts afresh on each call, so a second container with the same key overwrites from
    // element 0.
    int32_t n = 0;
    for (uint32_t i = 0; i < container->child_count() && n < f.count; ++i) {
        xml_tag* item = container->get_child(static_cast<int32_t>(i));
        if (!(item->get_name() == f.item_name) || item->text_count() == 0)
            continue;
        // The converter receives a record base moved by n strides, without f.offset. Items "5",
        // one without text and "7" fill elements 0 and 1, because n advances only on a conversion.
        f.target.conv->from_text(item->get_text(0)->get_value(), element(record, 0, n, f.stride));
        ++n;
    }
}

void xom_parser::read_object_array(const xom_field& f, xml_tag* container, void* record)
{
    int32_t n = 0;
    for (uint32_t i = 0; i < container->child_count() && n < f.count; ++i) {
        xml_tag* item = container->get_child(static_cast<int32_t>(i));
        if (!(item->get_name() == f.item_name))
            continue;
        // Unlike in a value array, an empty item still takes up an element, which then keeps its
        // old values.
        f.target.sub_parser->read_fields(item, element(record, f.offset, n, f.stride), kx_string());
        ++n;
    }
}

// A value's text goes to its attribute or text item whole: the next field's text is a new one.
void xom_parser::write_fields(xml_tag* tag, const void* record)
{
    kx_string text;
    for (const auto& [key, f] : map) {
        switch (f.kind) {
        case xom_kind_value:
            f.target.conv->to_text(record, text);
            // An empty text writes nothing, so reading the tree back leaves that member as it was.
            if (!text.empty())
                tag->set_path(key, std::move(text));
            break;
        case xom_kind_object: {
            xml_tag* sub = tag->set_path(key, kx_string());
            f.target.sub_parser->write_fields(sub, static_cast<const char*>(record) + f.offset);
            break;
        }
        case xom_kind_value_array: {
            xml_tag* container = tag->set_path(key, kx_string());
            // All f.count elements are written, including those with an empty text.
            for (int32_t i = 0; i < f.count; ++i) {
                f.target.conv->to_text(element(record, 0, i, f.stride), text);
                container->add_child(f.item_name)->add_text(text);
            }
            break;
        }
        case xom_kind_object_array: {
            xml_tag* container = tag->set_path(key, kx_string());
            for (int32_t i = 0; i < f.count; ++i) {
                xml_tag* item = container->add_child(f.item_name);
                f.target.sub_parser->write_fields(item, element(record, f.offset, i, f.stride));
            }
            break;
        }
        default:
            break;
        }
    }
}
