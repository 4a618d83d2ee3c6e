// Parsing of the resource compiler's source format (described in rescomp_source.h).
#include "tools/rescomp_source.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

namespace {

constexpr size_t max_text = 255;

class line_parser {
public:
    explicit line_parser(const std::string& line) : s_(line) {}

    // Moves past blanks; true when something other than a comment is left.
    bool more()
    {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r'))
            ++pos_;
        return pos_ < s_.size() && s_[pos_] != '#';
    }
    char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
    // Moves past `word` when it stands here as a whole word.
    bool keyword(const std::string& word)
    {
        const size_t end = pos_ + word.size();
        if (s_.compare(pos_, word.size(), word) != 0)
            return false;
        if (end < s_.size() && !std::isspace(static_cast<unsigned char>(s_[end])))
            return false;
        pos_ = end;
        return true;
    }
    char peek_next() const { return pos_ + 1 < s_.size() ? s_[pos_ + 1] : '\0'; }

    bool type(tb_ostype* out, std::string* error)
    {
        std::string code;
        if (peek() == '\'') {
            size_t end = s_.find('\'', pos_ + 1);
            if (end == std::string::npos)
                return fail(error, "unterminated type in single quotes");
            code = s_.substr(pos_ + 1, end - pos_ - 1);
            pos_ = end + 1;
        } else {
            code = type_word();
            if (code.size() == 10 && code.compare(0, 2, "0x") == 0) {
                char* end = nullptr;
                unsigned long value = std::strtoul(code.c_str() + 2, &end, 16);
                if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(code[2])))
                    return fail(error, "a type in hex is 0x and eight hex digits: '" + code + "'");
                *out = static_cast<tb_ostype>(value);
                return true;
            }
        }
        if (code.size() != 4)
            return fail(error, "a type has four characters: '" + code + "'");
        *out = 0;
        for (char c : code)
            *out = (*out << 8) | static_cast<uint8_t>(c);
        return true;
    }

    bool id(int16_t* out, std::string* error)
    {
        std::string text = word();
        char* end = nullptr;
        long value = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || value < -32768 || value > 32767)
            return fail(error, "an id is a number from -32768 to 32767: '" + text + "'");
        *out = static_cast<int16_t>(value);
        return true;
    }

    bool name(std::string* out, std::string* error)
    {
        ++pos_;  // "("
        more();
        if (peek() != '"' || !quoted(out, error, true))
            return error->empty() ? fail(error, "a name is a quoted text in parentheses") : false;
        more();
        if (peek() != ')')
            return fail(error, "')' expected after the name");
        ++pos_;
        if (out->size() > max_text)
            return fail(error, "a name has at most 255 bytes");
        return true;
    }

    // "attrs=" and a number from 0 to 255, when the line holds them here.
    bool attributes(int16_t* out, std::string* error)
    {
        if (s_.compare(pos_, 6, "attrs=") != 0)
            return true;
        pos_ += 6;
        std::string text = word();
        char* end = nullptr;
        long value = std::strtol(text.c_str(), &end, 0);
        if (text.empty() || *end != '\0' || value < 0 || value > 255)
            return fail(error, "attributes are a number from 0 to 255: '" + text + "'");
        *out = static_cast<int16_t>(value);
        return true;
    }

    // A double-quoted text with C escapes, appended to `out`. A NUL is refused, except an
    // escaped one when `nul_allowed`.
    bool quoted(std::string* out, std::string* error, bool nul_allowed = false)
    {
        ++pos_;  // opening quote
        while (pos_ < s_.size() && s_[pos_] != '"') {
            char c = s_[pos_++];
            if (c == '\0')
                return fail(error, "a NUL inside a text");
            if (c != '\\') {
                out->push_back(c);
                continue;
            }
            if (pos_ >= s_.size())
                break;
            if (!escape(out, error, nul_allowed))
                return false;
        }
        if (pos_ >= s_.size())
            return fail(error, "unterminated text");
        ++pos_;  // closing quote
        return true;
    }

    // A hex block $"..." appended to `out` as bytes.
    bool hex_block(std::string* out, std::string* error)
    {
        pos_ += 2;  // $"
        int high = -1;
        while (pos_ < s_.size() && s_[pos_] != '"') {
            unsigned char c = static_cast<unsigned char>(s_[pos_++]);
            if (c == ' ' || c == '\t')
                continue;
            if (!std::isxdigit(c))
                return fail(error, std::string("not a hex digit in a hex block: '") + static_cast<char>(c) + "'");
            int digit = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
            if (high < 0) {
                high = digit;
            } else {
                out->push_back(static_cast<char>(high * 16 + digit));
                high = -1;
            }
        }
        if (pos_ >= s_.size())
            return fail(error, "unterminated hex block");
        if (high >= 0)
            return fail(error, "a hex block holds two digits a byte");
        ++pos_;
        return true;
    }

