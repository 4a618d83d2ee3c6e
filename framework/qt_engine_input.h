// What the framework's QuickTime readers use of the engine's QuickTime input: the one open
// source movie, the analysis of its first video and sound tracks, and the sound converter.
// The framework sits below the engine, so the engine installs these services at start-up
// (qt_media_init); until then every service answers "not available" (-1, null, false).
#pragma once

#include "base/hook.h"

#include "platform/quicktime/qt_movie.h"
#include "platform/quicktime/qt_types.h"
#include "platform/toolbox/tb_files.h"

#include <cstdint>
#include <vector>

// One analysed track as the readers see it.
struct qt_engine_track {
    qt_track track = nullptr;
    qt_media media = nullptr;
    tb_ostype format = 0;                           // as the analysis stores it
    const std::vector<uint8_t>* description = nullptr;  // the first sample description, or null
    int16_t sample_size = 0;
    bool stereo = false;
    qt_fixed sample_rate = 0;
};

// What the automatic decode method reads of the job's setting.
struct qt_decode_job {
    bool overlay = false;          // a watermark or a static mask is laid over the picture
    bool renders_text = false;     // text tracks are processed into the picture
    bool renders_sprites = false;  // sprite tracks likewise
    bool renders_3d = false;       // 3-D tracks likewise
    bool inverse_telecine = false;
    int16_t out_width = 0;         // the output image size
    int16_t out_height = 0;
    // The chain may carry 4:2:0 frames from the reader: the output takes 4:2:0 pictures and no
    // stage works on fields (deinterlacing, telecine).
    bool keeps_420 = false;
};

struct qt_engine_input {
    // Opens a movie file read-only into `slot`; reports its own errors when `report` is set.
    hook<int16_t(const tb_fsspec* file, qt_movie* slot, bool report)> open_movie;
    hook<void(qt_movie movie)> collect_visual_tracks;
    hook<int16_t(bool report)> analyze;
    // Data-rate analysis of the compressed frames; null while the engine has none.
    hook<int16_t(qt_movie movie, qt_media media)> analysis_dr;
    hook<void(qt_movie* slot)> dispose_movie;
    // The engine's input movie slot.
    hook<qt_movie*()> input_movie;
    hook<int16_t()> video_count;
    hook<int16_t()> sound_count;
    hook<qt_engine_track()> first_video;
    hook<qt_engine_track()> first_sound;
    // The movie's width and height from the analysis.
    hook<int16_t()> movie_width;
    hook<int16_t()> movie_height;
    // The sound converter.
    hook<int16_t()> audio_in_setup;
    hook<int16_t(int32_t start, int32_t duration)> audio_in_read_chunk;
    hook<void()> audio_in_close;
    // Frames of the last read and their interleaved samples.
    hook<int32_t()> audio_in_frame_count;
    // The source's duration and time scale.
    hook<int32_t()> duration;
    hook<int32_t()> time_scale;
    // The job's decode method (2, the picture path, when null), and its setter.
    hook<int16_t()> decode_method;
    hook<void(int16_t method)> set_decode_method;
    // The Decode Method preference: 1 automatic, 2 the picture path, 3 the fast paths, 4 the
    // fast paths with DV at half size (2 when null).
    hook<int16_t()> decode_preference;
    // The job's setting as the automatic choice reads it (nothing laid over, no output size,
    // when null).
    hook<qt_decode_job()> decode_job;
    // The engine's video flag (on when null).
    hook<bool()> video_enabled;
    // False when the job's output takes no pictures from the source (a sound-only setting):
    // the reader then makes no trial read of the first picture (true when null).
    hook<bool()> job_takes_pictures;
    // The engine's crop rectangle (all 0 when null).
    hook<qt_rect()> crop_rect;
    // The project window's current media view (none when null).
    hook<class media_view*()> project_view;
};

// The installed services (all null until the engine installs them).
qt_engine_input& qt_engine_input_services();

// The job's decode method; 2 when the engine does not say.
inline int16_t qt_engine_decode_method()
{
    return qt_engine_input_services().decode_method ? qt_engine_input_services().decode_method() : 2;
}
