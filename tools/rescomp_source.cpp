// Parsing of the resource compiler's source format (described in rescomp_source.h).
#include "tools/rescomp_source.h"

#include "tools/rescomp_forms.h"
#include "tools/rescomp_line_parser.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

namespace {

// Turns source text into resource items, and writes types, texts and bytes back in source form.
// rescomp_parse cuts the text into lines and tries each as an entry of the open structured form, a
// continued hex block, a continued string list and last as a line of its own. The first three add
// to the last item stored, so two flags and the open form track what that item accepts. A
// malformed line adds a message and parsing goes on with the next line. The writers at the end
// produce what rescomp_line_parser reads.
constexpr size_t max_text = 255;


// Texts in double quotes up to the end of the line, each at most 255 bytes.
bool parse_list_texts(rescomp_line_parser& p, std::vector<std::string>* texts, std::string* error)
{
    while (p.more()) {
        if (p.peek() != '"') {
            *error = "a string list holds texts in double quotes";
            return false;
        }
        std::string text;
        if (!p.quoted(&text, error))
            return false;
        // 255 is the most that the single length byte in front of a list text can hold.
        if (text.size() > max_text) {
            *error = "a list entry of " + std::to_string(text.size()) + " bytes; at most 255 fit";
            return false;
        }
        texts->push_back(text);
    }
    return true;
}

// Appends texts to a string list: a big-endian count, then each text with its length in front.
bool append_to_string_list(const std::vector<std::string>& texts, rescomp_item* item, std::string* error)
{
    // A new list has no bytes yet, so it starts with a count of zero; a continued one already has
    // its count here.
    if (item->text.size() < 2)
        item->text.assign(2, '\0');
    // The old count is read from the first two bytes and the new texts are added: bytes 01 02 are
    // 258, and three more texts make 261. The uint8_t casts keep a byte above 0x7F from turning
    // negative.
    size_t count = (size_t(uint8_t(item->text[0])) << 8 | uint8_t(item->text[1])) + texts.size();
    // Tested before the count or any text is written, so a refused line does not leave the count
    // and the texts disagreeing.
    if (count > 32767) {
        *error = "a string list holds at most 32767 texts";
        return false;
    }
    item->is_data = true;
    item->is_list = true;
    item->text[0] = static_cast<char>(count >> 8);
    item->text[1] = static_cast<char>(count & 0xFF);
    for (const std::string& text : texts) {
        item->text.push_back(static_cast<char>(text.size()));
        item->text += text;
    }
    return true;
}

bool parse_string_list(rescomp_line_parser& p, rescomp_item* item, std::string* error)
{
    std::vector<std::string> texts;
    // The texts are collected first and appended only when the whole line is well formed.
    // Continuation lines take the same path, so a list has the same bytes however it is split over
    // lines.
    return parse_list_texts(p, &texts, error) && append_to_string_list(texts, item, error);
}

bool fail_with(std::string* error, const std::string& message)
{
    *error = message;
    return false;
}

// Parses one line into `item`; false with `error` set when it is malformed, false with an
// empty error for a blank or comment line.
bool parse_line(const std::string& line, rescomp_item* item, rescomp_open_form* form, std::string* error)
{
    rescomp_line_parser p(line);
    // Returning with `error` untouched is how the caller tells a blank or comment line from a
    // malformed one.
    if (!p.more())
        return false;
    if (!p.type(&item->type, error) || !p.more() || !p.id(&item->id, error)) {
        // type() and id() set their own message, so an empty one means that the line ended after
        // the type.
        if (error->empty())
            *error = "an id is missing";
        return false;
    }
    if (p.more() && p.peek() == '(') {
        item->has_name = true;
        if (!p.name(&item->name, error))
            return false;
    }
    if (p.more() && !p.attributes(&item->attrs, error))
        return false;
    if (p.more() && p.keyword("list"))
        return parse_string_list(p, item, error);
    bool structured = false;
    // There are three outcomes: a failed header returns false with its error, a structured form
    // that was taken returns true here, and an unhandled line goes on to the plain texts and hex
    // blocks below.
    if (!rescomp_form_header(p, item, form, &structured, error) || structured)
        return structured && error->empty();
    // Flags rather than the length of the contents, because "" and $"" are valid and add no bytes.
    bool any_text = false;
    bool any_data = false;
    while (p.more()) {
        if (p.peek() == '$' && p.peek_next() == '"') {
            if (!p.hex_block(&item->text, error))
                return false;
            any_data = true;
        } else if (p.peek() == '"') {
            if (!p.quoted(&item->text, error))
                return false;
            any_text = true;
        } else {
            *error = "a text in double quotes or a hex block $\"...\" expected";
            return false;
        }
    }
    if (!any_text && !any_data) {
        *error = "a text in double quotes or a hex block $\"...\" expected";
        return false;
    }
    if (any_text && any_data) {
        *error = "a resource holds texts or hex blocks, not both";
        return false;
    }
    item->is_data = any_data;
    // The limit applies to the joined texts: two of 200 bytes on one line make 400 and are
    // refused. Hex blocks have no such limit.
    if (any_text && item->text.size() > max_text) {
        *error = "text of " + std::to_string(item->text.size()) + " bytes; at most 255 fit";
        return false;
    }
    return true;
}

// A line that starts with a hex block continues the hex blocks of the resource above it.
bool is_continuation(const std::string& line)
{
    rescomp_line_parser p(line);
    return p.more() && p.peek() == '$' && p.peek_next() == '"';
}

bool is_list_continuation(const std::string& line)
{
    // A resource line cannot be mistaken for this, since it starts with a type and no type starts
    // with a double quote in source form.
    rescomp_line_parser p(line);
    return p.more() && p.peek() == '"';
}

// Appends the texts of a continuation line to the string list `item`.
bool parse_list_continuation(const std::string& line, rescomp_item* item, std::string* error)
{
    rescomp_line_parser p(line);
    std::vector<std::string> texts;
    return parse_list_texts(p, &texts, error) && append_to_string_list(texts, item, error);
}

// Appends the hex blocks of a continuation line to `item`.
bool parse_continuation(const std::string& line, rescomp_item* item, std::string* error)
{
    rescomp_line_parser p(line);
    while (p.more()) {
        // Tested for each block, so a text after a hex block on a continuation line is refused, as
        // it is on the resource's first line.
        if (p.peek() != '$' || p.peek_next() != '"')
            return fail_with(error, "a continuation line holds hex blocks $\"...\" only");
        if (!p.hex_block(&item->text, error))
            return false;
    }
    return true;
}

}  // namespace

