// What the QuickTime output reads of the rest of the engine: the media layer's output state,
// the driver's job state and the batch. Each hook may be null; the output then does without
// it as each line says.
#pragma once

#include "base/hook.h"

#include <cstdint>
#include <string>

struct qt_output_env {
    // The output carries video / sound (media output state). Null: video on, sound on.
    hook<bool()> video_on;
    hook<bool()> audio_on;
    // The work output file (full path) and its replacement once the final file exists.
    // Null: no work file (creating the movie fails with -37).
    hook<std::string()> work_path;
    hook<void(const std::string& path)> set_work_path;
    // A free output name in the work file's folder of a kind (3 "_Unflattened", 4 final,
    // 5 ".html", 13 "_Stop", 16 temporary). Null: the work path with the kind's suffix.
    hook<int16_t(int16_t kind, std::string* out)> unique_out_name;
    // Whether a file stood at the final name when the job began (the job may replace it);
    // the next free final name after one another file took since it was chosen; the final
    // name the output got. Null: replaced, no other name, not kept.
    hook<bool()> final_existed;
    hook<int16_t(std::string* out)> next_free_name;
    hook<void(const std::string& path)> set_final_name;
    // Driver state: pass kind (4 final), last frame of the pass, stopped by the user, the
    // job's recorded error and process_set_error (keeps the first). Null: final pass, not
    // the last frame, not stopped, no error, errors dropped.
    hook<int16_t()> pass_kind;
    hook<void(int16_t kind)> set_pass_kind;
    hook<bool()> last_frame;
    hook<bool()> was_stopped;
    // A stopped job keeps no partial movie (it was interrupted, unattended). Null: it keeps one.
    hook<bool()> discard_stopped;
    hook<int16_t()> job_error;
    hook<void(int16_t error)> set_error;
    // Where the final pass's start extension goes (process_state). Null: dropped.
    hook<void(int32_t units)> set_video_start_extension;
    // The batch: finish the current item with a result, set its status, its group id.
    hook<void(int16_t result)> batch_item_done;
    hook<void(int16_t status)> set_item_status;
    hook<int32_t()> item_group;
    // Time of the event stream's web poster event (scale 600), false without one.
    hook<bool(int32_t* time)> poster_event_time;
    // The job's streaming URL prefix (media_server_url_prefix). Null: empty.
    hook<std::string()> streaming_prefix;
    // The media layer's sound writer for one converted block. Null: the block goes
    // straight into the movie's sound track (qt_acompress_out_write).
    hook<int16_t()> sound_writer;
    // Status line text. Null: none.
    hook<void(const char* text)> set_status;
};

qt_output_env& qt_output_environment();

// The driver state through the hooks above, with their defaults when a hook is null.
inline int16_t qt_output_pass_kind()
{
    const auto& f = qt_output_environment().pass_kind;
    return f ? f() : int16_t(4);
}

inline bool qt_output_last_frame()
{
    const auto& f = qt_output_environment().last_frame;
    return f && f();
}

inline int16_t qt_output_job_error()
{
    const auto& f = qt_output_environment().job_error;
    return f ? f() : int16_t(0);
}
