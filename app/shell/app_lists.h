// The batch and event lists joined to the program: their clicks and keys raise events of the
// batch and event-stream windows' event tables, a batch row shows its item's group bracket,
// upload error and option tags, and a click on a row's priority opens the priority menu.
#pragma once

#include "platform/win/win.h"

#include <cstdint>
#include <string>

void app_lists_install();

// The priority menu ("PRIORITY_MENU": "10" down to "1", commands 40070 to 40079) at a point of
// the screen with `checked` marked, owned by the frame, which raises the batch window's
// event 8 with the priority chosen.
void app_lists_open_priority_menu(w32_point at, int32_t checked);
// The group bracket (0-4), the upload error text (empty without one) and the option flags
// (batch_option_*) of batch item `row`.
void app_lists_row_extra(int32_t row, int32_t* group_mark, std::string* upload_error, uint32_t* option_flags);
