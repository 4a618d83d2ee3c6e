// The kit's multiplexer: a video and an audio elementary stream into one MPEG system or
// program stream, every packet time-stamped, in order of decoding time.
#include "platform/mpegkit/mpegkit.h"
#include "platform/mpegkit/mpegkit_internal.h"

#include <deque>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
}

namespace {

// One elementary stream read back for multiplexing. A video stream's demuxer leaves the
// presentation time of reference pictures open (they show after the B pictures that follow
// them): such a picture is held until the next reference picture gives its time.
struct es_input {
    AVIOContext* io = nullptr;
    AVFormatContext* fmt = nullptr;
    std::deque<AVPacket*> queue;
    AVStream* out_stream = nullptr;
    bool ended = false;
    int64_t next_dts = 0;  // for a packet the demuxer left without a time
    int64_t shift = 0;     // added to every time read, in the stream's time base

    ~es_input()
    {
        for (AVPacket* p : queue)
            av_packet_free(&p);
        avformat_close_input(&fmt);
        mpegkit_avio_free(&io);
    }
    bool ready() const { return !queue.empty() && queue.front()->pts != AV_NOPTS_VALUE; }
};

int16_t open_es(es_input& in, std::FILE* file, const char* demuxer, int16_t invalid)
{
    std::rewind(file);
    in.io = mpegkit_avio_over(file, false);
    in.fmt = avformat_alloc_context();
    if (!in.io || !in.fmt)
        return kit_no_memory;
    in.fmt->pb = in.io;
    if (avformat_open_input(&in.fmt, nullptr, av_find_input_format(demuxer), nullptr) < 0)
        return invalid;
    if (avformat_find_stream_info(in.fmt, nullptr) < 0 || in.fmt->nb_streams != 1)
        return invalid;
    return 0;
}

// The reference picture still waiting for its presentation time, if any.
AVPacket* waiting_reference(es_input& in)
{
    for (AVPacket* p : in.queue)
        if (p->pts == AV_NOPTS_VALUE)
            return p;
    return nullptr;
}

// Reads until the stream's first packet has its times (in the stream's time base), or the
// stream ends; false when out of memory.
bool fetch(es_input& in)
{
    while (!in.ended && !in.ready()) {
        AVPacket* p = av_packet_alloc();
        if (!p)
            return false;
        if (av_read_frame(in.fmt, p) < 0) {
            av_packet_free(&p);
            in.ended = true;
            if (AVPacket* held = waiting_reference(in))
                held->pts = in.next_dts;
            break;
        }
        if (in.shift != 0) {
            if (p->pts != AV_NOPTS_VALUE)
                p->pts += in.shift;
            if (p->dts != AV_NOPTS_VALUE)
                p->dts += in.shift;
        }
        if (p->dts == AV_NOPTS_VALUE)
            p->dts = p->pts != AV_NOPTS_VALUE ? p->pts : in.next_dts;
        in.next_dts = p->dts + (p->duration > 0 ? p->duration : 1);
        const bool video = in.fmt->streams[0]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        if (video && (p->pts == AV_NOPTS_VALUE || (p->flags & AV_PKT_FLAG_KEY))) {
            // A reference picture shows at the decoding time of the next one.
            if (AVPacket* held = waiting_reference(in))
                held->pts = p->dts;
            p->pts = AV_NOPTS_VALUE;
        } else if (p->pts == AV_NOPTS_VALUE) {
            p->pts = p->dts;
        }
        in.queue.push_back(p);
    }
    return true;
}

void set_kind_options(AVFormatContext* out, const mpeg_mux_options& options, uint8_t system_kind)
{
    if (system_kind == 4) {
        // VideoCD: 2,324-byte packs at the CD's 1,411,200 bit/s, 0.44 s preload.
        out->packet_size = 2324;
        av_opt_set_int(out->priv_data, "muxrate", 1411200, 0);
        av_opt_set_int(out->priv_data, "preload", 440000, 0);
    }
    if (options.packet_size > 0)
        out->packet_size = unsigned(options.packet_size);
    if (options.mux_rate > 0)
        av_opt_set_int(out->priv_data, "muxrate", int64_t(options.mux_rate) * 400, 0);
}

const char* muxer_of(uint8_t system_kind)
{
    switch (system_kind) {
    case 2: return "mpeg";
    case 3: return "vob";
    case 4: return "vcd";
    default: return nullptr;
    }
}

}  // namespace

