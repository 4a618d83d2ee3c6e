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
};

namespace {

int16_t fail(int16_t code, const std::string& detail)
{
    qt_set_error(code, detail);
    return code;
}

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

// Format and channel conversion only: the source rate is kept here; a different target
// rate is reached afterwards on whole spans.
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
    int result = swr_alloc_set_opts2(&c->swr, &out_layout, AV_SAMPLE_FMT_S16, c->codec->sample_rate, &in_layout,
                                     c->codec->sample_fmt, c->codec->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in_layout);
    av_channel_layout_uninit(&out_layout);
    if (result < 0 || swr_init(c->swr) < 0) return fail(qt_err_codec, "the sound cannot be converted to 16-bit samples");
    return 0;
}

int16_t open_decoder(qt_sound_converter c)
{
    const std::string& path = c->track->movie->path;
    int result = qt_open_format(path, &c->format);
    if (result < 0) return fail(qt_error_from_av(result), "cannot open the movie file again to read its sound");
    AVStream* stream = c->format->streams[c->track->stream_index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return fail(qt_err_no_codec, "no decoder for the sound's compression");
    c->codec = avcodec_alloc_context3(codec);
    c->packet = av_packet_alloc();
    c->frame = av_frame_alloc();
    if (!c->codec || !c->packet || !c->frame) return fail(tb_err_memfull, "out of memory");
    avcodec_parameters_to_context(c->codec, stream->codecpar);
    c->codec->pkt_timebase = stream->time_base;
    if (avcodec_open2(c->codec, codec, nullptr) < 0) return fail(qt_err_no_codec, "the sound decoder cannot be opened");
    if (c->codec->sample_rate <= 0) return fail(qt_err_codec, "the sound has no sample rate");
    for (unsigned i = 0; i < c->format->nb_streams; ++i) {
        c->format->streams[i]->discard = int(i) == c->track->stream_index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    return make_swr(c);
}

// The media sample frame of a decoded frame's time stamp.
int64_t frame_position(qt_sound_converter c, int64_t stamp)
{
    AVStream* stream = c->format->streams[c->track->stream_index];
    int64_t pos = av_rescale_q(stamp, stream->time_base, AVRational{1, c->codec->sample_rate});
    return pos - c->track->time_base_shift;
}

// Seeks so that decoding starts at or before media sample frame `position`.
void seek_to(qt_sound_converter c, int64_t position)
{
    AVStream* stream = c->format->streams[c->track->stream_index];
    int64_t stamp = av_rescale_q(position + c->track->time_base_shift, AVRational{1, c->codec->sample_rate}, stream->time_base);
    if (av_seek_frame(c->format, stream->index, stamp, AVSEEK_FLAG_BACKWARD) < 0) {
        av_seek_frame(c->format, stream->index, INT64_MIN, AVSEEK_FLAG_BACKWARD);
    }
    avcodec_flush_buffers(c->codec);
    swr_init(c->swr);
    c->decoded.clear();
    c->first = -1;
    c->at_end = false;
}

// Decodes one more frame onto the end of `decoded`; false at the end of the sound.
bool decode_more(qt_sound_converter c, int16_t* error)
{
    for (;;) {
        int result = avcodec_receive_frame(c->codec, c->frame);
        if (result == 0) {
            if (c->first < 0) {
                int64_t stamp = c->frame->best_effort_timestamp;
                c->first = stamp == AV_NOPTS_VALUE ? 0 : frame_position(c, stamp);
            }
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
            c->at_end = true;
            return false;
        }
        if (result != AVERROR(EAGAIN)) {
            *error = fail(qt_err_codec_bad_data, "the compressed sound is damaged");
            return false;
        }
        result = av_read_frame(c->format, c->packet);
        if (result < 0) {
            avcodec_send_packet(c->codec, nullptr);
            continue;
        }
        if (c->packet->stream_index == c->track->stream_index) avcodec_send_packet(c->codec, c->packet);
        av_packet_unref(c->packet);
    }
}

// Copies media sample frames [from, from + count) at the source rate into `out`; frames the
// media does not hold are silence.
int16_t read_media(qt_sound_converter c, int64_t from, int64_t count, int16_t* out)
{
    std::fill(out, out + count * c->channels, int16_t(0));
    int64_t end = std::min(from + count, c->track->sound_frames);
    int64_t start = std::max<int64_t>(from, 0);
    if (start >= end) return 0;
    int64_t held_end = c->first + int64_t(c->decoded.size()) / c->channels;
    if (c->first < 0 || start < c->first || start > held_end + c->codec->sample_rate) seek_to(c, start);
    int16_t error = 0;
    for (;;) {
        held_end = c->first + int64_t(c->decoded.size()) / c->channels;
        if (c->first >= 0 && held_end >= end) break;
        if (c->at_end || !decode_more(c, &error)) break;
    }
    if (error) return error;
    if (c->first >= 0) {
        int64_t copy_from = std::max(start, c->first);
        int64_t copy_to = std::min(end, c->first + int64_t(c->decoded.size()) / c->channels);
        for (int64_t f = copy_from; f < copy_to; ++f) {
            for (int ch = 0; ch < c->channels; ++ch) {
                out[(f - from) * c->channels + ch] = c->decoded[size_t((f - c->first) * c->channels + ch)];
            }
        }
        // Keep a second before the span's end for the next, overlapping read.
        int64_t keep_from = std::max(c->first, end - c->codec->sample_rate);
        if (keep_from > c->first) {
            c->decoded.erase(c->decoded.begin(), c->decoded.begin() + (keep_from - c->first) * c->channels);
            c->first = keep_from;
        }
    }
    return 0;
}

// Resamples whole interleaved spans from one rate to another.
int16_t resample(const std::vector<int16_t>& in, int channels, int from_rate, int to_rate, int64_t want,
                 std::vector<int16_t>* out)
{
    AVChannelLayout layout = {};
    av_channel_layout_default(&layout, channels);
    SwrContext* swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_S16, to_rate, &layout, AV_SAMPLE_FMT_S16, from_rate, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
        swr_free(&swr);
        return fail(qt_err_codec, "the sound cannot be resampled");
    }
    out->assign(size_t(want) * channels, 0);
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(in.data())};
    uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out->data())};
    int got = swr_convert(swr, dst, int(want), src, int(in.size() / channels));
    if (got >= 0 && got < want) {
        dst[0] += size_t(got) * channels * 2;
        swr_convert(swr, dst, int(want - got), nullptr, 0);
    }
    swr_free(&swr);
    return 0;
}

}  // namespace

