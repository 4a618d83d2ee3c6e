/*
 * Turns pictures and 16-bit sound into compressed packets through FFmpeg's send and receive calls,
 * with one encoder object for each stream. Opening builds the codec context, a reusable frame and
 * a reusable packet, and closing frees them, also after an opening that stopped half-way. Each
 * encode call fills the frame, stamps it from the object's running clock, sends it and at once
 * collects the packets that are ready. Pictures pass through a scaler first, while sound is cut
 * into frames of the encoder's size with the remainder held for the next call. Flushing ends the
 * stream: later encode calls are refused, so it comes after the last input and before closing.
 */
#include "platform/support/support_encode.h"

#include "platform/support/support_avi_internal.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <new>

// Owns the FFmpeg objects it points to; support_video_encoder_close releases them. The frame and
// packet are reused from picture to picture.
struct support_video_encoder {
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    SwsContext* planes_scaler = nullptr;  // full-range 4:2:0 to the encoder's format, made when first used
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Timestamp of the next picture in time-base ticks, one tick a picture, shared by the packed
    // and the planar way in.
    int64_t next_time = 0;
    bool flushed = false;
    std::vector<uint8_t> extra;
};

struct support_audio_encoder {
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Values per sample frame; every count in `pending` is a multiple of it.
    int32_t channels = 0;
    // Sample frames sent to the encoder at a time, fixed when it is opened.
    int32_t frame_samples = 0;
    // Stays shorter than frame_samples * channels between successful calls.
    std::vector<int16_t> pending;  // interleaved samples not yet a whole frame
    int64_t next_time = 0;
    bool flushed = false;
};

