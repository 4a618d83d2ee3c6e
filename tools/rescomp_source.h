// The resource compiler's source format. One resource per line:
//
//     TXTs 20314 "File not found."
//     ERRs 1309 ("not a folder") "The path \"%s\" is not a folder."
//     'snd ' 1 "four characters with a blank are quoted in single quotes"
//     STR# 128 attrs=0x20 $"0003 4142 43"
//     STR# 129 list "Chapter" "Go To Time"
//
// A line holds a type, an id (-32768 to 32767), an optional name in parentheses and double
// quotes, optional attributes (attrs= and a number, decimal or 0x hex, 0 to 255), then the
// contents: either one or more double-quoted texts, joined, or one or more hex blocks $"..."
// (two hex digits a byte, blanks between them allowed), joined; or the word "list" and one or
// more double-quoted texts, a string list (a big-endian 16-bit count, then each text of at most
// 255 bytes with its length byte in front). A line that starts with a hex block continues the
// hex blocks of the resource above it, and a line that starts with a double-quoted text
// continues the string list above it (comment and blank lines may lie between), so a long
// block or list can be written a field or an entry to a line with a comment for each.
//
// A type is four characters: plain when they are letters, digits or "#", in single quotes
// when they are other printable characters without a quote or backslash, else 0x and eight
// hex digits. Texts take the C escapes \n \r \t \\ \" \' \a \b \f \v, \xHH (one or two hex
// digits) and \ooo (one to three octal digits); a NUL inside a text, written or escaped, is
// refused (a name may hold an escaped one). A text resource holds its text and a terminating
// NUL; a text longer than 255 bytes is refused because the program's text buffers hold 255
// characters. A hex block resource holds exactly its bytes. "#" starts a comment outside
// quotes except inside a plain type; blank lines are ignored. Texts are stored as their
// bytes, so keep them ASCII.
//
// Pane layouts, pop-up menus, wizard choice lists and page texts have structured forms of
// their own, a header line and indented entry lines (rescomp_forms.h).
//
// The dump (rescomp --dump) prints every resource in this form, so compiling a dump gives the
// same resources back: a resource is dumped as a text when it is one (a terminating NUL, no
// other, at most 255 bytes before it), else as a hex block.
#pragma once

#include "platform/toolbox/tb_types.h"

#include <cstdint>
#include <string>
#include <vector>

struct rescomp_item {
    tb_ostype type = 0;
    int16_t id = 0;
    bool has_name = false;
    std::string name;
    int16_t attrs = 0;
    bool is_data = false;  // true: `text` holds the exact bytes (a hex block or a string list)
    bool is_list = false;  // a string list, which hex blocks on the lines below do not continue
    bool is_form = false;  // a structured form (rescomp_forms.h), continued by its entry lines only
    std::string text;      // without the terminating NUL for a text
    std::string where;  // "file:line"
};

// Parses one source text; appends the resources to `items` and "file:line: message" lines to
// `errors`. Duplicates of a (type, id) already in `items` are errors too.
void rescomp_parse(const std::string& file_name, const std::string& source,
                   std::vector<rescomp_item>* items, std::vector<std::string>* errors);

// The form of a text inside double quotes in the source format (the reverse of parsing).
std::string rescomp_quote(const std::string& text);
// The four characters of a type in source form.
std::string rescomp_type_text(tb_ostype type);
// A hex block in source form: $"..." with the bytes in groups of two.
std::string rescomp_hex(const std::string& bytes);
// True when the bytes of a resource are dumped as a text: one NUL, at the end, after at most
// 255 bytes.
bool rescomp_is_text(const std::string& bytes);
