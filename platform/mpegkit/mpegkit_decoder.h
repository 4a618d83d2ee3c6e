// The MPEG-1/2 decoding kit, on libavformat and libavcodec: the video side decodes one
// program or elementary stream at a time for the whole process (no handle), pictures in
// display order; the audio side decodes the same file's sound on a demuxer of its own, as
// interleaved 16-bit samples. Both read through the caller's stdio file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/mpegkit/mpegkit.h"

// The stream description (60 bytes, fixed offsets).
struct pt_stream_info {
    uint32_t decoder_word;   // 0: the kit's own
    int32_t duration;        // 4: in units of `scale`
    int32_t scale;           // 8: units per second of `duration` and of seek positions
    uint8_t video_kind;      // 12: 0 none, 1 MPEG-1, 2 MPEG-2
    uint8_t reserved0;
    int16_t width;           // 14
    int16_t height;          // 16
    int16_t reserved1;
    int32_t frame_rate_code; // 20: MPEG's frame_rate_code 1 to 8
    int32_t reserved2;
    int32_t video_bit_rate;  // 28: bits per second
    uint8_t reserved3[8];
    uint8_t chroma_format;   // 40: 1 4:2:0, 2 4:2:2
    uint8_t audio_kind;      // 41: 0 none, 1 PCM, 2 Layer I, 3 Layer II, 4 Layer III, 5 AC-3
    int16_t reserved4;
    int32_t sample_rate;     // 44
    int16_t channels;        // 48
    int16_t reserved5;
    int32_t audio_bit_rate;  // 52: kbit/s
    int32_t mux_bit_rate;    // 56: bits per second of the whole file; 0 not given
};
static_assert(sizeof(pt_stream_info) == 60);
static_assert(offsetof(pt_stream_info, chroma_format) == 40 && offsetof(pt_stream_info, mux_bit_rate) == 56);

// The largest picture side and the sound limits the kit accepts; a stream beyond them is
// refused at open with kit_not_mpeg_file before anything is allocated for it.
constexpr int32_t ptdec_max_side = 4096;
constexpr int32_t ptdec_max_channels = 8;
constexpr int32_t ptdec_max_sample_rate = 192000;

// Opens `file` (read from its start). With `analysis` the whole file is described in `info`
// and nothing stays open (a decoding open for another file is left as it was); otherwise `info` is filled the same way and the video decoder stays
// open for ptdec_next. kit_not_mpeg_file for a file that is not MPEG-1/2 video and sound.
int16_t ptdec_open(std::FILE* file, pt_stream_info* info, bool analysis);
// The next picture in display order into `planes` (packed rows: luma width x height, chroma
// (width + 1) / 2 wide and (height + 1) / 2 (4:2:0) or height (4:2:2) high); `delivered` set
// when one came. kit_eof_reached after the last picture.
int16_t ptdec_next(bool* delivered, uint8_t* const planes[3]);
// Moves to the key picture at or before `target` (in `scale` units from the stream start);
// `reached` is the time of the picture the next ptdec_next delivers, 0 when it did not move.
int16_t ptdec_seek(int32_t target, int32_t* reached);
int16_t ptdec_close();

// The audio side: opens the sound of `file` (from its start); `info` from an earlier analysis
// names the sound the caller expects.
int16_t ptaud_open(std::FILE* file, const pt_stream_info* info);
// One decode step: at most `room` samples (all channels together, interleaved 16-bit) into
// `out`; the rest of a decoded block waits for the next step. kit_eof_reached at the end.
int16_t ptaud_next(int16_t* out, int32_t room, int32_t* delivered);
int16_t ptaud_close();