private:
    // A plain type: "#" is one of its characters here, not a comment.
    std::string type_word()
    {
        size_t start = pos_;
        while (pos_ < s_.size() && !std::isspace(static_cast<unsigned char>(s_[pos_])) && s_[pos_] != '"' &&
               s_[pos_] != '(')
            ++pos_;
        return s_.substr(start, pos_ - start);
    }

    std::string word()
    {
        size_t start = pos_;
        while (pos_ < s_.size() && !std::isspace(static_cast<unsigned char>(s_[pos_])) &&
               s_[pos_] != '"' && s_[pos_] != '(' && s_[pos_] != '#')
            ++pos_;
        return s_.substr(start, pos_ - start);
    }

    bool escape(std::string* out, std::string* error, bool nul_allowed)
    {
        static const std::map<char, char> simple{{'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'\\', '\\'},
                                                 {'"', '"'},  {'\'', '\''}, {'a', '\a'}, {'b', '\b'},
                                                 {'f', '\f'}, {'v', '\v'}, {'?', '?'}};
        char c = s_[pos_++];
        if (auto it = simple.find(c); it != simple.end()) {
            out->push_back(it->second);
            return true;
        }
        int value = 0;
        int digits = 0;
        if (c == 'x') {
            while (digits < 2 && pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_]))) {
                char d = s_[pos_++];
                value = value * 16 + (std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : (std::tolower(d) - 'a' + 10));
                ++digits;
            }
        } else if (c >= '0' && c <= '7') {
            value = c - '0';
            digits = 1;
            while (digits < 3 && pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '7') {
                value = value * 8 + (s_[pos_++] - '0');
                ++digits;
            }
        } else {
            return fail(error, std::string("unknown escape '\\") + c + "'");
        }
        if (digits == 0)
            return fail(error, "\\x needs a hex digit");
        if ((value == 0 && !nul_allowed) || value > 255)
            return fail(error, value == 0 ? "a NUL inside a text" : "escape value above 255");
        out->push_back(static_cast<char>(value));
        return true;
    }

    static bool fail(std::string* error, const std::string& message)
    {
        *error = message;
        return false;
    }

    const std::string& s_;
    size_t pos_ = 0;
};

// Texts in double quotes up to the end of the line, each at most 255 bytes.
bool parse_list_texts(line_parser& p, std::vector<std::string>* texts, std::string* error)
{
    while (p.more()) {
        if (p.peek() != '"') {
            *error = "a string list holds texts in double quotes";
            return false;
        }
        std::string text;
        if (!p.quoted(&text, error))
            return false;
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
    if (item->text.size() < 2)
        item->text.assign(2, '\0');
    size_t count = (size_t(uint8_t(item->text[0])) << 8 | uint8_t(item->text[1])) + texts.size();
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

bool parse_string_list(line_parser& p, rescomp_item* item, std::string* error)
{
    std::vector<std::string> texts;
    return parse_list_texts(p, &texts, error) && append_to_string_list(texts, item, error);
}

bool fail_with(std::string* error, const std::string& message)
{
    *error = message;
    return false;
}

// Parses one line into `item`; false with `error` set when it is malformed, false with an
// empty error for a blank or comment line.
bool parse_line(const std::string& line, rescomp_item* item, std::string* error)
{
    line_parser p(line);
    if (!p.more())
        return false;
    if (!p.type(&item->type, error) || !p.more() || !p.id(&item->id, error)) {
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
    if (any_text && item->text.size() > max_text) {
        *error = "text of " + std::to_string(item->text.size()) + " bytes; at most 255 fit";
        return false;
    }
    return true;
}

// A line that starts with a hex block continues the hex blocks of the resource above it.
bool is_continuation(const std::string& line)
{
    line_parser p(line);
    return p.more() && p.peek() == '$' && p.peek_next() == '"';
}

bool is_list_continuation(const std::string& line)
{
    line_parser p(line);
    return p.more() && p.peek() == '"';
}

// Appends the texts of a continuation line to the string list `item`.
bool parse_list_continuation(const std::string& line, rescomp_item* item, std::string* error)
{
    line_parser p(line);
    std::vector<std::string> texts;
    return parse_list_texts(p, &texts, error) && append_to_string_list(texts, item, error);
}

// Appends the hex blocks of a continuation line to `item`.
bool parse_continuation(const std::string& line, rescomp_item* item, std::string* error)
{
    line_parser p(line);
    while (p.more()) {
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
        if (is_continuation(line)) {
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
        if (!parse_line(line, &item, &error)) {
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
        for (const rescomp_item& other : *items)
            if (other.type == item.type && other.id == item.id) {
                errors->push_back(item.where + ": duplicate resource " + rescomp_type_text(item.type) +
                                  " " + std::to_string(item.id) + " (first at " + other.where + ")");
                duplicate = true;
                break;
            }
        if (!duplicate) {
            continued = item.is_data && !item.is_list;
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
    std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(type));
    return hex;
}

std::string rescomp_hex(const std::string& bytes)
{
    std::string out = "$\"";
    for (size_t i = 0; i < bytes.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(bytes[i]));
        if (i > 0 && i % 2 == 0)
            out += ' ';
        out += hex;
    }
    return out + "\"";
}

bool rescomp_is_text(const std::string& bytes)
{
    return !bytes.empty() && bytes.size() - 1 <= max_text && bytes.find('\0') == bytes.size() - 1;
}
