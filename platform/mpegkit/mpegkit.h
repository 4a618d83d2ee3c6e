// The MPEG-1/2 encoding kit, on libavcodec (mpeg1video, mpeg2video, mp2) and libavformat (the
// program-stream, VideoCD and VOB multiplexers). Services:
// - pt_enc_setup: the kit's level and the processors it may use;
// - video: pt_enc_video_create (parameters from the preset of the stream kind), _start,
//   _frame (three 8-bit 4:2:0 planes), _close; one elementary stream written to a stdio file;
//   pass mode 1 constant rate, 2 variable rate with statistics, 3 statistics only (nothing is
//   written to the stream), 4 variable rate following a plan of target rates per GOP;
// - audio: pt_enc_audio_create, _start, _block (interleaved 16-bit stereo), _close (Layer II;
//   Layer I is refused with kit_layer_not_supported);
// - pt_mux: the two elementary streams multiplexed into a program stream (kind 2), a VOB
//   (kind 3) or a VideoCD stream (kind 4, 2,324-byte packs), polling a cancel callback.
// One video and one audio encoder per process, as the kit has always been used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The kit's codes (0 success).
enum : int16_t {
    kit_eof_reached = -9999,
    kit_no_memory = -9998,
    kit_cannot_write = -9997,
    kit_cannot_read = -9996,
    kit_layer2_bad_bitrate = -9992,
    kit_mux_audio_invalid = -9991,
    kit_mux_video_invalid = -9990,
    kit_mux_stream_invalid = -9989,
    kit_mux_cancelled = -9988,
    kit_not_mpeg_file = -9987,
    kit_invalid_mux_value = -9986,
    kit_seek_error = -9985,
    kit_level_incorrect = -9984,
    kit_incorrect_stream_type = -9983,
    kit_parameter_error = -9982,
    kit_invalid_parameter = -9981,
    kit_write_error = -9977,
    kit_layer_not_supported = -9975,
    kit_freq_invalid = -9974,
    kit_incorrect_cpu_count = -9951,
};

// The video parameter block (376 bytes; the fields the kit's users read are at fixed offsets).
struct mpeg_video_params {
    uint8_t mpeg1;          // 0: 1 MPEG-1, 0 MPEG-2
    uint8_t reserved0[3];
    int32_t bit_rate;       // 4: bits per second
    int32_t max_rate;       // 8
    int32_t min_rate;       // 12
    int32_t gop_length;     // 16: pictures per GOP
    int32_t b_frames;       // 20: B pictures between references
    int32_t vbv_units;      // 24: VBV buffer in units of 2,048 bytes
    int32_t chroma;         // 28: 1 4:2:0
    int32_t width;          // 32
    int32_t height;         // 36
    int32_t rate_num;       // 40: frame rate as a fraction
    int32_t rate_den;       // 44
    int32_t sar_num;        // 48: sample aspect ratio
    int32_t sar_den;        // 52
    uint8_t reserved1[376 - 56];
};
static_assert(sizeof(mpeg_video_params) == 376);
static_assert(offsetof(mpeg_video_params, width) == 32 && offsetof(mpeg_video_params, height) == 36);

// The audio parameter block.
struct mpeg_audio_params {
    uint8_t format;     // 0: 2 Layer I, 3 Layer II
    uint8_t reserved0;
    int16_t channels;   // 2
    uint8_t rate_code;  // 4: 1 32,000 Hz, 2 44,100 Hz, 3 48,000 Hz
    uint8_t reserved1[3];
    int32_t kbits;      // 8: bit rate in kbit/s
    uint8_t reserved2[20];
};
static_assert(offsetof(mpeg_audio_params, rate_code) == 4 && offsetof(mpeg_audio_params, kbits) == 8);

struct mpeg_mux_options {
    uint8_t kind;        // 0: 2 MPEG-1 system stream, 3 MPEG-2 program stream (VOB), 4 VideoCD
    uint8_t reserved0[3];
    int32_t mux_rate;    // 4: bytes per second / 50 as the streams count it; -1 the kind's default
    int32_t packet_size; // 8: -1 the kind's default
    int16_t one;         // 12
    uint8_t reserved1[2];
    int32_t zero0;       // 16
    int32_t zero1;       // 20
};
static_assert(offsetof(mpeg_mux_options, mux_rate) == 4 && offsetof(mpeg_mux_options, zero1) == 20);

using mpeg_cancel_callback = bool (*)();

// Pass modes.
enum : uint8_t { kit_pass_constant = 1, kit_pass_vbr = 2, kit_pass_analysis = 3, kit_pass_planned = 4 };

int16_t pt_enc_setup(uint8_t level, uint8_t cpu_kind, int32_t cpu_count);

// Fills `params` from the preset of the stream kind (1 NTSC MPEG-1, 2 PAL MPEG-1, 3 NTSC
// MPEG-2, 4 PAL MPEG-2). In pass modes 2 and 3 one statistics line per GOP goes to `stats`; in
// mode 4 the plan is read from `plan` (which the kit closes once it is read). `work` is the
// caller's scratch block.
int16_t pt_enc_video_create(uint8_t stream_kind, mpeg_video_params* params, std::FILE* video, uint8_t pass_mode,
                            std::FILE* stats, std::FILE* plan, uint8_t* work);
// Opens the encoder with the block as the caller left it: a frame size or rate MPEG cannot
// carry is refused with kit_invalid_parameter.
int16_t pt_enc_video_start(const mpeg_video_params* params);
// Encodes one picture: planes[0] luma (width x height), planes[1..2] chroma (half width, half
// height), rows packed. The planes are read during the call only.
int16_t pt_enc_video_frame(uint8_t* const* planes, uint8_t* const* buffers, int32_t* out, uint32_t desc0,
                           uint32_t desc1);
int16_t pt_enc_video_close();

// Creates the audio encoder: fills `params` with defaults and the block size (16-bit values a
// block holds). Layer I: kit_layer_not_supported.
int16_t pt_enc_audio_create(uint8_t format, mpeg_audio_params* params, int32_t* block_size, std::FILE* audio);
// A bit rate Layer II cannot carry at the rate: kit_layer2_bad_bitrate.
int16_t pt_enc_audio_start(const mpeg_audio_params* params);
int16_t pt_enc_audio_block(const int16_t* samples);
int16_t pt_enc_audio_close();

// Multiplexes the two streams (open for reading) into `out`; `kind` is the stream kind of the
// video (1 to 4).
int16_t pt_mux(std::FILE* audio, std::FILE* video, std::FILE* out, uint8_t kind, const mpeg_mux_options* options,
               mpeg_cancel_callback cancel, int32_t reserved, int32_t* out_value);

// The preset of a stream kind (for the README's table and the tests).
mpeg_video_params mpegkit_preset(uint8_t stream_kind);
