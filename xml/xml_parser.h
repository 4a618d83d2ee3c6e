// The system's XML reader: one forward pass over 8-bit characters with one character of
// look-ahead, steered by a word of state flags; no recursion, so nesting costs no stack.
// It keeps its own entity table, reads the "?xml" prolog, comments, CDATA sections and an
// internal DTD subset with entity declarations, and throws xml_parse_exception with the line
// and column where it stopped. It validates nothing, reads no external entity and knows no
// numeric character reference or character encoding.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class xml_tag;
class xml_enclosed_item;

class xml_parser {
public:
    // Deepest element nesting a document may have; deeper documents are refused with an
    // error, so later walks over a parsed tree stay within a small stack.
    static constexpr int32_t max_depth = 1000;
    // Most bytes by which entity references may make the read texts longer than the
    // references themselves, so nested entity declarations cannot multiply a small document
    // into a huge one.
    static constexpr int64_t max_expansion = 16 * 1024 * 1024;

    xml_parser();
    ~xml_parser();
    xml_parser(const xml_parser&) = delete;
    xml_parser& operator=(const xml_parser&) = delete;

    // Parses `length` characters of `text` (0: up to and including its terminating NUL)
    // into `root`, appending to what it holds.
    void parse(xml_tag* root, const char* text, int32_t length);
    void reset();

private:
    enum : uint16_t {
        in_tag_name = 0x0001,
        in_tag = 0x0002,
        in_attribute_name = 0x0004,
        in_value = 0x0008,
        in_end_tag = 0x0010,
        in_reference = 0x0020,
        skip_pending = 0x0040,
        in_doctype = 0x0080,
        in_entity_decl = 0x0100,
        in_single_quote = 0x0400,
        in_double_quote = 0x0800,
        in_prolog = 0x1000,
    };

    void parse_content(xml_tag* root);
    char next_char();
    char peek_char();
    void unget_char();

    void on_whitespace();
    void read_special_tag();
    void read_to_terminator();
    void on_quote();
    void on_tag_open();
    void on_tag_close();
    void on_slash();
    void on_char();
    void resolve_reference();
    void end_internal_subset();
    void end_prolog();

    void enter_child();
    void climb();
    void add_cdata_section(const std::string& text);
    [[noreturn]] void fail(const char* text) const;

    bool has(uint16_t flags) const { return (parse_state & flags) != 0; }
    void set(uint16_t flags) { parse_state = static_cast<uint16_t>(parse_state | flags); }
    void clear(uint16_t flags) { parse_state = static_cast<uint16_t>(parse_state & ~flags); }

    int32_t position = 0;
    int32_t length = 0;
    int32_t line = 1;
    int32_t column = 1;
    const char* text = nullptr;
    char current_char = 0;
    bool at_end = false;
    std::string token;
    std::string held_name;
    std::string reference_name;
    std::map<std::string, std::string> entity_table;
    xml_tag* current_tag = nullptr;
    uint16_t parse_state = 0;

    xml_tag* root = nullptr;
    int32_t depth = 0;
    int64_t expanded = 0;
    int32_t tag_open_position = -1;          // where the last "<" stood
    const xml_enclosed_item* last_cdata = nullptr;  // the last CDATA item made, and
    int32_t last_cdata_end = -1;             // the position just after its "]]>"
};
