// The output window's model of the job it watches: the one place the window reads the driver,
// the time statistics, the job's setting and the video path, and the one place it tells the
// engine and the batch anything. It hands the view plain values (figures, sizes, the pictures
// of the frame being encoded, the file to show) and takes the engine's notices to the view
// through the answers the view gives it. No routine here draws.
#pragma once

#include "app/windows/output/win_out.h"
#include "app/windows/output/win_out_panels.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/quicktime/qt_movie.h"
#include "platform/toolbox/tb_files.h"

#include <cstdint>
#include <string>
#include <vector>

// The driver and the job.
bool win_out_job_idle();
// The job's output has a video track (as the media layer set it up or the format makes one).
bool win_out_job_has_video();
bool win_out_job_has_audio();
// The current setting's output frame.
void win_out_job_output_size(int32_t* width, int32_t* height);
// The current setting's and the running job's output format ids.
uint8_t win_out_job_current_format();
uint8_t win_out_job_format();
// The current setting makes a movie the window plays itself (QuickTime or AVI).
bool win_out_job_output_is_movie();
// The output file being written (or last written) and its path; clearing it forgets it.
const tb_fsspec& win_out_job_file_spec();
std::string win_out_job_file_path();
void win_out_job_forget_file();
// The shown movie's own answer whether it has a video track.
void win_out_job_set_has_video(bool video);

// The terms of the layout the job decides (the output frame, a still, the format and the
// passes); the view adds the open panels, the scale and the finished movie's own frame.
win_out_layout_terms win_out_job_layout_terms();

// The panels' figures: the passes, the time statistics and the rates in the preferred unit.
win_out_figures win_out_job_figures();
// Tells a controlling program the seconds of the job's output done and to come.
void win_out_job_tell_progress(const win_out_figures& figures);

// The frame being encoded. The "after" picture is the output decoded into `after` (null: none
// is kept): the AVI back end decodes each frame into it itself; of a QuickTime output the key
// frames' samples are decoded here. `want_after` asks for it this frame; `after_valid` keeps
// whether a picture has ever been decoded into the buffer during the job.
win_out_picture win_out_job_picture(qt_gworld after, bool want_after, bool* after_valid);
// The AVI back end decodes into `after` from now on when the job makes an AVI file; detached,
// it decodes into nothing.
void win_out_job_attach_after(qt_gworld after);
void win_out_job_detach_after();
// The job's number of the frame a picture of the final pass shows; false for any other picture.
bool win_out_job_final_frame_shown(const win_out_picture& picture, int64_t* frame);

// The per-frame rates the data-rate graph shows: at a throttled rate request of the final pass
// the last frame's size becomes a rate in bytes a second (bit 31 a key frame), up to a million
// frames; true when one was added.
bool win_out_job_keep_rate(bool throttle, uint32_t parts, std::vector<uint32_t>* rates);
// The rates of a finished movie's video samples as its sample tables give them; false when the
// movie cannot be read (the rates are left alone).
bool win_out_job_movie_rates(qt_movie movie, std::vector<uint32_t>* rates);

// The time the window spends drawing is a phase of the job's statistics of its own (9); the
// phase running before is given back to end it.
int16_t win_out_job_drawing_begins();
void win_out_job_drawing_ends(int16_t before);
// What the job's drawing took, and the whole job, in ticks.
int32_t win_out_job_drawing_ticks();
int32_t win_out_job_total_ticks();

// The job ended: whether it was stopped, and the file measured unless the window plays it
// itself (a movie, or an image-sequence export: 'grex').
bool win_out_job_was_stopped();
void win_out_job_measure_output();
// The finished output can be shown (its format, and an AVI's codec decodes).
bool win_out_job_output_showable(const std::string& path);

// Closing: whether the user may be asked, whether the program is quitting, and stopping the job.
bool win_out_job_may_ask();
bool win_out_job_quitting();
void win_out_job_stop();
// Opens the batch window again (after the output window closed).
void win_out_job_reopen_batch_window();

// The preferences the window keeps: the panels' open flags, the reduced refresh, the rate unit,
// the divider's percentage and the window's place.
bool win_out_job_panel_open(int16_t panel);
void win_out_job_set_panel_open(int16_t panel, bool open);
bool win_out_job_reduced_refresh();
uint8_t win_out_job_rate_unit();
int16_t win_out_job_divider_percent();
void win_out_job_set_divider_percent(int16_t percent);
void win_out_job_window_place(int16_t* h, int16_t* v);

// What the view answers to the engine and the batch: the engine's notices reach the window
// through these.
struct win_out_job_answers {
    void (*prepare)() = nullptr;           // a job with the window: show it, the job started
    void (*dispose_movie)() = nullptr;
    void (*invalidate)(uint32_t parts, bool now, bool throttle) = nullptr;
    void (*redraw_rate)() = nullptr;
    void (*stopped)() = nullptr;
    void (*close)() = nullptr;
};
void win_out_job_connect(const win_out_job_answers& answers);
