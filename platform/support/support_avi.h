// The support library's AVI services (AVI_...): the installed video and audio codecs, video
// compression of bottom-up bitmaps, sound compression into a temporary WAVE file, and up to
// five AVI output files, all on libavcodec and libavformat's avi and wav muxers. A codec with
// no encoder in this installation is not installed: the scans never report it.
//
// Services that exist:
//   start-up     AVI_init, AVI_exit
//   codec scans  AVI_codecs_video_scan, AVI_codecs_audio_scan, AVI_codecs_video_preflight
//   sound codecs AVI_acompress_supports_stereo, AVI_acompress_supports_depth,
//                AVI_acompress_enum_datarate, AVI_acompress_compression_ratio,
//                AVI_acompress_format_ratio
//   video        AVI_vcompress_support_this_codec, AVI_vcompress_codec_check_dimensions,
//                AVI_vcompress_codec_check_bit_depth, AVI_vcompress_options(2),
//                AVI_vcompress_setup, AVI_vcompress_sequence_frame(_size, _stats),
//                AVI_decompress_sequence_frame, AVI_vcompress_teardown
//   sound        AVI_acompress_setup, AVI_acompress_compress, AVI_acompress_out_write(_size),
//                AVI_acompress_close, AVI_acompress_get_wav_* (the finished WAVE file)
//   files        AVI_media_out_create, AVI_video_out_write_frame, AVI_video_out_close,
//                AVI_media_out_finish, AVI_read_close
//
// Results: nonzero is success unless a line says otherwise. Stream numbers run 0 to 4; sound
// has one converter, number 0, whose packets also go into the AVI file of stream 0 when that
// file exists.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int avi_stream_max = 5;

// The codec information records the scans fill before each call-back (little-endian).
inline constexpr int avi_video_info_size = 612;
inline constexpr int avi_audio_info_size = 72;
// The FourCC that stands for "no codec".
inline constexpr uint32_t avi_no_codec = 0x01020304;

using AVI_scan_callback = void (*)();
using AVI_rate_callback = void (*)();

void AVI_init();
void AVI_exit();

// Calls `callback` once per installed video codec after filling `record`
// (avi_video_info_size bytes). Returns the number of codecs reported.
int32_t AVI_codecs_video_scan(AVI_scan_callback callback, int32_t flags, uint8_t* record);
// The same for audio codecs (avi_audio_info_size bytes).
int32_t AVI_codecs_audio_scan(int32_t flags, AVI_scan_callback callback, uint8_t* record);
// Nothing to prepare here; *result receives 1.
int32_t AVI_codecs_video_preflight(int32_t* result);

int32_t AVI_acompress_supports_stereo(int32_t tag);
int32_t AVI_acompress_supports_depth(int32_t tag, int32_t bits);
// Calls `callback` once per data rate (bits per second) the codec makes from sound of that
// size, rate and channel count, the rate in *slot. Returns the number of rates.
int32_t AVI_acompress_enum_datarate(int32_t tag, int32_t bits, int32_t rate, int32_t channels,
                                    AVI_rate_callback callback, int32_t* slot);
// Uncompressed bytes over compressed bytes of the converter while it is set up; 0 otherwise.
float AVI_acompress_compression_ratio(int32_t converter);
// The same ratio for a codec and sound format without a converter; 0 for an unknown codec.
float AVI_acompress_format_ratio(int32_t tag, int32_t bits, int32_t rate, int32_t channels);

int32_t AVI_vcompress_support_this_codec(uint32_t fourcc);
// 0 when the codec takes that size; 1 a side is not a multiple the codec needs, 2 the size
// is outside the codec's range, 3 the codec takes fixed sizes only and this is not one.
int32_t AVI_vcompress_codec_check_dimensions(uint32_t fourcc, int32_t width, int32_t height, int32_t depth);
int32_t AVI_vcompress_codec_check_bit_depth(uint32_t fourcc, int32_t depth);
// No codec here has a configuration dialog: 0 (cancelled), *new_size 0.
int32_t AVI_vcompress_options(uint32_t fourcc, void* window, const uint8_t* state, int32_t size, int32_t* new_size);
int32_t AVI_vcompress_options2(uint8_t* out);

