// What the encoding engine reads of the modules that sit above it (the shell and the windows)
// or that install themselves into it (the source adapter, the batch queue, the video and
// audio paths; the output back ends register in engine/output_backends.h). Each owner
// installs its hooks at start-up. Every hook may be empty; the engine then does without it as
// each line says ("not available" for the stages a job cannot run without: the job then
// fails through its error path).
#pragma once

#include <cstdint>

#include "platform/toolbox/tb_files.h"

struct engine_rect {
    int16_t top, left, bottom, right;
};

// The current batch item's source adapter (media_cur_source). Null `present`: no source.
struct engine_source_hooks {
    bool (*present)() = nullptr;
    int16_t (*analyze)() = nullptr;
    // Source kind: 1 QuickTime, 2 still image, other kinds as the file mapper numbers them.
    int16_t (*kind)() = nullptr;
    bool (*is_bridge)() = nullptr;
    // The source's file specification; false when it has none.
    bool (*file_spec)(tb_fsspec* out) = nullptr;
    int32_t (*get_duration)() = nullptr;
    int32_t (*time_scale)() = nullptr;
    void (*set_range)(int32_t in, int32_t out) = nullptr;
    // Initialises the source for a pass; fills the source fields of the media time record.
    int16_t (*init)() = nullptr;
    bool (*has_audio)() = nullptr;
    bool (*has_video)() = nullptr;
    // The source's first video track: time scale and duration; false when it has none.
    bool (*video_track)(int32_t* scale, int32_t* duration) = nullptr;
    int32_t (*get_audio_rate)() = nullptr;
    bool (*wide_screen)() = nullptr;
    // The source's interlacing when it knows it; false when it cannot tell.
    bool (*get_interlaced)(bool* interlaced) = nullptr;
    void (*set_crop)(const engine_rect& crop) = nullptr;
    engine_rect (*get_crop)() = nullptr;
    void (*natural_size)(int16_t* width, int16_t* height) = nullptr;
    uint8_t (*uses_avi_reader)() = nullptr;
    bool (*has_source_object)() = nullptr;
    // Forgets the current adapter (media_cur_source becomes null; the item keeps it).
    void (*forget)() = nullptr;
};

// The current batch item and the batch run.
struct engine_batch_hooks {
    // The item's in and out times in the source time scale; false when there is no item.
    bool (*item_in_out)(int32_t* in, int32_t* out) = nullptr;
    // The item's own output file name; false when it has none.
    bool (*item_custom_name)(char* out, int32_t size) = nullptr;
    // The output a run of the item that was killed was making (its final path); false when
    // none. A job takes it up into the same file rather than leave a second output.
    bool (*item_pending_output)(char* out, int32_t size) = nullptr;
    // Records the final path the item's job is making, before anything is written.
    void (*set_item_pending_output)(const char* path) = nullptr;
    // Destination kind (0 default folder, 1 folder record, 2 FTP record) and its label.
    int16_t (*dest_kind)() = nullptr;
    bool (*dest_label)(char* out, int32_t size) = nullptr;
    // The folder a folder record names; the code of the record read.
    int16_t (*folder_by_label)(const char* label, char* path_out, int32_t size) = nullptr;
    // The default destination folder; asks for it when `ask` and it is missing. -192 when
    // there is none.
    int16_t (*default_dest)(char* path_out, int32_t size, bool ask) = nullptr;
    void (*set_default_dest)(const char* folder) = nullptr;
    int16_t (*group_id)() = nullptr;
    bool (*is_multi)() = nullptr;
    int16_t (*mode)() = nullptr;
    void (*set_state)(int16_t state) = nullptr;
    int16_t (*state)() = nullptr;
    int32_t (*item_count)() = nullptr;
    int32_t (*current_index)() = nullptr;
    void (*item_done)(int16_t result) = nullptr;
    void (*set_status_line)(const char* text) = nullptr;
    const char* (*status_line)() = nullptr;
    // Appends a line to the batch log, with the time in front when `time_prefix`.
    void (*log_line)(const char* text, bool time_prefix) = nullptr;
    // The output file a compress scripting event left, when there is one (and forgets it).
    bool (*take_event_output)(tb_fsspec* out) = nullptr;
    // Per-item defaults: aspect record (kind, width, height ten-thousandths), interlacing
    // byte (0xFF undecided), crop rectangle and the source size it was made on.
    bool (*item_aspect)(int16_t* kind, int32_t* width, int32_t* height) = nullptr;
    void (*set_item_aspect)(int16_t kind, int32_t width, int32_t height) = nullptr;
    uint8_t (*item_interlaced)() = nullptr;
    void (*set_item_interlaced)(uint8_t value) = nullptr;
    bool (*item_crop)(engine_rect* crop, engine_rect* made_on) = nullptr;
    bool (*item_has_setting_name)() = nullptr;
    // The item's event stream goes to and from the global event stream.
    void (*load_item_events)() = nullptr;
    void (*store_item_events)() = nullptr;
    // The optimised palette of the run's palette-first mode is built.
    bool (*palette_done)() = nullptr;
    // The FTP upload queue: one step of it (the driver's idle and yield steps give it its
    // turn while a job runs or pauses), and an explicit upload of a file for an item (0, or
    // -1 when the queue is full).
    void (*ftp_idle)() = nullptr;
    int16_t (*ftp_queue_add)(const tb_fsspec& file, int16_t item_index) = nullptr;
};

