// The data-rate graph drawn: one bar per video frame (key frames in their own colour), the moving
// average as a line, the current frame in a highlighted column in the middle, grid lines at
// multiples of the step and the value labels on the right. Everything here takes its inputs as
// values (drate_graph.h) and draws through controls/gdi_draw.h into the port it is given, so the
// graph can be drawn into an offscreen port and read back.
#pragma once

#include "app/windows/graph/drate_graph.h"
#include "controls/gdi_colors.h"
#include "platform/quicktime/qt_gworld.h"

struct gdi_port;

// Draws them on the current port in the interface's text colour.
void win_out_graph_draw_labels(const drate_graph_params& params, const gdi_rect& rect, const drate_graph_inputs& in);

// Paints the graph into `rect` of `port` (made current for the drawing, the previous port
// restored). Nothing is drawn with a peak of 0, a bar pitch of 0 or a rect narrower than one
// pitch. Frames beyond the series or queue draw as empty bars.
void drate_graph_paint(gdi_port* port, const gdi_rect& rect, const drate_graph_inputs& in, drate_graph_params& params);
// The same, counted in the statistics' drawing phase (9); the caller switches back to 10.
void drate_graph_draw(gdi_port* port, const gdi_rect& rect, const drate_graph_inputs& in, drate_graph_params& params);

// The rate panel's graph: the graph rectangle is the panel's from top + 65 to bottom - 7 and
// from left + 20 to right - 48 (labels on the right), drawing clipped to the panel from top +
// 40 to bottom - 2 less 2 pixels on the right. Without a series the last queued frame (and for
// AVI and ASF the streams' current frame sizes at the job's frame rate) raise the peak. Answers
// true when the peak rose: the caller erases the panel so that it is drawn again at the new
// scale.
bool win_out_draw_drate_graph(gdi_port* port, const gdi_rect& rate_panel, const drate_graph_inputs& in,
                              const win_out_graph_job& job, drate_graph_params& params);

// Shows the graph in a window: `area` (the graph and its labels) is erased in `background` and
// the graph drawn into `graph` of an offscreen port of the window's size (`drawing`, kept by
// the caller between draws and remade when the window's size changes; dispose of it with
// gdi_port_dispose), then copied into the window's backing image `window_port` there. Nothing
// happens for an empty area or a port that cannot be made.
void drate_graph_show(qt_gworld window_port, const gdi_rect& graph, const gdi_rect& area, const ui_rgb& background,
                      const drate_graph_inputs& in, drate_graph_params& params, gdi_port*& drawing);
