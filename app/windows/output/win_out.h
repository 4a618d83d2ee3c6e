// The output window's model: the one process-wide record of the window that watches the job
// being encoded, its layout, the pass bars and their labels, the redraw throttle, the
// before-and-after divider, the display scale, the closing rule and the figures the panels
// show. Everything here works without a window on screen; win_out_view.h draws the record.
#pragma once

#include "framework/kx_rect.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct window_record;

inline constexpr int win_out_max_passes = 8;
inline constexpr int16_t win_out_min_width = 340;

// Parts of the window to redraw.
enum : uint32_t {
    win_out_dirty_background = 0x01,
    win_out_dirty_movie = 0x02,
    win_out_dirty_controller = 0x04,  // recorded only: the controller draws itself
    win_out_dirty_status = 0x08,
    win_out_dirty_rate = 0x10,
    win_out_dirty_performance = 0x20,
    win_out_dirty_all = 0xFFFFFFFFu,
};

// The panels, top to bottom.
enum win_out_panel : int16_t { win_out_movie = 0, win_out_status = 1, win_out_rate = 2, win_out_performance = 3 };

struct win_out_segment {
    kx_rect bar{};
    std::string label;
};

struct win_out_layout {
    int16_t width = win_out_min_width;   // W
    int16_t height = 0;                   // the performance panel's bottom + 8
    int32_t scaled_width = 0;             // the output frame at the display scale
    int32_t scaled_height = 0;
    kx_rect movie{};
    kx_rect frame{};                      // where the output frame or the finished movie is
    kx_rect info{};
    kx_rect status{};
    kx_rect rate{};
    kx_rect performance{};
    kx_rect graph{};                      // the data-rate graph inside the open rate panel
    kx_rect boxes[4]{};                   // the disclosure triangles' boxes
    bool rate_available = false;
    bool graph_shown = false;
    bool performance_available = false;
    int32_t segment_width = 0;            // (W - 34) / passes, 0 without passes
    int16_t segment_count = 0;
    win_out_segment segments[win_out_max_passes];
};

// What the layout depends on.
struct win_out_layout_terms {
    bool has_video = true;
    int32_t output_width = 0;     // the current setting's output frame
    int32_t output_height = 0;
    double scale = 1.0;
    bool open[4] = {true, false, false, false};
    bool still = false;
    uint8_t job_format = 1;       // the job's output format id
    int16_t pass_count = 0;
    int16_t pass_kinds[win_out_max_passes] = {};
    // Measures a label's width in pixels (null: every label fits).
    std::function<int32_t(const std::string&)> text_width;
    // The labels the bars had before (a pass of an unknown kind keeps its label).
    const win_out_segment* previous = nullptr;
};

win_out_layout win_out_lay_out(const win_out_layout_terms& terms);

// The three texts a pass bar's label is chosen from, by pass kind (the first that fits); false
// for a kind with no label.
bool win_out_label_texts(int16_t kind, int16_t ids[3]);

// The redraw throttle: whether a request draws, counting the throttled requests; with the
// reduced-refresh preference on, throttled requests 1, 5, 9 ... draw.
bool win_out_request_draws(bool now, bool throttle, bool reduced_refresh, uint32_t* counter);

// The divider: placed at a percentage of the frame's width from its left edge (a damaged
// percentage is held to 0..100), truncated, kept in the frame and at least 16.
int16_t win_out_divider_place(int32_t percent, const kx_rect& frame);
// A drag's x held to the frame's left..right.
int16_t win_out_divider_clamp(int32_t x, const kx_rect& frame);
// The percentage stored when the window closes: (divider - left) x 100 / width + 0.5,
// truncated and held to 0..100; a frame of no width keeps the stored one.
int16_t win_out_divider_percent(int16_t divider, const kx_rect& frame, int16_t stored);

// The display-scale pop-up: 7 half, 8 full, 9 double, 10 fit (at least 0.1); other codes
// leave the scale alone (false). Without video the scale is 1. A scale that would put the
// window past 16-bit coordinates drops to the largest that fits.
struct win_out_scale_terms {
    int16_t code = 8;
    bool has_video = true;
    int32_t output_width = 0;
    int32_t output_height = 0;
    int32_t room_width = 0;      // fit: the room the frame may take
    int32_t room_height = 0;
};
bool win_out_scale_for(const win_out_scale_terms& terms, double* scale);

// A click on a triangle: with Control on a closed panel that panel opens alone; otherwise
// the panel flips.
void win_out_toggle_panel(bool open[4], win_out_panel panel, bool control);

// Closing the window. While the driver works and no close is pending the user is asked
// (text 6010) unless nobody may be asked; a close asked for (or taken unasked) stops the job,
// and the window goes once the driver is idle.
struct win_out_close_terms {
    bool driver_idle = true;
    bool close_pending = false;
    bool may_ask = true;          // dialogs allowed, attended, the batch window exists, ...
};
enum class win_out_close_step : int16_t {
    dispose,         // the driver is idle: the window goes now
    ask_then_stop,   // ask 6010; yes stops the job and marks the close pending
    stop,            // stop the job unasked and mark the close pending
    wait,            // a close is pending: the window goes when the driver is idle
};
win_out_close_step win_out_close_next(const win_out_close_terms& terms);

// The figures of the panels; each divisor of 0 leaves its figure out (false).
// Seconds of the job's output done and still to come (the controller is told them).
struct win_out_movie_time_terms {
    bool driver_idle = true;
    bool mpeg = false;
    int64_t source_time = 0;        // MPEG: the current source time and its end
    int64_t source_end = 0;
    int32_t source_scale = 0;
    int64_t frames_done = 0;
    int64_t frames_total = 0;
    int64_t output_duration = 0;
    int32_t output_scale = 0;
};
void win_out_movie_time(const win_out_movie_time_terms& terms, double* done, double* remaining);
// The projected bytes still to write: written / (done / total) - written.
bool win_out_remaining_bytes(int64_t written, int64_t frames_done, int64_t frames_total, int64_t* remaining);
// The time-per-frame bar of one phase: ticks / largest x 165, truncated.
bool win_out_phase_bar(int32_t ticks, int32_t largest, int32_t* length);
// Seconds a frame: the ticks of all phases / 60 / frames encoded.
bool win_out_seconds_per_frame(int64_t ticks, int64_t frames, double* seconds);
// A pass bar's fraction: done / total, 0 without a total, 1 once every pass is done.
float win_out_pass_fraction(int32_t done, int32_t total, bool all_done);

// Whether the finished output can be shown in the window, by the current setting's format:
// not RealMedia or ASF, not an image-sequence export ('grex'); AVI when its codec decodes.
bool win_out_output_showable(uint8_t format, uint32_t exporter_subtype, bool avi_decodes);

// The process-wide record.
struct win_out_state {
    window_record* window = nullptr;
    win_out_layout layout;
    int16_t divider = 0;
    double scale = 1.0;
    std::string status_text;
    std::string file_name;       // the output file's name, after its last "/"
    uint32_t dirty = 0;
    uint32_t requests = 0;       // throttled redraw requests
    bool close_pending = false;  // cleared with the record when the window goes
    bool has_controller = false;
    bool job_stopped = false;
    bool frame_traced = false;
    bool movie_chrome_ready = false;  // the movie panel round the frame is drawn   // the job's first frame was told to the trace
    // The per-frame rates of the job (bit 31 a key frame) and the frame the graph centres on.
    std::vector<uint32_t> rates;
    int32_t graph_frame = 0;
};

win_out_state& win_out_now();
// The text after the last "/" (or backslash) of a path.
std::string win_out_file_name(const std::string& path);
