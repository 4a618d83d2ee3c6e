// The data-rate graph: one bar per video frame (key frames in their own colour), the moving
// average as a line, the current frame in a highlighted column in the middle, grid lines at
// multiples of a step and value labels on the right. The output window draws it from the
// engine's compressed-frame queue while a job runs and from the finished movie's analysed
// rates after it; the input window draws a source's rates. Everything here takes its inputs
// as values and draws through controls/gdi_draw.h into the port it is given, so the graph
// can be drawn into an offscreen port and read back.
#pragma once

#include "controls/gdi_colors.h"
#include "platform/quicktime/qt_gworld.h"

#include <cstdint>
#include <string>
#include <vector>

struct gdi_port;

// What a window keeps of its graph between draws. Peak and step are 64-bit: a peak in bits can
// be eight times the largest 32-bit rate in bytes.
struct drate_graph_params {
    int32_t reserved = 0;        // set to 0 before drawing, read by nobody
    int32_t current_frame = -1;  // from 1; -1 none
    int32_t bar_width = 0;       // pixels
    int32_t bar_pitch = 0;       // pixels from one bar to the next
    int64_t step = 0;            // the value between two grid lines
    int32_t step_pixels = 0;     // read by nobody
    int64_t peak = 0;            // the largest value the scale shows
    uint8_t peak_in_bits = 0;    // the peak has been multiplied by 8 for the bits unit
};

// Bit 31 of a series value marks a key frame; the other bits are bytes per second.
inline constexpr uint32_t drate_key_bit = 0x80000000u;

// A view of per-frame rates: value i is the rate of frame i + 1. Not owned.
struct drate_series {
    const uint32_t* values = nullptr;
    int32_t count = 0;
};

// The engine's compressed-frame queue as the graph reads it: read only while `in_use`; frame i
// (from 0) has a size in bytes, a duration in seconds and a key flag.
struct drate_queue_reader {
    bool in_use = false;
    int32_t count = 0;
    int32_t (*size)(int32_t index) = nullptr;
    float (*duration)(int32_t index) = nullptr;
    uint8_t (*key)(int32_t index) = nullptr;
};
// The queue of the QuickTime compressor as it stands now.
drate_queue_reader drate_engine_queue();

// Where the values come from and how they are shown.
struct drate_graph_inputs {
    const drate_series* series = nullptr;  // null: the queue
    drate_queue_reader queue;
    bool bits = false;   // the preferences' data-rate unit is bits
    int32_t theme = 1;   // the interface colours' theme (the labels' colour)
};
// The preferences' unit and theme and the engine's queue, with no series.
drate_graph_inputs drate_graph_inputs_now();

// The step candidates of the scale, ended by 0.
extern const int64_t drate_scale_table[22];

// The y of a value on a graph of `rect` whose top shows `peak`: rect bottom - (height - 2) /
// peak x value, truncated, kept between rect top + 1 and rect bottom. A peak of 0 or less
// answers the bottom.
int32_t win_out_graph_y(const gdi_rect& rect, int64_t peak, int64_t value);

// Chooses the step: with the bits unit the peak is multiplied by 8 once (the flag remembers
// it); then the smallest table value that gives 2 to 6 steps; when none does, peak / 6.
void win_out_graph_scale(drate_graph_params& params, bool bits);

// One value label: its text and where its baseline starts.
struct drate_graph_label {
    std::string text;
    int32_t h;
    int32_t v;
};
// The labels of the scale: "0 " and the unit, then each multiple of the step up to the peak
// (in units of the divisor, "%d" or "%.1f"); at most 102, none when the step is 0.
std::vector<drate_graph_label> win_out_graph_labels(const drate_graph_params& params, const gdi_rect& rect, bool bits);
// Draws them on the current port in the interface's text colour.
void win_out_graph_draw_labels(const drate_graph_params& params, const gdi_rect& rect, const drate_graph_inputs& in);

// Paints the graph into `rect` of `port` (made current for the drawing, the previous port
// restored). Nothing is drawn with a peak of 0, a bar pitch of 0 or a rect narrower than one
// pitch. Frames beyond the series or queue draw as empty bars.
void drate_graph_paint(gdi_port* port, const gdi_rect& rect, const drate_graph_inputs& in, drate_graph_params& params);
// The same, counted in the statistics' drawing phase (9); the caller switches back to 10.
void drate_graph_draw(gdi_port* port, const gdi_rect& rect, const drate_graph_inputs& in, drate_graph_params& params);

// What the output window's graph reads of the job.
struct win_out_graph_job {
    bool compressing = false;   // the driver is compressing: the current frame is the queue's last
    int16_t output_format = 0;  // 8 (ASF) and 9 (AVI) take their peak from the AVI streams
    int32_t frame_rate = 0;     // the setting's frame rate, frames per second x 10000
    // The size of the current compressed frame of an AVI video stream (null: none), and which
    // of the first five streams are enabled.
    int32_t (*stream_frame_size)(int32_t stream) = nullptr;
    bool stream_enabled[5] = {false, false, false, false, false};
};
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
