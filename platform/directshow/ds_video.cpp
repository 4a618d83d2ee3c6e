/*
 * Hands out the video track one picture at a time. An update decodes the picture at the stream's
 * position and keeps a reference to it in the sample; pixels are converted only when the sample is
 * locked. The position belongs to the stream, so several samples updated in turn receive
 * successive pictures, not the same one. Times and surfaces need a sample that has been updated
 * successfully at least once.
 */
#include "platform/directshow/ds_internal.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <new>

struct ds_video_sample_rec {
    ds_mms stream = nullptr;
    // A reference to the decoded picture the sample holds, and its display index.
    AVFrame* picture = nullptr;
    // Stays -1 until the first successful update; times and locking are refused until then.
    int64_t index = -1;
    // The picture as a surface, made when it is first locked after an update.
    std::vector<uint8_t> surface;
    int32_t pitch = 0;
    // The depth the surface was made with, which may differ from the stream's after a format
    // change.
    int16_t bits = 0;
    bool surface_current = false;
    SwsContext* sws = nullptr;
};

namespace {

bool is_video(ds_mms s) { return s && s->track && s->purpose == ds_primary_video; }

// The track's sizes are 16.16 fixed point, rounded to the nearest pixel: 0x01408000 (320.5) gives
// 321.
int32_t format_width(const qt_track_rec* track) { return int32_t((track->width + 0x8000) >> 16); }
int32_t format_height(const qt_track_rec* track) { return int32_t((track->height + 0x8000) >> 16); }

// Converts the held picture to the surface's pixels at the stream's size (a picture of
// another size, as a damaged stream may give, is scaled to it).
int32_t make_surface(ds_video_sample v)
{
    const ds_mms s = v->stream;
    const AVFrame* f = v->picture;
    const int32_t width = format_width(s->track), height = format_height(s->track);
    const AVPixelFormat format = s->surface_bits == 32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    // Reuses the scaler while sizes and formats stay the same; otherwise the old one is freed and
    // replaced, so the result must be stored back.
    v->sws = sws_getCachedContext(v->sws, f->width, f->height, AVPixelFormat(f->format), width, height, format,
                                  SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!v->sws) return ds_fail(qt_err_codec, "the picture's pixel format cannot be converted");
    const int32_t bytes = s->surface_bits / 8;
    // Rows are padded to a multiple of 32 bytes: 321 pixels of 24 bits take 963 bytes and get a
    // pitch of 992. Readers must step by the pitch, not by the width.
    v->pitch = (width * bytes + 31) & ~31;
    try {
        v->surface.resize(size_t(v->pitch) * size_t(height));
    } catch (const std::bad_alloc&) {
        return ds_fail(tb_err_memfull, "out of memory");
    }
    uint8_t* planes[4] = {v->surface.data(), nullptr, nullptr, nullptr};
    int strides[4] = {v->pitch, 0, 0, 0};
    sws_scale(v->sws, f->data, f->linesize, 0, f->height, planes, strides);
    v->bits = s->surface_bits;
    v->surface_current = true;
    return ds_ok;
}

}  // namespace

int32_t ds_video_set_format(ds_mms s, int16_t bits)
{
    // Only the purpose is checked, so the depth can be set before a file is opened. Samples
    // already holding a surface notice the change at their next lock.
    if (!s || s->purpose != ds_primary_video) return ds_fail(tb_err_param, "not a video stream");
    if (bits != 24 && bits != 32) return ds_fail(tb_err_param, "only 24 and 32-bit surfaces");
    s->surface_bits = bits;
    return ds_ok;
}

int32_t ds_video_get_format(ds_mms s, int32_t* width, int32_t* height)
{
    if (!is_video(s)) return ds_fail(tb_err_param, "the video stream is not open");
    *width = format_width(s->track);
    *height = format_height(s->track);
    if (*width <= 0 || *height <= 0) return ds_fail(qt_err_invalid_media, "the pictures have no size");
    return ds_ok;
}

int32_t ds_video_get_time_per_frame(ds_mms s, int64_t* time_per_frame)
{
    *time_per_frame = 0;
    if (!is_video(s)) return ds_fail(tb_err_param, "the video stream is not open");
    const std::vector<qt_sample>& samples = s->track->samples;
    // Relies on a successful open, which refuses a track without samples. One picture of another
    // length, even the last, makes the answer 0; 1001 units at a scale of 30000 give 333667.
    const int64_t first = samples.front().duration;
    const bool even = std::all_of(samples.begin(), samples.end(), [first](const qt_sample& x) { return x.duration == first; });
    if (even && first > 0) *time_per_frame = ds_media_to_stream(s->track, first);
    return ds_ok;
}

