/*
 * Decodes a movie's video stream with FFmpeg and turns pictures into packed ARGB, either at chosen
 * frame numbers by seeking or from start to end. Both routes open a decoder for the one call, step
 * it with vref_next and store through vref_convert. Each conversion overwrites `out.last` and
 * raises `out.converted`, so only the latest picture remains. The count is not reset here and
 * continues from the caller's value.
 */
#include "platform/video_ref/video_ref.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace {

// Owns the FFmpeg objects. Their free functions accept null, so vref_open can return false at any
// step and leave the cleanup to the destructor. It is passed by reference, as a copy would free
// the same objects twice.
struct vref_decoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* sws = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    ~vref_decoder()
    {
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

bool vref_open(const std::string& path, vref_decoder& d)
{
    if (avformat_open_input(&d.format, path.c_str(), nullptr, nullptr) < 0 ||
        avformat_find_stream_info(d.format, nullptr) < 0)
        return false;
    const AVCodec* decoder = nullptr;
    d.stream = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (d.stream < 0 || !decoder)
        return false;
    d.codec = avcodec_alloc_context3(decoder);
    if (!d.codec || avcodec_parameters_to_context(d.codec, d.format->streams[d.stream]->codecpar) < 0)
        return false;
    // The movie reader's own decoder settings, so both sides decode alike.
    d.codec->thread_count = 0;
    // Frame threading makes pictures come out several packets late, which the loop and the final
    // drain in vref_next allow for.
    d.codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    return avcodec_open2(d.codec, decoder, nullptr) >= 0 && d.packet && d.frame;
}

// The next decoded frame into d.frame; false at the end or on an error.
bool vref_next(vref_decoder& d)
{
    for (;;) {
        // Frames already waiting are taken before more input is read; EAGAIN means that the
        // decoder needs another packet.
        const int got = avcodec_receive_frame(d.codec, d.frame);
        if (got == 0)
            return true;
        if (got != AVERROR(EAGAIN))
            return false;
        const int read = av_read_frame(d.format, d.packet);
        if (read < 0) {
            // A null packet starts draining: the loop then collects the delayed frames until the
            // decoder reports its end. A read error takes the same path as the end of the file.
            avcodec_send_packet(d.codec, nullptr);
            continue;
        }
        if (d.packet->stream_index == d.stream)
            avcodec_send_packet(d.codec, d.packet);
        // Each packet read holds a reference that must be released, including those of other
        // streams, which are skipped.
        av_packet_unref(d.packet);
    }
}

bool vref_convert(vref_decoder& d, video_ref_pictures& out)
{
    const AVFrame* f = d.frame;
    // The scaler is reused while size and pixel format stay the same and is replaced when a frame
    // differs.
    d.sws = sws_getCachedContext(d.sws, f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                 AV_PIX_FMT_ARGB, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!d.sws)
        return false;
    out.width = f->width;
    out.height = f->height;
    // Rows are packed without padding: 640 by 480 takes 1228800 bytes, with a stride of 2560.
    out.last.resize(size_t(f->width) * f->height * 4);
    uint8_t* planes[4] = {out.last.data(), nullptr, nullptr, nullptr};
    int strides[4] = {f->width * 4, 0, 0, 0};
    sws_scale(d.sws, f->data, f->linesize, 0, f->height, planes, strides);
    ++out.converted;
    return true;
}

}  // namespace

bool video_ref_seek_decode(const std::string& path, const std::vector<int>& frames, video_ref_pictures& out)
{
    vref_decoder d;
    if (!vref_open(path, d))
        return false;
    const AVStream* s = d.format->streams[d.stream];
    const AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        return false;
    const int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
    for (int index : frames) {
        // Turns a frame number into stream time: number 30 at 30 frames a second, in a time base
        // of 1/600, is 600 past the start.
        const int64_t target = start + av_rescale_q(index, av_inv_q(rate), s->time_base);
        if (av_seek_frame(d.format, d.stream, target, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        // Drops frames left from the previous position, which could otherwise pass the timestamp
        // test, and ends any draining so that packets are accepted again.
        avcodec_flush_buffers(d.codec);
        bool found = false;
        while (vref_next(d)) {
            // The seek lands at or before the target, so earlier frames are decoded but not
            // converted. A frame without a timestamp has the lowest possible value and does not
            // match.
            if (d.frame->best_effort_timestamp >= target) {
                found = true;
                break;
            }
        }
        // One frame number that cannot be reached fails the whole call, though earlier conversions
        // stay in `out`.
        if (!found || !vref_convert(d, out))
            return false;
    }
    return true;
}

bool video_ref_decode_all(const std::string& path, video_ref_pictures& out)
{
    vref_decoder d;
    if (!vref_open(path, d))
        return false;
    while (vref_next(d))
        if (!vref_convert(d, out))
            return false;
    return out.converted > 0;
}
