// The input window's data-rate graph: the per-frame rates of the source shown, kept from the
// source's analysis while the window lives, drawn round the view's current frame into the
// information area.
#pragma once

#include "app/windows/graph/drate_graph.h"
#include "app/windows/input/win_in.h"
#include "platform/quicktime/qt_gworld.h"

#include <cstdint>
#include <vector>

// Takes the rates and peak of the current source's analysis (a QuickTime movie file whose
// analysis has one rate per frame of the view), with the graph reset: bar width 3, pitch 4.
void win_in_drate_load();
// Forgets the rates and resets the graph (a new window starts from nothing).
void win_in_drate_clear();
// The source's rates are kept: the window has room for the graph.
bool win_in_drate_has_rates();
const std::vector<uint32_t>& win_in_drate_rates();
drate_graph_params& win_in_drate_params();

// The view's current frame (-1 when it cannot be read), then the graph in the layout's graph
// rectangle with its labels, drawn offscreen and copied into the window's port.
void win_in_dratei(qt_gworld port, const win_in_layout& layout, media_view* view);
