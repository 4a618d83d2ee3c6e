// The program's wiring: every slot of every hook table the layers install into each other,
// whether start-up filled it, and the one list of slots that wait for a part of the program
// not built yet. After start-up every slot is filled or on that list; the check says which
// are not.
#pragma once

#include <string>
#include <vector>

struct wiring_slot {
    std::string name;               // "engine_ui.add_setting_name"
    const void* address = nullptr;  // the slot itself, when it is a hook of a table in place
    bool filled = false;
};

// Every slot, table by table, as it stands now.
std::vector<wiring_slot> app_wiring_slots();

// What a slot waits for, from the list of waiting slots; null when it waits for nothing.
const char* app_wiring_wait_for(const std::string& slot);
// Every slot the list names.
std::vector<std::string> app_wiring_waiting_slots();

// The faults of the wiring as it stands: an empty slot that is not on the list, a slot on
// the list that is filled now (the list is out of date), a name on the list that names no
// slot, and a table whose list of slots misses some of its slots.
std::vector<std::string> app_wiring_faults();

// Names an empty slot the program reached, once per slot, unless it is on the list (the
// reporter a debug build installs after start-up).
void app_wiring_report_reached(const void* slot);
