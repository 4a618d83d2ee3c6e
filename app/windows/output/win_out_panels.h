// The output window's panels drawn into its port: the movie panel with the frame being encoded
// (alone, or split by the before-and-after divider) or a message, the status panel with a bar
// per pass and the time and size lines, the data-rate panel's lines and the performance panel's
// phase bars. The lines are made from the figures first (no drawing), so that they can be
// checked as they are.
#pragma once

#include "app/windows/output/win_out.h"
#include "platform/quicktime/qt_gworld.h"

#include <cstdint>
#include <string>
#include <vector>

// What the engine shows of the frame being encoded.
struct win_out_picture {
    qt_gworld source = nullptr;  // the frame handed to the compressor
    qt_gworld after = nullptr;   // its decoded form (null: none this frame)
    bool compressing = false;    // a frame of the running pass is there to show
};

// The engine's figures the panels show.
struct win_out_figures {
    bool driver_idle = true;
    int16_t pass_kind = 0;
    int16_t pass_count = 0;
    bool all_done = false;
    int32_t pass_done[win_out_max_passes] = {};
    int32_t pass_total[win_out_max_passes] = {};
    int64_t frames_done = 0;
    int64_t frames_total = 0;
    int32_t total_ticks = 0;
    float remaining_seconds = 0;
    float encode_ratio = 0;  // seconds of encoding a second of output
    int64_t video_bytes = 0;
    int64_t audio_bytes = 0;
    int32_t avg_rate = 0;
    int32_t peak_rate = 0;
    int32_t audio_rate = 0;
    int32_t steps = 0;
    int32_t out_pos = 0;
    int64_t output_duration = 0;
    int32_t output_scale = 0;
    uint8_t job_format = 1;
    bool has_video_track = true;
    bool has_audio_track = false;
    bool copy_only = false;
    int32_t phase_ticks[11] = {};
    std::string phase_names[11];
    uint8_t rate_unit = 1;  // 2: bits
};

// A line of text at (h, v); `right` aligns its end at h.
struct win_out_line {
    int32_t h = 0;
    int32_t v = 0;
    std::string text;
    bool right = false;
};

// The status panel's lines under the bars (time left, elapsed, sizes).
std::vector<win_out_line> win_out_status_lines(const win_out_figures& f, const win_out_layout& l, bool open);
// The rate panel's lines; none when the panel is not available.
std::vector<win_out_line> win_out_rate_lines(const win_out_figures& f, const win_out_layout& l, bool open);
// The performance panel's lines and its phase rows' bar lengths (index 1..10, -1 for a phase
// without a row).
std::vector<win_out_line> win_out_performance_lines(const win_out_figures& f, const win_out_layout& l, bool open,
                                                    int32_t bars[11]);

struct win_out_panels_terms {
    qt_gworld port = nullptr;
    bool open[4] = {true, false, false, false};
    bool has_video = true;
    bool has_movie = false;  // the finished movie is shown (it draws itself)
    // The movie panel round the frame is on screen as this layout has it: a frame of the job
    // redraws only the frame and the divider's bar.
    bool movie_chrome_ready = false;
    win_out_figures figures;
    win_out_picture picture;
};

void win_out_panels_draw(const win_out_state& s, const win_out_panels_terms& t, uint32_t parts);
// A text's width in the window's text style.
int32_t win_out_panels_text_width(const std::string& text);
// A text with each "%s" replaced in turn by the values.
std::string win_out_fill(const std::string& text, std::initializer_list<std::string> values);
