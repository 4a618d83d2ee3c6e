#include "xml/xml_attribute.h"
#include "xml/xml_cdata.h"
#include "xml/xml_comment.h"
#include "xml/xml_enclosed_text.h"
#include "xml/xml_tag.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string document(const xml_enclosed_item& item)
{
    kx_string text;
    item.to_text(text);
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

std::string element(const xml_enclosed_item& item, int16_t indent)
{
    xml_out out;
    item.write(out, indent);
    return out;
}

}  // namespace

TEST(xml_writer, item_classes_write_their_own_forms)
{
    EXPECT_EQ(element(xml_attribute("a", "x\"'<>&y"), 3), " a=\"x&quot;'&lt;&gt;&amp;y\"");
    EXPECT_EQ(element(xml_enclosed_text("a & b"), 2), "\t\ta &amp; b");
    EXPECT_EQ(element(xml_comment(" a & <b> "), 1), "\t<!-- a & <b> -->");
    EXPECT_EQ(element(xml_cdata("x&<y>"), 1), "\t<![CDATA[x&<y>]]>");
    EXPECT_EQ(element(xml_enclosed_text("x"), -1), "x");
    EXPECT_EQ(element(xml_enclosed_text("caf\xc3\xa9\r"), 0), "<![CDATA[caf\xc3\xa9\r]]>");
}

TEST(xml_writer, element_forms)
{
    xml_tag root("", nullptr);
    xml_tag* empty = root.add_child("e");
    empty->set_attribute("a", "1");
    empty->set_attribute("b", "2");
    EXPECT_EQ(element(*empty, 1), "\t<e a=\"1\" b=\"2\"/>");

    xml_tag* one_text = root.add_child("t");
    one_text->add_text("x");
    EXPECT_EQ(element(*one_text, 2), "\t\t<t>x</t>");

    xml_tag* one_comment = root.add_child("c");
    one_comment->add_comment("x");
    EXPECT_EQ(element(*one_comment, 0), "<c>\r\n\t<!--x-->\r\n</c>");

    xml_tag* two_texts = root.add_child("tt");
    two_texts->add_text("x");
    two_texts->add_cdata("y");
    EXPECT_EQ(element(*two_texts, 1), "\t<tt>\r\n\t\tx\r\n\t\t<![CDATA[y]]>\r\n\t</tt>");

    xml_tag* one_child = root.add_child("p");
    one_child->add_child("q");
    EXPECT_EQ(element(*one_child, 0), "<p>\r\n\t<q/>\r\n</p>");
}

TEST(xml_writer, document_form)
{
    xml_tag root("ignored", nullptr);
    EXPECT_EQ(document(root), "<?xml?>\r\n");
    root.set_attribute("version", "1.0");
    root.add_text("top");
    root.add_child("a");
    EXPECT_EQ(document(root), "<?xml version=\"1.0\"?>\r\ntop\r\n<a/>\r\n");

    // A tag with a parent still gives the document form.
    xml_tag* inner = root.add_child("inner");
    inner->set_attribute("k", "v");
    inner->add_child("x")->add_text("y");
    EXPECT_EQ(document(*inner), "<?xml k=\"v\"?>\r\n<x>y</x>\r\n");
}

// A value holding "]]>" is split over adjacent sections so that the document still parses
// and reads back the same value.
TEST(xml_writer, cdata_holding_its_terminator_is_split)
{
    struct row {
        const char* value;
        const char* written;
    };
    const row rows[] = {
        {"a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
        {"]]>", "<![CDATA[]]]]><![CDATA[>]]>"},
        {"]]>]]>", "<![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]>"},
        {"]]]>", "<![CDATA[]]]]]><![CDATA[>]]>"},
        {"]]", "<![CDATA[]]]]>"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(element(xml_cdata(r.value), 0), r.written) << r.value;

        xml_tag root("", nullptr);
        root.add_child("t")->add_cdata(r.value);
        std::string text = document(root);
        xml_tag back("", nullptr);
        back.parse(text.c_str(), static_cast<int32_t>(text.size()));
        xml_tag* t = back.find_child("t");
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->text_count(), 1u) << r.value;
        EXPECT_STREQ(t->get_text(0)->get_value().c_str(), r.value);
        EXPECT_EQ(document(back), text);
    }
}

// Text items holding tabs or line breaks of any kind survive a write and a read.
TEST(xml_writer, line_breaks_and_tabs_survive_write_and_read)
{
    const char* values[] = {"a\nb", "a\r\nb", "a\rb", "\tindented", "end\n", "\n", "two\n\nlines"};
    for (const char* value : values) {
        for (int through_path = 0; through_path < 2; ++through_path) {
            xml_tag root("", nullptr);
            xml_tag* t = root.add_child("t");
            if (through_path)
                t->set_path("&", value);
            else
                t->add_text(value);
            std::string text = document(root);
            xml_tag back("", nullptr);
            back.parse(text.c_str(), static_cast<int32_t>(text.size()));
            ASSERT_EQ(back.find_child("t")->text_count(), 1u);
            EXPECT_STREQ(back.find_child("t")->get_text(0)->get_value().c_str(), value);
        }
    }
}

TEST(xml_writer, a_nul_inside_a_value_ends_that_value_only)
{
    xml_tag root("", nullptr);
    root.add_child("a")->set_attribute("v", kx_string("x\0y", 3));
    root.add_child("b");
    EXPECT_EQ(document(root), "<?xml?>\r\n<a v=\"x\"/>\r\n<b/>\r\n");
}
