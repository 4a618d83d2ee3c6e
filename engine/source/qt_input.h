// The input side of the QuickTime back end: the one current source movie, its analysis into
// track tables and the media layer's input description, track preflight for a job, and
// disposal.
#pragma once

#include "base/hook.h"
#include "engine/quicktime/qt_analysis.h"

#include "platform/quicktime/qt_movie.h"
#include "platform/toolbox/tb_files.h"

#include <cstdint>
#include <vector>

// One analysed track (video or sound table entry).
struct qt_track_info {
    qt_track track = nullptr;
    qt_media media = nullptr;
    int32_t offset = 0;      // movie time units
    int32_t seconds = 0;     // duration, rounded to whole seconds
    int32_t data_rate = 0;   // bytes per second
    tb_ostype format = 0;    // video: codec type; sound: data format byte-reversed
    int16_t height = 0;
    int16_t width = 0;
    int32_t frame_rate = 0;  // ten-thousandths of a frame per second, 0 unknown
    int16_t sample_size = 0;
    bool stereo = false;
    qt_fixed sample_rate = 0;
    bool has_description = false;
    std::vector<uint8_t> description;  // 86-byte image or 36-byte sound description
};

inline constexpr int qt_track_table_size = 8;

// A 3 x 3 fixed-point matrix (16.16, last column 2.30), as movies keep them.
struct qt_matrix {
    int32_t m[3][3];
};

struct qt_input_state_rec {
    qt_movie movie = nullptr;
    qt_track_info video[qt_track_table_size];
    int16_t video_count = 0;
    qt_track_info sound[qt_track_table_size];
    int16_t sound_count = 0;
    qt_rect box{0, 0, 0, 0};
    qt_matrix matrix{};
    // Saved enabled states {track, enabled}, present between preflight and the job's end.
    bool enabled_saved = false;
    std::vector<std::pair<qt_track, bool>> saved_enabled;
    // Saved visual-track matrices, present while the movie is shown at natural size.
    bool matrices_saved = false;
    std::vector<qt_matrix> saved_matrices;
    qt_matrix saved_movie_matrix{};
    bool omf_import_available = false;
    bool progress_hook = false;
    // The data-rate analysis of the first video track: its per-frame rates and peak, and
    // whether it has no sync-sample table (every frame a key frame).
    qt_video_rate_list rates;
    qt_video_rate_stats rate_stats;
    bool all_key_frames = false;
};

extern qt_input_state_rec qt_input_state;

// The QuickTime fields of the media layer's input state.
struct media_in_qt_fields {
    tb_fsspec in_spec{};
    uint64_t in_size = 0;
    bool in_has_video = false;
    bool in_has_audio = false;
    bool in_has_decoded_video = false;
    int32_t in_frame_rate = 0;
    float in_data_rate = 0;
    char in_codec_name[64] = {};
    bool in_has_sound_track = false;
    int32_t in_sample_rate = 0;
    bool in_stereo = false;
    int16_t in_sample_size = 0;
    tb_ostype in_sound_format = 0;
    bool in_has_m1v = false;
    bool in_has_mpeg_video = false;
    bool in_has_mpeg_audio = false;
    bool in_has_text = false;
    bool in_has_sprite = false;
    bool in_has_3d = false;
    bool in_has_music = false;
    // Kept by the media layer: input kind (1 QuickTime) and picture size.
    int16_t in_kind = 0;
    int16_t in_height = 0;
    int16_t in_width = 0;
};

// The media layer's input record (its QuickTime part).
media_in_qt_fields& media_in_fields();

// What the QuickTime input reads of the rest of the engine and of the windows. Each hook
// may be null; the input then does without it (see each).
struct qt_input_env {
    // Creates the input window for the current source movie; null: no window.
    hook<int16_t()> win_in_create;
    // Shows the input window; null: nothing shown.
    hook<int16_t()> win_in_show;
    // The preference to preload source movies; null: off.
    hook<bool()> prefs_preload;
    // Free application memory in bytes; null: unknown (nothing preloaded).
    hook<int64_t()> free_memory;
    // The driver is idle (state 1); null: idle.
    hook<bool()> driver_idle;
    // Reads a setting stored in the movie; copies the current setting into the job setting.
    hook<int16_t()> read_movie_settings;
    hook<void()> copy_current_setting_to_job;
    // Whether the job's setting processes a track kind: option on and action has bit 2.
    // Null: every kind is processed.
    hook<bool(tb_ostype media_type)> track_kind_processed;
    // The current batch item's saved crop-source rectangle; false when it has none.
    hook<bool(qt_rect* out)> item_crop_source;
    // Status line text; null: none.
    hook<void(const char* text)> set_status;
    // Shows the preloading status (text 23134 with the input file's name); null: none.
    hook<void(const char* file_name)> preload_status;
    // Restarts the settings wizard and redraws the batch window after a dispose.
    hook<void()> after_dispose;
};

qt_input_env& qt_input_environment();

// Start-up and shut-down of the back end's input side; start-up also installs the input
// services the framework's QuickTime readers use.
int16_t qt_media_init();
int16_t qt_media_shutdown();

// Opens a movie file read-only into `slot`. OpenMovieFile errors are returned as they are;
// a file without a usable movie gives -999 (reported with message 1501 when `report`).
int16_t qt_media_open_movie(const tb_fsspec* file, qt_movie* slot, bool report);
// The quiet form: -1 when the file holds no movie.
int16_t qt_open_movie_from_file(const tb_fsspec* file, qt_movie* slot);
// Opens the current source movie; -1 when one is open already.
int16_t qt_media_in_open(const tb_fsspec* file, bool read_settings, bool skip_preload, bool report);
bool qt_media_in_is_open();
int16_t qt_media_in_dispose();
void dispose_movie(qt_movie* slot);

// Analyses the current source movie into the tables and the input fields.
int16_t qtm_in_analyze(bool report);
int16_t mov_analyze_video(qt_track track, qt_track_info* entry, bool geometry_only);
int16_t mov_analyze_audio(qt_track track, qt_track_info* entry);
// 29.97 and 23.976 measured within 10 ten-thousandths are taken as exact.
int32_t qt_snap_frame_rate(int32_t rate);

// The natural-size view of visual tracks and its undoing.
void qt_collect_visual_tracks(qt_movie movie);
void qt_restore_visual_tracks();
int16_t qt_media_in_restore_view();

// Disables the source tracks the job does not process; the saved states are put back by
// qt_restore_track_enabled.
int16_t qt_media_preflight();
void qt_save_track_enabled();
void qt_restore_track_enabled();
int16_t qt_media_in_video_reset();

// 0 when the file is a movie file / an OMF file, -1 when not, or the file error.
int16_t qt_is_movie_file(const tb_fsspec* file);
int16_t media_is_omf_file(const tb_fsspec* file);