int16_t qt_sound_converter_open(int16_t channels, qt_fixed rate, qt_sound_converter* out)
{
    *out = nullptr;
    if (channels < 1 || channels > 2 || (rate >> 16) == 0) return fail(tb_err_param, "bad sound format asked for");
    auto* c = new (std::nothrow) qt_sound_converter_rec;
    if (!c) return fail(tb_err_memfull, "out of memory");
    c->channels = channels;
    c->rate = int(rate >> 16);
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
    if (!track) return fail(qt_err_no_sound_track, "the movie has no sound track");
    c->track = track;
    c->movie_serial = movie->serial;
    int16_t error = open_decoder(c);
    if (error) unbind(c);
    return error;
}

void qt_sound_converter_close(qt_sound_converter converter) { free_converter(converter); }

int16_t qt_sound_converter_bind(qt_sound_converter converter, qt_movie movie)
{
    if (!converter || !movie) return fail(tb_err_param, "no sound converter or no movie");
    return bind(converter, movie);
}

int16_t qt_sound_converter_read(qt_sound_converter c, qt_movie movie, int32_t start, int32_t duration,
                                std::vector<int16_t>* samples, int32_t* frames)
{
    *frames = 0;
    samples->clear();
    if (!c || !movie) return fail(tb_err_param, "no sound converter or no movie");
    int16_t bound = bind(c, movie);
    if (bound) return bound;
    int64_t span_end = int64_t(start) + duration;
    if (start < 0 || duration <= 0 || span_end > movie->duration) {
        return fail(qt_err_invalid_time, "the sound span lies outside the movie");
    }
    int64_t scale = movie->time_scale;
    int64_t out_first = qt_rescale(start, scale, c->rate);
    int64_t out_count = qt_rescale(span_end, scale, c->rate) - out_first;
    if (out_count <= 0) return fail(qt_err_invalid_time, "the sound span is shorter than one sample");
    try {
        samples->assign(size_t(out_count) * c->channels, 0);
    } catch (const std::bad_alloc&) {
        return fail(tb_err_memfull, "out of memory");
    }
    int src_rate = c->codec->sample_rate;
    // Each edit of the track that the span crosses shows its own run of media.
    for (const qt_edit_span& e : c->track->edits) {
        int64_t e_first = qt_rescale(e.movie_start, scale, c->rate);
        int64_t e_end = qt_rescale(e.movie_start + e.movie_duration, scale, c->rate);
        int64_t from = std::max(out_first, e_first);
        int64_t to = std::min(out_first + out_count, e_end);
        if (from >= to || e.media_time < 0) continue;
        int64_t media_from = e.media_time + qt_rescale(from - e_first, c->rate, c->track->media_scale);
        int16_t* dest = samples->data() + (from - out_first) * c->channels;
        int16_t error;
        if (src_rate == c->rate) {
            error = read_media(c, media_from, to - from, dest);
        } else {
            int64_t src_from = qt_rescale(media_from, c->track->media_scale, src_rate);
            int64_t src_count = qt_rescale(to - from, c->rate, src_rate) + 1;
            std::vector<int16_t> source(size_t(src_count) * c->channels);
            error = read_media(c, src_from, src_count, source.data());
            std::vector<int16_t> converted;
            if (!error) error = resample(source, c->channels, src_rate, c->rate, to - from, &converted);
            if (!error) std::copy(converted.begin(), converted.end(), dest);
        }
        if (error) {
            samples->clear();
            return error;
        }
    }
    *frames = int32_t(out_count);
    qt_set_error(0);
    return 0;
}
