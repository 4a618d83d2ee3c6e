// The resource compiler's structured forms: resources whose bytes are a packed big-endian
// record that the program parses (pane layouts 'PANl', pop-up menus 'MENU', wizard choice
// lists 'IntV' and page texts 'TEXT'), written as fields instead of hex, one header line and
// one indented line per entry:
//
//     PANl 501 "Compressor" fixed=0 help="Switches the codec choice on and off."
//       popup "" 0 0 180 18 1001 4 help="The codec the video is compressed with."
//       check "Fast start" 0 24 120 40 0 0
//     MENU 1001 "Codec"
//       item "Cinepak"
//       item "-"
//     IntV 11002 kind=2
//       choice "CD-ROM" "For playing from a disc." 0
//     TEXT 11002 "Delivery\rHow will the movie reach its viewers?"
//
// A 'PANl' group's title is its resource name; its flags word is 1 for fixed=1, else 0; then
// the group help (NUL-terminated), a 16-bit count and one record per control: kind (button
// 1, radio 2, check 3, popup 4, edit 5, text 6, slider1 7, slider2 8, scroll 9, slider3 10,
// slider 11, slider5 12, user 13), label (NUL-terminated), left, top, right, bottom, value 1,
// value 2 (16-bit each) and help (NUL-terminated). A group holds at most 20 controls and its
// item (id mod 100) is 1 to 63. A 'MENU' is the classic menu record the pop-ups read: id,
// width, height, definition id, a filler, the enable flags (all set), the length-prefixed
// title, each entry as a length-prefixed text and four zero bytes, and a zero byte; an entry
// has at most 32 bytes (a pop-up's entry slot holds 33 with its terminator) and a menu at
// most 80 entries. An 'IntV' list is its kind and count (16-bit), then per choice the title
// and description (NUL-terminated) and the initial flag (16-bit); at most 20 choices. A
// 'TEXT' is its bytes, without a terminator, up to 32767 of them. Every text of a record has
// at most 255 bytes. A form that does not fit its record is an error, and so fails the build.
#pragma once

#include "tools/rescomp_source.h"

#include <cstdint>
#include <string>
#include <vector>

struct rescomp_control {
    int16_t kind = 0;
    std::string label;
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    int16_t value1 = 0, value2 = 0;
    std::string help;
};

struct rescomp_pane_group {
    std::string title;
    bool fixed = false;
    std::string help;
    std::vector<rescomp_control> controls;
};

struct rescomp_menu {
    std::string title;
    std::vector<std::string> entries;
};

struct rescomp_choice {
    std::string title;
    std::string description;
    int16_t flag = 0;
};

struct rescomp_choice_list {
    int16_t kind = 0;
    std::vector<rescomp_choice> choices;
};

inline constexpr size_t rescomp_max_controls = 20;
inline constexpr int rescomp_max_groups = 63;
inline constexpr size_t rescomp_max_menu_entry = 32;
inline constexpr size_t rescomp_max_menu_entries = 80;
inline constexpr size_t rescomp_max_choices = 20;
inline constexpr size_t rescomp_max_page_text = 32767;

// The records' bytes.
std::string rescomp_encode(const rescomp_pane_group& group);
std::string rescomp_encode(const rescomp_menu& menu, int16_t id);
std::string rescomp_encode(const rescomp_choice_list& list);

// Reading the bytes back: true only when the whole block is one record that encodes to the
// same bytes again (anything else is dumped as a hex block).
bool rescomp_decode(const std::string& bytes, rescomp_pane_group* group);
bool rescomp_decode(const std::string& bytes, int16_t id, rescomp_menu* menu);
bool rescomp_decode(const std::string& bytes, rescomp_choice_list* list);

// The kind number of a control word ("popup" 4), 0 when none; and the word of a kind.
int16_t rescomp_control_kind(const std::string& word);
const char* rescomp_control_word(int16_t kind);

// What the parser keeps of the structured resource its entry lines add to.
struct rescomp_open_form {
    tb_ostype type = 0;  // 0: none open
    rescomp_pane_group group;
    rescomp_menu menu;
    rescomp_choice_list list;
};

// The rest of a header line after the type, id, name and attributes, when the type and what
// follows make it a structured form: true and `handled` set when taken (false with `error`
// when it is malformed); `handled` false leaves the line to the plain forms.
class rescomp_line_parser;
bool rescomp_form_header(rescomp_line_parser& p, rescomp_item* item, rescomp_open_form* form, bool* handled,
                         std::string* error);
// True when `line` is an entry line of the open form: indented, starting with its word.
bool rescomp_form_is_entry(const std::string& line, const rescomp_open_form& form);
// Adds an entry line to the open form and to the bytes of its resource.
bool rescomp_form_entry(const std::string& line, rescomp_item* item, rescomp_open_form* form, std::string* error);

// The source form of a structured resource (header line, size comment, entry lines), when its
// bytes read back as one; false for any other resource.
bool rescomp_form_dump(tb_ostype type, int16_t id, const std::string& name, int16_t attrs, const std::string& bytes,
                       std::string* out);