// The shell and the windows.
struct engine_ui_hooks {
    bool (*dialogs_allowed)() = nullptr;          // null: no dialog may be shown
    bool (*command_line_mode)() = nullptr;
    bool (*quitting)() = nullptr;
    void (*request_quit)() = nullptr;
    bool (*quit_after_job)() = nullptr;
    bool (*close_input_after_job)() = nullptr;
    void (*clear_close_input_after_job)() = nullptr;
    void (*close_input_window)() = nullptr;
    // Mouse position and the preference that makes a mouse movement pause a job.
    void (*mouse)(int16_t* h, int16_t* v) = nullptr;
    bool (*mouse_pauses)() = nullptr;
    uint8_t (*decode_preference)() = nullptr;
    bool (*add_setting_name)() = nullptr;          // preference: setting name in output names
    // The streaming server address of a server (1 QuickTime, 2 RealMedia, 3 Windows Media:
    // media_server_kind), and keeping a new one.
    void (*server_url_prefix)(int16_t server, char* out, int32_t size) = nullptr;
    void (*set_server_url)(int16_t server, const char* url) = nullptr;
    // Questions and texts; null `confirm` answers yes (nobody to ask).
    bool (*confirm)(const char* text) = nullptr;
    bool (*input_box)(const char* prompt, char* answer, int32_t size) = nullptr;
    bool (*save_dialog)(char* path_in_out, int32_t size, const char* extension, const char* folder,
                        int16_t last_value) = nullptr;
    // Output window and other refreshes.
    void (*out_dispose_movie)() = nullptr;
    void (*out_prepare)() = nullptr;
    void (*out_invalidate)(int16_t parts) = nullptr;
    void (*out_redraw_rate)() = nullptr;
    void (*out_stopped)() = nullptr;
    void (*close_preview)() = nullptr;
    void (*refresh)() = nullptr;                   // menus, batch buttons, cursor
    // One turn of the main event loop (for the yields).
    void (*loop_turn)() = nullptr;
};

// The values the audio chain is built with (defaults: no change).
struct engine_audio_chain_values {
    int32_t sample_rate = 0;
    float volume = -1.0f;
    float fade_in = 0.0f, fade_out = 0.0f;
    float low_pass = 0.0f, high_pass = 0.0f;
    int32_t noise_removal = 0;
    int32_t dr_lookahead = 0, dr_min = 0, dr_max = 0;
    int32_t gate_threshold = 0;
    float gate_min_duration = 0.0f;
    float notch_center = 0.0f;
    int32_t notch_width = 0, notch_overtones = 0;
    int32_t reverb_decay = 0, reverb_mix = 0;
};

// The video path, the audio chain and the free-memory request of the platform.
struct engine_stage_hooks {
    int16_t (*video_preflight)(int32_t* need) = nullptr;
    bool (*video_needs_palette_pass)() = nullptr;
    void (*video_source_start)() = nullptr;
    int16_t (*video_start)() = nullptr;
    int16_t (*video_filter_one_frame)() = nullptr;
    void (*video_mark_shown)() = nullptr;
    void (*video_close)() = nullptr;
    void (*video_dispose_buffers)() = nullptr;
    void (*video_shutdown)() = nullptr;
    void (*video_init)() = nullptr;
    void (*video_output_size)(int16_t* width, int16_t* height) = nullptr;
    int16_t (*palette_finish)() = nullptr;
    int16_t (*audio_chain_create)(int32_t rate, int16_t channels) = nullptr;
    int16_t (*audio_chain_build)(const engine_audio_chain_values& values) = nullptr;
    int16_t (*audio_fp_chunk)(int32_t start, int32_t samples) = nullptr;
    void (*audio_free)() = nullptr;
    bool (*audio_running)() = nullptr;
    int32_t (*audio_calc_datarate_out)() = nullptr;  // bytes per second of the job's sound
};

engine_source_hooks& engine_source();
engine_batch_hooks& engine_batch();
engine_ui_hooks& engine_ui();
engine_stage_hooks& engine_stages();
