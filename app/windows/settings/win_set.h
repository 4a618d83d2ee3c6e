// The advanced settings window's model: which setting it edits (the target), its layout, its
// tab column and current tab, the settings list with its check marks, the states of its nine
// buttons, its title, and what closing it does to the batch. Everything here works with no
// window; the view (win_set_view.h) shows the state and forwards the user's input.
#pragma once

#include "app/windows/settings/win_set_list.h"
#include "app/windows/settings/win_set_tab.h"
#include "controls/gdi_colors.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct window_record;

// Targets: the current named setting, or the own setting of the batch item the project window
// shows (the list and its buttons are then out of view).
enum : uint8_t { win_set_target_named = 0, win_set_target_item = 2 };

// Buttons 1 to 9.
enum : int16_t {
    win_set_button_new = 1,
    win_set_button_save,
    win_set_button_save_as,
    win_set_button_rename,
    win_set_button_revert,
    win_set_button_delete,
    win_set_button_ok,
    win_set_button_alternates,
    win_set_button_wizard,
    win_set_button_count = 9,
};

// Parts of the redraw mask.
enum : uint32_t {
    win_set_part_layout = 2,
    win_set_part_panes = 4,
    win_set_part_tabs = 16,
    win_set_part_all = 0xFFFFFFFFu,
};

inline constexpr int16_t win_set_min_width = 636;
inline constexpr int16_t win_set_min_height = 480;
inline constexpr int16_t win_set_item_width = 436;
inline constexpr int16_t win_set_max_height = 11000;
// At most this many settings are applied at once.
inline constexpr int32_t win_set_max_applied = 100;

// Texts and notes.
enum : int16_t {
    win_set_note_own_with_others = 1411,
    win_set_note_too_many = 1412,
    win_set_note_not_quicktime = 1604,
    win_set_text_title = 1506,
    win_set_text_item_title = 1507,
    win_set_text_alternates_1 = 1508,
    win_set_text_alternates_2 = 1509,
    win_set_text_alternates_3 = 1511,
    win_set_text_delete_question = 7000,
    win_set_text_name_too_long = 1519,
    // Not a note: the refusal of a name the batch cannot keep (its text names the setting).
    win_set_refused_long_name = -1,
};

// The layout of the window for a target and a content size.
struct win_set_geometry {
    int16_t width = 0;
    int16_t height = 0;
    int16_t extra_width = 0;
    gdi_rect list{};
    gdi_rect buttons{};
    gdi_rect pane{};
    gdi_rect button[win_set_button_count]{};  // buttons 1 to 9 at [0] to [8]
    gdi_rect scroll_bar{};
};

struct win_set_state {
    window_record* window = nullptr;
    uint8_t target = win_set_target_named;
    int16_t extra_width = 0;
    uint8_t switching = 0;
    int16_t old_tab = 0;
    int16_t new_tab = 0;
    int16_t tab_count = win_set_tab_total;
    int16_t current_tab = win_set_summary_tab;
    win_set_geometry geometry;
    std::array<bool, win_set_button_count> enabled{};
    uint32_t redraw_mask = 0;
    int32_t last_button = 0;
    uint8_t list_flags[2] = {};
    std::string chosen_name;
    win_set_list list;
    // The title the window shows, kept so that it is set only when it changes.
    std::string title;
};

win_set_state& win_set_now();

// The rules, as pure functions of what they read.

// The width the window takes: 436 for a batch item's setting, else at least 636.
int16_t win_set_snap_width(uint8_t target, int32_t width);
// A size from the preferences, brought within the minimum and the screen (a damaged value,
// negative or huge, gives the minimum).
void win_set_clamp_size(int32_t* width, int32_t* height, int32_t screen_width, int32_t screen_height);
win_set_geometry win_set_layout_for(uint8_t target, int32_t width, int32_t height);

struct win_set_button_facts {
    bool wizard_open = false;
    bool selected = false;        // S: a setting is checked
    bool modified = false;        // the current setting holds unsaved edits
    bool own_selected = false;    // O: the selected name is the item's own setting
    bool untitled_selected = false;
    bool focus_is_folder = false;
    uint8_t target = win_set_target_named;
    bool row_selected = false;    // a batch row is selected
    int32_t batch_count = 0;
};
std::array<bool, win_set_button_count> win_set_button_states(const win_set_button_facts& f);

std::string win_set_title_for(uint8_t target, int32_t selected, const std::string& name, bool modified);

struct win_set_dismiss_facts {
    bool apply = false;
    bool alternates = false;
    uint8_t target = win_set_target_named;
    std::vector<std::string> names;  // the checked settings
    int32_t selected_rows = 0;
};
// The note that stops a dismissal before anything changes, 0 when it may go on: 1412 for more
// than 100 settings, 1411 for the item's own setting with several settings or rows, and
// win_set_refused_long_name when a name to be given to the rows is longer than a batch item
// keeps (`*long_name` receives it).
int16_t win_set_dismiss_refusal(const win_set_dismiss_facts& f, std::string* long_name);

// Start-up and shut-down.
void win_set_init();
void win_set_shutdown();

int16_t win_set_set_target(int32_t target);
uint8_t win_set_target();
// Shows the settings window on `tab` (opening it when needed) for the current named setting.
void win_set_select(int32_t tab);
// Shows the window on the own setting of the current batch item, the one the input window
// shows (target 2: narrow, without the list); dismissing it writes the changes to the item.
// Nothing while a job runs or with no current item.
void win_set_edit_item();
bool win_set_is_open();
// Closes the window; `apply` gives the checked settings to the selected batch rows. 0 when it
// closed, else the note shown (the window stays).
int16_t win_set_dismiss(int16_t apply);
void win_set_dispose();
// Lays the window out for its present size.
void win_set_resize(window_record* window);
// The visible tabs for the edited setting; the summary when the current tab went.
void win_set_update_tabs();
void win_set_force_update();
void win_set_buttons_enable(window_record* window);
void win_set_update_title();
void win_set_dirty(uint32_t parts, bool now);
void win_set_inval(const gdi_rect& r, uint32_t parts, bool now);

// The list.
std::string win_set_current_name();
void win_set_fill_list();
bool win_set_select_get_name(std::string* out);
void win_set_select_named(const std::string& name);
bool win_set_something_selected();
bool win_set_two_selected();
void win_set_change_to_named(bool from_wizard);
void win_set_select_select();
// The list reports its check marks (3: changed, 4: double click).
void win_set_list_click(int16_t code);
// The first selected batch row whose setting is its own (rows count from 0), -1 when none.
int16_t win_set_find_custom_item();

// Input.
void win_set_button_hit(int16_t button);
void win_set_tab_hit(int16_t tab);
// A click at (x, y) in the content: a tab, or a summary box while the summary shows. True
// when it switched.
bool win_set_click_tabs(int32_t x, int32_t y);
// Return and Enter apply.
bool win_set_key(int32_t key);
// The size the user dragged to: kept in the preferences and laid out.
void win_set_grow(int32_t width, int32_t height);
// The Edit menu while this window is in front: 1 cut, 2 copy, 3 paste, 4 clear and 12 select
// all act on the focused text field of the option groups; nothing while a job runs.
void win_set_edit(int32_t command);
