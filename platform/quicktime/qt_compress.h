// Image compression sequences and sound compression by four-character code, on libavcodec.
//
// The tables list every compression type the layer knows. A type whose encoder this
// installation lacks is listed as not installed: opening it gives -8961 (qt_err_no_codec)
// and is never answered by another codec.
#pragma once

#include "platform/quicktime/qt_gworld.h"
#include "platform/quicktime/qt_picture.h"
#include "platform/quicktime/qt_types.h"

#include <cstdint>
#include <functional>
#include <vector>

// One known image compression type.
struct qt_image_codec_entry {
    tb_ostype type;
    const char* name;    // the menu name
    bool temporal;       // makes difference frames
    bool installed;      // an encoder exists here
    uint32_t depths;     // bit per accepted depth: 1 << (depth - 1) for 1..32
    tb_ostype maker = tb_fourcc("appl");  // the manufacturer settings name for it
};
const std::vector<qt_image_codec_entry>& qt_image_codec_table();
const qt_image_codec_entry* qt_find_image_codec(tb_ostype type);

// One known sound compression type.
struct qt_sound_codec_entry {
    tb_ostype type;
    const char* name;
    bool installed;
    bool compressed;       // packets of several sample frames (not plain samples)
};
const std::vector<qt_sound_codec_entry>& qt_sound_codec_table();
const qt_sound_codec_entry* qt_find_sound_codec(tb_ostype type);

struct qt_image_sequence_rec;
using qt_image_sequence = qt_image_sequence_rec*;

// Starts a sequence that compresses width x height pictures at the depth (the stored depth;
// 0 picks the codec's usual one) with qualities 0..1024 (512 normal). Key frames come only
// when a frame asks for one. `table` gives the colours of an indexed depth (null: the
// standard table). Frames asking for a key frame get one: a compressor that chooses key
// frames only by its own interval (`key_frame_rate`; 0: none but the first) and ignores the
// request is restarted there, so its count to the next key frame starts again at that frame.
// -8961 when the type is not installed, -8960 when the compressor refuses the size or depth,
// -50 for an empty size.
int16_t qt_compress_sequence_begin(qt_image_sequence* out, tb_ostype type, int32_t width, int32_t height,
                                   int16_t depth, int32_t spatial_quality, int32_t temporal_quality,
                                   int32_t key_frame_rate, const qt_color_table* table);
void qt_compress_sequence_end(qt_image_sequence seq);
int16_t qt_set_sequence_quality(qt_image_sequence seq, int32_t spatial_quality, int32_t temporal_quality);
// Size targets of the compressors that take a quality per frame (Sorenson Video, JPEG,
// H.261, H.263): the sequence's 'SIZE' data source. Each following frame's quantiser is chosen
// from `value` (bytes; bit 31 makes it a ceiling the frame should stay under) through the
// sequence's size model, which learns from the sizes of the frames made; 0 ends the targets
// and the sequence quality rules again. -50 for a compressor without a quality per frame.
int16_t qt_set_sequence_size_target(qt_image_sequence seq, uint32_t value);
// What the next frame measured in an earlier pass over the same pictures: `bytes` at
// quantiser `quantiser` (0: nothing). Its size target is then met by scaling that measure of
// the frame itself, so a change of scene costs no frames to learn. For the next frame only.
int16_t qt_set_sequence_size_measure(qt_image_sequence seq, uint32_t bytes, double quantiser);
// The lowest spatial quality (0..1024) any frame of the sequence is compressed at, whether
// from the sequence quality or from a size target: a ceiling on the quantiser. 0: none.
int16_t qt_set_sequence_minimum_quality(qt_image_sequence seq, int32_t quality);
// The quantiser the sequence's last frame was compressed at (0 before the first frame or for
// a compressor without a quality per frame).
double qt_sequence_last_quantiser(qt_image_sequence seq);
// Compresses one picture of the buffer (its top-left width x height pixels; any depth or
// pixel format of qt_gworld). `data` receives the sample; `key` whether it is a key frame.
// An Animation ('rle ') difference frame in which nothing changed gives an empty sample.
int16_t qt_compress_sequence_frame(qt_image_sequence seq, qt_gworld source, bool force_key,
                                   std::vector<uint8_t>* data, bool* key);
// Makes a 32-bit sequence read the first byte of each pixel of a 32-bit buffer as alpha and
// store it (an overlay drawn with straight alpha); -50 when the compressor stores no alpha.
int16_t qt_compress_sequence_keep_alpha(qt_image_sequence seq, bool keep);
// Makes the sequence give an unchanged Animation difference frame as its (7-byte) packet
// rather than as an empty sample: an image stored on its own needs its bytes.
int16_t qt_compress_sequence_keep_unchanged(qt_image_sequence seq, bool keep);
// The same from 32-bit pixels (pad, red, green, blue).
int16_t qt_compress_sequence_pixels(qt_image_sequence seq, const uint8_t* pixels, int32_t row_bytes,
                                    bool force_key, std::vector<uint8_t>* data, bool* key);
