/*
 * Drives xom_parser over a map from path keys to record fields, writing records into an xml_tag
 * tree and reading them back. A key names the tags on the way, each closed by ">", and ends in
 * "name<" for an attribute, ">&" for a tag's text, or ">" for a nested object or an array
 * container. Converters handle single values, sub-parsers handle nested points. The tests cover
 * output order, round trips, missing and surplus input, array limits, deep documents and the order
 * of hooks. No two parsers here are given the same converter or sub-parser pointers.
 */
#include "xml/xml_tag.h"
#include "xml/xom_conv_bs64.h"
#include "xml/xom_conv_str.h"
#include "xml/xom_make_conv.h"
#include "xml/xom_parser.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

struct point {
    int16_t x;
    int16_t y;
};

// The field other lies just behind corners, so an item written past the third corner would run
// into it; the array test relies on this order.
struct record {
    int32_t number;
    unsigned char flag;
    char name[16];
    uint16_t values[4];
    point origin;
    point corners[3];
    int32_t other;
    uint8_t sub[5];
};

// Turns each CR LF pair into '|' so that expected documents fit in one-line literals. A lone CR or
// LF stays visible as a difference.
std::string document(const xml_tag& root)
{
    kx_string text;
    root.to_text(text);
    std::string s(text.c_str());
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            out += '|';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Offsets are relative to a point, not to the record, so the same map shape serves the origin and
// every corner. Each call returns a new parser, which the caller hands to one field.
xom_parser* point_parser()
{
    xom_field_map m;
    m["x<"] = xom_field(offsetof(point, x), xom_conv_generic<int16_t>::create(offsetof(point, x)));
    m["y<"] = xom_field(offsetof(point, y), xom_conv_generic<int16_t>::create(offsetof(point, y)));
    return new xom_parser(m);
}

// A map with every kind of field; keys chosen so that their byte order shows.
xom_field_map record_map()
{
    xom_field_map m;
    // The offset is given twice: once to the field and once to the converter, which applies its
    // own to the record it receives.
    m["b>number<"] = xom_field(offsetof(record, number), xom_conv_generic<int32_t>::create(offsetof(record, number)));
    m["a>flag<"] = xom_field(offsetof(record, flag), xom_conv_bool<unsigned char>::create(offsetof(record, flag), "True", "False"));
    m["B>name>&"] = xom_field(offsetof(record, name), new xom_conv_str(offsetof(record, name), 16, 1));
    m["list>"] = xom_field(offsetof(record, values), 4, sizeof(uint16_t), "v", xom_conv_generic<uint16_t>::create(offsetof(record, values)));
    // An object field has no converter. Its offset leads to the nested struct, and the sub-parser
    // then works from there.
    xom_field origin;
    origin.offset = offsetof(record, origin);
    origin.kind = xom_kind_object;
    origin.target.sub_parser = point_parser();
    m["origin>"] = origin;
    xom_field corners;
    corners.offset = offsetof(record, corners);
    corners.count = 3;
    // The step in bytes from one array element to the next; the sub-parser is applied at offset,
    // offset + 4 and offset + 8, as a point is two 16-bit numbers.
    corners.stride = sizeof(point);
    corners.item_name = "corner";
    corners.kind = xom_kind_object_array;
    corners.target.sub_parser = point_parser();
    m["shape>"] = corners;
    m["\xc3\xa9t\xc3\xa9<"] = xom_field(offsetof(record, other), xom_conv_generic<int32_t>::create(offsetof(record, other)));
    m["b>sub<"] = xom_field(offsetof(record, sub), new xom_conv_bs64(offsetof(record, sub), 5));
    return m;
}

record sample()
{
    record r{};
    r.number = -12;
    r.flag = 1;
    std::snprintf(r.name, sizeof r.name, "A & B");
    r.values[0] = 1;
    r.values[1] = 2;
    r.values[2] = 65535;
    r.values[3] = 0;
    r.origin = {3, -4};
    r.corners[0] = {1, 2};
    r.corners[1] = {3, 4};
    r.corners[2] = {5, 6};
    r.other = 7;
    for (int i = 0; i < 5; ++i)
        r.sub[i] = static_cast<uint8_t>(0x61 + i);
    return r;
}

// Tags stand in byte order of the keys, upper case before lower case, so "B" precedes "a". The
// five bytes "abcde" need two groups, the second padded with one "=". The last line only holds a
// place, which the writing test moves into an attribute of "r".
const char* const sample_document =
    "<?xml version=\"1.0\"?>|<r>|"
    "\t<B>|\t\t<name>A &amp; B</name>|\t</B>|"
    "\t<a flag=\"True\"/>|"
    "\t<b number=\"-12\" sub=\"Base64:hJ2YkVG=\"/>|"
    "\t<list>|\t\t<v>1</v>|\t\t<v>2</v>|\t\t<v>65535</v>|\t\t<v>0</v>|\t</list>|"
    "\t<origin x=\"3\" y=\"-4\"/>|"
    "\t<shape>|\t\t<corner x=\"1\" y=\"2\"/>|\t\t<corner x=\"3\" y=\"4\"/>|\t\t<corner x=\"5\" y=\"6\"/>|\t</shape>|"
    "\t<\xc3\xa9t\xc3\xa9/>|"
    "</r>|";

}  // namespace