namespace {

// Takes every packet the encoder has ready.
bool drain(AVCodecContext* c, AVPacket* packet, std::vector<support_packet>* out)
{
    for (;;) {
        const int rc = avcodec_receive_packet(c, packet);
        // Neither code is a failure: EAGAIN means the encoder wants more input first, and EOF
        // means a flushed encoder has given its last packet.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return false;
        support_packet p;
        // The bytes are copied because the packet's buffer is given back below and the same packet
        // object receives the next one.
        p.data.assign(packet->data, packet->data + packet->size);
        p.time = packet->pts;
        p.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        out->push_back(std::move(p));
        av_packet_unref(packet);
    }
}

void copy_extra(const AVCodecContext* c, std::vector<uint8_t>* extra)
{
    if (c->extradata && c->extradata_size > 0)
        extra->assign(c->extradata, c->extradata + c->extradata_size);
}

// Answers false so that a caller can set the reason and leave in one statement; `error` may be
// null.
bool fail(std::string* error, const char* why)
{
    if (error)
        *error = why;
    return false;
}

bool open_video(support_video_encoder& e, const support_video_setup& s, std::string* error)
{
    const avi_video_codec* entry = avi_find_video_codec(s.fourcc);
    if (!entry)
        return fail(error, "the video codec has no encoder here");
    const AVCodec* codec = avcodec_find_encoder_by_name(entry->encoder);
    // Written as !(fps > 0) so that a NaN rate is refused as well as zero and negative ones.
    if (!codec || s.width <= 0 || s.height <= 0 || !(s.fps > 0))
        return fail(error, "the video set-up is not one the encoder takes");
    e.codec = avcodec_alloc_context3(codec);
    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    if (!e.codec || !e.frame || !e.packet)
        return fail(error, "out of memory");
    AVCodecContext* c = e.codec;
    c->width = s.width;
    c->height = s.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick lasts one picture, which is why the timestamps can simply count up by one. A rate
    // of 25 gives 1/25, and 29.97 becomes 2997/100 and so a tick of 100/2997 seconds.
    c->time_base = av_inv_q(av_d2q(s.fps, 1001000));
    c->framerate = av_inv_q(c->time_base);
    c->gop_size = s.key_interval > 0 ? s.key_interval : 1;
    // Without B-frames the packets come out in the order the pictures went in, so the presentation
    // time alone is enough to place them.
    c->max_b_frames = 0;
    c->thread_count = 1;
    c->bit_rate = s.bit_rate > 0 ? s.bit_rate : 300000;
    c->codec_tag = s.fourcc;
    // ISO MPEG-4 as the simple profile: no B-frames, no quarter pixels, no global headers.
    if (std::strcmp(entry->encoder, "mpeg4") == 0)
        c->profile = 0;
    if (avcodec_open2(c, codec, nullptr) < 0)
        return fail(error, "the video encoder refused the set-up");
    // The frame needs its format and size before av_frame_get_buffer can work out how much to
    // allocate.
    e.frame->format = c->pix_fmt;
    e.frame->width = c->width;
    e.frame->height = c->height;
    if (av_frame_get_buffer(e.frame, 0) < 0)
        return fail(error, "out of memory");
    // Source and target sizes are equal, so this converts the colour format without resizing.
    e.scaler = sws_getContext(s.width, s.height, AV_PIX_FMT_BGRA, s.width, s.height, c->pix_fmt, SWS_BICUBIC, nullptr,
                              nullptr, nullptr);
    if (!e.scaler)
        return fail(error, "no picture conversion to the encoder's format");
    // Read after avcodec_open2, because the encoder creates these bytes while opening; `extra`
    // stays empty when it makes none.
    copy_extra(c, &e.extra);
    return true;
}

bool open_audio(support_audio_encoder& e, int32_t tag, int32_t rate, int32_t channels, int32_t bit_rate,
                support_audio_format* format, std::string* error)
{
    const avi_audio_codec* entry = avi_find_audio_codec(tag);
    if (!entry)
        return fail(error, "the sound codec has no encoder here");
    const AVCodec* codec = avcodec_find_encoder_by_name(entry->encoder);
    if (!codec || rate <= 0 || channels < 1 || channels > 2)
        return fail(error, "the sound set-up is not one the encoder takes");
    e.codec = avcodec_alloc_context3(codec);
    e.packet = av_packet_alloc();
    e.frame = av_frame_alloc();
    if (!e.codec || !e.packet || !e.frame)
        return fail(error, "out of memory");
    AVCodecContext* c = e.codec;
    c->sample_rate = rate;
    av_channel_layout_default(&c->ch_layout, channels);
    // Takes the first format the encoder lists, or 16-bit when it lists none. send_audio_frame can
    // fill float and 16-bit samples, planar or interleaved, and fails on other formats.
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    c->bit_rate = bit_rate;
    c->time_base = AVRational{1, rate};
    if (avcodec_open2(c, codec, nullptr) < 0)
        return fail(error, "the sound encoder refused the set-up");
    e.channels = channels;
    // A frame size of 0 means the encoder accepts any length, so 1024 sample frames are used as
    // the cutting size.
    e.frame_samples = c->frame_size > 0 ? c->frame_size : 1024;
    e.frame->format = c->sample_fmt;
    e.frame->nb_samples = e.frame_samples;
    e.frame->sample_rate = rate;
    if (av_channel_layout_copy(&e.frame->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(e.frame, 0) < 0)
        return fail(error, "out of memory");
    format->tag = tag;
    format->rate = rate;
    format->channels = channels;
    // Read back from the opened context, since the encoder may settle on a rate other than the one
    // asked for.
    format->bit_rate = int32_t(c->bit_rate);
    format->block_align = c->block_align;
    format->frame_samples = e.frame_samples;
    copy_extra(c, &format->extra);
    return true;
}

// Sends one frame of `frames` sample frames (the rest of the frame silent).
bool send_audio_frame(support_audio_encoder& e, const int16_t* in, int32_t frames, std::vector<support_packet>* out)
{
    // The encoder may still hold a reference to the last frame's buffer; this gives the frame a
    // buffer of its own before it is overwritten.
    if (av_frame_make_writable(e.frame) < 0)
        return false;
    AVCodecContext* c = e.codec;
    // Silence goes in first, so a short last frame is already padded beyond the samples copied
    // below.
    av_samples_set_silence(e.frame->data, 0, e.frame_samples, e.channels, c->sample_fmt);
    const bool planar = av_sample_fmt_is_planar(c->sample_fmt);
    for (int32_t i = 0; i < frames; ++i)
        for (int32_t ch = 0; ch < e.channels; ++ch) {
            const int16_t v = in[i * e.channels + ch];
            // Planar formats keep one plane per channel, interleaved ones put everything in plane
            // 0. For stereo, i = 3 and ch = 1, the input value is number 7; it lands at index 3 of
            // plane 1, or at index 7 of plane 0.
            const int32_t at = planar ? i : i * e.channels + ch;
            uint8_t* plane = e.frame->data[planar ? ch : 0];
            switch (c->sample_fmt) {
            case AV_SAMPLE_FMT_FLTP:
            case AV_SAMPLE_FMT_FLT:
                // Maps the 16-bit range to [-1, 1): -32768 becomes -1.0 and 16384 becomes 0.5.
                reinterpret_cast<float*>(plane)[at] = float(v) / 32768.0f;
                break;
            case AV_SAMPLE_FMT_S16P:
            case AV_SAMPLE_FMT_S16:
                reinterpret_cast<int16_t*>(plane)[at] = v;
                break;
            default:
                return false;
            }
        }
    e.frame->pts = e.next_time;
    // The clock moves by a full frame even when part of it is padding: 0, 1024, 2048 and so on for
    // frames of 1024.
    e.next_time += e.frame_samples;
    return avcodec_send_frame(c, e.frame) >= 0 && drain(c, e.packet, out);
}

}  // namespace

support_video_encoder* support_video_encoder_open(const support_video_setup& setup, std::string* error)
{
    auto* e = new (std::nothrow) support_video_encoder;
    if (!e) {
        fail(error, "out of memory");
        return nullptr;
    }
    if (!open_video(*e, setup, error)) {
        // Closing copes with members still null, so it also cleans up an encoder whose opening
        // stopped at any step.
        support_video_encoder_close(e);
        return nullptr;
    }
    return e;
}

const std::vector<uint8_t>& support_video_encoder_extra(const support_video_encoder* e)
{
    return e->extra;
}

bool support_video_encode(support_video_encoder* e, const uint8_t* pixels, int32_t row_bytes,
                          std::vector<support_packet>* out)
{
    if (!e || e->flushed || !pixels || row_bytes < e->codec->width * 4 || av_frame_make_writable(e->frame) < 0)
        return false;
    // Bottom-up rows: start at the last row in memory and walk back.
    const uint8_t* planes[1] = {pixels + int64_t(row_bytes) * (e->codec->height - 1)};
    // The negative stride turns the picture top row first for the encoder. With 3 rows of 16 bytes
    // the scaler reads from offsets 32, 16 and 0.
    const int strides[1] = {-row_bytes};
    sws_scale(e->scaler, planes, strides, 0, e->codec->height, e->frame->data, e->frame->linesize);
    e->frame->pts = e->next_time++;
    return avcodec_send_frame(e->codec, e->frame) >= 0 && drain(e->codec, e->packet, out);
}

bool support_video_encode_planes(support_video_encoder* e, const uint8_t* const planes[3], const int32_t strides[3],
                                 std::vector<support_packet>* out)
{
    // Chroma rows hold half the width rounded up, so a width of 5 needs strides of at least 5, 3
    // and 3. The plane heights are not passed in: the caller must supply the encoder's full
    // height, and half of it rounded up for chroma.
    if (!e || e->flushed || !planes[0] || !planes[1] || !planes[2] || strides[0] < e->codec->width ||
        strides[1] < (e->codec->width + 1) / 2 || strides[2] < (e->codec->width + 1) / 2 ||
        av_frame_make_writable(e->frame) < 0)
        return false;
    const int width = e->codec->width, height = e->codec->height;
    // YUVJ420P marks the input as full range, so the scaler adapts the levels to the encoder's
    // format instead of taking them over unchanged.
    if (!e->planes_scaler)
        e->planes_scaler = sws_getContext(width, height, AV_PIX_FMT_YUVJ420P, width, height, e->codec->pix_fmt,
                                          SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!e->planes_scaler)
        return false;
    const uint8_t* from[4] = {planes[0], planes[1], planes[2], nullptr};
    const int from_strides[4] = {strides[0], strides[1], strides[2], 0};
    sws_scale(e->planes_scaler, from, from_strides, 0, height, e->frame->data, e->frame->linesize);
    e->frame->pts = e->next_time++;
    return avcodec_send_frame(e->codec, e->frame) >= 0 && drain(e->codec, e->packet, out);
}

bool support_video_flush(support_video_encoder* e, std::vector<support_packet>* out)
{
    if (!e)
        return false;
    if (e->flushed)
        return true;
    // Set before draining, so later pictures are refused and a second flush adds nothing. The null
    // frame tells the encoder that the input has ended.
    e->flushed = true;
    return avcodec_send_frame(e->codec, nullptr) >= 0 && drain(e->codec, e->packet, out);
}

void support_video_encoder_close(support_video_encoder* e)
{
    if (!e)
        return;
    // Packets still inside the encoder are dropped here, so support_video_flush must come first
    // when they are wanted.
    avcodec_free_context(&e->codec);
    sws_freeContext(e->scaler);
    sws_freeContext(e->planes_scaler);
    av_frame_free(&e->frame);
    av_packet_free(&e->packet);
    delete e;
}

support_audio_encoder* support_audio_encoder_open(int32_t tag, int32_t rate, int32_t channels, int32_t bit_rate,
                                                  support_audio_format* format, std::string* error)
{
    auto* e = new (std::nothrow) support_audio_encoder;
    if (!e) {
        fail(error, "out of memory");
        return nullptr;
    }
    if (!open_audio(*e, tag, rate, channels, bit_rate, format, error)) {
        support_audio_encoder_close(e);
        return nullptr;
    }
    return e;
}

bool support_audio_encode(support_audio_encoder* e, const int16_t* samples, int32_t frames,
                          std::vector<support_packet>* out)
{
    if (!e || e->flushed || frames < 0 || (frames > 0 && !samples))
        return false;
    const size_t ch = size_t(e->channels);
    size_t used = 0;
    // Whole frames straight from the caller's buffer once nothing is held back.
    if (!e->pending.empty()) {
        // Tops the held samples up to one frame. In stereo with frames of 1024 (2048 values), 1500
        // held values want 548 more; a call with 1000 sample frames brings 2000, so one frame goes
        // out and 1452 values are held again.
        const size_t want = size_t(e->frame_samples) * ch - e->pending.size();
        used = std::min(want, size_t(frames) * ch);
        e->pending.insert(e->pending.end(), samples, samples + used);
        if (e->pending.size() < size_t(e->frame_samples) * ch)
            return true;
        if (!send_audio_frame(*e, e->pending.data(), e->frame_samples, out))
            return false;
        e->pending.clear();
    }
    const size_t total = size_t(frames) * ch;
    const size_t frame_values = size_t(e->frame_samples) * ch;
    // `used` is at most `total`, so the unsigned difference cannot wrap.
    while (total - used >= frame_values) {
        if (!send_audio_frame(*e, samples + used, e->frame_samples, out))
            return false;
        used += frame_values;
    }
    e->pending.insert(e->pending.end(), samples + used, samples + total);
    return true;
}

bool support_audio_flush(support_audio_encoder* e, std::vector<support_packet>* out)
{
    if (!e)
        return false;
    if (e->flushed)
        return true;
    // The held rest must go in before the null frame below, because the encoder takes no more
    // sound once draining has begun.
    if (!e->pending.empty()) {
        if (!send_audio_frame(*e, e->pending.data(), int32_t(e->pending.size() / size_t(e->channels)), out))
            return false;
        e->pending.clear();
    }
    e->flushed = true;
    return avcodec_send_frame(e->codec, nullptr) >= 0 && drain(e->codec, e->packet, out);
}

void support_audio_encoder_close(support_audio_encoder* e)
{
    if (!e)
        return;
    avcodec_free_context(&e->codec);
    av_frame_free(&e->frame);
    av_packet_free(&e->packet);
    delete e;
}