// Whether a type's compressor at the stored depth stores planar YUV with 4:2:0 chroma or less
// (Photo-JPEG, Sorenson Video, H.261, H.263): pictures kept in full-range 4:2:0 reach it
// without RGB between, as they are (Photo-JPEG) or through one YUV conversion.
bool qt_compress_takes_yuv420(tb_ostype type, int16_t depth);
// The same from full-range planar YUV of the layout, `planes.width` x `planes.height` at
// least the sequence's size (luma, then the two chroma planes).
int16_t qt_compress_sequence_planes(qt_image_sequence seq, const qt_yuv_planes& planes, qt_yuv_layout layout,
                                    bool force_key, std::vector<uint8_t>* data, bool* key);
// Runs `rows_from_to(start, end)` over strips covering rows [0, rows), perhaps on several
// threads, and returns when every strip has run; `row_samples` weighs one row's work.
using qt_row_runner = void (*)(int32_t rows, int32_t row_samples,
                               const std::function<void(int32_t, int32_t)>& rows_from_to);
// The runner the planes' copy into the compressor's picture is cut by (null, as at start: the
// caller's thread copies every row).
void qt_compress_set_row_runner(qt_row_runner runner);
// Lets the sequence compress up to `threads` pictures at once. Only compressors whose samples
// are then the same bytes as on one thread take it (Photo-JPEG, Motion-JPEG A); the others
// keep one thread and `*delay` is 0. Before the first picture only (-50 after it).
// A threaded sequence hands each sample out later than its picture: every frame call gives
// the oldest finished sample, in order, or an empty `data` when none is finished yet (then
// `qt_compress_sequence_held` has grown), at most `*delay` pictures late. At the end,
// `qt_compress_sequence_drain` gives the rest.
int16_t qt_compress_sequence_set_threads(qt_image_sequence seq, int32_t threads, int32_t* delay);
// Pictures compressed whose samples have not come out yet.
int32_t qt_compress_sequence_held(qt_image_sequence seq);
// Gives the oldest held sample, waiting for it; `*done` (and empty `data`) when none is left.
// Pictures given after a drain start a fresh compressor.
int16_t qt_compress_sequence_drain(qt_image_sequence seq, std::vector<uint8_t>* data, bool* key, bool* done);
// The image description of the sequence's samples: 86 bytes, then the colour table for
// depths of 8 and below.
const std::vector<uint8_t>& qt_sequence_image_description(qt_image_sequence seq);
// Worst-case size of one compressed picture.
int64_t qt_max_compression_size(tb_ostype type, int32_t width, int32_t height, int16_t depth);

// The image description QuickTime stores for a picture: codec type, size, name, depth
// and, for depths of 8 and below, the colour table (inline, colour table id 0).
std::vector<uint8_t> qt_make_image_description(tb_ostype type, int32_t width, int32_t height, int16_t depth,
                                               const char* name, const qt_color_table* table);

struct qt_sound_compressor_rec;
using qt_sound_compressor = qt_sound_compressor_rec*;

struct qt_sound_compression_info {
    int32_t samples_per_packet;
    int32_t bytes_per_packet;  // one channel
    int32_t bytes_per_frame;   // all channels
    int32_t bytes_per_sample;
};

// Opens a compressor of the format for 16-bit interleaved input of the channel count and
// rate; `sample_size` is the stored size for plain formats ('raw ' 8, 'twos' 8 or 16,
// 'sowt' 16). -8961 when the format is not installed, -50 for channels outside 1..2, a
// rate outside 1..65535 or a size the format does not take.
int16_t qt_sound_compressor_open(tb_ostype format, int16_t channels, int32_t rate, int16_t sample_size,
                                 qt_sound_compressor* out);
void qt_sound_compressor_close(qt_sound_compressor c);
qt_sound_compression_info qt_sound_compressor_info(qt_sound_compressor c);
// Converts `frames` sample frames; only whole packets are converted unless `last`, when the
// tail is padded with silence to a whole packet. `converted_frames` gets the sample frames
// the output holds.
int16_t qt_sound_convert(qt_sound_compressor c, const int16_t* input, int32_t frames, bool last,
                         std::vector<uint8_t>* out, int32_t* converted_frames);
// The version-1 sound description (52 bytes) of the compressor's output.
std::vector<uint8_t> qt_sound_compressor_description(qt_sound_compressor c);
// The settings a sound format's compressor keeps ('wave' data: a 'frma' atom naming the
// format, then the 8-byte terminator atom); empty for the plain formats, which keep none.
std::vector<uint8_t> qt_sound_format_settings(tb_ostype format);
// Gives stored settings to the compressor: 0, or -50 when they are not a whole atom list
// ending in the terminator or name another format in their 'frma' atom.
int16_t qt_sound_compressor_set_settings(qt_sound_compressor c, const uint8_t* data, int32_t size);

// The integer compression ratio of a sound format for 16-bit input of the channel count and
// rate: uncompressed bytes over compressed bytes of one packet, rounded (1 for the plain
// formats). -8961 when the format is not installed.
int16_t qt_sound_compression_ratio(tb_ostype format, int16_t channels, int32_t rate, int32_t* ratio);
