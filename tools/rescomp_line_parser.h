// The resource compiler's reader of one source line: types, ids, names, attributes, quoted
// texts with C escapes and hex blocks, at a moving position.
#pragma once

#include "platform/toolbox/tb_types.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <string>

// Reads the tokens of a source line from left to right at a position that the calls share. A
// caller uses more() to step over blanks and see whether anything but a comment is left, peek() to
// choose what comes next, then a reading method that moves the position past its token. On a
// malformed token the reading methods set the error text and return false without putting the
// position back, so the caller has to give up on the line.
inline constexpr size_t rescomp_max_text = 255;

// Methods for delimited tokens skip the opening characters without testing them: name() expects
// "(" at the position, quoted() a double quote and hex_block() the pair $". Check with peek() and
// peek_next() before calling them.
class rescomp_line_parser {
public:
    explicit rescomp_line_parser(const std::string& line) : s_(line) {}

    // Moves past blanks; true when something other than a comment is left.
    bool more()
    {
        // A carriage return counts as a blank, so lines that end in CR LF read the same as lines
        // that end in LF.
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r'))
            ++pos_;
        return pos_ < s_.size() && s_[pos_] != '#';
    }
    char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
    // Moves past `word` when it stands here as a whole word.
    bool keyword(const std::string& word)
    {
        const size_t end = pos_ + word.size();
        // compare() stops at the end of the line, so a remainder shorter than the word simply does
        // not match.
        if (s_.compare(pos_, word.size(), word) != 0)
            return false;
        // The word must be followed by a blank or the end of the line: "listing" is not "list",
        // and neither is "list" with a quote directly after it. The position moves only on a
        // match.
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
            // The next single quote ends the type, with no escapes, which is why rescomp_type_text
            // writes a type containing a quote or backslash in hex.
            size_t end = s_.find('\'', pos_ + 1);
            if (end == std::string::npos)
                return fail(error, "unterminated type in single quotes");
            code = s_.substr(pos_ + 1, end - pos_ - 1);
            pos_ = end + 1;
        } else {
            code = type_word();
            // Ten characters starting with 0x mark the hex form; it cannot be confused with a
            // plain type, which has four.
            if (code.size() == 10 && code.compare(0, 2, "0x") == 0) {
                char* end = nullptr;
                unsigned long value = std::strtoul(code.c_str() + 2, &end, 16);
                // strtoul would accept a sign before the digits, so the first character after 0x
                // is tested separately.
                if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(code[2])))
                    return fail(error, "a type in hex is 0x and eight hex digits: '" + code + "'");
                *out = static_cast<tb_ostype>(value);
                return true;
            }
        }
        if (code.size() != 4)
            return fail(error, "a type has four characters: '" + code + "'");
        *out = 0;
        // The first character lands in the highest byte: "TXTs" gives 0x54585473. The cast to
        // uint8_t keeps a character above 0x7F from sign-extending over the bytes already placed.
        for (char c : code)
            *out = (*out << 8) | static_cast<uint8_t>(c);
        return true;
    }

    bool id(int16_t* out, std::string* error)
    {
        std::string text = word();
        char* end = nullptr;
        long value = std::strtol(text.c_str(), &end, 10);
        // The empty text needs its own test because strtol leaves `end` at the terminator for it,
        // which looks like success. A number too large for a long is clamped by strtol and so
        // fails the range test.
        if (text.empty() || *end != '\0' || value < -32768 || value > 32767)
            return fail(error, "an id is a number from -32768 to 32767: '" + text + "'");
        *out = static_cast<int16_t>(value);
        return true;
    }

    bool name(std::string* out, std::string* error)
    {
        ++pos_;  // "("
        more();
        // Expects `error` to be empty on entry: if quoted() has already set a more exact message
        // it is kept, otherwise the general one is used.
        if (peek() != '"' || !quoted(out, error, true))
            return error->empty() ? fail(error, "a name is a quoted text in parentheses") : false;
        more();
        if (peek() != ')')
            return fail(error, "')' expected after the name");
        ++pos_;
        // Counts the bytes after escapes are resolved, so \x41 counts as one.
        if (out->size() > rescomp_max_text)
            return fail(error, "a name has at most 255 bytes");
        return true;
    }

    // "attrs=" and a number from 0 to 255, when the line holds them here.
    bool attributes(int16_t* out, std::string* error)
    {
        // Missing attributes are no error: `out` keeps its value and the position stays.
        if (s_.compare(pos_, 6, "attrs=") != 0)
            return true;
        pos_ += 6;
        std::string text = word();
        char* end = nullptr;
        // Base 0 lets the prefix choose the base: 32, 0x20 and 040 all give 32.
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
            // A backslash as the last character leaves nothing to escape; leaving the loop here
            // reports the text as unterminated.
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
        // The first digit of a byte waits here, -1 meaning none. For "41", 4 is stored, then 1
        // completes 4 * 16 + 1 = 65. Blanks do not reset it, so "4 1" is the same byte.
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
        // A digit still waiting means an odd number of digits, as in "414".
        if (high >= 0)
            return fail(error, "a hex block holds two digits a byte");
        ++pos_;
        return true;
    }

    // The next blank-separated word (stops before a quote, a parenthesis or a comment).
    std::string next_word() { return word(); }
    // True when the rest of the line starts with `prefix` here.
    bool at(const std::string& prefix) const { return s_.compare(pos_, prefix.size(), prefix) == 0; }
    // Does not check the line's length. Use it for characters already matched with at(), because
    // at() throws std::out_of_range once the position is beyond the end.
    void skip(size_t n) { pos_ += n; }
    bool at_end_of_line() const { return pos_ >= s_.size(); }

private:
    // A plain type: "#" is one of its characters here, not a comment.
    std::string type_word()
    {
        // Differs from word() only in letting "#" through, without which "STR#" would be cut to
        // "STR".
        size_t start = pos_;
        while (pos_ < s_.size() && !std::isspace(static_cast<unsigned char>(s_[pos_])) && s_[pos_] != '"' &&
               s_[pos_] != '(')
            ++pos_;
        return s_.substr(start, pos_ - start);
    }

    std::string word()
    {
        // Gives an empty string when a stopping character stands at the position, so callers that
        // need a value test for that.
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
        // The position is just after the backslash, and quoted() has made sure that a character is
        // left.
        char c = s_[pos_++];
        if (auto it = simple.find(c); it != simple.end()) {
            out->push_back(it->second);
            return true;
        }
        int value = 0;
        int digits = 0;
        if (c == 'x') {
            // Takes at most two digits, so \x41B is "A" followed by "B".
            while (digits < 2 && pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_]))) {
                char d = s_[pos_++];
                value = value * 16 + (std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : (std::tolower(d) - 'a' + 10));
                ++digits;
            }
        } else if (c >= '0' && c <= '7') {
            // Takes up to three octal digits: \101 goes 1, 8, 65. Three digits can reach 511,
            // hence the test against 255 below.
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

    // A reference, not a copy: the string given to the constructor must outlive the parser, so do
    // not pass a temporary.
    const std::string& s_;
    size_t pos_ = 0;
};