TEST(xom_parser, writes_fields_in_key_byte_order)
{
    record r = sample();
    xml_tag root("", nullptr);
    xom_parser parser(record_map());
    parser.write_object(root.add_child("r"), &r, 1);
    // The last key is an attribute of the tag itself, written on the tag "r" by its path.
    std::string expected(sample_document);
    expected.replace(expected.find("<r>"), 3, "<r \xc3\xa9t\xc3\xa9=\"7\">");
    expected.erase(expected.find("\t<\xc3\xa9t\xc3\xa9/>|"), std::string("\t<\xc3\xa9t\xc3\xa9/>|").size());
    EXPECT_EQ(document(root), expected);
}

TEST(xom_parser, reads_back_what_it_wrote)
{
    record r = sample();
    xml_tag root("", nullptr);
    {
        // The inner scope destroys the writing parser before the tree is used, so the tree must
        // not depend on it.
        xom_parser parser(record_map());
        parser.write_object(root.add_child("r"), &r, 0);
    }
    kx_string text;
    root.to_text(text);
    xml_tag back("", nullptr);
    back.parse(text.c_str(), 0);
    record read{};
    xom_parser parser(record_map());
    parser.read_object(back.find_child("r"), &read, kx_string());
    EXPECT_EQ(read.number, -12);
    EXPECT_EQ(read.flag, 1);
    EXPECT_STREQ(read.name, "A & B");
    EXPECT_EQ(std::vector<uint16_t>(read.values, read.values + 4), std::vector<uint16_t>({1, 2, 65535, 0}));
    EXPECT_EQ(read.origin.x, 3);
    EXPECT_EQ(read.origin.y, -4);
    EXPECT_EQ(read.corners[2].x, 5);
    EXPECT_EQ(read.corners[2].y, 6);
    EXPECT_EQ(read.other, 7);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read.sub), 5), "abcde");
}

TEST(xom_parser, empty_texts_write_nothing_and_absent_items_leave_fields)
{
    xom_field_map m;
    // The field's own offset is 0 here while the converter carries the real one, and the values
    // still land correctly: for a single value the converter's offset decides.
    m["a>b>name<"] = xom_field(0, new xom_conv_str(offsetof(record, name), 16, 1));
    m["c>number<"] = xom_field(0, xom_conv_generic<int32_t>::create(offsetof(record, number)));
    record r{};
    r.number = 5;
    xml_tag root("", nullptr);
    xom_parser(m).write_object(&root, &r, 0);
    // The empty name yields no text, so neither "a" nor "b" is created on its path.
    EXPECT_EQ(document(root), "<?xml version=\"1.0\"?>|<c number=\"5\"/>|");

    xom_field_map again;
    again["a>b>name<"] = xom_field(0, new xom_conv_str(offsetof(record, name), 16, 1));
    again["c>number<"] = xom_field(0, xom_conv_generic<int32_t>::create(offsetof(record, number)));
    std::snprintf(r.name, sizeof r.name, "kept");
    r.number = 0;
    // The tree has no "a" tag, so the name keeps its value, while number is restored from 0 to 5.
    xom_parser(again).read_object(&root, &r, kx_string());
    EXPECT_STREQ(r.name, "kept");
    EXPECT_EQ(r.number, 5);
}

