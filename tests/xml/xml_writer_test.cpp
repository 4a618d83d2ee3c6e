/*
 * Checks the text the writer gives for single items and for whole documents, and that the parser
 * turns it back into the same tree. Two helpers reach the two output forms: document goes through
 * to_text, which adds the declaration, and element goes through write with a chosen indent. Many
 * tests write a tree, parse the result into a second root and write that again, so a change in the
 * reader can fail them too. Trees that could not be read back must be refused with an
 * xml_exception.
 */
#include "base/xml_exception.h"
#include "xml/xml_attribute.h"
#include "xml/xml_cdata.h"
#include "xml/xml_comment.h"
#include "xml/xml_enclosed_text.h"
#include "xml/xml_tag.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace TEST_FILE_NAMESPACE {

namespace {

// Copies by length, so a NUL in the output would show up in a comparison and not hide what follows
// it.
std::string document(const xml_enclosed_item& item)
{
    kx_string text;
    item.to_text(text);
    return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

// Writes the item alone, without a declaration or a closing line end. The indent is the number of
// tabs before it.
std::string element(const xml_enclosed_item& item, int16_t indent)
{
    xml_out out;
    item.write(out, indent);
    return out;
}

}  // namespace

TEST(xml_writer, item_classes_write_their_own_forms)
{
    // An attribute ignores the indent of 3 and starts with one space. Values are written in double
    // quotes, so the double quote is escaped and the apostrophe can stay.
    EXPECT_EQ(element(xml_attribute("a", "x\"'<>&y"), 3), " a=\"x&quot;'&lt;&gt;&amp;y\"");
    EXPECT_EQ(element(xml_enclosed_text("a & b"), 2), "\t\ta &amp; b");
    // Comments and CDATA are not escaped: markup characters stand for themselves there, and the
    // reader would not turn an escape back.
    EXPECT_EQ(element(xml_comment(" a & <b> "), 1), "\t<!-- a & <b> -->");
    EXPECT_EQ(element(xml_cdata("x&<y>"), 1), "\t<![CDATA[x&<y>]]>");
    // An indent of -1 gives no tabs, the same as 0 does for a plain text.
    EXPECT_EQ(element(xml_enclosed_text("x"), -1), "x");
    // The parser drops line breaks from plain text, so a text that holds \r is written as a CDATA
    // section, which keeps it.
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
    // A lone comment goes on a line of its own, one tab deeper. Staying on the line of the tag is
    // the form for a single text.
    EXPECT_EQ(element(*one_comment, 0), "<c>\r\n\t<!--x-->\r\n</c>");

    xml_tag* two_texts = root.add_child("tt");
    two_texts->add_text("x");
    two_texts->add_cdata("y");
    // With two items each gets its own line. The tabs and line ends added around them have to be
    // ones the reader drops again.
    EXPECT_EQ(element(*two_texts, 1), "\t<tt>\r\n\t\tx\r\n\t\t<![CDATA[y]]>\r\n\t</tt>");

    xml_tag* one_child = root.add_child("p");
    one_child->add_child("q");
    EXPECT_EQ(element(*one_child, 0), "<p>\r\n\t<q/>\r\n</p>");
}

TEST(xml_writer, document_form)
{
    // The root stands for the document, so its name is not written and its attributes become those
    // of the declaration.
    xml_tag root("ignored", nullptr);
    EXPECT_EQ(document(root), "<?xml version=\"1.0\"?>\r\n");
    root.set_attribute("standalone", "yes");
    root.set_attribute("version", "1.1");
    root.add_child("a");
    // The version comes first even though it was set second, and the value given replaces the
    // default 1.0.
    EXPECT_EQ(document(root), "<?xml version=\"1.1\" standalone=\"yes\"?>\r\n<a/>\r\n");
    // A question mark would end the declaration early.
    xml_tag odd("", nullptr);
    odd.set_attribute("x", "a?b");
    EXPECT_EQ(document(odd), "<?xml version=\"1.0\" x=\"ab\"?>\r\n");

    // A tag with a parent still gives the document form.
    xml_tag* inner = root.add_child("inner");
    inner->set_attribute("k", "v");
    inner->add_child("x")->add_text("y");
    // Called on an inner tag, to_text treats that tag as the document: its name is gone, k moves
    // to the declaration, and x starts without a tab.
    EXPECT_EQ(document(*inner), "<?xml version=\"1.0\" k=\"v\"?>\r\n<x>y</x>\r\n");
}

// What the writer makes of trees that plain writing would turn into text other XML readers
// refuse: each document passes xmllint and reads back, here and written again, as the tree
// the row expects.
TEST(xml_writer, documents_other_readers_accept_and_this_reader_reads_back)
{
    struct row {
        const char* name;
        std::string input;     // parsed into the tree that is written
        std::string expected;  // the document written
    };
    // In the control character row, taking \x0B out of "]]\x0B>" leaves "]]>", so the removal has
    // to come before the search for the terminator, or the section would end early. The text \x02
    // becomes empty and is kept as an empty CDATA section, so that the item is still there after
    // reading. In "two texts in a row" y is written as CDATA, because two plain texts side by side
    // would be read as one.
    const row rows[] = {
        {"no declaration", "<a/>", "<?xml version=\"1.0\"?>\r\n<a/>\r\n"},
        {"version not first", "<?xml encoding=\"UTF-8\" version=\"1.0\"?><a/>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a/>\r\n"},
        {"text before the declaration", "lead<?xml version=\"1.0\"?><a/>tail",
         "<?xml version=\"1.0\"?>\r\n<a/>\r\n"},
        {"text between elements at the top", "<?xml version=\"1.0\"?><!--c-->text<a/>",
         "<?xml version=\"1.0\"?>\r\n<!--c-->\r\n<a/>\r\n"},
        {"byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<a>\xE2\x82\xAC</a>",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<a>\xE2\x82\xAC</a>\r\n"},
        {"Latin-1 bytes", "<a v=\"caf\xE9\">\xFF\xFE</a>",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<a v=\"caf\xE9\">\xFF\xFE</a>\r\n"},
        {"Latin-1 bytes under a UTF-8 declaration and a byte-order mark",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><a><!--\xE9--></a>",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<a>\r\n\t<!--\xE9-->\r\n</a>\r\n"},
        {"a surrogate, an overlong form and U+FFFF", "<a>\xED\xA0\x80\xC0\xAF\xEF\xBF\xBF</a>",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<a>\xED\xA0\x80\xC0\xAF\xEF\xBF\xBF</a>\r\n"},
        {"control characters", "<a v=\"x\x01y\"><b>\x02</b><c>p\x1Fq</c><![CDATA[]]\x0B>]]><!--\x7F\x0C--></a>",
         "<?xml version=\"1.0\"?>\r\n<a v=\"xy\">\r\n\t<b><![CDATA[]]></b>\r\n\t<c>pq</c>\r\n"
         "\t<![CDATA[]]]]><![CDATA[>]]>\r\n\t<!--\x7F-->\r\n</a>\r\n"},
        {"two texts in a row", "<a>x<!ELEMENT e>y</a>", "<?xml version=\"1.0\"?>\r\n<a>\r\n\tx\r\n\t<![CDATA[y]]>\r\n</a>\r\n"},
        {"hyphens in a comment", "<a><!--x--y---></a>", "<?xml version=\"1.0\"?>\r\n<a>\r\n\t<!--x- -y- -->\r\n</a>\r\n"},
    };
    zt::temp_dir dir;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        xml_tag root("", nullptr);
        root.parse(r.input.data(), static_cast<int32_t>(r.input.size()));
        // One byte sequence that is not valid UTF-8, in a value, a text or a comment, changes the
        // whole document to ISO-8859-1. The declared encoding is then replaced and a byte-order
        // mark left out, since both would contradict the bytes.
        std::string text = document(root);
        EXPECT_EQ(text, r.expected);

        xml_tag again("", nullptr);
        again.parse(text.data(), static_cast<int32_t>(text.size()));
        // What the first write changed, such as hyphens or dropped control characters, must not
        // change again, so the second text has to equal the first.
        EXPECT_EQ(document(again), text);

        // Without xmllint on the machine a row still checks the expected text and the second
        // write.
        if (zt::have_program("xmllint")) {
            zt::write_text(dir / "doc.xml", text);
            std::string out;
            // Error output is sent to the same place as normal output, so a failure shows what
            // xmllint objected to.
            EXPECT_EQ(zt::run("xmllint --noout '" + (dir / "doc.xml").string() + "' 2>&1", &out), 0) << out;
        }
    }
}

// A tree whose names the reader would take for other markup (or not read at all) is refused
// rather than written as a document that reads back as another tree; the same names written
// plainly read back whole.
TEST(xml_writer, names_that_cannot_read_back_are_refused)
{
    struct row {
        const char* why;
        const char* element;
        const char* attribute;
        // Null means that the root gets no attribute, so the fault lies in the element or its
        // attribute.
        const char* declaration;
    };
    // Written plainly, an element named "?x" would begin with "<?x" and be read as a declaration,
    // and "a b" would be read as element a followed by an attribute b.
    const row rows[] = {
        {"a quote for an element name", "'", "a", nullptr},
        {"an empty attribute name", "e", "", nullptr},
        {"a closing bracket in an attribute name", "e", ">", nullptr},
        {"a space in an element name", "a b", "a", nullptr},
        {"an element read as a declaration", "?x", "a", nullptr},
        {"an empty element name", "", "a", nullptr},
        {"a question mark in a declaration name", "e", "a", "1?"},
        {"a space in a declaration name", "e", "a", "a b"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        xml_tag root("", nullptr);
        if (r.declaration)
            root.set_attribute(r.declaration, "1");
        root.add_child(r.element)->set_attribute(r.attribute, "v");
        kx_string text;
        // Building the tree accepts these names; the refusal comes when it is written. Code that
        // takes names from outside therefore has to expect the exception from to_text.
        EXPECT_THROW(root.to_text(text), xml_exception);
    }
    // Punctuation inside or at the end of a name is read as part of it, and so is a letter outside
    // ASCII. Each name is tried both as an element and as an attribute.
    const char* readable[] = {"a=b", "x?y", "p!", "n;m", "caf\xc3\xa9"};
    for (const char* name : readable) {
        SCOPED_TRACE(name);
        xml_tag root("", nullptr);
        root.add_child(name)->set_attribute(name, "v");
        const std::string text = document(root);
        xml_tag again("", nullptr);
        again.parse(text.data(), static_cast<int32_t>(text.size()));
        ASSERT_EQ(again.child_count(), 1u);
        EXPECT_STREQ(again.get_child(0)->get_name().c_str(), name);
        ASSERT_NE(again.get_child(0)->find_attribute(name), nullptr);
        EXPECT_EQ(document(again), text);
    }
}

// A value holding "]]>" is split over adjacent sections so that the document still parses
// and reads back the same value.
TEST(xml_writer, cdata_holding_its_terminator_is_split)
{
    struct row {
        const char* value;
        const char* written;
    };
    // The cut falls between "]]" and ">", so that neither section holds the full terminator.
    // "]]>]]>" needs two cuts and gives three sections, holding "]]", ">]]" and ">". A value of
    // just "]]" is not cut, as the ">" after it belongs to the section's own end.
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
        // The reader joins adjacent sections, so a value written in several pieces comes back as
        // one item.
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
        // The first pass adds the value with add_text, the second sets it through set_path with
        // "&". Both must lead to a text item that the writer protects in the same way.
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
            // More than one item would mean that the value was split at a line break, and none
            // that a value such as "\n" was lost.
            ASSERT_EQ(back.find_child("t")->text_count(), 1u);
            EXPECT_STREQ(back.find_child("t")->get_text(0)->get_value().c_str(), value);
        }
    }
}

TEST(xml_writer, a_nul_inside_a_value_ends_that_value_only)
{
    xml_tag root("", nullptr);
    // The length of 3 takes the NUL and the y into the string. Only the x is written, and the
    // closing quote and the element b still have to follow.
    root.add_child("a")->set_attribute("v", kx_string("x\0y", 3));
    root.add_child("b");
    EXPECT_EQ(document(root), "<?xml version=\"1.0\"?>\r\n<a v=\"x\"/>\r\n<b/>\r\n");
}

}  // namespace TEST_FILE_NAMESPACE