// Opens the video encoder of stream n. `bitmap_header` is a 40-byte BITMAPINFOHEADER of the
// bottom-up picture at `pixels` (bit count 32: BGRx rows, 16: 5-5-5 little-endian rows).
// Quality 0 to 1024 (1024: none asked); data rate in bytes per second (0: none).
int32_t AVI_vcompress_setup(int32_t n, const uint8_t* bitmap_header, const uint8_t* pixels, int32_t depth,
                            int32_t key_frequency, float frames_per_second, int32_t quality, int32_t time_scale,
                            int32_t duration, int32_t key_flag, int32_t data_rate, int32_t special,
                            const uint8_t* state, int32_t state_size);
// Compresses the picture now at the set-up pixel address; `key` forces a key frame.
int32_t AVI_vcompress_sequence_frame(int32_t n, int32_t depth, int32_t key);
int32_t AVI_vcompress_sequence_frame_size(int32_t n);
// *key receives whether the last compressed frame is a key frame.
int32_t AVI_vcompress_sequence_frame_stats(int32_t n, int32_t* unused1, int32_t* unused2, int32_t* key,
                                           int32_t* unused3);
// Decodes stream n's last compressed frame into `pixels` as the bottom-up picture of the
// set-up header; *bits receives its bit count.
int32_t AVI_decompress_sequence_frame(int32_t n, uint8_t* pixels, int32_t* bits);
// Closes every video encoder.
int32_t AVI_vcompress_teardown();

// Opens sound converter n: 16-bit input at `rate` Hz and `channels`, compressed by the codec
// `tag` to `bits` (PCM) or to `bytes_per_second` (codecs with a rate), written into a new
// WAVE file at `wave_path`.
int32_t AVI_acompress_setup(int32_t n, int32_t bits, int32_t rate, int32_t seconds, int32_t channels, int32_t tag,
                            int32_t bytes_per_second, float frames_per_second, int32_t time_scale,
                            int32_t duration, int32_t unused1, int32_t unused2, const char* wave_path);
// Compresses `bytes` bytes of interleaved 16-bit samples (0: flush what is held). *more
// receives 1 while the codec still holds sound that a flush would give out.
int32_t AVI_acompress_compress(int32_t n, const int16_t* samples, int32_t second, int32_t bytes, int32_t* more);
// Writes what the last compression made to the WAVE file (and the AVI file of stream 0).
int32_t AVI_acompress_out_write(int32_t n);
int32_t AVI_acompress_out_write_size(int32_t n);
// Ends the WAVE file; its facts stay readable through the queries below.
int32_t AVI_acompress_close(int32_t n);

struct AVI_wave_format {
    uint16_t format_tag = 0;
    uint16_t channels = 0;
    uint32_t samples_per_sec = 0;
    uint32_t avg_bytes_per_sec = 0;
    uint16_t block_align = 0;
    uint16_t bits_per_sample = 0;
    std::vector<uint8_t> extra;
};
// The finished WAVE file of converter n: bytes of sound and their offset in the file, its
// format as written, and its length as duration / scale seconds (0 when unknown).
// Takes another WAVE file's facts as converter n's finished file (0; -1 when it is not a
// WAVE file whose chunks lie within it, or while the converter runs); detach forgets them.
int32_t AVI_acompress_attach_wav(int32_t n, const char* path);
void AVI_acompress_detach(int32_t n);
int32_t AVI_acompress_get_wav_data_total(int32_t n);
int32_t AVI_acompress_get_wav_data_offset(int32_t n);
int32_t AVI_acompress_get_wav_formatex(int32_t n, AVI_wave_format* out);
int32_t AVI_acompress_get_wav_scale(int32_t n);
int32_t AVI_acompress_get_wav_duration(int32_t n);

// Prepares the AVI file of stream n at `path` for the video codec `fourcc`; nothing is
// written before the first frame or sound.
int32_t AVI_media_out_create(int32_t n, uint32_t fourcc, const char* path, int32_t flags);
int32_t AVI_video_out_write_frame(int32_t n);
int32_t AVI_video_out_close(int32_t n);
// Writes the index and closes the file of stream n.
int32_t AVI_media_out_finish(int32_t n);
// AVI files are read through the movie layer; there is no read handle to close.
void AVI_read_close(void* handle);
