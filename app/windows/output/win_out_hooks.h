// What the output window calls in parts of the program built beside it: the data-rate graph
// painter and the pointer's button state of a tracking loop. Start-up fills them; an empty
// slot leaves the graph undrawn, and a divider drag ends at the click.
#pragma once

#include "base/hook.h"
#include "framework/kx_rect.h"
#include "platform/quicktime/qt_gworld.h"

#include <cstdint>

// The data-rate series of the graph: per-frame rates in bytes a second, bit 31 marking a key
// frame; the frame drawn in the graph's middle (1-based).
struct win_out_graph_series {
    const uint32_t* rates = nullptr;
    int32_t count = 0;
    int32_t current = 1;
    uint8_t unit = 1;  // 2: bits
};

struct win_out_hook_table {
    hook<void(qt_gworld port, const kx_rect& rect, const win_out_graph_series& series)> draw_drate_graph;
    // The pointer's button state and position in the window's coordinates, dispatching nothing
    // else; false once the button is up.
    hook<bool(int16_t* h, int16_t* v)> button_down;
};

win_out_hook_table& win_out_hooks();
