/*
 * Feeds small documents to the parser through xml_tag::parse and checks either the tree that
 * results or the error that is thrown. Accepted text is judged by writing the tree back out and
 * comparing one flat line, so those rows depend on the writer's form as well as on the reader.
 * Refused text is judged by message, line and column, which parse_failure gathers from the
 * exception. The later tests cover state and limits: what stays in the root after an error,
 * nesting depth, entity growth, very long values and documents cut short.
 */
#include "xml/xml_parse_exception.h"
#include "xml/xml_parser.h"
#include "xml/xml_tag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TEST_FILE_NAMESPACE {

namespace {

// The tree written back, with line ends shown as "|" so that a row fits on one line.
std::string flat(const xml_tag& root)
{
    // The string is built with its length, not up to a NUL, so whatever the writer produced is
    // compared in full.
    kx_string text;
    root.to_text(text);
    std::string s(text.c_str(), static_cast<size_t>(text.length()));
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Just the pair \r\n becomes "|". A lone \r or \n is copied as it is and so shows up in a
        // comparison. The bound on i + 1 keeps the look ahead inside the string, and the extra
        // step of i passes over the \n.
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
            out += '|';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// An error comes back as text starting with "error: ", so a row that is refused unexpectedly fails
// its own comparison with the reason shown, and the rows after it still run.
std::string parse_flat(const std::string& text)
{
    xml_tag root("", nullptr);
    try {
        root.parse(text.c_str(), static_cast<int32_t>(text.size()));
    } catch (const xml_parse_exception& e) {
        return std::string("error: ") + e.message.c_str();
    }
    return flat(root);
}

struct failure {
    std::string message;
    int32_t line = 0;
    int32_t column = 0;
};

// Returns the first error of a parse as plain values, and checks on the way what the parser's
// errors have in common: the code, the subcode and the base class's line.
failure parse_failure(const std::string& text)
{
    xml_tag root("", nullptr);
    try {
        root.parse(text.c_str(), static_cast<int32_t>(text.size()));
    } catch (const xml_parse_exception& e) {
        EXPECT_EQ(e.code, -36);
        EXPECT_EQ(e.subcode, 0);
        // The exception has two members called line. The plain name gives the line in the
        // document, while the one in kx_exception has to be named in full and stays 0 for parser
        // errors.
        EXPECT_EQ(e.kx_exception::line, 0);
        return {e.message.c_str(), e.line, e.column};
    }
    return {"no error", 0, 0};
}

}  // namespace

TEST(xml_parser, documents_become_trees)
{
    struct row {
        const char* text;
        const char* tree;
    };
    // Line breaks in element text are dropped, so "a\nb" gives ab, while spaces stay. A repeated
    // attribute keeps its first place and takes its last value: x=1 y=2 x=3 gives x=3 y=2. An
    // entity in a name is left out, so a&amp;b becomes ab. A declared entity is expanded once: the
    // value "&amp;lt;" gives the text &lt;, which the writer escapes again, and it does not go on
    // to become "<".
    const row rows[] = {
        {"", "<?xml version=\"1.0\"?>|"},
        {"\t\r\n\t", "<?xml version=\"1.0\"?>|"},
        {"no tags at all", "<?xml version=\"1.0\"?>|"},
        {"<?xml version=\"1.0\"?>", "<?xml version=\"1.0\"?>|"},
        {"<?xml version=\"1.0\" encoding='x'?>\r\n<a/>", "<?xml version=\"1.0\" encoding=\"x\"?>|<a/>|"},
        {"<?xml version = \"1.0\"?>", "<?xml version=\"1.0\"?>|"},
        {"<a>a\nb</a>", "<?xml version=\"1.0\"?>|<a>ab</a>|"},
        {"<a>x  y </a>", "<?xml version=\"1.0\"?>|<a>x  y </a>|"},
        {"<r><a/> <b/></r>", "<?xml version=\"1.0\"?>|<r>|\t<a/>|\t |\t<b/>|</r>|"},
        {"<r>\r\n\t<a/>\r\n</r>", "<?xml version=\"1.0\"?>|<r>|\t<a/>|</r>|"},
        {"<a/>trailing", "<?xml version=\"1.0\"?>|<a/>|"},
        {"\xef\xbb\xbf<a/><b/>", "\xef\xbb\xbf<?xml version=\"1.0\"?>|<a/>|<b/>|"},
        {"<a></ a >", "<?xml version=\"1.0\"?>|<a/>|"},
        {"<a x='1' y=\"2\"/>", "<?xml version=\"1.0\"?>|<a x=\"1\" y=\"2\"/>|"},
        {"<a x='\"' y=\"'\"/>", "<?xml version=\"1.0\"?>|<a x=\"&quot;\" y=\"'\"/>|"},
        {"<a x=\"1\" y=\"2\" x=\"3\"/>", "<?xml version=\"1.0\"?>|<a x=\"3\" y=\"2\"/>|"},
        {"<a v=\"a b\tc/?\">t</a>", "<?xml version=\"1.0\"?>|<a v=\"a b\tc/?\">t</a>|"},
        {"<a v=\"&lt;&amp;&gt;&quot;&apos;\">&lt;&amp;&apos;</a>", "<?xml version=\"1.0\"?>|<a v=\"&lt;&amp;&gt;&quot;'\">&lt;&amp;'</a>|"},
        {"<a&amp;b x&lt;y=\"1\"/>", "<?xml version=\"1.0\"?>|<ab xy=\"1\"/>|"},
        {"<a/><b /><c x=\"1\"/><d x=\"1\" />", "<?xml version=\"1.0\"?>|<a/>|<b/>|<c x=\"1\"/>|<d x=\"1\"/>|"},
        {"<r><a/X</r>", "<?xml version=\"1.0\"?>|<r>|\t<a/>|</r>|"},
        {"<!DOCTYPE a SYSTEM \"x.dtd\"><a/>", "<?xml version=\"1.0\"?>|<a/>|"},
        {"<!DOCTYPE a [<!ENTITY e \"v w\">]><a>&e;</a>", "<?xml version=\"1.0\"?>|<a>v w</a>|"},
        {"<!DOCTYPE a [<!ENTITY amp 'AND'>]><a>&amp;</a>", "<?xml version=\"1.0\"?>|<a>AND</a>|"},
        {"<!DOCTYPE a [<!ENTITY e \"&amp;lt;\">]><a>&e;</a>", "<?xml version=\"1.0\"?>|<a>&amp;lt;</a>|"},
        {"<!DOCTYPE a [ <!-- c --> <!ELEMENT a (#PCDATA)> ]><a/>", "<?xml version=\"1.0\"?>|<!-- c -->|<a/>|"},
        {"<a><!-- x -- y --><!----><![CDATA[]]></a>", "<?xml version=\"1.0\"?>|<a>|\t<!-- x - - y -->|\t<!---->|\t<![CDATA[]]>|</a>|"},
        {"<a><![CDATA[&<>\t]]></a>", "<?xml version=\"1.0\"?>|<a><![CDATA[&<>\t]]></a>|"},
        {"<?xml-stylesheet href=\"s\"?><a/>", "<?xml version=\"1.0\" -stylesheethref=\"s\"?>|<a/>|"},
        {"<a>\xff\xfe\x80</a>", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>|<a>\xff\xfe\x80</a>|"},
        {"<a v=\"\xc3\x28\"/>", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>|<a v=\"\xc3\x28\"/>|"},
    };
    // The source text goes into the failure message, because the tree alone would not tell which
    // row failed.
    for (const row& r : rows)
        EXPECT_EQ(parse_flat(r.text), r.tree) << r.text;
}

// Characters outside the elements stay in the root as text items (the writer leaves them
// out of documents, so the tree itself shows them).
TEST(xml_parser, characters_before_the_first_tag_are_texts_of_the_root)
{
    struct row {
        const char* text;
        // The text items expected in the root, in document order. An empty list means that the
        // root holds none.
        std::vector<std::string> texts;
    };
    // In the document type row the three single spaces come from inside the brackets: before the
    // comment, after it, and after the element declaration. Text after the last tag is dropped, so
    // "trailing" leaves no item, and "tail" is likewise absent from the row above.
    const row rows[] = {
        {"\xef\xbb\xbf<a/><b/>", {"\xef\xbb\xbf"}},
        {"lead<?xml version=\"1.0\"?> <a/>tail", {"lead", " "}},
        {"<!DOCTYPE a [ <!-- c --> <!ELEMENT a (#PCDATA)> ]><a/>", {" ", " ", " "}},
        {"<a/>trailing", {}},
    };
    for (const row& r : rows) {
        xml_tag root("", nullptr);
        // Length 0 makes the parser read up to the NUL, so the rows need no lengths of their own.
        root.parse(r.text, 0);
        std::vector<std::string> texts;
        for (uint32_t i = 0; i < root.text_count(); ++i)
            texts.emplace_back(root.get_text(static_cast<int32_t>(i))->get_value().c_str());
        EXPECT_EQ(texts, r.texts) << r.text;
    }
}

TEST(xml_parser, a_nul_terminated_text_is_read_up_to_its_nul)
{
    xml_tag root("", nullptr);
    // The literal goes on after its NUL with a second element. With length 0 that part is not
    // reached, and b must not appear in the tree.
    root.parse("<a/>\0<b/>", 0);
    EXPECT_EQ(flat(root), "<?xml version=\"1.0\"?>|<a/>|");
}

TEST(xml_parser, parsing_appends_to_what_the_root_holds)
{
    xml_tag root("", nullptr);
    root.add_child("first");
    // Parsing does not empty the root first. A caller who wants just the new document has to clear
    // a used root before parsing.
    root.parse("<second/>", 0);
    EXPECT_EQ(flat(root), "<?xml version=\"1.0\"?>|<first/>|<second/>|");
}

// Every error the parser names, with the line and column where it stopped (the column
// counts the characters already consumed on that line).
TEST(xml_parser, errors_carry_their_text_and_position)
{
    struct row {
        const char* text;
        const char* message;
        int32_t line;
        // Counted from the last line break, so an error right after a break has column 0.
        int32_t column;
    };
    const row rows[] = {
        {"<a>&foo;</a>", "Reference to undefined entity", 1, 7},
        {"<a>&#10;</a>", "Reference to undefined entity", 1, 7},
        {"<a>& b</a>", "Spaces, newline characters, and tabs cannot be entity names", 1, 4},
        {"<a b =\"1\"/>", "Spaces, newline characters, and tabs cannot be attribute names", 1, 4},
        {"<a b= \"1\"/>", "Spaces, newline characters, and tabs cannot be attribute names", 1, 5},
        {"<a <b>", "Unexpected '<'", 1, 3},
        {"<a v=\"<\"/>", "Unexpected '<'", 1, 6},
        {"<a>&x</a>", "Unexpected '<'", 1, 5},
        {"<?xml version=\"1.0\">", "Expected '?'", 1, 19},
        {"<a>b>c</a>", "Unexpected '>'", 1, 4},
        {"<a v=\">\"/>", "Unexpected '>'", 1, 6},
        {"<a b>", "Unexpected '>'", 1, 4},
        {"<a b/>", "Unexpected '>'", 1, 5},
        {"<!doctype a><a/>", "Unexpected '>'", 1, 11},
        {"<?php x?>", "Unexpected '>'", 1, 8},
        {"<a></b>", "Closing tag unexpected; tag not closed", 1, 6},
        {"<a></A>", "Closing tag unexpected; tag not closed", 1, 6},
        {"<!DOCTYPE a <b>", "Unterminated inline DTD", 1, 13},
        {"<!DOCTYPE a><a/>", "Unterminated inline DTD", 1, 12},
        {"<a><!-- x", "Unexpected end of file; unclosed comment, CDATA section, or DTD.", 1, 9},
        {"<a><![CDATA[x]]", "Unexpected end of file; unclosed comment, CDATA section, or DTD.", 1, 15},
        {"<!DOCTYPE a", "Unexpected end of file; unclosed comment, CDATA section, or DTD.", 1, 11},
        {"<!ELEMENT a", "Unexpected end of file; unclosed comment, CDATA section, or DTD.", 1, 11},
        {"<!DOCTYPE a []", "Unexpected end of file: unclosed DTD", 1, 14},
        {"<?xml version=\"1.0\"?", "Unexpected end of file: unclosed ?xml tag", 1, 20},
        {"<!DOC", "Unexpected end of file: unrecognized special (starting with '!' or '?') tag", 1, 5},
        {"<a>", "Unexpected end of file: incomplete tag or tag attribute", 1, 3},
        {"<a x=\"1", "Unexpected end of file: incomplete tag or tag attribute", 1, 7},
        {"<?go?><a/>", "Unexpected end of file: incomplete tag or tag attribute", 1, 10},
        {"<a>\r\n<b>\n</c>", "Closing tag unexpected; tag not closed", 3, 3},
        {"<a>\r<b>\r\n\r</c>", "Closing tag unexpected; tag not closed", 4, 3},
        // Malformed input the parser could not otherwise go on from.
        {"<a \"x\"/>", "Quoted value without an attribute name", 1, 3},
        {"</>", "Closing tag unexpected; tag not closed", 1, 2},
        {"<a x=\"1\"//>", "Closing tag unexpected; tag not closed", 1, 9},
        {"<a></a></a>", "Closing tag unexpected; tag not closed", 1, 10},
        // An element needs a name: one without could not be written back.
        {"< ></ >", "Tag name expected", 1, 1},
        {"<>", "Tag name expected", 1, 1},
        {"<a><\t/></a>", "Tag name expected", 1, 4},
    };
    for (const row& r : rows) {
        failure f = parse_failure(r.text);
        EXPECT_EQ(f.message, r.message) << r.text;
        EXPECT_EQ(f.line, r.line) << r.text;
        EXPECT_EQ(f.column, r.column) << r.text;
    }
}

TEST(xml_parser, items_built_before_an_error_stay)
{
    xml_tag root("", nullptr);
    // The closing tag d does not match the open c. By then a and its child b are already in the
    // tree, and the exception does not take them out again, so a caller who catches it holds part
    // of a document.
    EXPECT_THROW(root.parse("<a><b x=\"1\"/><c>oops</d>", 0), xml_parse_exception);
    ASSERT_NE(root.find_child("a"), nullptr);
    EXPECT_NE(root.find_child("a")->find_child("b"), nullptr);
    root.clear();  // the parser state left in the tag goes with it
    root.parse("<z/>", 0);
    EXPECT_EQ(flat(root), "<?xml version=\"1.0\"?>|<z/>|");
}

TEST(xml_parser, nesting_is_refused_past_the_depth_limit)
{
    // Opens and closes the same number of elements, so nested(2) is "<d><d></d></d>" and depth is
    // the one thing that can be wrong with it.
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += "<d>";
        for (int i = 0; i < depth; ++i)
            s += "</d>";
        return s;
    };
    EXPECT_EQ(parse_failure(nested(xml_parser::max_depth)).message, "no error");
    failure f = parse_failure(nested(xml_parser::max_depth + 1));
    EXPECT_EQ(f.message, "Elements nested too deeply");
    // The first max_depth opening tags take three characters each. The next one is refused at its
    // ">", after two more characters, "<d". With a limit of 100 that would be column 302.
    EXPECT_EQ(f.column, 3 * xml_parser::max_depth + 2);
    // The document starts with "<a>" followed by a long run of "<". The second "<" of the run is
    // refused while the first still waits for a name, so no element is opened and the depth limit
    // does not come into it.
    EXPECT_EQ(parse_failure(std::string(200000, '<').insert(0, "<a>")).message, "Unexpected '<'");
    // These elements are not closed, so the limit has to act as tags are opened. Were it checked
    // later, the message would be the one for an unexpected end of file.
    std::string deep_empty;
    for (int i = 0; i < 100000; ++i)
        deep_empty += "<d>";
    EXPECT_EQ(parse_failure(deep_empty).message, "Elements nested too deeply");
}

// Entities declared in terms of each other could blow a small document up without limit.
TEST(xml_parser, entity_expansion_is_bounded)
{
    std::string text = "<!DOCTYPE a [<!ENTITY e0 \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\">";
    // Each entity refers ten times to the one before it, so e1 stands for 10 copies of e0, e2 for
    // 100 and e9 for 10 to the power of 9. The document stays small, which means the limit has to
    // count expanded text and not input size.
    for (int i = 1; i < 10; ++i) {
        std::string prev = "&e" + std::to_string(i - 1) + ";";
        text += "<!ENTITY e" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            text += prev;
        text += "\">";
    }
    text += "]><a>&e9;</a>";
    EXPECT_EQ(parse_failure(text).message, "Entity expansion too large");

    // Moderate use of a declared entity, and any number of predefined ones, is fine.
    std::string fine = "<!DOCTYPE a [<!ENTITY k \"" + std::string(1024, 'k') + "\">]><a>";
    // A thousand uses of 1024 characters expand to 1,024,000, which has to stay within the limit.
    // The 2000 predefined references are mixed in to show that they do not use it up.
    for (int i = 0; i < 1000; ++i)
        fine += "&k;&lt;&amp;";
    fine += "</a>";
    EXPECT_EQ(parse_failure(fine).message, "no error");
}

TEST(xml_parser, huge_attributes_and_texts_are_read_whole)
{
    // Four mebibytes, 4,194,304 characters, once as an attribute value and once as text. Comparing
    // lengths is enough to show a value that was cut off.
    std::string big(4 * 1024 * 1024, 'v');
    std::string text = "<a x=\"" + big + "\">" + big + "</a>";
    xml_tag root("", nullptr);
    root.parse(text.c_str(), static_cast<int32_t>(text.size()));
    xml_tag* a = root.find_child("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->find_attribute("x")->get_value().length(), static_cast<int32_t>(big.size()));
    EXPECT_EQ(a->get_text(0)->get_value().length(), static_cast<int32_t>(big.size()));
}

// Cutting a document anywhere gives either a tree or the parser's error, never a crash.
TEST(xml_parser, every_truncation_gives_a_tree_or_an_error)
{
    const std::string text =
        "<?xml version=\"1.0\"?>\r\n<!DOCTYPE s [<!ENTITY e \"v\">]>\r\n<s a='&e;'>\r\n\t<!-- c -->\r\n"
        "\t<t>x &amp; y</t>\r\n\t<c><![CDATA[a]]]]><![CDATA[>b]]></c>\r\n\t<e/>\r\n</s>\r\n";
    // The loop includes both ends, the empty document and the whole one. For n = 0 the length
    // passed is 0, which means "read up to the NUL"; std::string::data always ends in one, so this
    // reads as an empty document.
    for (size_t n = 0; n <= text.size(); ++n) {
        std::string cut = text.substr(0, n);
        xml_tag root("", nullptr);
        try {
            root.parse(cut.data(), static_cast<int32_t>(cut.size()));
        } catch (const xml_parse_exception& e) {
            EXPECT_GE(e.line, 1);
            // Zero is a legal column: a cut can fall right after a line break, before anything on
            // the new line is consumed.
            EXPECT_GE(e.column, 0);
        }
    }
}

TEST(xml_parser, its_error_is_an_xml_exception_of_code_minus_36)
{
    xml_tag root("", nullptr);
    try {
        root.parse("<a>\n</b>", 0);
        FAIL() << "no error";
    } catch (const xml_exception& e) {
        EXPECT_EQ(e.code, -36);
        EXPECT_STREQ(e.get_text().c_str(), "Closing tag unexpected; tag not closed (File: xml_parser, Line: 0)");
        auto* parse_error = dynamic_cast<const xml_parse_exception*>(&e);
        ASSERT_NE(parse_error, nullptr);
        EXPECT_EQ(parse_error->line, 2);
        EXPECT_EQ(parse_error->column, 3);
    }
}

// A NUL ends the document: a special tag cut by one is refused, not read on into a name.
TEST(xml_parser, a_nul_inside_a_special_tag_ends_the_document)
{
    // The length is passed because a string made from the pointer alone would end at the NUL
    // inside the literal. The 16 is made up of 15 characters and the literal's own closing NUL.
    const std::string text("<?x\0a=\"1\"?><a/>", 16);
    EXPECT_EQ(std::string(parse_failure(text).message),
              "Unexpected end of file: unrecognized special (starting with '!' or '?') tag");
}

}  // namespace TEST_FILE_NAMESPACE
