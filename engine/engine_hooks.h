// What the encoding engine reads of the modules that sit above it (the shell and the windows)
// or that install themselves into it (the source adapter, the batch queue, the video and
// audio paths; the output back ends register in engine/output_backends.h). Each owner
// installs its hooks at start-up. Every hook may be empty; the engine then does without it as
// each line says ("not available" for the stages a job cannot run without: the job then
// fails through its error path).
#pragma once

#include "base/hook.h"

#include <cstdint>
#include <string>

#include "platform/toolbox/tb_files.h"

struct engine_rect {
    int16_t top, left, bottom, right;
};

// The default movie's text as the preferences keep it: the text, the picture's size, and the
// four values the text renderer takes (margin, justification, a spare value, font height).
struct engine_default_movie_text {
    std::string text;
    int16_t width = 0, height = 0;
    int16_t margin = 0, justification = 0, spare = 0, font_height = 0;
};

// The current batch item's source adapter (media_cur_source). Null `present`: no source.
struct engine_source_hooks {
    hook<bool()> present;
    hook<int16_t()> analyze;
    // Source kind: 1 QuickTime, 2 still image, other kinds as the file mapper numbers them.
    hook<int16_t()> kind;
    hook<bool()> is_bridge;
    // The source's own name (a source a host application feeds is named by its kind).
    hook<void(char* out, int32_t size)> name;
    // The source's file specification; false when it has none.
    hook<bool(tb_fsspec* out)> file_spec;
    hook<int32_t()> get_duration;
    hook<int32_t()> time_scale;
    hook<void(int32_t in, int32_t out)> set_range;
    // Initialises the source for a pass; fills the source fields of the media time record.
    hook<int16_t()> init;
    hook<bool()> has_audio;
    hook<bool()> has_video;
    // The source's first video track: time scale and duration; false when it has none.
    hook<bool(int32_t* scale, int32_t* duration)> video_track;
    hook<int32_t()> get_audio_rate;
    // The source's sound from the in point: samples and their rate; false when it has none.
    hook<bool(int32_t* samples, int32_t* rate)> audio_length;
    hook<bool()> wide_screen;
    // The source's interlacing when it knows it; false when it cannot tell.
    hook<bool(bool* interlaced)> get_interlaced;
    hook<void(const engine_rect& crop)> set_crop;
    hook<engine_rect()> get_crop;
    hook<void(int16_t* width, int16_t* height)> natural_size;
    hook<uint8_t()> uses_avi_reader;
    hook<bool()> has_source_object;
    // Forgets the current adapter (media_cur_source becomes null; the item keeps it).
    hook<void()> forget;
};

// What joining an alternates group reads of one batch item.
struct engine_group_item {
    std::string source_path;  // empty for a source fed by a host application
    std::string output_path;
    std::string setting_name;
    bool ftp = false;             // the item's destination is an FTP server
    tb_ostype output_formats[9] = {};  // its output's tracks: 3 video codecs, 3 sound formats, 3 other types
};

// The current batch item and the batch run.
struct engine_batch_hooks {
    // The item's in and out times in the source time scale; false when there is no item.
    hook<bool(int32_t* in, int32_t* out)> item_in_out;
    // The item's own output file name; false when it has none.
    hook<bool(char* out, int32_t size)> item_custom_name;
    // The output a run of the item that was killed was making (its final path); false when
    // none. A job takes it up into the same file rather than leave a second output.
    hook<bool(char* out, int32_t size)> item_pending_output;
    // Records the final path the item's job is making, before anything is written.
    hook<void(const char* path)> set_item_pending_output;
    // Destination kind (0 default folder, 1 folder record, 2 FTP record) and its label.
    hook<int16_t()> dest_kind;
    hook<bool(char* out, int32_t size)> dest_label;
    // The folder a folder record names; the code of the record read.
    hook<int16_t(const char* label, char* path_out, int32_t size)> folder_by_label;
    // The default destination folder; asks for it when `ask` and it is missing. -192 when
    // there is none.
    hook<int16_t(char* path_out, int32_t size, bool ask)> default_dest;
    hook<void(const char* folder)> set_default_dest;
    hook<int16_t()> group_id;
    hook<bool()> is_multi;
    hook<int16_t()> mode;
    hook<void(int16_t state)> set_state;
    hook<int16_t()> state;
    hook<int32_t()> item_count;
    hook<int32_t()> current_index;
    hook<void(int16_t result)> item_done;
    // The running item's status (the batch's numbers: 12 its final file is being made, 13
    // done).
    hook<void(int16_t status)> set_item_status;
    hook<void(const char* text)> set_status_line;
    hook<const char*()> status_line;
    // Appends a line to the batch log, with the time in front when `time_prefix`.
    hook<void(const char* text, bool time_prefix)> log_line;
    // The output file a compress scripting event left, when there is one (and forgets it).
    hook<bool(tb_fsspec* out)> take_event_output;
    // Per-item defaults: aspect record (kind, width, height ten-thousandths), interlacing
    // byte (0xFF undecided), crop rectangle and the source size it was made on.
    hook<bool(int16_t* kind, int32_t* width, int32_t* height)> item_aspect;
    hook<void(int16_t kind, int32_t width, int32_t height)> set_item_aspect;
    hook<uint8_t()> item_interlaced;
    hook<void(uint8_t value)> set_item_interlaced;
    hook<bool(engine_rect* crop, engine_rect* made_on)> item_crop;
    hook<bool()> item_has_setting_name;
    // The item's event stream goes to and from the global event stream.
    hook<void()> load_item_events;
    hook<void()> store_item_events;
    // The optimised palette of the run's palette-first mode is built.
    hook<bool()> palette_done;
    // The FTP upload queue: one step of it (the driver's idle and yield steps give it its
    // turn while a job runs or pauses), and an explicit upload of a file for an item (0, or
    // -1 when the queue is full).
    hook<void()> ftp_idle;
    hook<int16_t(const tb_fsspec& file, int16_t item_index)> ftp_queue_add;
    // An item of the batch for joining its group; false when there is no such item.
    hook<bool(int32_t index, engine_group_item* out)> group_item;
};