TEST(xom_parser, reading_follows_document_order_and_the_last_value_stands)
{
    // The b tag inside x has the path "x>b>", which matches no key, so 99 is ignored, as is the
    // unknown attribute. Plain text and CDATA are separate pieces and each overwrites the field,
    // hence "three" and not "twothree".
    const char* text =
        "<r><b number=\"1\"/><x><b number=\"99\"/></x><b number=\"2\" unknown=\"u\"/>"
        "<B><name>one</name><name>two<![CDATA[three]]></name></B></r>";
    xml_tag doc("", nullptr);
    doc.parse(text, 0);
    record r{};
    xom_parser parser(record_map());
    parser.read_object(doc.find_child("r"), &r, kx_string());
    EXPECT_EQ(r.number, 2);
    EXPECT_STREQ(r.name, "three");
}

// The record holds `count` elements: item tags past them are passed over, never written past
// the array.
TEST(xom_parser, arrays_fill_from_matching_items_and_stop_at_count)
{
    // Neither the w tag nor the empty v tag uses up an element: 11 lands in the second one, and
    // the first two of the 77s fill the rest.
    std::string text = "<r><list><v>10</v><w>99</w><v/><v>11</v>";
    for (int i = 0; i < 50; ++i)
        text += "<v>77</v>";
    text += "</list><shape><corner x=\"1\"/><other x=\"9\"/><corner y=\"2\"/>";
    for (int i = 0; i < 50; ++i)
        text += "<corner x=\"88\" y=\"88\"/>";
    text += "</shape></r>";
    xml_tag doc("", nullptr);
    doc.parse(text.c_str(), 0);
    record r{};
    r.other = 1234;
    // With -1 set beforehand, an attribute missing from a corner shows as an untouched coordinate.
    // The other tag is skipped, so the corner with only a y becomes the second element.
    for (auto& c : r.corners)
        c = {-1, -1};
    xom_parser parser(record_map());
    parser.read_object(doc.find_child("r"), &r, kx_string());
    EXPECT_EQ(std::vector<uint16_t>(r.values, r.values + 4), std::vector<uint16_t>({10, 11, 77, 77}));
    EXPECT_EQ(r.corners[0].x, 1);
    EXPECT_EQ(r.corners[0].y, -1);
    EXPECT_EQ(r.corners[1].x, -1);
    EXPECT_EQ(r.corners[1].y, 2);
    EXPECT_EQ(r.corners[2].x, 88);
    EXPECT_EQ(r.other, 1234);
}

TEST(xom_parser, fewer_items_than_count_leave_the_rest)
{
    xml_tag doc("", nullptr);
    doc.parse("<r><list><v>5</v></list></r>", 0);
    record r{};
    r.values[1] = 42;
    xom_parser(record_map()).read_object(doc.find_child("r"), &r, kx_string());
    EXPECT_EQ(r.values[0], 5);
    EXPECT_EQ(r.values[1], 42);
}

TEST(xom_parser, arrays_are_written_as_count_items_even_into_a_filled_container)
{
    record r = sample();
    xml_tag root("", nullptr);
    xom_parser(record_map()).write_object(&root, &r, 0);
    xom_parser(record_map()).write_object(&root, &r, 0);
    // Both writes share one container found by its path, but items are appended: 2 * 4 values and
    // 2 * 3 corners.
    EXPECT_EQ(root.find_child("list")->child_count(), 8u);
    EXPECT_EQ(root.find_child("shape")->child_count(), 6u);
}

