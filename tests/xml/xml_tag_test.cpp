/*
 * Builds trees by hand through xml_tag, without the parser, and checks lookup, order, counting,
 * clearing and parent links. Results are read through the accessors or, where the order of mixed
 * items matters, from the written document. The last two tests use very deep trees, which deletion
 * and writing must handle without a call for each level.
 */
#include "xml/xml_cdata.h"
#include "xml/xml_tag.h"

#include <gtest/gtest.h>

#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

// Puts a semicolon after each name, so order and count show in one string. Comments and texts are
// not children and do not appear.
std::string names_of_children(const xml_tag& tag)
{
    std::string out;
    for (uint32_t i = 0; i < tag.child_count(); ++i)
        out += std::string(tag.get_child(static_cast<int32_t>(i))->get_name().c_str()) + ";";
    return out;
}

std::string document(const xml_tag& tag)
{
    kx_string text;
    tag.to_text(text);
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

}  // namespace

TEST(xml_tag, find_child_yields_the_last_of_a_name_and_remove_children_takes_all)
{
    xml_tag root("", nullptr);
    root.add_child("a");
    xml_tag* first = root.add_child("b");
    root.add_comment("c");
    xml_tag* second = root.add_child("b");
    root.add_child("d");
    EXPECT_EQ(root.find_child("b"), second);
    EXPECT_NE(root.find_child("b"), first);
    // Names are compared with case, so "B" does not match "b".
    EXPECT_EQ(root.find_child("B"), nullptr);

    root.remove_children("b");
    EXPECT_EQ(names_of_children(root), "a;d;");
    // The comment between the two removed elements keeps its place, which the list of child names
    // could not show.
    EXPECT_EQ(document(root), "<?xml version=\"1.0\"?>\r\n<a/>\r\n<!--c-->\r\n<d/>\r\n");
}

TEST(xml_tag, set_attribute_replaces_by_name_and_keeps_first_order)
{
    xml_tag tag("t", nullptr);
    tag.set_attribute("x", "1");
    tag.set_attribute("y", "2");
    tag.set_attribute("x", "3");
    ASSERT_EQ(tag.attribute_count(), 2u);
    EXPECT_STREQ(tag.get_attribute(0)->get_name().c_str(), "x");
    EXPECT_STREQ(tag.get_attribute(0)->get_value().c_str(), "3");
    EXPECT_STREQ(tag.find_attribute("y")->get_value().c_str(), "2");
    EXPECT_EQ(tag.find_attribute("Y"), nullptr);
}

TEST(xml_tag, texts_count_text_and_cdata_but_not_comments)
{
    xml_tag tag("t", nullptr);
    tag.add_text("one");
    tag.add_cdata("two");
    tag.add_comment("three");
    tag.add_text("four");
    EXPECT_EQ(tag.text_count(), 3u);
    EXPECT_STREQ(tag.get_text(0)->get_value().c_str(), "one");
    // get_text hands out text and CDATA items through one pointer type, so a cast is what tells
    // them apart.
    EXPECT_NE(dynamic_cast<xml_cdata*>(tag.get_text(1)), nullptr);
    EXPECT_STREQ(tag.get_text(2)->get_value().c_str(), "four");
    // A tag's own value stays empty even when it holds texts; they have to be read item by item.
    EXPECT_TRUE(tag.get_value().empty());
}

TEST(xml_tag, clear_keeps_name_and_parent_and_the_tag_can_be_filled_again)
{
    xml_tag parent("p", nullptr);
    xml_tag* tag = parent.add_child("t");
    tag->set_attribute("a", "1");
    // The grandchild makes clear remove a whole subtree and not just direct children.
    tag->add_child("c")->add_child("d");
    tag->add_text("x");
    tag->clear();
    EXPECT_EQ(tag->attribute_count() + tag->child_count() + tag->text_count(), 0u);
    EXPECT_STREQ(tag->get_name().c_str(), "t");
    EXPECT_EQ(tag->get_parent(), &parent);
    tag->add_child("e");
    EXPECT_EQ(names_of_children(*tag), "e;");
}

TEST(xml_tag, a_tag_made_with_a_parent_is_not_its_child)
{
    xml_tag parent("p", nullptr);
    // The constructor sets the parent link alone; add_child is what also puts a tag in the
    // parent's list. Declared after parent, loose is destroyed before it.
    xml_tag loose("c", &parent);
    EXPECT_EQ(parent.child_count(), 0u);
    EXPECT_EQ(loose.get_parent(), &parent);
}

TEST(xml_tag, set_value_with_its_own_text_changes_nothing)
{
    xml_tag tag("t", nullptr);
    tag.add_text("same");
    xml_enclosed_item* item = tag.get_text(0);
    // The new value comes from the item itself, so set_value must not give up the old text before
    // it has taken the new.
    item->set_value(item->get_value());
    EXPECT_STREQ(item->get_value().c_str(), "same");
}

// Deleting a tree nested far deeper than a recursive walk's call stack could follow.
TEST(xml_tag, very_deep_trees_are_deleted_without_recursion)
{
    // Made with new so that the deletion is a step of the test itself.
    auto* root = new xml_tag("", nullptr);
    xml_tag* tag = root;
    for (int i = 0; i < 300000; ++i) {
        tag = tag->add_child("d");
        tag->set_attribute("n", "1");
        tag->add_text("t");
    }
    delete root;
}

// The writer keeps its own stack of open tags; the text of a deep tree grows with the square
// of its depth (one tab per level), so a moderate depth shows the form.
TEST(xml_tag, deep_trees_are_written_with_one_tab_per_level)
{
    xml_tag root("", nullptr);
    xml_tag* tag = &root;
    const int depth = 3000;
    for (int i = 0; i < depth; ++i)
        tag = tag->add_child("d");
    tag->add_text("leaf");
    kx_string text;
    root.to_text(text);
    std::string s(text.c_str());
    // The outermost d has no tab, so the one at depth 3000 has 2999. It holds a single text and is
    // therefore written on one line.
    std::string inner = std::string(depth - 1, '\t') + "<d>leaf</d>\r\n";
    EXPECT_NE(s.find(inner), std::string::npos);
    EXPECT_EQ(s.substr(s.size() - 6), "</d>\r\n");
    // The 32 characters are the declaration (21), a line end (2), "<d>" (3), a line end (2), one
    // tab and "<d>" (3).
    EXPECT_EQ(s.substr(0, 32), "<?xml version=\"1.0\"?>\r\n<d>\r\n\t<d>");
}

}  // namespace TEST_FILE_NAMESPACE
