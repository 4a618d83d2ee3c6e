// The pane groups of the settings window's current tab: a vertical stack of groups, each
// editing one option group (tab, item) of the edited setting with up to 20 controls, built
// from the group's 'PANl' layout resource. The groups are placed, scrolled group by group,
// drawn and partly redrawn here; the tabs' own refresh and change handlers (dispatched by tab,
// win_set_pane_dispatch.h) decide which controls show and what a change does.
//
// Control ids: tab x 10000 + item x 100 + control; control 0 is the group's check box or
// title, 1 to 20 the layout's controls in order. Every control is a dialog item of the
// window, created hidden; the refreshes record which controls they want shown and the native
// show and hide are applied together once per change (the window answers the dialog items'
// visibility message).
#pragma once

#include "controls/gdi_colors.h"
#include "platform/win/win.h"

#include <cstdint>
#include <string>

inline constexpr int16_t win_set_group_capacity = 64;  // record 0 is left empty: 63 groups a tab
inline constexpr int16_t win_set_title_size = 320;
inline constexpr int16_t win_set_controls_per_group = 21;  // the check box or title and 20

struct win_set_group {
    uint8_t on = 0;       // the option group is switched on (its check box)
    uint8_t visible = 0;  // shown in the tab (set by the tab's refresh)
    uint8_t fixed = 0;    // from the layout: always on, a title instead of a check box
    uint8_t dirty = 0;    // its frame must be drawn again
    int16_t top = 0;
    int16_t height = 0;   // 0 when not visible
    char title[win_set_title_size] = {};
    // Beside the record: the dialog item of each control (0: none), the controls the refresh
    // wants shown (bit k for control k), and whether its controls pass the pane's bottom.
    int32_t index[win_set_controls_per_group] = {};
    uint32_t wanted = 0;
    uint8_t overflow = 0;
    uint8_t title_hidden = 0;  // the refresh hid the check box or title too
};

// What the settings window lends the panes: its window, the pane area (the scroll bar is its
// rightmost 16 pixels), the target (0 the current named setting, 2 a batch item's own
// setting), the dialog item of the scroll bar, and the routines that invalidate a rectangle
// of the window and recompute its visible tabs.
struct win_set_pane_host {
    w32_hwnd window = nullptr;
    gdi_rect pane{};
    uint8_t target = 0;
    int32_t scroll_bar = 0;
    void (*invalidate)(const gdi_rect& r) = nullptr;
    void (*update_tabs)() = nullptr;
};

// Start-up and shut-down of the group storage; init also installs the panes' services for
// the Windows Media routines. A failed allocation leaves the storage empty: building then
// creates nothing.
void win_set_panes_init();
void win_set_panes_free();
// The window the panes live in; the settings window sets it when it is laid out (a copy is
// kept). Null detaches.
void win_set_panes_attach(const win_set_pane_host* host);
const win_set_pane_host& win_set_panes_host();

// Ids.
int32_t win_set_item_id(int16_t item, int16_t control);
void win_set_split_item_id(int32_t id, int16_t* tab, int16_t* item, int16_t* control);
// The dialog item of (item, control) in the built tab, 0 when it does not exist.
int32_t win_set_find_control(int16_t item, int16_t control);

// Building and disposing a tab's groups.
int16_t win_set_build_tab_panes(int16_t tab);
void win_set_dispose_tab_panes();
// 0 when built; -1 when the layout is missing, damaged or its count is outside 0 to 20; -2
// when a dialog item cannot be made (the item table is full). A failed group leaves no
// control behind.
int16_t win_set_group_from_PANl(uint8_t target, int16_t tab, int16_t item, int16_t top);
// Why the last build ended before its layouts did ("" when it ended at a missing layout).
const std::string& win_set_panes_stop_reason();

// The groups of the built tab.
int16_t win_set_built_tab();
int16_t win_set_group_count();
int16_t win_set_first_shown();
void win_set_set_first_shown(int16_t n);
win_set_group* win_set_group_at(int16_t item);

// What the tabs' refreshes call. They record what is wanted; the controls are shown and
// hidden natively once the groups are placed (win_set_panes_apply_visibility).
void win_set_group_show(int16_t item, bool on);
void win_set_group_controls_hide(int16_t item, bool all);
void win_set_controls_show(int16_t item, int16_t from, int16_t to, bool on);

// Placing.
void win_set_group_place(int16_t item, int16_t top);
void group_resize(int16_t from);
void win_set_place_groups();
// Shows and hides the controls of every group as placed and wanted: nothing of a group that is
// hidden, scrolled past or does not fit; else its check box or title, and the controls its
// refresh wants while it is on.
void win_set_panes_apply_visibility();

// Where layouts are read from: the application's resource file (0), or another open resource
// file (a test's or a benchmark's own layouts).
void win_set_panes_use_layouts(int16_t res_ref);
