// The Windows Media writer: one output file at a time, made by our own ASF writer. The caller
// describes the streams (one sound stream, optionally a script stream and one or more video
// streams at their own rates), hands over pictures, sound and script commands, and ends the
// writing; the writer encodes through the support library's packet encoders, places the
// packets in presentation order into the data packets, adds one index per video stream and
// rewrites the header with the real counts. The metadata editor then adds texts and markers
// to the finished file. Every step is asked of the session's state, so a step already done is
// known; "status" results are negative on failure, "code" results nonzero.
#pragma once

#include <cstdint>
#include <string>

// The records the profile is described by, laid out as the caller fills them.
struct wm_audio_profile {
    int32_t bit_rate;         // bits per second
    int32_t codec_tag;        // wave format tag: 353 Windows Media Audio, 304 ACELP.net
    int32_t sample_rate;      // Hz
    int32_t channels;         // 1 or 2
    int32_t bits_per_sample;
};
static_assert(sizeof(wm_audio_profile) == 20);

struct wm_video_stream {
    int32_t fourcc;  // first character in the lowest byte
    int32_t bit_rate;
    int32_t height;
    int32_t width;
    int32_t frame_rate;  // frames per second x 10000
    int32_t reserved;
    int32_t key_spacing;  // seconds, at least 1
    int32_t bytes_per_pixel;
    int32_t prebuffer_ms;
};
static_assert(sizeof(wm_video_stream) == 36);

inline constexpr int32_t wm_max_video_streams = 5;

// Statuses of the writer's own refusals (besides the general failure).
inline constexpr int32_t wm_status_failed = int32_t(0x80004005u);
inline constexpr int32_t wm_status_out_of_memory = int32_t(0x8007000Eu);
inline constexpr int32_t wm_status_bad_state = int32_t(0x8000FFFFu);
inline constexpr int32_t wm_status_audio_codec = int32_t(0xC00D0040u);  // no encoder for the sound format
inline constexpr int32_t wm_status_video_codec = int32_t(0xC00D0041u);  // no encoder for the video codec
inline constexpr int32_t wm_status_write = int32_t(0x8007001Du);        // the file could not be written

// Whether the sound encoder makes Windows Media Audio at this rate and bit rate.
bool winmedia_wma_encodable(int32_t sample_rate, int32_t bit_rate, int32_t channels);
// Why a format the encoder does not make is refused: the rates it makes at that sample rate
// (or the sample rates it makes), and the one asked for.
std::string winmedia_wma_refusal_text(int32_t sample_rate, int32_t bit_rate, int32_t channels);
// Whether the video codec has an encoder here.
bool winmedia_video_encodable(int32_t fourcc);

void winmedia_init_session();
void winmedia_close_session();
// The text of the last failure, NUL-terminated, into a 128-byte buffer.
void winmedia_get_err_str(char* buffer);
std::string winmedia_last_error();

void winmedia_set_num_bitrates(int32_t count);
int32_t winmedia_num_bitrates();
void winmedia_set_has_video(int32_t on);
bool winmedia_has_video();

// The sound stream, a script stream when `script_bitrate` is given, and the first `count`
// video records (none without video).
int32_t winmedia_GenerateProfile(const wm_audio_profile* audio, const int32_t* script_bitrate,
                                 const wm_video_stream* video, int32_t count);
bool winmedia_has_profile();

int32_t winmedia_create_writer();
bool winmedia_has_writer();
int32_t winmedia_set_profile();
bool winmedia_profile_set();
int32_t winmedia_get_media_props();
bool winmedia_got_media_props();
bool winmedia_has_audio_props();
bool winmedia_has_video_props();
bool winmedia_got_script_props();

int32_t winmedia_set_filename(const char* path);
bool winmedia_filename_set();
void winmedia_set_events_ready(int32_t on);
bool winmedia_events_ready();

int16_t winmedia_config_audio(const wm_audio_profile* audio);
int16_t winmedia_config_video(const wm_video_stream* video);
int16_t winmedia_config_script();
bool winmedia_script_done();
int32_t winmedia_audio_start();
int32_t winmedia_video_start();

int32_t winmedia_begin_writing();
bool winmedia_writing();
// One picture: height x width x 4 bytes (B, G, R, A, rows bottom-up) at fps x 10000.
int32_t winmedia_write_video_sample(const uint8_t* pixels, int32_t bytes, int32_t frame_rate);
// The same picture as full-range planar 4:2:0 of the stream's size (luma, then the two chroma
// planes, top row first).
int32_t winmedia_write_video_planes(const uint8_t* const planes[3], const int32_t strides[3], int32_t frame_rate);
// The number of the last picture written (0 for the first); its time is n / fps.
int32_t winmedia_get_frame_number(int32_t which);
// Interleaved 16-bit samples, `bytes` of them.
int32_t winmedia_write_audio_sample(const int16_t* samples, int32_t bytes);
// Whole seconds of sound written.
int32_t winmedia_get_audio_time(int32_t which);
void winmedia_set_audio_done(int32_t on);
bool winmedia_audio_done();
// One script command: code 7 "URL", 8 "TEXT", 9 "FILENAME"; `text` NUL-terminated UTF-16 of
// `bytes` bytes (with its NUL), at `time_ms` from the start.
int32_t winmedia_write_event(int32_t code, const char16_t* text, int32_t sample_size, int32_t time_ms, int32_t bytes);

// Encodes what the encoders hold, writes the last packets, the indexes and the final header;
// a failure leaves no file.
int32_t winmedia_end_writing();
int32_t winmedia_add_indexer();

// The metadata editor on the finished file: texts (code 2 title, 3 author, 4 copyright,
// 5 description, 6 album) and markers (time in 100 ns), saved when the editor is released.
int32_t winmedia_get_editor();
int32_t winmedia_release_editor();
int32_t winmedia_write_metadata(int32_t code, const char16_t* text, int32_t bytes);
int32_t winmedia_add_marker(const char16_t* name, int64_t time_100ns);