void rescomp_parse(const std::string& file_name, const std::string& source,
                   std::vector<rescomp_item>* items, std::vector<std::string>* errors)
{
    size_t start = 0;
    int line_number = 0;
    bool continued = false;       // the last item is a hex-block resource of this source
    bool list_continued = false;  // the last item is a string list of this source
    rescomp_open_form form;       // the structured resource that entry lines add to
    // `start` may equal the size once: a source that ends in a newline gives a last empty line,
    // which counts as blank. After the last line `start` is size + 1 and the loop ends.
    while (start <= source.size()) {
        size_t end = source.find('\n', start);
        if (end == std::string::npos)
            end = source.size();
        std::string line = source.substr(start, end - start);
        ++line_number;
        start = end + 1;
        rescomp_item item;
        item.where = file_name + ":" + std::to_string(line_number);
        std::string error;
        // Entry lines come first, while the form is open. items->back() is then the form's own
        // resource, because a line that starts another resource resets form.type below, and so
        // does a duplicate that is not stored.
        if (rescomp_form_is_entry(line, form)) {
            if (!rescomp_form_entry(line, &items->back(), &form, &error))
                errors->push_back(item.where + ": " + error);
            continue;
        }
        if (is_continuation(line)) {
            // The flag also guards back(): it is set only after an item of this source was stored,
            // so a hex block on the first line is reported instead of reaching into an empty list
            // or another source's item.
            rescomp_item* above = continued ? &items->back() : nullptr;
            if (!above)
                errors->push_back(item.where + ": a continued hex block needs a hex-block resource above it");
            else if (!parse_continuation(line, above, &error))
                errors->push_back(item.where + ": " + error);
            continue;
        }
        if (is_list_continuation(line)) {
            rescomp_item* above = list_continued ? &items->back() : nullptr;
            if (!above)
                errors->push_back(item.where + ": continued texts need a string list above them");
            else if (!parse_list_continuation(line, above, &error))
                errors->push_back(item.where + ": " + error);
            continue;
        }
        // Blank and comment lines leave the form open, so they may stand between its entries. Any
        // other line that gets here closes it before parse_line can open a new one.
        const bool blank = !rescomp_line_parser(line).more();
        if (!blank)
            form.type = 0;
        if (!parse_line(line, &item, &form, &error)) {
            // An empty error is a blank or comment line, and the flags then stay as they are.
            // After a real error they are cleared, so the lines that continue the bad resource are
            // not appended to the one before it.
            if (!error.empty()) {
                errors->push_back(item.where + ": " + error);
                continued = false;
                list_continued = false;
            }
            continue;
        }
        continued = false;
        list_continued = false;
        bool duplicate = false;
        // Searches everything in `items`, including resources that were there before this call, so
        // the same type and id in two sources is found too.
        for (const rescomp_item& other : *items)
            if (other.type == item.type && other.id == item.id) {
                errors->push_back(item.where + ": duplicate resource " + rescomp_type_text(item.type) +
                                  " " + std::to_string(item.id) + " (first at " + other.where + ")");
                duplicate = true;
                break;
            }
        // A duplicate is not stored, so its form has to be closed: its entry lines would otherwise
        // be added to whatever resource is last.
        if (duplicate)
            form.type = 0;
        if (!duplicate) {
            // A string list also has is_data set, so lists and forms are excluded by name. The
            // flags are read before the item is moved into the list.
            continued = item.is_data && !item.is_list && !item.is_form;
            list_continued = item.is_list;
            items->push_back(std::move(item));
        }
    }
}

