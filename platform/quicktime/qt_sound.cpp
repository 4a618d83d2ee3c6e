#include "platform/quicktime/qt_sound.h"
#include "platform/quicktime/qt_internal.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <new>

struct qt_sound_converter_rec {
    // The movie whose sound is being decoded, by serial number, and its track.
    uint64_t movie_serial = 0;
    qt_track_rec* track = nullptr;
    int channels = 2;
    int rate = 44100;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwrContext* swr = nullptr;
    // Decoded sound at the source rate: sample frames from `first` on, interleaved.
    std::vector<int16_t> decoded;
    int64_t first = 0;
    bool at_end = false;
    // Decoding began at the start of the file (no seek to undo).
    bool from_start = false;
    // The output sample frame of the last decoded frame by its stamp, -1 when it had none.
    int64_t frame_at = -1;
};

namespace {

// Closes the decoder of the movie the converter was bound to.
void unbind(qt_sound_converter c)
{
    swr_free(&c->swr);
    av_frame_free(&c->frame);
    av_packet_free(&c->packet);
    avcodec_free_context(&c->codec);
    if (c->format) avformat_close_input(&c->format);
    c->track = nullptr;
    c->movie_serial = 0;
    c->decoded.clear();
    c->first = -1;
    c->at_end = false;
}

void free_converter(qt_sound_converter c)
{
    if (!c) return;
    unbind(c);
    delete c;
}

// One converter for the whole read: format, channels and rate together, so that sound
// read in spans joins without a seam.
int16_t make_swr(qt_sound_converter c)
{
    AVChannelLayout out_layout = {};
    av_channel_layout_default(&out_layout, c->channels);
    AVChannelLayout in_layout = {};
    if (c->codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || c->codec->ch_layout.nb_channels <= 0) {
        av_channel_layout_default(&in_layout, std::max(1, c->codec->ch_layout.nb_channels));
    } else {
        av_channel_layout_copy(&in_layout, &c->codec->ch_layout);
    }
    int result = swr_alloc_set_opts2(&c->swr, &out_layout, AV_SAMPLE_FMT_S16, c->rate, &in_layout,
                                     c->codec->sample_fmt, c->codec->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in_layout);
    av_channel_layout_uninit(&out_layout);
    if (result < 0 || swr_init(c->swr) < 0) return qt_fail(qt_err_codec, "the sound cannot be converted to 16-bit samples");
    return 0;
}

int16_t open_format(qt_sound_converter c)
{
    int result = qt_open_format(c->track->movie->path, &c->format);
    if (result < 0) return qt_fail(qt_error_from_av(result), "cannot open the movie file again to read its sound");
    for (unsigned i = 0; i < c->format->nb_streams; ++i) {
        c->format->streams[i]->discard = int(i) == c->track->stream_index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    return 0;
}

int16_t open_sound_decoder(qt_sound_converter c)
{
    if (int16_t error = open_format(c)) return error;
    AVStream* stream = c->format->streams[c->track->stream_index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return qt_fail(qt_err_no_codec, "no decoder for the sound's compression");
    c->codec = avcodec_alloc_context3(codec);
    c->packet = av_packet_alloc();
    c->frame = av_frame_alloc();
    if (!c->codec || !c->packet || !c->frame) return qt_fail(tb_err_memfull, "out of memory");
    avcodec_parameters_to_context(c->codec, stream->codecpar);
    c->codec->pkt_timebase = stream->time_base;
    if (avcodec_open2(c->codec, codec, nullptr) < 0) return qt_fail(qt_err_no_codec, "the sound decoder cannot be opened");
    if (c->codec->sample_rate <= 0) return qt_fail(qt_err_codec, "the sound has no sample rate");
    return make_swr(c);
}

// Media sample frames (at the source rate) to output sample frames and back.
int64_t to_output(qt_sound_converter c, int64_t media) { return qt_rescale(media, c->track->media_scale, c->rate); }

// The output sample frame of a decoded frame's time stamp.
int64_t frame_position(qt_sound_converter c, int64_t stamp)
{
    AVStream* stream = c->format->streams[c->track->stream_index];
    int64_t media = av_rescale_q(stamp, stream->time_base, AVRational{1, int(c->track->media_scale)});
    return to_output(c, media - c->track->time_base_shift);
}

void reset_decoding(qt_sound_converter c)
{
    avcodec_flush_buffers(c->codec);
    swr_init(c->swr);
    c->decoded.clear();
    c->first = -1;
    c->at_end = false;
}

// Reads from the start of the file again: the last resort when seeking does not work.
int16_t rewind_to_start(qt_sound_converter c)
{
    avformat_close_input(&c->format);
    if (int16_t error = open_format(c)) return error;
    reset_decoding(c);
    c->from_start = true;
    return 0;
}

// Output sample frames decoded before a position the read starts at: a coded sound's
// decoder (AAC, MP3) gives a packet's samples right only after the packets before it (the
// overlap of its transform, the bits kept from earlier frames), so decoding starts this far
// earlier and what comes before the position is dropped.
int64_t preroll(qt_sound_converter c)
{
    const int frame = c->codec->frame_size;
    return frame > 0 ? to_output(c, qt_rescale(8 * int64_t(frame), c->codec->sample_rate, c->track->media_scale)) : 0;
}

// Seeks so that decoding starts at or before output sample frame `position`, early enough
// for the decoder to give it right. Some indexes mark no sound packet as a key frame, so a
// seek that fails falls back to one on any packet, and then to reading from the start.
int16_t seek_to(qt_sound_converter c, int64_t position)
{
    position -= preroll(c);
    AVStream* stream = c->format->streams[c->track->stream_index];
    int64_t media = qt_rescale_down(position, c->rate, c->track->media_scale) + c->track->time_base_shift;
    int64_t stamp = av_rescale_q(media, AVRational{1, int(c->track->media_scale)}, stream->time_base);
    c->from_start = false;
    if (position <= 0) return rewind_to_start(c);
    if (av_seek_frame(c->format, stream->index, stamp, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(c->format, stream->index, stamp, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) {
        return rewind_to_start(c);
    }
    reset_decoding(c);
    return 0;
}

// Whether a packet is the one the track's table holds at its stamp. An AVI demuxer that
// meets damaged data searches on for the next chunk and stamps what it finds from the bytes
// it has counted so far: sound found there carries the stamp of earlier sound, which its
// size or a stamp the table does not hold gives away. Other demuxers stamp packets from the
// file's own tables.
bool sound_packet_as_indexed(const qt_track_rec* track, const AVPacket* packet)
{
    if (!track->checks_packet_sizes || packet->dts == AV_NOPTS_VALUE) return true;
    const std::vector<qt_sample>& samples = track->samples;
    auto it = std::lower_bound(samples.begin(), samples.end(), packet->dts,
                               [](const qt_sample& s, int64_t dts) { return s.stream_dts < dts; });
    return it != samples.end() && it->stream_dts == packet->dts && it->size == packet->size;
}

// Decodes one more frame onto the end of `decoded`; false at the end of the sound.
bool decode_more(qt_sound_converter c, int16_t* error)
{
    for (;;) {
        int result = avcodec_receive_frame(c->codec, c->frame);
        if (result == 0) {
            int64_t stamp = c->frame->best_effort_timestamp;
            c->frame_at = stamp == AV_NOPTS_VALUE ? -1 : frame_position(c, stamp);
            if (c->first < 0) c->first = stamp == AV_NOPTS_VALUE ? 0 : c->frame_at;
            int out_count = swr_get_out_samples(c->swr, c->frame->nb_samples);
            size_t old = c->decoded.size();
            c->decoded.resize(old + size_t(std::max(out_count, 0)) * size_t(c->channels));
            uint8_t* out[1] = {reinterpret_cast<uint8_t*>(c->decoded.data() + old)};
            int got = swr_convert(c->swr, out, out_count, const_cast<const uint8_t**>(c->frame->extended_data),
                                  c->frame->nb_samples);
            c->decoded.resize(old + size_t(std::max(got, 0)) * size_t(c->channels));
            av_frame_unref(c->frame);
            return true;
        }
        if (result == AVERROR_EOF) {
            // What the rate converter still holds ends the sound.
            if (c->first >= 0) {
                int out_count = swr_get_out_samples(c->swr, 0);
                if (out_count > 0) {
                    size_t old = c->decoded.size();
                    c->decoded.resize(old + size_t(out_count) * size_t(c->channels));
                    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(c->decoded.data() + old)};
                    int got = swr_convert(c->swr, out, out_count, nullptr, 0);
                    c->decoded.resize(old + size_t(std::max(got, 0)) * size_t(c->channels));
                }
            }
            c->at_end = true;
            return false;
        }
        if (result != AVERROR(EAGAIN)) {
            *error = qt_fail(qt_err_codec_bad_data, "the compressed sound is damaged");
            return false;
        }
        result = av_read_frame(c->format, c->packet);
        if (result < 0) {
            avcodec_send_packet(c->codec, nullptr);
            continue;
        }
        if (c->packet->stream_index == c->track->stream_index) {
            if (!sound_packet_as_indexed(c->track, c->packet)) {
                av_packet_unref(c->packet);
                *error = qt_fail(qt_err_codec_bad_data, "the sound's data is not where the file's index puts it: the file is damaged");
                return false;
            }
            avcodec_send_packet(c->codec, c->packet);
        }
        av_packet_unref(c->packet);
    }
}

int64_t held_end(qt_sound_converter c) { return c->first + int64_t(c->decoded.size()) / c->channels; }

// Decodes until output frames [start, end) are held or the sound ends.
int16_t fill_to(qt_sound_converter c, int64_t start, int64_t end)
{
    if (c->first < 0 || start < c->first || start > held_end(c) + c->rate) {
        if (int16_t error = seek_to(c, start)) return error;
    }
    int16_t error = 0;
    while (!(c->first >= 0 && held_end(c) >= end) && !c->at_end && decode_more(c, &error)) {
        // A seek that landed after the start is undone by reading from the file's start.
        if (!c->from_start && c->first > start) {
            if ((error = rewind_to_start(c))) return error;
        }
    }
    return error;
}

// Copies output sample frames [from, from + count) into `out`; frames the media does not
// hold are silence. A span of the media that yields no sound at all is an error.
int16_t read_media(qt_sound_converter c, int64_t from, int64_t count, int16_t* out)
{
    std::fill(out, out + count * c->channels, int16_t(0));
    int64_t end = std::min(from + count, to_output(c, c->track->sound_frames));
    int64_t start = std::max<int64_t>(from, 0);
    if (start >= end) return 0;
    if (int16_t error = fill_to(c, start, end)) return error;
    int64_t copy_from = std::max(start, c->first);
    int64_t copy_to = std::min(end, held_end(c));
    if (c->first < 0 || copy_from >= copy_to) {
        c->first = -1;
        return qt_fail(qt_err_codec_bad_data, "no sound could be decoded for the span asked for");
    }
    const int16_t* src = c->decoded.data() + (copy_from - c->first) * c->channels;
    std::copy(src, src + (copy_to - copy_from) * c->channels, out + (copy_from - from) * c->channels);
    // Keep a second before the span's end for the next, overlapping read.
    // Never past what is held: a file that shrank while it is read decodes less than its
    // tables promise.
    int64_t keep_from = std::min(std::max(c->first, end - c->rate), held_end(c));
    if (keep_from > c->first) {
        c->decoded.erase(c->decoded.begin(), c->decoded.begin() + (keep_from - c->first) * c->channels);
        c->first = keep_from;
    }
    return 0;
}

}  // namespace

int16_t qt_sound_converter_open(int16_t channels, qt_fixed rate, qt_sound_converter* out)
{
    return qt_sound_converter_open_hz(channels, int32_t(rate >> 16), out);
}

int16_t qt_sound_converter_open_hz(int16_t channels, int32_t rate, qt_sound_converter* out)
{
    *out = nullptr;
    if (channels < 1 || channels > 2 || rate <= 0) return qt_fail(tb_err_param, "bad sound format asked for");
    auto* c = new (std::nothrow) qt_sound_converter_rec;
    if (!c) return qt_fail(tb_err_memfull, "out of memory");
    c->channels = channels;
    c->rate = int(rate);
    c->first = -1;
    *out = c;
    qt_set_error(0);
    return 0;
}

// Binds the converter to the movie's first enabled sound track, opening its decoder.
static int16_t bind(qt_sound_converter c, qt_movie movie)
{
    if (c->track && c->movie_serial == movie->serial) return 0;
    unbind(c);
    qt_track track = qt_movie_ind_track_type(movie, 1, qt_sound_type);
    if (!track) return qt_fail(qt_err_no_sound_track, "the movie has no sound track");
    c->track = track;
    c->movie_serial = movie->serial;
    int16_t error = open_sound_decoder(c);
    if (error) unbind(c);
    return error;
}

void qt_sound_converter_close(qt_sound_converter converter) { free_converter(converter); }

int16_t qt_sound_converter_bind(qt_sound_converter converter, qt_movie movie)
{
    if (!converter || !movie) return qt_fail(tb_err_param, "no sound converter or no movie");
    return bind(converter, movie);
}

int16_t qt_sound_converter_read(qt_sound_converter c, qt_movie movie, int32_t start, int32_t duration,
                                std::vector<int16_t>* samples, int32_t* frames)
{
    *frames = 0;
    samples->clear();
    if (!c || !movie) return qt_fail(tb_err_param, "no sound converter or no movie");
    int16_t bound = bind(c, movie);
    if (bound) return bound;
    int64_t span_end = int64_t(start) + duration;
    if (start < 0 || duration <= 0 || span_end > movie->duration) {
        return qt_fail(qt_err_invalid_time, "the sound span lies outside the movie");
    }
    int64_t scale = movie->time_scale;
    int64_t out_first = qt_rescale(start, scale, c->rate);
    int64_t out_count = qt_rescale(span_end, scale, c->rate) - out_first;
    if (out_count <= 0) return qt_fail(qt_err_invalid_time, "the sound span is shorter than one sample");
    try {
        samples->assign(size_t(out_count) * c->channels, 0);
    } catch (const std::bad_alloc&) {
        return qt_fail(tb_err_memfull, "out of memory");
    }
    // Each edit of the track that the span crosses shows its own run of media.
    for (const qt_edit_span& e : c->track->edits) {
        int64_t e_first = qt_rescale(e.movie_start, scale, c->rate);
        int64_t e_end = qt_rescale(e.movie_start + e.movie_duration, scale, c->rate);
        int64_t from = std::max(out_first, e_first);
        int64_t to = std::min(out_first + out_count, e_end);
        if (from >= to || e.media_time < 0) continue;
        int64_t media_from = to_output(c, e.media_time) + (from - e_first);
        int16_t* dest = samples->data() + (from - out_first) * c->channels;
        int16_t error = read_media(c, media_from, to - from, dest);
        if (error) {
            samples->clear();
            return error;
        }
    }
    *frames = int32_t(out_count);
    qt_set_error(0);
    return 0;
}

int16_t qt_sound_converter_rewind(qt_sound_converter c, qt_movie movie)
{
    if (!c || !movie) return qt_fail(tb_err_param, "no sound converter or no movie");
    if (int16_t error = bind(c, movie)) return error;
    return rewind_to_start(c);
}

int16_t qt_sound_converter_next(qt_sound_converter c, qt_movie movie, std::vector<int16_t>* samples,
                                int64_t* position, bool* at_end)
{
    samples->clear();
    *at_end = false;
    *position = -1;
    if (!c || !movie) return qt_fail(tb_err_param, "no sound converter or no movie");
    if (!c->track || c->movie_serial != movie->serial) {
        if (int16_t error = qt_sound_converter_rewind(c, movie)) return error;
    }
    c->decoded.clear();
    c->frame_at = -1;
    int16_t error = 0;
    if (!c->at_end) decode_more(c, &error);
    if (error) return error;
    if (!c->decoded.empty()) *position = c->frame_at;
    samples->swap(c->decoded);
    *at_end = c->at_end;
    qt_set_error(0);
    return 0;
}
