/*
 * Turns a character buffer into children, texts, attributes and comments of a caller's xml_tag.
 * After parse has set up the buffer, parse_content loops: it peeks at a character, picks a handler
 * by that character and the flags in parse_state, and consumes the character once the handler
 * returns. The handlers share token, which gathers the current name, value or text until a
 * delimiter decides where it goes. A handler that reads ahead must leave its last character
 * unconsumed for the loop. Errors leave by exception, and whatever was already added to the tree
 * stays there.
 */
#include "xml/xml_parser.h"

#include "base/kx_require.h"
#include "xml/xml_parse_exception.h"
#include "xml/xml_tag.h"

#include <cstring>
#include <string_view>

namespace {

kx_string to_kx(const std::string& s)
{
    return kx_string(s.data(), static_cast<int32_t>(s.size()));
}

bool ends_with(const std::string& s, const std::string& tail)
{
    // The size test comes first because the unsigned subtraction would wrap for a string shorter
    // than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

xml_parser::xml_parser()
{
    reset();
}

xml_parser::~xml_parser() = default;

void xml_parser::reset()
{
    entity_table["quot"] = "\"";
    entity_table["lt"] = "<";
    entity_table["gt"] = ">";
    entity_table["amp"] = "&";
    entity_table["apos"] = "'";
    position = 0;
    length = 0;
    parse_state = 0;
    current_char = 0;
    at_end = false;
    text = nullptr;
    current_tag = nullptr;
    line = 1;
    column = 1;
}

// Reads straight from the caller's buffer, which must stay valid until the call returns.
void xml_parser::parse(xml_tag* document, const char* input, int32_t input_length)
{
    KX_REQUIRE(document && input && input_length >= 0, "xml_parser");
    reset();
    if (input_length == 0) {
        // The cap keeps n + 1 within int32_t: at most 0x7ffffffe + 1 = 0x7fffffff.
        size_t n = strnlen(input, 0x7ffffffe);
        input_length = static_cast<int32_t>(n + 1);  // the NUL is read and ends the document
    }
    length = input_length;
    text = input;
    position = 0;
    at_end = false;
    parse_content(document);
}

void xml_parser::fail(const char* message) const
{
    throw xml_parse_exception(message, line, column);
}

// A result of 0 means either the end or a NUL in the text; only running past the length sets
// at_end, which then stays set for the rest of the parse.
char xml_parser::peek_char()
{
    if (at_end)
        return 0;
    if (position < length)
        return text[position];
    at_end = true;
    return 0;
}

char xml_parser::next_char()
{
    if (at_end)
        return 0;
    if (position >= length) {
        at_end = true;
        return 0;
    }
    char c = text[position++];
    // In "\r\n" the CR only advances the column and the LF starts the new line, so the pair counts
    // once; a lone CR counts by itself.
    if (c == '\n' || (c == '\r' && peek_char() != '\n')) {
        ++line;
        column = 0;
    } else {
        ++column;
    }
    return c;
}

// Callers step back only over a ">" or "[", never over a line break, so the line number needs no
// undoing.
void xml_parser::unget_char()
{
    --position;
    --column;
}

void xml_parser::parse_content(xml_tag* document)
{
    line = 1;
    column = 0;
    root = document;
    current_tag = document;
    parse_state = 0;
    depth = 0;
    expanded = 0;
    for (;;) {
        current_char = peek_char();
        if (current_char == 0 || at_end)
            break;
        char c = current_char;
        // The first matching test wins. What none of them claims is plain and reaches on_char,
        // such as an apostrophe inside double quotes, a "/" inside a value or a ";" with no "&"
        // before it.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            on_whitespace();
        else if (c == '?' && has(in_prolog))
            end_prolog();
        else if ((c == '?' || c == '!') && has(in_tag_name) && token.empty())
            read_special_tag();
        else if (c == '"' && has(in_tag) && !has(in_single_quote)) {
            parse_state ^= in_double_quote;
            on_quote();
        } else if (c == '\'' && has(in_tag) && !has(in_double_quote)) {
            parse_state ^= in_single_quote;
            on_quote();
        } else if (c == '<')
            on_tag_open();
        else if (c == '>')
            on_tag_close();
        else if (c == '/' && has(in_tag) && !has(in_value))
            on_slash();
        else if (c == '&') {
            set(in_reference);
            reference_name.clear();
        } else if (c == ';' && has(in_reference))
            resolve_reference();
        else if (c == ']' && has(in_doctype))
            end_internal_subset();
        else
            on_char();
        next_char();
    }
    // A complete document leaves no flag set and every element closed; "<a>" alone fails because a
    // is still the current tag.
    if (parse_state != 0 || current_tag != root)
        fail("Unexpected end of file: incomplete tag or tag attribute");
}

void xml_parser::on_char()
{
    // After the tag name, the first character outside a value starts an attribute name. The equals
    // sign is gathered like any other character, so the token becomes "id=".
    if (has(in_tag) && !has(in_tag_name | in_value | in_end_tag))
        set(in_attribute_name);
    if (has(in_reference))
        reference_name += current_char;
    else
        token += current_char;
}

void xml_parser::resolve_reference()
{
    auto entity = entity_table.find(reference_name);
    if (entity == entity_table.end())
        fail("Reference to undefined entity");
    // The replacement goes into token without being scanned again, so "&lt;" never opens a tag. It
    // lowers expanded by 3 (1 byte for 4), while a 1000-byte entity named "big" raises it by 995.
    if (!has(in_tag_name | in_attribute_name)) {
        // Only growth counts: a reference is "&", its name and ";" in the text.
        expanded += static_cast<int64_t>(entity->second.size()) - static_cast<int64_t>(reference_name.size() + 2);
        if (expanded > max_expansion || token.size() + entity->second.size() > 0x7fffffff)
            fail("Entity expansion too large");
        token += entity->second;
    }
    clear(in_reference);
}

void xml_parser::on_whitespace()
{
    if (has(in_reference))
        fail("Spaces, newline characters, and tabs cannot be entity names");
    // This refuses id = "5" with spaces around the equals sign. In the prolog such spaces are
    // dropped instead, and version = "1.0" still gathers "version=".
    if (has(in_attribute_name) && !has(in_entity_decl | in_single_quote | in_double_quote | in_prolog))
        fail("Spaces, newline characters, and tabs cannot be attribute names");
    if (has(in_tag_name)) {
        if (has(in_doctype) && token == "!ENTITY")
            set(in_entity_decl);
        else
            enter_child();
        clear(in_tag_name);
        token.clear();
    } else if (has(in_value)) {
        token += current_char;
    } else if (!has(in_tag) && current_char == ' ') {
        // Tabs and line breaks between tags are dropped, so indenting with tabs creates no text
        // items, while indenting with spaces does.
        token += ' ';
    }
}

// Makes a new child named by `token` the current tag, refusing nesting past max_depth.
void xml_parser::enter_child()
{
    if (token.empty())
        fail("Tag name expected");
    // depth counts the open elements below the document, so level 1000 is accepted and level 1001
    // refused.
    if (depth >= max_depth)
        fail("Elements nested too deeply");
    current_tag = current_tag->add_child(to_kx(token));
    ++depth;
}

// Returns to the parent of the current tag; a closing tag or slash that would climb above
// the document root is refused.
void xml_parser::climb()
{
    if (current_tag == root)
        fail("Closing tag unexpected; tag not closed");
    current_tag = current_tag->get_parent();
    --depth;
}

void xml_parser::on_tag_open()
{
    if (has(in_tag | in_reference))
        fail("Unexpected '<'");
    // Text reaches the tree only here, when the next "<" ends it, and so becomes an item of the
    // tag that was open while it was read.
    if (!token.empty())
        current_tag->add_text(to_kx(token));
    set(in_tag_name | in_tag);
    token.clear();
    // The "<" is not consumed yet, so this is its own index; add_cdata_section compares it with
    // the end of the previous section.
    tag_open_position = position;
}

// Entered on the "?" or "!" right after "<". It grows token until it equals a known opener;
// "!ENTITY" is not among them and ends at its space, where on_whitespace recognizes it.
void xml_parser::read_special_tag()
{
    while (!at_end) {
        char c = peek_char();
        if (c == 0)
            break;
        if (c == ' ') {
            current_char = c;
            on_whitespace();
            return;
        }
        if (c == '>') {
            current_char = c;
            on_tag_close();
            return;
        }
        if (c == '/') {
            current_char = c;
            on_slash();
            return;
        }
        token += c;
        if (token == "!--") {
            set(skip_pending);
            held_name = "-->";
            // The opener's last character was only peeked at, so it must be consumed before the
            // content is read.
            next_char();
            read_to_terminator();
            return;
        }
        // No child is made, so the declaration's attributes are set on the current tag, which for
        // a leading prolog is the document itself. The "l" is left for the main loop to consume.
        if (token == "?xml") {
            set(in_prolog | in_tag);
            clear(in_tag_name);
            token.clear();
            return;
        }
        if (token == "![CDATA[") {
            set(skip_pending);
            held_name = "]]>";
            next_char();
            read_to_terminator();
            return;
        }
        if (token == "!DOCTYPE") {
            set(in_doctype | skip_pending);
            held_name = "[";
            next_char();
            read_to_terminator();
            return;
        }
        if (token == "!ELEMENT" || token == "!ATTLIST") {
            set(skip_pending);
            held_name = ">";
            next_char();
            read_to_terminator();
            return;
        }
        next_char();
    }
    // A NUL ends the document as the end of the text does; reading on past it would take
    // the NUL into a name that cannot be written back.
    fail("Unexpected end of file: unrecognized special (starting with '!' or '?') tag");
}

void xml_parser::read_to_terminator()
{
    clear(in_tag_name | in_tag | skip_pending);
    token.clear();
    for (char c = next_char(); c != 0; c = next_char()) {
        token += c;
        if (held_name == "[" && (c == '<' || c == '>'))
            fail("Unterminated inline DTD");
        // A quote before any "[" means an external identifier: the declaration then runs to the
        // next ">" and no internal subset is expected.
        if (held_name == "[" && c == '"') {
            clear(in_doctype);
            held_name = ">";
            continue;
        }
        if (ends_with(token, held_name)) {
            if (held_name == "-->")
                current_tag->add_comment(to_kx(token.substr(0, token.size() - 3)));
            else if (held_name == "]]>")
                add_cdata_section(token.substr(0, token.size() - 3));
            // Stepping back must follow add_cdata_section, which records position as the index
            // just after the ">".
            unget_char();
            break;
        }
    }
    if (at_end)
        fail("Unexpected end of file; unclosed comment, CDATA section, or DTD.");
    token.clear();
    held_name.clear();
}

// A CDATA section that starts right where the previous one of the same tag ended continues
// it: the writer splits a value holding "]]>" into such adjacent sections.
void xml_parser::add_cdata_section(const std::string& content)
{
    const xml_enclosed_item* last_item = current_tag->items.empty() ? nullptr : current_tag->items.back();
    // A section holding "a" that opens at 10 takes 13 characters and ends at 23, so one opening at
    // 23 extends it. Anything in between, even a dropped line break, makes a separate item.
    if (last_cdata && last_item == last_cdata && last_cdata_end == tag_open_position) {
        KX_REQUIRE(content.size() <= 0x7fffffff, "xml_parser");
        current_tag->items.back()->append_value(content.data(), static_cast<int32_t>(content.size()));
    } else {
        current_tag->add_cdata(to_kx(content));
    }
    last_cdata = current_tag->items.back();
    last_cdata_end = position;  // just after the section's closing ">"
}

// Called for both quotes of a value. For id="5" the first finds "id=" and holds "id"; the second
// finds "5" and sets the attribute, replacing the value of an earlier one with the same name.
void xml_parser::on_quote()
{
    if (!has(in_value)) {
        if (has(in_entity_decl)) {
            held_name = token;
        } else {
            if (token.empty())
                fail("Quoted value without an attribute name");
            held_name = token.substr(0, token.size() - 1);  // less the equals sign
        }
        set(in_value);
        clear(in_attribute_name);
    } else {
        if (has(in_entity_decl))
            entity_table[held_name] = token;
        else
            current_tag->set_attribute(to_kx(held_name), to_kx(token));
        held_name.clear();
        clear(in_value);
    }
    token.clear();
}

void xml_parser::on_tag_close()
{
    if (has(in_prolog))
        fail("Expected '?'");
    // Refuses a name without a value, as in "<a b>", an open value or reference, and a bare ">" in
    // text.
    if (has(in_attribute_name | in_value | in_reference) || !has(in_tag))
        fail("Unexpected '>'");
    if (has(in_entity_decl)) {
        clear(in_entity_decl);
    } else if (has(in_tag_name)) {
        enter_child();
    } else if (has(in_end_tag)) {
        const kx_string& open_name = current_tag->get_name();
        if (token != std::string_view(open_name.c_str(), static_cast<size_t>(open_name.length())))
            fail("Closing tag unexpected; tag not closed");
        clear(in_end_tag);
        climb();
    }
    clear(in_tag_name | in_tag);
    token.clear();
}

// For "<a/>" the element is opened and closed here, and the "/" is consumed so that the main loop
// takes the ">". After attributes the tag is already open, so it is only closed, and on_tag_close
// handles the ">". A slash straight after "<" starts an end tag, whose name on_tag_close checks.
void xml_parser::on_slash()
{
    if (has(in_tag_name) && !token.empty()) {
        enter_child();
        clear(in_tag);
        next_char();
        climb();
    } else if (has(in_tag_name)) {
        set(in_end_tag);
    } else {
        climb();
    }
    token.clear();
    clear(in_tag_name);
}

// Skips from "]" to the ">" and steps back, since the main loop consumes one more character and
// would otherwise lose the one after it.
void xml_parser::end_internal_subset()
{
    clear(in_doctype);
    for (;;) {
        char c = next_char();
        if (at_end)
            fail("Unexpected end of file: unclosed DTD");
        if (c == '>')
            break;
    }
    unget_char();
}

// Anything between the "?" and the next ">" is skipped.
void xml_parser::end_prolog()
{
    for (;;) {
        char c = next_char();
        if (at_end)
            fail("Unexpected end of file: unclosed ?xml tag");
        if (c == '>')
            break;
    }
    unget_char();
    clear(in_prolog | in_tag);
}