int16_t pt_mux(std::FILE* audio, std::FILE* video, std::FILE* out, uint8_t kind, const mpeg_mux_options* options,
               mpeg_cancel_callback cancel, int32_t reserved, int32_t* out_value)
{
    (void)reserved;
    if (out_value)
        *out_value = 0;
    if (!audio || !video || !out || !options)
        return kit_parameter_error;
    const char* muxer = muxer_of(options->kind);
    if (!muxer)
        return kit_invalid_mux_value;
    es_input v, a;
    if (int16_t error = open_es(v, video, "mpegvideo", kit_mux_video_invalid))
        return error;
    if (int16_t error = open_es(a, audio, "mp3", kit_mux_audio_invalid))
        return error;

    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, muxer, nullptr) < 0 || !oc)
        return kit_no_memory;
    AVIOContext* wio = mpegkit_avio_over(out, true);
    int16_t result = 0;
    auto finish = [&](int16_t code) {
        if (wio)
            avio_flush(wio);
        avformat_free_context(oc);
        mpegkit_avio_free(&wio);
        std::fflush(out);
        return code;
    };
    if (!wio)
        return finish(kit_no_memory);
    oc->pb = wio;
    for (es_input* in : {&v, &a}) {
        in->out_stream = avformat_new_stream(oc, nullptr);
        if (!in->out_stream || avcodec_parameters_copy(in->out_stream->codecpar, in->fmt->streams[0]->codecpar) < 0)
            return finish(kit_no_memory);
        in->out_stream->codecpar->codec_tag = 0;
        in->out_stream->time_base = in->fmt->streams[0]->time_base;
    }
    // The video buffer the preset of the stream kind gives, which the packs' scheduling needs.
    size_t cpb_size = 0;
    if (AVCPBProperties* cpb = av_cpb_properties_alloc(&cpb_size)) {
        cpb->buffer_size = mpegkit_preset(kind).vbv_units * 2048 * 8;
        if (av_stream_add_side_data(v.out_stream, AV_PKT_DATA_CPB_PROPERTIES, reinterpret_cast<uint8_t*>(cpb),
                                    cpb_size) < 0)
            av_free(cpb);
    }
    set_kind_options(oc, *options, options->kind);
    if (avformat_write_header(oc, nullptr) < 0)
        return finish(kit_mux_stream_invalid);

    bool sound_placed = false;
    for (;;) {
        if (cancel && cancel()) {
            result = kit_mux_cancelled;
            break;
        }
        if (!fetch(v)) {
            result = kit_no_memory;
            break;
        }
        if (!sound_placed) {
            // The sound starts with the first picture shown, not with the first one decoded: a
            // stream with B pictures shows its first picture a picture after its decoding
            // starts, and sound timed from the decoding would lead the pictures by that much.
            sound_placed = true;
            if (v.ready() && v.queue.front()->pts > v.queue.front()->dts)
                a.shift = av_rescale_q(v.queue.front()->pts - v.queue.front()->dts, v.fmt->streams[0]->time_base,
                                       a.fmt->streams[0]->time_base);
        }
        if (!fetch(a)) {
            result = kit_no_memory;
            break;
        }
        if (!v.ready() && !a.ready())
            break;
        es_input* next = &v;
        if (!v.ready())
            next = &a;
        else if (a.ready() && av_compare_ts(a.queue.front()->dts, a.fmt->streams[0]->time_base,
                                            v.queue.front()->dts, v.fmt->streams[0]->time_base) < 0)
            next = &a;
        AVPacket* p = next->queue.front();
        next->queue.pop_front();
        av_packet_rescale_ts(p, next->fmt->streams[0]->time_base, next->out_stream->time_base);
        p->stream_index = next->out_stream->index;
        p->pos = -1;
        const int written = av_interleaved_write_frame(oc, p);
        av_packet_free(&p);
        if (written < 0) {
            result = kit_write_error;
            break;
        }
    }
    if (av_write_trailer(oc) < 0 && result == 0)
        result = kit_write_error;
    if (wio->error < 0 && result == 0)
        result = kit_write_error;
    return finish(result);
}