void ds_video_compression(ds_mms s, char* out)
{
    out[0] = 0;
    if (!is_video(s)) return;
    const AVCodecParameters* par = s->movie->format->streams[s->track->stream_index]->codecpar;
    // The two MPEG codes follow from the codec, whatever tag the file stores; raw video leaves the
    // text empty.
    if (par->codec_id == AV_CODEC_ID_MPEG1VIDEO) {
        std::strcpy(out, "MPEG");
    } else if (par->codec_id == AV_CODEC_ID_MPEG2VIDEO) {
        std::strcpy(out, "MPG2");
    } else if (par->codec_id != AV_CODEC_ID_RAWVIDEO) {
        // The code's bytes in memory order, up to the first zero.
        for (int i = 0; i < 4; ++i) out[i] = char((par->codec_tag >> (8 * i)) & 0xFF);
        out[4] = 0;
    }
}

int32_t ds_video_allocate_sample(ds_mms s, ds_video_sample* out)
{
    *out = nullptr;
    if (!is_video(s)) return ds_fail(tb_err_param, "the video stream is not open");
    auto* v = new (std::nothrow) ds_video_sample_rec;
    if (!v || !(v->picture = av_frame_alloc())) {
        delete v;
        return ds_fail(tb_err_memfull, "out of memory");
    }
    v->stream = s;
    *out = v;
    return ds_ok;
}

int32_t ds_video_update(ds_video_sample v)
{
    const ds_mms s = v->stream;
    // The position stays at the end, so further updates give the same answer until a seek.
    if (s->next_picture >= int64_t(s->track->samples.size())) {
        if (ds_cut_short(s->track))
            return ds_fail(qt_err_codec_bad_data, "the pictures end before the length the file's header gives");
        return ds_end_of_stream;
    }
    int16_t error = 0;
    qt_video_decoder* decoder = qt_track_video_decoder(s->track, false, &error);
    if (!decoder) return error;
    const AVFrame* picture = nullptr;
    // On failure the position does not advance and the sample keeps its picture, so the next
    // update tries the same picture again.
    if ((error = qt_decoder_picture(decoder, s->next_picture, &picture))) return error;
    // The old reference must go first, since av_frame_ref expects an empty frame and would leak
    // its buffers. The new one keeps the pixels alive independently of the decoder's own frame.
    av_frame_unref(v->picture);
    if (av_frame_ref(v->picture, picture) < 0) return ds_fail(tb_err_memfull, "out of memory");
    v->index = s->next_picture++;
    v->surface_current = false;
    return ds_ok;
}

int32_t ds_video_get_sample_times(ds_video_sample v, int64_t* start, int64_t* end)
{
    *start = *end = 0;
    if (v->index < 0) return ds_fail(tb_err_param, "the sample holds no picture");
    const qt_sample& sample = v->stream->track->samples[size_t(v->index)];
    // The end is converted from the summed media time, not added to the rounded start, so it
    // equals the start of a picture that follows directly. At a scale of 30000, units 1001 to 2002
    // give 333667 to 667333.
    const int64_t shift = ds_presentation_shift(v->stream->track);
    *start = ds_media_to_stream(v->stream->track, sample.time - shift);
    *end = ds_media_to_stream(v->stream->track, sample.time + sample.duration - shift);
    return ds_ok;
}

int32_t ds_video_lock(ds_video_sample v, ds_surface_desc* desc)
{
    *desc = ds_surface_desc{};
    if (v->index < 0) return ds_fail(tb_err_param, "the sample holds no picture");
    // Repeated locks of one picture at one depth return the same pixels without converting again.
    if (!v->surface_current || v->bits != v->stream->surface_bits) {
        if (int32_t error = make_surface(v)) return error;
    }
    // Points into the sample's own storage, which a later conversion overwrites or moves, also one
    // caused by a change of depth.
    desc->bits = v->surface.data();
    desc->pitch = v->pitch;
    desc->bit_count = v->bits;
    desc->width = format_width(v->stream->track);
    desc->height = format_height(v->stream->track);
    return ds_ok;
}

void ds_video_release_sample(ds_video_sample v)
{
    if (!v) return;
    av_frame_free(&v->picture);
    sws_freeContext(v->sws);
    delete v;
}
