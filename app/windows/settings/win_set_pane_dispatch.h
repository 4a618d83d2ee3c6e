// The settings window's pane callbacks and the per-tab dispatch: each tab with panes has a
// refresh (which shows or hides a group and its controls for the edited setting and loads
// their values) and a change handler (which stores a changed control into the setting).
// Tabs whose handlers are not built have empty entries, which do nothing.
#pragma once

#include "platform/win/win.h"

#include <cstdint>

struct win_set_tab_handlers {
    void (*refresh)(int16_t item) = nullptr;
    void (*changed)(w32_hwnd window, int32_t id, int32_t value) = nullptr;
};

// Calls the tab's refresh for the item.
void win_set_group_refresh(int16_t item, int16_t tab);
// The callback of every control 1 to 20: ignored while the engine works; otherwise the tab's
// change handler, then the redraw of what changed.
void win_set_control_changed(w32_hwnd window, int32_t id, int32_t value);
// The callback of every group check box: switches the option group on or off in the edited
// setting, with the follow-ups some groups have on others.
void win_set_group_toggled(w32_hwnd window, int32_t id, int32_t value);
// Bytes per shown data-rate unit: 1024, or 128 when data rates are shown in kilobits.
double win_set_rate_unit();

// The handlers of tabs 1 to 17 (an empty entry for any other). Replacing answers the previous
// entry: a test tab's handlers stand in for a tab's while a test runs.
win_set_tab_handlers win_set_tab_handlers_of(int16_t tab);
win_set_tab_handlers win_set_tab_handlers_replace(int16_t tab, const win_set_tab_handlers& handlers);

// The panes' services to the Windows Media routines (a pop-up's entries and value, a group's
// redraw): installed by win_set_panes_init, removed by win_set_panes_free.
void win_set_panes_install_services();
void win_set_panes_remove_services();
