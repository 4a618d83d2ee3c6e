/*
 * Joins the MPEG output and the engine in both directions. A set of callbacks lets the MPEG code
 * read and change the engine state in g_media_out, g_process and g_time, and a table of operations
 * lets the engine drive the MPEG code. The install function hands over both, with the same table
 * for both formats. When a job ends, the finish operation closes the streams and gives the files
 * their final names, or abandons them if the job failed.
 */
#include "engine/mpeg/mpeg_backend.h"

#include "engine/engine_hooks.h"
#include "engine/media_names.h"
#include "engine/media_out.h"
#include "engine/media_time.h"
#include "engine/output_backends.h"
#include "engine/process_state.h"
#include "mpeg/mpeg_env.h"
#include "mpeg/mpeg_hooks.h"
#include "mpeg/mpeg_ptools.h"
#include "platform/toolbox/tb_files.h"

#include <cstdio>
#include <string>

namespace {

constexpr int16_t msg_mux_failed = 1615;

mpeg_engine_env engine_env()
{
    mpeg_engine_env env;
    // The hook itself may be null; a source without one answers false.
    env.source_open = [] { return engine_source().present && engine_source().present(); };
    env.source_has_video = [] { return engine_source().has_video && engine_source().has_video(); };
    env.source_has_audio = [] { return engine_source().has_audio && engine_source().has_audio(); };
    env.output_path = [] { return media_pstr(g_media_out.work_spec.name); };
    env.video_on = [] { return g_media_out.video_on; };
    env.set_video_on = [](bool on) { g_media_out.video_on = on; };
    env.audio_on = [] { return g_media_out.audio_on; };
    env.set_audio_on = [](bool on) { g_media_out.audio_on = on; };
    env.pass_kind = [] { return g_process.pass_kind; };
    env.process_duration = [] { return g_time.src_duration; };
    env.process_time_scale = [] { return g_time.src_scale; };
    env.out_time_scale = [] { return g_time.out_scale; };
    env.set_audio_done = [] { g_process.audio_done = true; };
    env.quit_requested = [] { return engine_ui().quitting && engine_ui().quitting(); };
    // The first call of a run creates the folder. A failure reaches the MPEG code as an empty
    // string, without the error code.
    env.temp_folder = [] {
        char folder[1024];
        return media_temp_folder(folder, sizeof folder) == 0 ? std::string(folder) : std::string();
    };
    return env;
}

bool file_readable(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f)
        std::fclose(f);
    return f != nullptr;
}

// A sound stream written beside the video goes beside the finished file too, under the
// finished file's name (`final_name`) with the stream's extension.
void move_kept_audio(const std::string& final_name)
{
    std::string& kept = g_mpeg_job.kept_audio_name;
    if (kept.empty() || !file_readable(kept))
        return;
    const size_t dot = final_name.rfind('.');
    const size_t slash = final_name.rfind('/');
    // Only a dot after the last slash starts an extension: /a.b/film stays whole, while
    // /a.b/film.mpg is cut to /a.b/film.
    const std::string stem =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? final_name.substr(0, dot) : final_name;
    const std::string target = stem + kept.substr(kept.rfind('.'));
    if (std::rename(kept.c_str(), target.c_str()) != 0)
        std::remove(kept.c_str());
    // Cleared so that a later call finds no old stream to move.
    kept.clear();
}

// The streams are multiplexed (or left as they are) and the output takes its final name; a
// job that failed leaves nothing.
int16_t finish_mpeg(bool created)
{
    if (!created)
        return 0;
    const int16_t job_error = process_get_error();
    int16_t result = 0;
    // A stopped job is closed like a successful one, so what was encoded before the stop is kept.
    if (job_error == 0 || job_error == process_result_stopped) {
        result = mpeg_close();
        if (result != 0)
            result = media_report_code(result, msg_mux_failed);
    }
    // When the job's own error leads here, result is still 0: that error is already stored with
    // the process, and only a failed close is returned as new.
    if (result != 0 || (job_error != 0 && job_error != process_result_stopped)) {
        mpeg_ptools_abandon();
        return result;
    }
    // A job of sound alone has no video file: its sound stream takes the output's name.
    if (file_readable(media_pstr(g_media_out.work_spec.name))) {
        media_cl_rename();
        move_kept_audio(media_pstr(g_media_out.work_spec.name));
    } else {
        move_kept_audio(media_pstr(g_media_out.final_name));
    }
    return 0;
}

engine_backend mpeg_operations()
{
    engine_backend b;
    b.media_preflight = [](int32_t*) { return mpeg_media_preflight(); };
    // The streams are opened when they start: nothing to create yet.
    b.out_create = [] { return int16_t(0); };
    b.finish = finish_mpeg;
    b.audio_start = mpeg_audio_start;
    b.video_start = mpeg_video_start;
    b.video_frame = mpeg_video_frame;
    b.video_close = mpeg_video_close;
    b.audio_1sec = mpeg_compress_audio_chunk;
    b.estimate_rate = mpeg_data_rate;
    // Adapts the signature: the job_ok flag is not passed on, and the close counts as a success.
    b.audio_close = [](bool) {
        mpeg_compress_audio_close();
        return int16_t(0);
    };
    return b;
}

}  // namespace

void mpeg_backend_install()
{
    mpeg_install_engine_env(engine_env());
    const engine_backend ops = mpeg_operations();
    output_backend_register(format_mpeg1, ops);
    output_backend_register(format_mpeg2, ops);
}
