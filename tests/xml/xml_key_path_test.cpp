/*
 * Checks the key paths by which a tree is filled and questioned. In a path, '>' ends the name of a
 * child tag, '<' ends the name of an attribute and '&' stands for text. The call set_path walks
 * down from its tag, creates the tags it lacks and returns the last one reached, while has_path
 * follows the same marks and changes nothing. The tests look at the resulting tree or at the
 * document written from it.
 */
#include "xml/xml_cdata.h"
#include "xml/xml_enclosed_text.h"
#include "base/xml_exception.h"
#include "xml/xml_tag.h"

#include <gtest/gtest.h>

#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

std::string document(const xml_tag& tag)
{
    kx_string text;
    tag.to_text(text);
    return text.c_str();
}

}  // namespace

TEST(xml_key_path, set_path_creates_the_tags_once_and_returns_the_last)
{
    xml_tag root("", nullptr);
    xml_tag* format = root.set_path("output>format>name<", "quicktime");
    ASSERT_NE(format, nullptr);
    EXPECT_STREQ(format->get_name().c_str(), "format");
    // The second call finds the same tag and replaces the attribute's value, so neither a second
    // tag nor a second attribute appears.
    EXPECT_EQ(root.set_path("output>format>name<", "avi"), format);
    EXPECT_EQ(root.child_count(), 1u);
    EXPECT_EQ(format->attribute_count(), 1u);
    EXPECT_STREQ(format->find_attribute("name")->get_value().c_str(), "avi");
    EXPECT_TRUE(root.has_path("output>format>name<"));
    EXPECT_TRUE(root.has_path("output>format>"));
    EXPECT_FALSE(root.has_path("output>format>size<"));
}

TEST(xml_key_path, odd_paths_follow_the_byte_rules)
{
    struct row {
        const char* path;
        const char* value;
        // A null document marks a tree that the writer has to refuse with an exception.
        const char* document;
        const char* returned;
    };
    // A name takes effect only through the mark that ends it: in "a>b" the b is dropped and the
    // value goes unused, and in "a>b&" the text lands in a. The first '<' ends the walk, so
    // "a<b>c<" sets a on the root and ignores the rest.
    const row rows[] = {
        {"a>", "", "<?xml version=\"1.0\"?>\r\n<a/>\r\n", "a"},
        {"a<", "", "<?xml version=\"1.0\" a=\"\"?>\r\n", ""},
        {"a>b", "v", "<?xml version=\"1.0\"?>\r\n<a/>\r\n", "a"},
        {"a>b&", "v", "<?xml version=\"1.0\"?>\r\n<a>v</a>\r\n", "a"},
        {"a>>b<", "v", nullptr, "a"},  // an attribute named ">b": refused by the writer
        {"a<b>c<", "v", "<?xml version=\"1.0\" a=\"v\"?>\r\n", ""},
        {"", "v", "<?xml version=\"1.0\"?>\r\n", ""},
        {"a>&", "", "<?xml version=\"1.0\"?>\r\n<a><![CDATA[]]></a>\r\n", "a"},
    };
    for (const row& r : rows) {
        xml_tag root("", nullptr);
        xml_tag* got = root.set_path(r.path, r.value);
        EXPECT_STREQ(got->get_name().c_str(), r.returned) << r.path;
        if (r.document)
            EXPECT_EQ(document(root), r.document) << r.path;
        else
            EXPECT_THROW(document(root), xml_exception) << r.path;
    }
}

TEST(xml_key_path, a_nul_inside_a_path_is_skipped)
{
    xml_tag root("", nullptr);
    // The length 4 counts a, the NUL, b and '<'. Without it the literal would end at the NUL.
    root.set_path(kx_string("a\0b<", 4), "v");
    EXPECT_STREQ(root.find_attribute("ab")->get_value().c_str(), "v");
}

TEST(xml_key_path, text_with_tab_or_any_line_break_goes_into_cdata)
{
    struct row {
        const char* value;
        bool cdata;
    };
    const row rows[] = {{"plain", false}, {"", false}, {"a\tb", true}, {"a\rb", true}, {"a\nb", true}, {"a\r\nb", true}};
    for (const row& r : rows) {
        xml_tag tag("t", nullptr);
        tag.set_path("&", r.value);
        ASSERT_EQ(tag.text_count(), 1u);
        // The cast tells the two kinds of text item apart; it gives null for plain text.
        EXPECT_EQ(dynamic_cast<xml_cdata*>(tag.get_text(0)) != nullptr, r.cdata) << r.value;
        EXPECT_STREQ(tag.get_text(0)->get_value().c_str(), r.value);
    }
}

// Text is added, not replaced, unlike an attribute set twice through the same path.
TEST(xml_key_path, set_path_text_adds_a_second_item)
{
    xml_tag tag("t", nullptr);
    tag.set_path("&", "one");
    tag.set_path("&", "two");
    EXPECT_EQ(tag.text_count(), 2u);
}

TEST(xml_key_path, has_path_answers_without_changing_the_tree)
{
    xml_tag root("", nullptr);
    EXPECT_TRUE(root.has_path(""));
    EXPECT_FALSE(root.has_path("a>"));
    EXPECT_EQ(root.child_count(), 0u);
    xml_tag* a = root.add_child("a");
    // True although a has no child b: without an ending mark the b is not looked up.
    EXPECT_TRUE(root.has_path("a>b"));
    EXPECT_FALSE(root.has_path("a>&"));
    a->add_comment("only a comment");
    // A comment does not count as text, but the CDATA section added next does.
    EXPECT_FALSE(root.has_path("a>&"));
    a->add_cdata("x");
    EXPECT_TRUE(root.has_path("a>&"));
    EXPECT_FALSE(root.has_path("A>"));
}

TEST(xml_key_path, both_walks_follow_the_later_of_two_children)
{
    xml_tag root("", nullptr);
    root.add_child("a");
    xml_tag* later = root.add_child("a");
    later->set_attribute("x", "1");
    EXPECT_TRUE(root.has_path("a>x<"));
    // Getting the later tag back shows that no third a was created and that y joins x on the same
    // tag. The first a has no x, so the check above also depends on the later one.
    EXPECT_EQ(root.set_path("a>y<", "2"), later);
}

}  // namespace TEST_FILE_NAMESPACE
