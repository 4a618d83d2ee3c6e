// The resource compiler's source format. One resource per line:
//
//     TXTs 20314 "File not found."
//     ERRs 1309 ("not a folder") "The path \"%s\" is not a folder."
//     'snd ' 1 "four characters with a blank are quoted in single quotes"
//
// A line holds a type (four characters), an id (-32768 to 32767), an optional name in
// parentheses and double quotes, and one or more double-quoted texts that are joined. Texts
// take the C escapes \n \r \t \\ \" \' \a \b \f \v, \xHH (one or two hex digits) and \ooo
// (one to three octal digits); a NUL inside a text is refused. "#" starts a comment outside
// quotes; blank lines are ignored. Each resource holds its text and a terminating NUL. Texts
// are stored as their bytes, so keep them ASCII; a text longer than 255 bytes is refused
// because the program's text buffers hold 255 characters.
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
    std::string text;   // without the terminating NUL
    std::string where;  // "file:line"
};

// Parses one source text; appends the resources to `items` and "file:line: message" lines to
// `errors`. Duplicates of a (type, id) already in `items` are errors too.
void rescomp_parse(const std::string& file_name, const std::string& source,
                   std::vector<rescomp_item>* items, std::vector<std::string>* errors);

// The form of a text inside double quotes in the source format (the reverse of parsing).
std::string rescomp_quote(const std::string& text);
// The four characters of a type, quoted in single quotes when they are not all letters,
// digits or "#".
std::string rescomp_type_text(tb_ostype type);
