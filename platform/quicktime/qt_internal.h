// Records behind the QuickTime layer's handles. Only the layer's own sources include this.
#pragma once

#include "platform/quicktime/qt_movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

// One sample of a media, in display order; times in media units.
struct qt_sample {
    int64_t time;
    int64_t duration;
    int32_t size;
    int64_t stream_pts;  // the demuxer's own time stamp, to find the decoded picture again
    int64_t stream_dts;  // the demuxer's decoding stamp, which seeking goes by
    int32_t decode_pos;  // place in decoding order (the order of the file's packets)
    bool key;
};

// One edit, with its start in movie time added.
struct qt_edit_span {
    int64_t movie_start;
    int64_t movie_duration;
    int64_t media_time;  // -1: empty
};

struct qt_track_rec {
    qt_movie_rec* movie = nullptr;
    int stream_index = -1;
    int32_t track_id = 0;
    tb_ostype type = 0;
    bool enabled = true;
    int32_t usage = 2 | 4 | 8;
    int64_t media_scale = 600;
    // Media time = demuxer time stamp x stamp_factor - time_base_shift.
    int64_t stamp_factor = 1;
    int64_t time_base_shift = 0;
    std::vector<qt_sample> samples;
    // Display indices of `samples` in decoding order.
    std::vector<int32_t> decode_order;
    int64_t media_duration = 0;
    // Sound: sample frames in the media, channels, rate.
    int64_t sound_frames = 0;
    int32_t channels = 0;
    int32_t sample_rate = 0;
    int32_t bits = 0;
    // Sound samples at the front (encoder delay) and end (padding) of the stream that its
    // decoder drops; media time 0 is the first sample it gives.
    int64_t trim_front = 0;
    int64_t trim_back = 0;
    // What the file's header says the stream holds (an AVI's stream length): pictures for
    // video, sample frames for linear sound; 0 when it says nothing that can be held against
    // the samples found. A stream that holds less was cut short or damaged.
    int64_t stated_length = 0;
    // Packets read for decoding are held against the table's sizes (AVI: see qt_picture.cpp).
    bool checks_packet_sizes = false;
    std::vector<qt_edit_span> edits;
    qt_fixed width = 0;
    qt_fixed height = 0;
    tb_ostype codec_type = 0;
    std::vector<uint8_t> description;
    // The codec's own set-up bytes the container carries beside the description (an AVI's
    // bytes after the bitmap header); empty for most codecs.
    std::vector<uint8_t> codec_extra;
    // The first palette the demuxer gave with the track's packets (0xAARRGGBB a colour);
    // empty when it gave none.
    std::vector<uint32_t> palette;
    // The pictures of an AVI stream whose decoder reorders them (MPEG-4 with B-frames) carry
    // no presentation stamps, and a key frame's place in display order is not its place in
    // the file: they are told apart by counting the decoder's output from the stream's first
    // picture, as they come out in display order (a jump back decodes from the start again).
    bool counts_outputs = false;
    // Front-to-back drawing order among visual tracks (lower draws in front).
    int16_t layer = 0;
    // The track's user data items (type, data) as a QuickTime file holds them.
    std::vector<std::pair<tb_ostype, std::vector<uint8_t>>> user_data;
    // The picture decoder of this track (see qt_picture.cpp), made on first use, and the one
    // that decodes at half width and height (FFmpeg's lowres 1).
    struct qt_video_decoder* decoder = nullptr;
    struct qt_video_decoder* half_decoder = nullptr;
    // The reader of stored samples (see qt_media_sample.cpp), made on first use.
    struct qt_track_sample_reader* sample_reader = nullptr;
};

struct qt_movie_rec {
    std::string path;
    // Unique for every movie opened in the process, so a reader bound to one movie notices
    // another one even at the same address.
    uint64_t serial = 0;
    AVFormatContext* format = nullptr;
    bool is_mov = false;
    int64_t time_scale = 600;
    int64_t duration = 0;
    uint64_t file_size = 0;
    bool active = false;
    uint32_t hints = 0;
    std::vector<qt_track_rec*> tracks;
    // The body of the movie's own colour table atom ('ctab' in 'moov'), when it has one.
    bool has_color_atom = false;
    std::vector<uint8_t> color_atom;
    // A second demuxer for reading samples' stored bytes (qt_sample_data.cpp), made on first use.
    struct qt_sample_reader* sample_reader = nullptr;
};

void qt_free_sample_reader(qt_movie_rec* movie);

// Sets the last and sticky error with a detail text.
void qt_set_error(int16_t code, const std::string& detail = std::string());
// The same, giving the code back for `return qt_fail(...)`.
inline int16_t qt_fail(int16_t code, const std::string& detail)
{
    qt_set_error(code, detail);
    return code;
}
// The error of a failed write: -34 when the disk is full, else -36.
inline int16_t qt_write_error()
{
    return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? int16_t(-34) : int16_t(-36);
}
// Error of an FFmpeg call, in the toolbox's codes.
int16_t qt_error_from_av(int av_error);
// Opens the file for one reader of its own (pictures and sound read through separate
// contexts so their positions do not disturb each other).
int qt_open_format(const std::string& path, AVFormatContext** out);
// Four-character code of a stream's compression, in reading order.
tb_ostype qt_stream_codec_type(const AVStream* stream, bool is_mov);
// Frees the track's decoders when its movie is closed; the full-size one is kept for the next
// movie of the same unchanged file to take up (see qt_picture.cpp).
void qt_free_video_decoder(qt_track_rec* track);
// The track's picture decoder (at half size with `half`), made on first use; null with the
// error set when it cannot be made. Every reader of the track's pictures goes through it.
struct qt_video_decoder* qt_track_video_decoder(qt_track_rec* track, bool half, int16_t* error);
// Decodes until the picture of a display index (0-based) is held, from the key frame it
// depends on when decoding cannot simply go on; `picture` points to the decoder's own picture,
// valid until its next call.
int16_t qt_decoder_picture(struct qt_video_decoder* decoder, int64_t index, const AVFrame** picture);
void qt_free_sample_reader(qt_track_rec* track);
// The palette of a decoded video sample (1-based) when the decoder gives indexed pictures;
// `palette` is left empty for pictures of any other kind.
int16_t qt_decode_sample_palette(qt_track_rec* track, int32_t sample, std::vector<uint32_t>* palette);

int64_t qt_rescale(int64_t value, int64_t from_scale, int64_t to_scale);
// Rescaling that rounds toward minus infinity: the unit that contains the time.
int64_t qt_rescale_down(int64_t value, int64_t from_scale, int64_t to_scale);
// Draws a decoded picture into the rectangle of the current port, scaled to it.
int16_t qt_draw_frame(const AVFrame* frame, const qt_rect& dest);