// A document nested as deeply as the parser allows, on a path that leads to no key, costs
// the reader no depth: it does not enter subtrees that hold nothing of the map.
TEST(xom_parser, deep_documents_off_the_map_are_passed_over)
{
    std::string text = "<r>";
    // Long names make the path itself expensive: 900 levels of 2001 characters add up to about 1.8
    // million at the bottom. The b tag after them must still be read.
    for (int i = 0; i < 900; ++i)
        text += "<" + std::string(2000, 'n') + ">";
    for (int i = 0; i < 900; ++i)
        text += "</" + std::string(2000, 'n') + ">";
    text += "<b number=\"3\"/></r>";
    xml_tag doc("", nullptr);
    doc.parse(text.c_str(), static_cast<int32_t>(text.size()));
    record r{};
    xom_parser(record_map()).read_object(doc.find_child("r"), &r, kx_string());
    EXPECT_EQ(r.number, 3);
}

namespace {

// Records the order in which hooks and fields run.
class tracing_parser : public xom_parser {
public:
    // Keeps a reference, so the string must outlive the parser. The test also lets the converter
    // append to it, which puts hooks and fields into one sequence.
    tracing_parser(const xom_field_map& m, std::string& trace) : xom_parser(m), trace(trace) {}
    void read_hook(xml_tag* tag, void*, int depth, kx_string& prefix) override
    {
        trace += "read_hook(" + std::string(tag->get_name().c_str()) + "," + std::to_string(depth) + "," +
                 prefix.c_str() + ");";
    }
    void write_hook(xml_tag* tag, const void*, int mode, int depth, kx_string& prefix) override
    {
        trace += "write_hook(" + std::to_string(mode) + "," + std::to_string(depth) + "," + prefix.c_str() + ");";
        // Looks for the tag the map's only field creates, which tells whether fields were written
        // before the hook ran.
        trace += tag->has_path("b>") ? "fields_written;" : "no_fields;";
    }

private:
    std::string& trace;
};

class counting_conv : public xom_conv {
public:
    counting_conv(std::string& trace) : xom_conv(0), trace(trace) {}
    // The text must not be empty, since an empty one would create no attribute and the later read
    // would then find no field to report.
    void to_text(const void*, kx_string& text) override { text = "1"; }
    void from_text(const kx_string&, void*) override { trace += "field;"; }

private:
    std::string& trace;
};

}  // namespace

TEST(xom_parser, read_hook_runs_first_and_write_hook_last)
{
    std::string trace;
    xom_field_map m;
    m["b>n<"] = xom_field(0, new counting_conv(trace));
    xml_tag root("", nullptr);
    record r{};
    tracing_parser(m, trace).write_object(&root, &r, 1);
    EXPECT_EQ(trace, "write_hook(1,0,);fields_written;");

    // Drops the record of the write; the tree is kept, because the read needs the attribute
    // written there.
    trace.clear();
    xom_field_map again;
    again["b>n<"] = xom_field(0, new counting_conv(trace));
    tracing_parser(again, trace).read_object(&root, &r, kx_string());
    EXPECT_EQ(trace, "read_hook(,0,);field;");
}

TEST(xom_parser, a_field_of_another_kind_is_neither_used_nor_released)
{
    xom_field odd;
    // The target is null, so the parser has to decide by kind before it follows the pointer. The
    // key "odd>" must not leave a tag behind either.
    odd.kind = 9;
    odd.target.conv = nullptr;
    xom_field_map m;
    m["odd>"] = odd;
    xml_tag root("", nullptr);
    record r{};
    xom_parser parser(m);
    parser.write_object(&root, &r, 0);
    EXPECT_EQ(root.child_count(), 0u);
}

}  // namespace TEST_FILE_NAMESPACE
