// The wizard's choice lists: the answers record (every page's remembered selections and the
// fields the page flow reads), the list a page shows (read from its 'IntV' resource, bounded by
// the block), the layout of its choice blocks, the grouping rules a click obeys, and the total
// connection rate of the streaming audiences. Pure rules, no window: the view draws what these
// decide.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline constexpr int16_t wizard_first_page = 1;
inline constexpr int16_t wizard_last_page = 30;
inline constexpr int16_t wizard_row_choices = 20;  // one answers row holds 20 choices

// A rectangle of 16-bit edges in the window's content area.
struct wizard_rect {
    int16_t top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const wizard_rect&) const = default;
};

struct wizard_choice {
    wizard_rect frame;  // left 0: not laid out yet
    std::string title;
    std::string description;
    uint8_t selected = 0;
    bool enabled = true;
};

// What the lists and the page flow know of the source the wizard works on.
struct wizard_source {
    bool present = false;
    bool has_video = false;
    bool has_audio_track = false;
    bool has_video_track = false;
    bool still_image = false;  // the adapter's source kind 2
};

struct wizard_answers {
    // The current page's list.
    int16_t list_kind = 0;
    std::vector<wizard_choice> choices;
    // The fields the page flow reads.
    int16_t delivery = 0;  // 0 web, 1 and 2 CD-ROM, 4 still image
    uint8_t cd_a = 0, cd_b = 0, cd_c = 0;
    uint8_t avi = 0;
    int16_t web_method = 0;  // 0 QuickTime, 1 RealMedia, 2 Windows Media
    int16_t rate_choice = -1;
    int16_t page6_choice = -1;
    int16_t audio_flag = -1;
    int16_t audience_count = 0;
    // Row p, column i: choice i of page p is selected.
    uint8_t rows[wizard_last_page + 1][wizard_row_choices] = {};
    std::string setting_name;
};

// The data rates the wizard computes (bytes per second) and the RealMedia frame width.
struct wizard_rates {
    double total = 0;
    double audio = 0;
    double video = 0;
    int16_t real_width = 0;
};

bool wizard_page_valid(int32_t page);
// Whether a page shows a choice list (pages 2-6, 13-23 and 26-29).
bool wizard_page_has_list(int32_t page);

// The answers after a reset: every row 0 but the default selections, the fields at their start
// values, no list.
void wizard_answers_reset(wizard_answers* a);

// A choice list from the bytes of its resource: list kind, count, then per choice title and
// description (zero-terminated) and a 16-bit flag, big-endian. Nothing is read past the block:
// a text without its terminator or a count beyond the data ends the list at the last whole
// choice; at most 20 choices are kept (one answers row). False when the block is too short for
// its kind and count.
bool wizard_choices_parse(const std::string& bytes, int16_t* kind, std::vector<wizard_choice>* choices);

// Which choices a page offers, once loaded (page 2 for a source without video, page 18
// without the music codec, page 22 by delivery and web method, with texts 1713 and 1714 for
// the CD-ROM sixth choice); the remembered selections are then copied in.
struct wizard_list_context {
    wizard_source source;
    bool music_codec = true;      // the 'QDM2' sound compressor is installed
    bool realmedia = true;        // RealMedia output can be made
    std::string cd_title;         // text 1713
    std::string cd_description;   // text 1714
};
void wizard_choices_adjust(int16_t page, const wizard_list_context& c, wizard_answers* a);

// Choice 3 of page 2 is never drawn and takes no room.
bool wizard_choice_drawn(int16_t page, size_t index);
// The block height of a choice on a page.
int16_t wizard_choice_height(int16_t page, size_t index);
// Lays out the choices not laid out yet, from the top of the page area, each block one pixel
// inside its sides.
void wizard_choices_layout(int16_t page, const wizard_rect& area, std::vector<wizard_choice>* choices);
// The check box or radio button of a choice block.
wizard_rect wizard_choice_button_rect(const wizard_rect& frame);
// The description's rectangle under the button.
wizard_rect wizard_choice_text_rect(const wizard_rect& frame);
// The pairs of choices drawn as one block (i joined to the one below it).
std::vector<std::pair<int16_t, int16_t>> wizard_choice_joins(int16_t page, size_t count);
// Sets each choice's enabled state by the page's rules.
void wizard_choices_enable(int16_t page, const wizard_list_context& c, wizard_answers* a);

// A click on choice i with the control's new value v: the page's grouping rule, the page's row
// remembered, then the answer the page sets. `rates` takes the total connection rate on
// pages 5 and 6. Out-of-range choices change nothing.
void wizard_choice_click(int16_t page, int32_t i, int32_t v, wizard_answers* a, wizard_rates* rates);

// The total connection rate of pages 5 and 6 in bytes per second.
double wizard_connection_total(const wizard_answers& a);

// Whether at least one choice of the current list is selected (page 17: among 0-2; page 18:
// among 0-3).
bool wizard_choice_made(int16_t page, const wizard_answers& a);