// The shell and the windows.
struct engine_ui_hooks {
    hook<bool()> dialogs_allowed;          // null: no dialog may be shown
    hook<bool()> command_line_mode;
    hook<bool()> quitting;
    hook<void()> request_quit;
    hook<bool()> quit_after_job;
    hook<bool()> close_input_after_job;
    hook<void()> clear_close_input_after_job;
    hook<void()> close_input_window;
    // Mouse position and the preference that makes a mouse movement pause a job.
    hook<void(int16_t* h, int16_t* v)> mouse;
    hook<bool()> mouse_pauses;
    hook<uint8_t()> decode_preference;
    hook<bool()> add_setting_name;          // preference: setting name in output names
    // The streaming server address of a server (1 QuickTime, 2 RealMedia, 3 Windows Media:
    // media_server_kind), and keeping a new one.
    hook<void(int16_t server, char* out, int32_t size)> server_url_prefix;
    hook<void(int16_t server, const char* url)> set_server_url;
    // The alternates-group preferences: the default movie's choice (1 to 5) and whether
    // streaming alternates get a folder of their own. Null: choice 3, no folder.
    hook<int16_t()> default_movie_choice;
    hook<bool()> alternates_own_folder;
    // The default movie's text (default-movie choices 2 and 5); null: no text to draw.
    hook<void(engine_default_movie_text* out)> default_movie_text;
    // Questions and texts; null `confirm` answers yes (nobody to ask).
    hook<bool(const char* text)> confirm;
    hook<bool(const char* prompt, char* answer, int32_t size)> input_box;
    hook<bool(char* path_in_out, int32_t size, const char* extension, const char* folder, int16_t last_value)>
        save_dialog;
    // The progress window of long operations on movie files: message 0 opens it, 1 shows
    // the part done (16.16) of the operation (1: a flatten), 2 closes it. Null: none.
    hook<int16_t(int16_t message, int16_t operation, uint32_t percent)> movie_progress;
    // Output window and other refreshes.
    hook<void()> out_dispose_movie;
    hook<void()> out_prepare;
    // Marks parts of the output window dirty (-1 all); `now` draws them at once, `throttle`
    // lets the reduced-refresh preference skip three of four such requests.
    hook<void(int16_t parts, bool now, bool throttle)> out_invalidate;
    hook<void()> out_redraw_rate;
    hook<void()> out_stopped;
    hook<void()> close_preview;
    hook<void()> refresh;                   // menus, batch buttons, cursor
    // One turn of the main event loop (for the yields).
    hook<void()> loop_turn;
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
    hook<int16_t(int32_t* need)> video_preflight;
    hook<bool()> video_needs_palette_pass;
    hook<void()> video_source_start;
    hook<int16_t()> video_start;
    hook<int16_t()> video_filter_one_frame;
    hook<void()> video_mark_shown;
    hook<void()> video_close;
    // Clears what an export's video procedure counted, before the source is read again.
    hook<void()> video_reset_export_state;
    hook<void()> video_dispose_buffers;
    hook<void()> video_shutdown;
    hook<void()> video_init;
    hook<void(int16_t* width, int16_t* height)> video_output_size;
    hook<int16_t()> palette_finish;
    hook<int16_t(int32_t rate, int16_t channels)> audio_chain_create;
    hook<int16_t(const engine_audio_chain_values& values)> audio_chain_build;
    hook<int16_t(int32_t start, int32_t samples)> audio_fp_chunk;
    hook<void()> audio_free;
    hook<bool()> audio_running;
    hook<int32_t()> audio_calc_datarate_out;  // bytes per second of the job's sound
};

engine_source_hooks& engine_source();
engine_batch_hooks& engine_batch();
engine_ui_hooks& engine_ui();
engine_stage_hooks& engine_stages();

// What the source says of itself; false while no source layer answers.
inline bool engine_source_present() { return engine_source().present && engine_source().present(); }
inline bool engine_source_has_audio() { return engine_source().has_audio && engine_source().has_audio(); }
inline bool engine_source_has_video() { return engine_source().has_video && engine_source().has_video(); }

// Redraws the windows when the shell has said how.
inline void engine_ui_refresh()
{
    if (engine_ui().refresh)
        engine_ui().refresh();
}

// The batch window's status line: a text, or the resources' text numbered `text_id`. Without
// the batch's hook nothing is shown.
void engine_show_status(const std::string& text);
void engine_show_status(int16_t text_id);

// The resources' text numbered `id`, at most 255 bytes.
std::string engine_text(int16_t id);
