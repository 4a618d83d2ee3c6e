// The encoding driver: one process-wide record of the running job, its pass plan, and the
// operations that start a job, run it one step per main-loop turn, pause, stop and close it.
// Everything runs on the user-interface thread.
#pragma once

#include "base/error_hook.h"
#include "base/hook.h"

#include <cstdint>

// Pass kinds.
enum : int16_t {
    pass_loudness = 1,   // loudness scan of the source sound before normalising
    pass_palette = 2,    // frames filtered into the colour quantiser, nothing compressed
    pass_analysis = 3,   // frames compressed for measurement only
    pass_final = 4,      // final compression
    pass_audio_export = 5,
    pass_flatten = 6,    // the QuickTime output's flattening
    pass_avi_copy = 7,   // the AVI track copy
};

// Driver states.
enum : int16_t { process_idle_state = 1, process_compressing = 2, process_open = 3, process_suspended = 4 };

struct pass_entry {
    int16_t kind;
    int32_t total;
    int32_t done;
};

inline constexpr int process_max_passes = 8;

struct process_state_rec {
    int16_t state;
    int16_t pass_count;
    int16_t pass_kind;
    int16_t pass_index;
    pass_entry passes[process_max_passes];
    bool output_complete;
    int16_t error;
    int16_t last_mouse_h, last_mouse_v;
    uint32_t last_activity;
    bool stopped;
    bool compressor_started;
    bool last_frame;
    int32_t video_start_extension;
    bool audio_done;
    bool video_done;
    bool palette_wanted;
    bool palette_done;
    bool flatten_only;
    uint32_t last_redraw;
    bool long_phase;
    bool pause_requested;
    int16_t disk_check_count;
    uint8_t decode_mode;
    bool export_only;
    bool export_stop_requested;
    bool closed;  // process_close ran for the job's last pass
    bool frame_done;  // the running job has processed a video frame (cleared when the video starts)
};

extern process_state_rec g_process;

// Result codes of the driver besides the platform's.
inline constexpr int16_t error_code_silent = -999;
inline constexpr int16_t process_location_cancelled = -998;
inline constexpr int16_t process_result_stopped = -2;
inline constexpr int16_t process_result_not_started = -3;
// A step of a track that has finished.
inline constexpr int16_t process_track_done = 999;

// Reports the message numbered `message` with `code` and gives the code that says it has been
// reported.
inline int16_t process_report(int16_t code, int16_t message)
{
    error_report(code, message);
    return error_code_silent;
}

int16_t process_init();
int16_t process_start_item();
int16_t process_start();
bool process_is_qt_export();
int16_t perform_reset();
int16_t process_preflight();
void process_plan_passes();
int16_t process_audio_setup();
int16_t process_video_start();
int16_t process_get_state();
bool process_is_busy();
bool process_is_unattended();
int16_t process_get_error();
void process_set_error(int16_t code);
bool process_was_stopped();
void process_set_stopped(bool stopped);
// An unattended job ended by an interruption keeps no partial output: its item is recorded
// as stopped and is encoded whole when the batch runs again. Set until cleared.
void process_set_discard_stopped(bool discard);
bool process_discards_stopped();
bool batch_can_start();
bool batch_can_stop();
bool process_needs_analysis_pass();
// A QuickTime output whose sound is MP3: after the movie's last pass its sound is exported
// and merged into it.
bool process_needs_mp3_pass();
int16_t mov_wr_settings();
// Shows the numbered text on the batch status line.
void process_set_status_text(int16_t id);

// The encoding step and the job's end.
void comp_process1();
int16_t process_video_frame();
int16_t proc_vid_frame_doit(int16_t* stage);
int16_t process_video_advance();
int16_t process_audio_1sec();
// The samples (at the job's rate) of the sound block of second `second`, and whether that block
// is the last: the job's range in the source, cut where the source's own sound ends.
int32_t process_audio_block_samples(int32_t second, bool* last);
void process_pass_done();
void process_close(int16_t result);
int16_t process_video_close();
int16_t process_audio_close();
void process_idle();
void process_export_yield();
void process_still_yield();
void process_stop(bool force);
void process_interrupt();
void process_shutdown();
void process_update_pass_percent(int32_t total, int32_t done, bool redraw);
int32_t process_out_disk_free();
int32_t disk_free_kb(const char* root_path);

// The audio second counter of the job's audio module (-1 at the start of a pass).
extern int32_t g_audio_seconds_done;

// Jobs that run whole inside process_start: their back ends install them; null answers
// "format not available".
struct process_whole_jobs {
    hook<int16_t()> run_still;
    hook<int16_t()> flatten_only;
    hook<int16_t()> write_embed_page;
    hook<int16_t()> qt_export;
    // The Stop command while an export runs inside qt_export: true when it took the stop.
    hook<bool()> stop_export;
};
process_whole_jobs& process_whole_job_hooks();

// Free bytes of the volume holding `path`; tests may install their own.
using process_free_space_fn = int64_t (*)(const char* path);
void process_set_free_space_probe(process_free_space_fn probe);
