// Turns a finished QuickTime movie into an AVI 1.0 file by copying its stored video samples
// and its sound (as PCM, or encoded to IMA ADPCM), interleaved in a fixed rhythm. One object
// per conversion; failures are riff_util::riff_error exceptions inside and a 16-bit result
// outside (avi_convert_movie).
#pragma once

#include "output/avi/avi_output.h"
#include "output/avi/msima_converter.h"
#include "platform/quicktime/qt_movie.h"

#include <cstdint>
#include <memory>
#include <vector>

struct avi_convert_options {
    bool interleaved = false;
    float preload_seconds = -1.0f;        // below 0: 0.75
    float audio_chunk_seconds = -1.0f;    // 0 or less: one video frame
    float frame_rate = -1.0f;             // 0 or less: measured from the video track
    bool ima = false;
};

// Result codes besides the writer's own and the platform's.
enum : int16_t {
    avi_convert_err_general = 10100,
    avi_convert_err_cancel = 10101,
    avi_convert_err_frame_rate_question = 10102,
    avi_convert_err_no_output = 10103,
    avi_convert_err_no_source = 10104,
    avi_convert_err_memory = 10105,
    avi_convert_err_video_track = 10106,
    avi_convert_err_zero_duration = 10107,
};

// The conversion's progress (total, done, refresh); the engine installs its pass progress.
using avi_convert_progress_fn = void (*)(int32_t total, int32_t done, bool refresh);
void avi_convert_set_progress(avi_convert_progress_fn progress);

class avi_convert {
public:
    avi_convert() = default;
    virtual ~avi_convert();
    avi_convert(const avi_convert&) = delete;
    avi_convert& operator=(const avi_convert&) = delete;

    virtual void convert_files(const tb_fsspec* sound_file, const tb_fsspec* video_file, const tb_fsspec* output,
                               const avi_convert_options& options);
    virtual void convert(qt_movie sound, qt_movie video, const tb_fsspec* output, const avi_convert_options& options);
    virtual void open();
    virtual void setup_main_header();
    virtual void define_video_stream();
    virtual void define_audio_stream();
    virtual void find_frame_duration();
    virtual void write_streams();
    virtual void copy_audio_chunk();
    virtual void copy_video_frame();
    virtual void finish_audio();
    virtual void cleanup();

    // The frame duration found (movie time units), for callers that look.
    int32_t frame_duration_found() const { return frame_duration; }

private:
    void run();
    int32_t block_bytes() const;
    void encode_chunk(std::vector<uint8_t>& data, int32_t& start, int32_t& size);

    const tb_fsspec* video_file = nullptr;
    qt_movie video_movie = nullptr;
    int32_t video_duration = 0;
    int32_t video_position = 0;
    int32_t video_frame_duration = 0;
    avi_stream_desc video_desc{};
    avi_format_block video_format{};
    int32_t video_scale = 0;
    int16_t video_track = 0;
    int16_t frame_rect[4] = {};  // top, left, bottom, right
    int32_t video_stream = -1;

    const tb_fsspec* sound_file = nullptr;
    qt_movie sound_movie = nullptr;
    int32_t sound_duration = 0;
    int32_t sound_position = 0;
    int32_t audio_chunk_period = 0;
    avi_stream_desc sound_desc{};
    avi_format_block sound_format{};
    int32_t sample_rate = 0;
    int16_t sound_track = 0;
    int16_t sample_bytes = 0;
    float preload_in_force = -1.0f;
    int32_t audio_start_offset = 0;
    std::vector<uint8_t> held_back;
    bool held_back_set = false;
    int32_t sound_stream = -1;

    bool opened_movies = false;
    std::unique_ptr<msima_converter> converter;
    std::unique_ptr<avi_output> writer;
    avi_main_params main_params{};
    int32_t time_scale = 0;
    int32_t frame_duration = 0;
    const tb_fsspec* output_file = nullptr;
    avi_convert_options options;
};

// Converts the sound of `sound` and the video of `video` (either may be null, not both) into
// the AVI file `output`. Interleave types: 1 "1 Frame", 2 "1/2 Second", 3 "1 Second" (0: no
// interleaving, one-frame chunks). Returns 0 when the file was written, else the failure's
// code; a file that was not written whole is removed.
int16_t avi_convert_movie(qt_movie sound, qt_movie video, const tb_fsspec* output, int16_t interleave_type,
                          bool ima);
// The options an interleave type stands for.
avi_convert_options avi_convert_interleave_options(int16_t interleave_type, bool ima);
