// The batch window's list of items and the event-stream window's list of annotations: report
// lists that show only the rows on the screen, with the program's colours, column texts and
// group brackets, and whose clicks and keys become events of their windows.
#pragma once

#include "platform/win/controls.h"

#include <cstdint>
#include <string>
#include <vector>

enum class list_owner { batch, event_stream, other };

// The colours of a colour scheme (1: grey, other: blue).
w32_list_colors list_scheme_colors(int32_t scheme);

// Makes a report list in `parent`. -1 without a parent. Widths that add up to less than 30
// take the owner's defaults; titles are the texts of `text_ids`. A list made for the batch
// window becomes the batch list.
int16_t win32_create_list_view(w32_hwnd* out_list, w32_hwnd parent, list_owner owner, int32_t top, int32_t bottom,
                               int32_t left, int32_t right, int32_t count, const int32_t* widths,
                               const int16_t* text_ids, int32_t scheme);
void list_set_bk_color(w32_hwnd list, uint16_t red, uint16_t green, uint16_t blue);

// What the batch list asks of the batch window: its events, and what a row shows beyond its
// texts. Each is null until the batch window installs it.
struct batch_list_services {
    // Raises event `event` of the batch window (1 selection, 2-5 double clicks, 6 key with Ctrl,
    // 7 delete, 8 priority, 14-18 sort by column, 21 and 22 column widths) with its values.
    void (*raise_event)(int32_t event, int32_t a, int32_t b, int32_t c) = nullptr;
    // The group bracket (0 none, 1-4), the upload error text and the option flags
    // (batch_option_*) of the item of a row.
    void (*row_extra)(int32_t row, int32_t* group_mark, std::string* upload_error, uint32_t* option_flags) = nullptr;
    // Opens the priority menu at a point of the screen with command `checked` marked.
    void (*open_priority_menu)(w32_point at, int32_t checked) = nullptr;
    // The preview picture of the item of a row (0xRRGGBB pixels, row after row), shown while
    // the list shows thumbnails; false when the item has none.
    bool (*thumbnail)(int32_t row, std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) = nullptr;
    // A right click, before the frame is asked for the context menu: the row (-1 below the
    // rows) and its priority.
    void (*right_click)(int32_t row, int32_t priority) = nullptr;
};
batch_list_services& batch_list_hooks();

// An item's options, shown as tags on the second line of its first column: cropped, in and
// out points trimmed, with media events, with options of its own.
enum : uint32_t { batch_option_crop = 1, batch_option_in_out = 2, batch_option_events = 4, batch_option_modified = 8 };
// The tags of the options set, in their boxes (from the column's left edge): the first box
// from 55 to 85, each next one 36 pixels further whether its option is set or not; a box that
// would pass the column's right edge (`column_width`) is left out.
std::vector<w32_list_tag> batch_list_option_tags(uint32_t option_flags, int32_t column_width);

w32_hwnd batch_list_handle();
// Forgets the batch list (its window is gone).
void batch_list_release();
int32_t batch_list_insert_row(int32_t row, int32_t priority, const char* name, const char* setting, const char* status,
                              int32_t destination_kind, const char* destination_text, int32_t low_word, bool selected);
void batch_list_set_row(int32_t row, bool selected, int32_t priority, const char* name, const char* setting,
                        const char* status, int32_t destination_kind, const char* destination_text, int32_t low_word);
// As batch_list_set_row, without drawing: for a pass over every row, drawn once after it by
// batch_list_redraw.
void batch_list_store_row(int32_t row, bool selected, int32_t priority, const char* name, const char* setting,
                          const char* status, int32_t destination_kind, const char* destination_text,
                          int32_t low_word);
void batch_list_redraw();
void batch_list_clear();
void batch_list_delete_row(int32_t row);
// Removes every selected row at once; answers how many went.
int32_t batch_list_delete_selected();
void batch_list_select_row(bool selected, int32_t row);
void batch_list_enable(bool on);
void batch_list_resize(int32_t width, int32_t height);
bool batch_list_get_selection(bool from_given, int32_t* inout_row);
int32_t batch_list_next_selected(int32_t n);
void batch_list_init_images(bool thumbnails);
void batch_list_set_priority_range(int32_t first, int32_t last);
void batch_list_save_columns();
void batch_list_service_noop();
void batch_list_focus(int32_t row);
// The list's WM_NOTIFY, as the batch window passes it.
int32_t batch_list_notify(w32_hwnd window, const w32_nmhdr* notification);
// The last right click on the batch list, kept for the frame's context menu (message 1364,
// posted with the click's screen point packed in wParam).
const w32_nmhdr& batch_list_last_right_click();
inline constexpr uint32_t batch_list_msg_context_menu = 1364;

// What a row shows, as the batch list draws it (for the list and its tests).
struct batch_row_view {
    std::string name;         // the file name of column 0 (empty: the column is too narrow)
    std::string setting;      // "---" when empty
    std::string destination;  // the text after the kind digit, or text 6028 for kind 0
    std::string priority;
    std::string status;       // with the upload error on a second line
    uint32_t options = 0;     // batch_option_* of the item
};
// `group_mark`, when given, receives the group bracket of the row (0 none, 1-4).
batch_row_view batch_list_row_view(int32_t row, int32_t* group_mark = nullptr);

// The event-stream window's list: its rows' texts come from the window.
struct event_list_services {
    void (*raise_event)(w32_hwnd window, int32_t event, int32_t row, int32_t column) = nullptr;
    // The three texts of a row and whether it lies outside the in and out points.
    bool (*row)(w32_hwnd window, int32_t row, std::string texts[3], bool* outside) = nullptr;
};
event_list_services& event_list_hooks();
void event_list_add_rows(w32_hwnd list, int32_t count);
void event_list_delete_rows(w32_hwnd list, int32_t count);
int32_t list_view_get_count(w32_hwnd list);
int32_t event_list_notify(w32_hwnd window, const w32_nmhdr* notification);
