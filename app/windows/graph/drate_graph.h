// The data-rate graph's model: what the graph shows (the per-frame rates of a series or of the
// engine's compressed-frame queue, in bytes or bits), its scale, its value labels and what the
// output window's graph reads of the job. The output window draws it from the engine's queue
// while a job runs and from the finished movie's analysed rates after it; the input window draws
// a source's rates. drate_graph_view.h draws it; this file alone reads the engine and the
// preferences for it.
#pragma once

#include "controls/gdi_colors.h"

#include <cstdint>
#include <string>
#include <vector>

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
// The most value labels (and grid lines) a graph shows.
inline constexpr int32_t drate_graph_max_labels = 102;
// Rates above a terabyte per second are taken as that, and peaks above 2^52 as 2^52: eight
// times either, and any sum of steps up to the peak, stays far inside 64 bits.
inline constexpr int64_t drate_rate_ceiling = int64_t(1) << 40;
inline constexpr int64_t drate_peak_ceiling = int64_t(1) << 52;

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

// The time the graph takes to draw counts in the job's statistics as drawing (phase 9); the
// window's own drawing goes on in phase 10 after it.
void drate_graph_drawing_begins();
void drate_graph_drawing_ends();