std::string rescomp_quote(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default:
            // Always three octal digits, the most the parser takes, so a digit that follows stays
            // separate: byte 1 and then "2" become \0012, which reads back as \001 and "2". Bytes
            // from 0x80 up are written unchanged.
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\%03o", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string rescomp_type_text(tb_ostype type)
{
    std::string code;
    bool plain = true;
    bool printable = true;
    // Takes the bytes from the highest down, the order in which the parser put them together. Both
    // tests run over all four: "STR#" stays plain, while the blank in 'snd ' rules out the plain
    // form but not the quoted one.
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((type >> shift) & 0xFF);
        auto u = static_cast<unsigned char>(c);
        plain = plain && (std::isalnum(u) || c == '#');
        printable = printable && u >= 0x20 && u < 0x7F && c != '\'' && c != '\\';
        code.push_back(c);
    }
    // A line starting with "#" is a comment: a type that starts with it is written quoted.
    if (plain && code[0] != '#')
        return code;
    if (printable)
        return "'" + code + "'";
    char hex[16];
    // Padding to eight digits matters: the parser recognises the hex form by its total of ten
    // characters.
    std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(type));
    return hex;
}

std::string rescomp_hex(const std::string& bytes)
{
    std::string out = "$\"";
    for (size_t i = 0; i < bytes.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(bytes[i]));
        // A blank goes before every second byte except the first, so 00 03 41 42 43 becomes $"0003
        // 4142 43". No bytes give $"", which reads back as an empty block.
        if (i > 0 && i % 2 == 0)
            out += ' ';
        out += hex;
    }
    return out + "\"";
}

bool rescomp_is_text(const std::string& bytes)
{
    // The empty case is tested first because size() - 1 would wrap around. The first NUL must be
    // the last byte, which rules out both a missing terminator and a NUL inside; with it, up to
    // 256 bytes pass.
    return !bytes.empty() && bytes.size() - 1 <= max_text && bytes.find('\0') == bytes.size() - 1;
}
