// Large documents cost memory in proportion to their size, and finish: many siblings, many
// attributes on one element, many adjacent CDATA sections.
#include "support/test_support.h"
#include "xml/xml_parse_exception.h"
#include "xml/xml_tag.h"
#include "large_documents.h"

#include <gtest/gtest.h>

#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

using large_documents::attributes;
using large_documents::cdata_sections;
using large_documents::siblings;

// The element returned belongs to the tree under root, so root must outlive every use of the
// pointer. It is null when the document has no element named root, which is why the callers assert
// on it before going on.
xml_tag* parse_into(xml_tag& root, const std::string& text)
{
    root.parse(text.c_str(), static_cast<int32_t>(text.size()));
    return root.find_child("root");
}

}  // namespace

TEST(xml_large_input, many_siblings_parse_and_write_within_bounds)
{
    const int n = 20000;
    std::string text = siblings(n);
    xml_tag root("", nullptr);
    xml_tag* element = parse_into(root, text);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->child_count(), static_cast<uint32_t>(n));
    xml_out out;
    root.write(out, -1);
    EXPECT_GT(out.size(), text.size());
    EXPECT_LT(zt::peak_memory_bytes(), zt::memory_bound(static_cast<int64_t>(text.size())));
}

TEST(xml_large_input, many_attributes_are_found_by_name)
{
    const int n = 20000;
    std::string text = attributes(n);
    xml_tag root("", nullptr);
    xml_tag* element = parse_into(root, text);
    ASSERT_NE(element, nullptr);
    ASSERT_EQ(element->attribute_count(), static_cast<uint32_t>(n));
    // The samples are the first two attributes, the middle one and the last. Attribute i is named
    // "a" plus i and has i as its value, so i = 10000 looks up a10000 and expects "10000".
    for (int i : {0, 1, n / 2, n - 1}) {
        xml_attribute* a = element->find_attribute(kx_string(("a" + std::to_string(i)).c_str()));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->get_value(), std::to_string(i).c_str());
    }
    // "a" begins every attribute name here but is not itself one, so a lookup has to compare whole
    // names.
    EXPECT_EQ(element->find_attribute("a"), nullptr);
    // Setting a present name changes its value in place; a new name is added at the end.
    element->set_attribute("a7", "seven");
    element->set_attribute("new", "last");
    EXPECT_EQ(element->attribute_count(), static_cast<uint32_t>(n + 1));
    // Attributes count from 0 in document order, so a7 is still at index 7 after its change, and
    // the new one is at index n, the last of n + 1.
    EXPECT_EQ(element->get_attribute(7)->get_value(), "seven");
    EXPECT_EQ(element->get_attribute(n)->get_name(), "new");
    // A lookup after clear must not reach an attribute that has gone, and the same name must be
    // usable again afterwards.
    element->clear();
    EXPECT_EQ(element->find_attribute("a7"), nullptr);
    element->set_attribute("a7", "again");
    EXPECT_EQ(element->find_attribute("a7")->get_value(), "again");
    EXPECT_LT(zt::peak_memory_bytes(), zt::memory_bound(static_cast<int64_t>(text.size())));
}

TEST(xml_large_input, adjacent_cdata_sections_join_into_one_value)
{
    const int n = 20000;
    std::string text = cdata_sections(n);
    xml_tag root("", nullptr);
    xml_tag* element = parse_into(root, text);
    ASSERT_NE(element, nullptr);
    ASSERT_EQ(element->text_count(), 1u);
    const kx_string& value = element->get_text(0)->get_value();
    EXPECT_EQ(value.length(), n * 100);
    // Each section adds 100 characters, so index 99 is the last of the first section and index 100
    // the first of the second. Nothing may be put in between where they join.
    EXPECT_EQ(value[99], ']');
    EXPECT_EQ(value[100], 'c');
    EXPECT_LT(zt::peak_memory_bytes(), zt::memory_bound(static_cast<int64_t>(text.size())));
}

// Many children removed by name go in one pass; the others stay in order.
TEST(xml_large_input, removing_many_children_keeps_the_rest_in_order)
{
    xml_tag root("r", nullptr);
    for (int i = 0; i < 100000; ++i) {
        root.add_child(i % 2 ? "odd" : "even");
        root.add_comment("c");
    }
    root.remove_children("odd");
    ASSERT_EQ(root.child_count(), 50000u);
    for (uint32_t i = 0; i < root.child_count(); ++i)
        ASSERT_EQ(root.get_child(static_cast<int32_t>(i))->get_name(), "even");
    xml_out out;
    root.write(out, 0);
    EXPECT_EQ(out.find("odd"), std::string::npos);
}

}  // namespace TEST_FILE_NAMESPACE
