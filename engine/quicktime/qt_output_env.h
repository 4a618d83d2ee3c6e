// What the QuickTime output reads of the rest of the engine: the media layer's output state,
// the driver's job state and the batch. Each hook may be null; the output then does without
// it as each line says.
#pragma once

#include <cstdint>
#include <string>

struct qt_output_env {
    // The output carries video / sound (media output state). Null: video on, sound on.
    bool (*video_on)() = nullptr;
    bool (*audio_on)() = nullptr;
    // The work output file (full path) and its replacement once the final file exists.
    // Null: no work file (creating the movie fails with -37).
    std::string (*work_path)() = nullptr;
    void (*set_work_path)(const std::string& path) = nullptr;
    // A free output name in the work file's folder of a kind (3 "_Unflattened", 4 final,
    // 5 ".html", 13 "_Stop", 16 temporary). Null: the work path with the kind's suffix.
    int16_t (*unique_out_name)(int16_t kind, std::string* out) = nullptr;
    // Driver state: pass kind (4 final), last frame of the pass, stopped by the user, the
    // job's recorded error and process_set_error (keeps the first). Null: final pass, not
    // the last frame, not stopped, no error, errors dropped.
    int16_t (*pass_kind)() = nullptr;
    void (*set_pass_kind)(int16_t kind) = nullptr;
    bool (*last_frame)() = nullptr;
    bool (*was_stopped)() = nullptr;
    // A stopped job keeps no partial movie (it was interrupted, unattended). Null: it keeps one.
    bool (*discard_stopped)() = nullptr;
    int16_t (*job_error)() = nullptr;
    void (*set_error)(int16_t error) = nullptr;
    // Where the final pass's start extension goes (process_state). Null: dropped.
    void (*set_video_start_extension)(int32_t units) = nullptr;
    // The batch: finish the current item with a result, set its status, its group id.
    void (*batch_item_done)(int16_t result) = nullptr;
    void (*set_item_status)(int16_t status) = nullptr;
    int32_t (*item_group)() = nullptr;
    // Time of the event stream's web poster event (scale 600), false without one.
    bool (*poster_event_time)(int32_t* time) = nullptr;
    // The job's streaming URL prefix (media_server_url_prefix). Null: empty.
    std::string (*streaming_prefix)() = nullptr;
    // The media layer's sound writer for one converted block. Null: the block goes
    // straight into the movie's sound track (qt_acompress_out_write).
    int16_t (*sound_writer)() = nullptr;
    // Status line text. Null: none.
    void (*set_status)(const char* text) = nullptr;
};

qt_output_env& qt_output_environment();
