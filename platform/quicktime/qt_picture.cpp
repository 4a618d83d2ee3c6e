#include "platform/quicktime/qt_picture.h"
#include "platform/quicktime/qt_internal.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

// A movie's picture: the decoded pictures of its visual tracks, back to front, each with the
// rectangle it covers in the movie box. A time no track shows gives a blank (white) picture.
struct qt_picture_layer {
    AVFrame* frame = nullptr;  // a reference to the decoder's picture
    qt_rect box{};
};
struct qt_picture_rec {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<qt_picture_layer> layers;
    ~qt_picture_rec()
    {
        for (qt_picture_layer& l : layers) av_frame_free(&l.frame);
    }
};

// What tells a file unchanged: the same file (device and inode), size, and times of the last
// change of its bytes and of its entry.
struct qt_file_identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    int64_t modified_ns = -1;
    int64_t changed_ns = -1;
    bool operator==(const qt_file_identity&) const = default;
};

// The decoder of one video track, with its own reading position in the file: pictures read
// in order continue decoding; a jump back or past a key frame seeks first.
struct qt_video_decoder {
    qt_track_rec* track = nullptr;
    // The track it was opened for, for taking it up again after its movie is closed (see
    // keep_decoder): the file, the stream, the size and the number of samples.
    std::string path;
    qt_file_identity file;
    int stream_index = -1;
    bool half = false;
    size_t sample_count = 0;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int64_t frame_index = -1;  // display index of the picture in `frame`
    int64_t last_index = -1;   // display index of the last picture the decoder gave
    int64_t fed_pos = -1;      // decoding position of the last packet given to the decoder
    int64_t next_output = -1;  // display index of the next picture, for tracks counted by output
    bool need_seek = true;
    // The track's palette still has to reach the decoder (see give_palette).
    bool palette_due = true;
    SwsContext* sws = nullptr;
    // Pictures converted to a planar YUV layout the decoder does not give itself.
    SwsContext* yuv_sws = nullptr;
    AVFrame* yuv = nullptr;
    // Decoding ahead, for a decoder without threads of its own: while the caller works on the
    // picture in `frame`, the next one is decoded into `ahead` on a thread of the decoder's
    // own, made for the first such picture and ended with the decoder (a thread made for each
    // picture cost more than a hand-over). Everything that touches the reading position, the
    // codec or `ahead` waits for that thread to be idle first (join_ahead).
    std::thread ahead_thread;
    std::mutex ahead_lock;
    std::condition_variable ahead_change;
    bool ahead_busy = false;   // a picture is asked of the thread and not yet finished
    bool ahead_quit = false;   // the thread ends
    AVFrame* ahead = nullptr;
    int64_t ahead_index = -1;  // display index of the picture in `ahead`, once joined (-1: none)
    bool ahead_done = false;   // the thread decoded it
};

namespace {

// Waits for the picture being decoded ahead; it is kept only when it was decoded whole.
void join_ahead(qt_video_decoder* d)
{
    if (!d->ahead_thread.joinable()) return;
    std::unique_lock<std::mutex> lock(d->ahead_lock);
    d->ahead_change.wait(lock, [d] { return !d->ahead_busy; });
    if (!d->ahead_done) d->ahead_index = -1;
}

// Ends the decode-ahead thread once it has finished its picture.
void stop_ahead(qt_video_decoder* d)
{
    if (!d->ahead_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(d->ahead_lock);
        d->ahead_quit = true;
    }
    d->ahead_change.notify_all();
    d->ahead_thread.join();
}

void free_decoder(qt_video_decoder* d)
{
    if (!d) return;
    join_ahead(d);
    stop_ahead(d);
    av_frame_free(&d->ahead);
    sws_freeContext(d->sws);
    sws_freeContext(d->yuv_sws);
    av_frame_free(&d->yuv);
    av_frame_free(&d->frame);
    av_packet_free(&d->packet);
    avcodec_free_context(&d->codec);
    if (d->format) avformat_close_input(&d->format);
    delete d;
}

bool identify(const std::string& path, qt_file_identity* out)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return false;
    out->device = info.st_dev;
    out->inode = info.st_ino;
    out->size = info.st_size;
    out->modified_ns = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    out->changed_ns = int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return true;
}

int16_t open_decoder(qt_track_rec* track, bool half, qt_video_decoder** out)
{
    auto* d = new (std::nothrow) qt_video_decoder;
    if (!d) return qt_fail(tb_err_memfull, "out of memory");
    d->track = track;
    d->path = track->movie->path;
    d->stream_index = track->stream_index;
    d->half = half;
    d->sample_count = track->samples.size();
    // A file that cannot be told unchanged later is never taken up again.
    if (!identify(d->path, &d->file)) d->file.size = -1;
    int result = qt_open_format(track->movie->path, &d->format);
    if (result < 0) {
        free_decoder(d);
        return qt_fail(qt_error_from_av(result), "cannot open the movie file again to decode");
    }
    AVStream* stream = d->format->streams[track->stream_index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        free_decoder(d);
        char code[5] = {char(track->codec_type >> 24), char(track->codec_type >> 16), char(track->codec_type >> 8),
                        char(track->codec_type), 0};
        return qt_fail(qt_err_no_codec, std::string("no decoder for compression type '") + code + "'");
    }
    d->codec = avcodec_alloc_context3(codec);
    d->packet = av_packet_alloc();
    d->frame = av_frame_alloc();
    if (!d->codec || !d->packet || !d->frame) {
        free_decoder(d);
        return qt_fail(tb_err_memfull, "out of memory");
    }
    avcodec_parameters_to_context(d->codec, stream->codecpar);
    d->codec->pkt_timebase = stream->time_base;
    if (half) {
        if (codec->max_lowres < 1) {
            free_decoder(d);
            return qt_fail(qt_err_no_codec, std::string("the decoder ") + codec->name + " cannot decode at half size");
        }
        d->codec->lowres = 1;
    }
    // Frame threads hand back every picture in order, as one thread does; only the delay
    // before the first grows.
    d->codec->thread_count = 0;
    d->codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    result = avcodec_open2(d->codec, codec, nullptr);
    if (result < 0) {
        free_decoder(d);
        return qt_fail(qt_err_no_codec, std::string("the decoder ") + codec->name + " cannot be opened");
    }
    for (unsigned i = 0; i < d->format->nb_streams; ++i) {
        d->format->streams[i]->discard = int(i) == track->stream_index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    *out = d;
    return 0;
}

// The display index of the sample with the given demuxer stamp, or -1.
int64_t index_of_stamp(const qt_track_rec* track, int64_t stamp)
{
    auto it = std::lower_bound(track->samples.begin(), track->samples.end(), stamp,
                               [](const qt_sample& s, int64_t t) { return s.stream_pts < t; });
    if (it == track->samples.end() || it->stream_pts != stamp) return -1;
    return it - track->samples.begin();
}

// The sample decoding must start from to reach display index `index`: the last key frame at
// or before it in decoding order that is not shown after it (pictures reordered around a key
// frame may depend on the one before).
int64_t start_key(const qt_track_rec* track, int64_t index)
{
    const qt_sample& target = track->samples[size_t(index)];
    for (int64_t pos = target.decode_pos; pos >= 0; --pos) {
        int32_t at = track->decode_order[size_t(pos)];
        const qt_sample& s = track->samples[size_t(at)];
        if (s.key && s.time <= target.time) return at;
    }
    return track->decode_order.empty() ? 0 : track->decode_order.front();
}

// Whether decoding can go on from the last picture to `index` without seeking: forward, and
// the key frame it needs has been given to the decoder already or comes next.
bool can_continue(const qt_video_decoder* d, int64_t index, int64_t key)
{
    if (d->need_seek || d->last_index < 0 || index <= d->last_index) return false;
    // The key frame given already, or the very next packet (a picture that stands alone
    // follows the one before without a seek).
    return d->track->samples[size_t(key)].decode_pos <= d->fed_pos + 1;
}

// The decoding position of a packet of the track, found by its decoding stamp after the
// position `after` (-1 when the table has no such stamp).
int64_t decode_pos_of(const qt_track_rec* track, const AVPacket* packet, int64_t after)
{
    if (packet->dts == AV_NOPTS_VALUE) return -1;
    const std::vector<int32_t>& order = track->decode_order;
    if (after + 1 < int64_t(order.size()) && track->samples[size_t(order[size_t(after + 1)])].stream_dts == packet->dts) {
        return after + 1;
    }
    auto it = std::lower_bound(order.begin(), order.end(), packet->dts, [&](int32_t at, int64_t dts) {
        return track->samples[size_t(at)].stream_dts < dts;
    });
    if (it == order.end() || track->samples[size_t(*it)].stream_dts != packet->dts) return -1;
    return it - order.begin();
}

// Whether a packet is the one the track's table holds at its decoding position. An AVI
// demuxer that meets damaged data searches on for the next chunk and numbers what it finds
// from where it lost count: a picture found there carries the stamp of an earlier one, and
// only its size tells it apart. Other demuxers stamp packets from the file's own tables.
bool picture_packet_as_indexed(const qt_track_rec* track, int64_t pos, const AVPacket* packet)
{
    if (!track->checks_packet_sizes) return true;
    return track->samples[size_t(track->decode_order[size_t(pos)])].size == packet->size;
}

// Demuxers attach an indexed track's palette to its first packet only; a decoder that
// starts after a seek would draw with an all-black palette. The first packet it gets
// therefore carries the track's palette unless it brings one of its own.
// A failure of decoding: its code and text, recorded as the layer's error by the caller's
// thread (decoding may run on the decode-ahead thread, which records nothing).
struct decode_failure {
    int16_t code = 0;
    const char* detail = "";
};

int16_t give_palette(qt_video_decoder* d, AVPacket* packet)
{
    if (!d->palette_due) return 0;
    d->palette_due = false;
    const std::vector<uint32_t>& palette = d->track->palette;
    if (palette.empty() || av_packet_get_side_data(packet, AV_PKT_DATA_PALETTE, nullptr)) return 0;
    uint8_t* data = av_packet_new_side_data(packet, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
    if (!data) return tb_err_memfull;
    memset(data, 0, AVPALETTE_SIZE);
    memcpy(data, palette.data(), std::min<size_t>(palette.size() * 4, AVPALETTE_SIZE));
    return 0;
}

// The decoder starts afresh: the next packet read is the one after decoding position `fed`,
// and the next picture it gives is display index `next` (for tracks counted by output).
void restart_decoding(qt_video_decoder* d, int64_t fed, int64_t next)
{
    avcodec_flush_buffers(d->codec);
    d->need_seek = false;
    d->palette_due = true;
    d->last_index = -1;
    d->fed_pos = fed;
    d->next_output = next;
}

// Back to the first packet of the file. Time 0 is the start to every demuxer (the ASF
// demuxer goes to its first data packet for it, whatever its streams' stamps); a demuxer that
// refuses it is asked for the earliest time.
void seek_to_start(qt_video_decoder* d)
{
    if (av_seek_frame(d->format, d->track->stream_index, 0, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(d->format, d->track->stream_index, INT64_MIN, AVSEEK_FLAG_BACKWARD);
    restart_decoding(d, -1, d->track->decode_order.empty() ? 0 : d->track->decode_order.front());
}

// Decodes until the picture of display index `index` is in `picture` (d->frame or d->ahead).
decode_failure decode_into(qt_video_decoder* d, int64_t index, AVFrame* picture)
{
    const qt_sample& target = d->track->samples[size_t(index)];
    AVStream* stream = d->format->streams[d->track->stream_index];
    // Pictures counted by output are numbered from the start of the stream: decoding goes
    // forward from its first sample.
    int64_t key = d->track->counts_outputs ? d->track->decode_order.front() : start_key(d->track, index);
    // Whether decoding has gone back to the stream's start after a seek that landed late.
    bool from_start = false;
    if (!can_continue(d, index, key)) {
        // Seeking goes by decoding stamps: land on the key frame decoding starts from.
        const qt_sample& from = d->track->samples[size_t(key)];
        int result = av_seek_frame(d->format, d->track->stream_index, from.stream_dts, AVSEEK_FLAG_BACKWARD);
        if (result < 0) av_seek_frame(d->format, d->track->stream_index, INT64_MIN, AVSEEK_FLAG_BACKWARD);
        restart_decoding(d, from.decode_pos - 1, key);
    }
    bool draining = false;
    for (;;) {
        int result = avcodec_receive_frame(d->codec, picture);
        if (result == 0) {
            int64_t stamp = picture->best_effort_timestamp != AV_NOPTS_VALUE ? picture->best_effort_timestamp : picture->pts;
            const bool counted = d->track->counts_outputs;
            int64_t got = counted ? d->next_output++ : index_of_stamp(d->track, stamp);
            if (got >= 0) d->last_index = got;
            if (got == index) return {};
            if (got > index || (!counted && stamp > target.stream_pts)) {
                // A seek by a time stamp can land late in a file whose stream starts at a large
                // stamp (GStreamer's encoders start at 1,000 hours, which an ASF index does
                // not count): once per picture, decoding goes forward from the file's start.
                if (!from_start && !counted) {
                    from_start = true;
                    av_frame_unref(picture);
                    seek_to_start(d);
                    draining = false;
                    continue;
                }
                d->need_seek = true;
                return {qt_err_codec_bad_data, "the decoder skipped the picture asked for"};
            }
            av_frame_unref(picture);
            continue;
        }
        if (result == AVERROR_EOF) {
            d->need_seek = true;
            return {qt_err_end_of_data, "the picture could not be decoded before the end of the track"};
        }
        // A damaged picture is passed over, whichever of the pictures in flight it was (with
        // several decoding threads its error may come out before an earlier good picture): the
        // stamps tell whether it was the one asked for.
        if (result == AVERROR_INVALIDDATA) continue;
        if (result != AVERROR(EAGAIN)) {
            d->need_seek = true;
            return {qt_err_codec_bad_data, "the compressed picture is damaged"};
        }
        if (draining) continue;
        result = av_read_frame(d->format, d->packet);
        if (result < 0) {
            avcodec_send_packet(d->codec, nullptr);
            draining = true;
            continue;
        }
        if (d->packet->stream_index == stream->index) {
            if (int16_t err = give_palette(d, d->packet)) {
                av_packet_unref(d->packet);
                d->need_seek = true;
                return {err, "out of memory"};
            }
            int64_t pos = decode_pos_of(d->track, d->packet, d->fed_pos);
            if (pos >= 0 && !picture_packet_as_indexed(d->track, pos, d->packet)) {
                av_packet_unref(d->packet);
                d->need_seek = true;
                return {qt_err_codec_bad_data, "a picture's data is not where the file's index puts it: the file is damaged"};
            }
            // Unknown packets (after a seek that landed elsewhere) leave the position as it is.
            if (pos >= 0) d->fed_pos = pos;
            // A damaged packet is skipped; the decoder goes on with the next one.
            avcodec_send_packet(d->codec, d->packet);
        }
        av_packet_unref(d->packet);
    }
}

// The decode-ahead thread: decodes each picture asked of it into `ahead`, until told to end.
void decode_ahead_loop(qt_video_decoder* d)
{
    std::unique_lock<std::mutex> lock(d->ahead_lock);
    for (;;) {
        d->ahead_change.wait(lock, [d] { return d->ahead_busy || d->ahead_quit; });
        if (!d->ahead_busy) return;
        const int64_t index = d->ahead_index;
        lock.unlock();
        const bool done = decode_into(d, index, d->ahead).code == 0;
        lock.lock();
        d->ahead_done = done;
        d->ahead_busy = false;
        d->ahead_change.notify_all();
    }
}

// Starts decoding the picture after `index` on the decode-ahead thread, when decoding would
// go on to it without a seek and the decoder has no threads of its own to overlap pictures.
void start_ahead(qt_video_decoder* d, int64_t index)
{
    const int64_t next = index + 1;
    if (next >= int64_t(d->track->samples.size()) || (d->codec->active_thread_type & FF_THREAD_FRAME)) return;
    const int64_t key = d->track->counts_outputs ? d->track->decode_order.front() : start_key(d->track, next);
    if (!can_continue(d, next, key)) return;
    if (!d->ahead && !(d->ahead = av_frame_alloc())) return;
    av_frame_unref(d->ahead);
    if (!d->ahead_thread.joinable()) {
        try {
            d->ahead_thread = std::thread(decode_ahead_loop, d);
        } catch (const std::system_error&) {
            return;  // no thread: the picture is decoded when asked for
        }
    }
    {
        std::lock_guard<std::mutex> lock(d->ahead_lock);
        d->ahead_index = next;
        d->ahead_done = false;
        d->ahead_busy = true;
    }
    d->ahead_change.notify_all();
}

// Decodes until the picture of display index `index` is in d->frame, then starts on the next.
int16_t decode_index(qt_video_decoder* d, int64_t index)
{
    if (d->frame_index == index) return 0;
    join_ahead(d);
    if (d->ahead_index == index) {
        std::swap(d->frame, d->ahead);
        d->ahead_index = -1;
        d->frame_index = index;
        start_ahead(d, index);
        return 0;
    }
    d->ahead_index = -1;
    d->frame_index = -1;
    const decode_failure failure = decode_into(d, index, d->frame);
    if (failure.code) return qt_fail(failure.code, failure.detail);
    d->frame_index = index;
    start_ahead(d, index);
    return 0;
}

// A JPEG (full-range) format's video-range twin; other formats as they are.
AVPixelFormat without_jpeg_range(AVPixelFormat format)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    default: return format;
    }
}

// The first byte of each pixel is the picture's alpha (255 where it has none), so a picture
// with transparency keeps it in the buffer.
int16_t frame_to_argb(qt_video_decoder* d, std::vector<uint8_t>* pixels, int32_t* width, int32_t* height)
{
    AVFrame* f = d->frame;
    // A JPEG format is asked for as its video-range twin with the full range set (see
    // without_jpeg_range): the cached scaler is then kept from one picture to the next.
    const AVPixelFormat format = AVPixelFormat(f->format);
    d->sws = sws_getCachedContext(d->sws, f->width, f->height, without_jpeg_range(format), f->width, f->height,
                                  AV_PIX_FMT_ARGB, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!d->sws) return qt_fail(qt_err_codec, "the decoded picture's pixel format cannot be converted");
    int* table = nullptr;
    int* out_table = nullptr;
    int src_range = 0, dst_range = 0, brightness = 0, contrast = 0, saturation = 0;
    const int wanted_src_range = without_jpeg_range(format) != format ? 1 : 0;
    if (sws_getColorspaceDetails(d->sws, &table, &src_range, &out_table, &dst_range, &brightness, &contrast,
                                 &saturation) >= 0 &&
        src_range != wanted_src_range)
        sws_setColorspaceDetails(d->sws, table, wanted_src_range, out_table, dst_range, brightness, contrast,
                                 saturation);
    try {
        // Every byte is written below; a buffer of the right size is reused as it is.
        pixels->resize(size_t(f->width) * size_t(f->height) * 4);
    } catch (const std::bad_alloc&) {
        return qt_fail(tb_err_memfull, "out of memory");
    }
    uint8_t* planes[4] = {pixels->data(), nullptr, nullptr, nullptr};
    int strides[4] = {f->width * 4, 0, 0, 0};
    sws_scale(d->sws, f->data, f->linesize, 0, f->height, planes, strides);
    *width = f->width;
    *height = f->height;
    return 0;
}

qt_video_decoder* decoder_for(qt_track_rec* track, int16_t* error) { return qt_track_video_decoder(track, false, error); }

// The full-size decoder of the last movie closed. A job reads the pictures of the file its
// source analysis has just read and closed: it takes up that decoder, with the pictures it
// holds and its buffers, instead of opening the file and a decoder again. A decoder of an
// unchanged file gives the same pictures whichever track of it asks, so only the track it
// reads for changes. The first decoder asked for after the close takes it or frees it, so
// no more decoders are alive at once than without it.
std::mutex g_kept_lock;
qt_video_decoder* g_kept = nullptr;

void keep_decoder(qt_video_decoder* d)
{
    if (!d) return;
    // The decode-ahead thread reads the track, which is about to go.
    join_ahead(d);
    d->track = nullptr;
    qt_video_decoder* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_kept_lock);
        old = g_kept;
        g_kept = d;
    }
    free_decoder(old);
}

bool same_track(const qt_video_decoder* d, const qt_track_rec* track, bool half)
{
    qt_file_identity now;
    return d->file.size >= 0 && d->half == half && d->stream_index == track->stream_index &&
           d->sample_count == track->samples.size() && d->path == track->movie->path && identify(d->path, &now) &&
           now == d->file;
}

qt_video_decoder* take_kept_decoder(qt_track_rec* track, bool half)
{
    qt_video_decoder* d = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_kept_lock);
        std::swap(d, g_kept);
    }
    if (!d) return nullptr;
    if (!same_track(d, track, half)) {
        free_decoder(d);
        return nullptr;
    }
    d->track = track;
    return d;
}

}  // namespace

qt_video_decoder* qt_track_video_decoder(qt_track_rec* track, bool half, int16_t* error)
{
    qt_video_decoder*& slot = half ? track->half_decoder : track->decoder;
    if (slot) return slot;
    if ((slot = take_kept_decoder(track, half))) return slot;
    *error = open_decoder(track, half, &slot);
    return slot;
}

int16_t qt_decoder_picture(qt_video_decoder* decoder, int64_t index, const AVFrame** picture)
{
    *picture = nullptr;
    if (index < 0 || size_t(index) >= decoder->track->samples.size()) return qt_fail(qt_err_invalid_sample_num, "no such sample");
    if (int16_t error = decode_index(decoder, index)) return error;
    *picture = decoder->frame;
    return 0;
}

void qt_free_video_decoder(qt_track_rec* track)
{
    keep_decoder(track->decoder);
    track->decoder = nullptr;
    free_decoder(track->half_decoder);
    track->half_decoder = nullptr;
}

int16_t qt_decode_sample_argb(qt_media media, int32_t sample, std::vector<uint8_t>* pixels, int32_t* width,
                              int32_t* height)
{
    if (!media || media->type != qt_video_type) return qt_fail(qt_err_invalid_media, "not a video media");
    if (sample < 1 || size_t(sample) > media->samples.size()) return qt_fail(qt_err_invalid_sample_num, "no such sample");
    int16_t error = 0;
    qt_video_decoder* d = decoder_for(media, &error);
    if (!d) return error;
    error = decode_index(d, sample - 1);
    if (error) return error;
    error = frame_to_argb(d, pixels, width, height);
    if (error == 0) qt_set_error(0);
    return error;
}

int16_t qt_decode_sample_palette(qt_track_rec* track, int32_t sample, std::vector<uint32_t>* palette)
{
    palette->clear();
    if (!track || track->type != qt_video_type) return qt_fail(qt_err_invalid_media, "not a video media");
    if (sample < 1 || size_t(sample) > track->samples.size()) return qt_fail(qt_err_invalid_sample_num, "no such sample");
    int16_t error = 0;
    qt_video_decoder* d = decoder_for(track, &error);
    if (!d) return error;
    error = decode_index(d, sample - 1);
    if (error) return error;
    const AVFrame* f = d->frame;
    if (f->format == AV_PIX_FMT_PAL8 && f->data[1]) {
        const auto* colors = reinterpret_cast<const uint32_t*>(f->data[1]);
        palette->assign(colors, colors + 256);
    }
    qt_set_error(0);
    return 0;
}

namespace {

// The planes are full range (luma 0 to 255, as JPEG keeps it): the framework's colour
// conversion between YUV and RGB works in that range.
AVPixelFormat pixel_format_of(qt_yuv_layout layout)
{
    switch (layout) {
    case qt_yuv_411: return AV_PIX_FMT_YUVJ411P;
    case qt_yuv_420: return AV_PIX_FMT_YUVJ420P;
    default: return AV_PIX_FMT_YUVJ422P;
    }
}

// Whether a decoded picture's samples are full range: a JPEG format, or a range the decoder
// marked.
bool full_range(const AVFrame* f)
{
    const AVPixelFormat p = AVPixelFormat(f->format);
    return p == AV_PIX_FMT_YUVJ411P || p == AV_PIX_FMT_YUVJ420P || p == AV_PIX_FMT_YUVJ422P ||
           p == AV_PIX_FMT_YUVJ444P || p == AV_PIX_FMT_YUVJ440P || f->color_range == AVCOL_RANGE_JPEG;
}

// The video-range format of a full-range layout's planes.
AVPixelFormat video_range_of(AVPixelFormat full)
{
    switch (full) {
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    default: return AV_PIX_FMT_YUV422P;
    }
}

// The decoder's second frame, in the format at the picture's size (remade only when either
// changes).
int16_t second_frame(qt_video_decoder* d, AVPixelFormat format)
{
    const AVFrame* f = d->frame;
    if (!d->yuv && !(d->yuv = av_frame_alloc())) return qt_fail(tb_err_memfull, "out of memory");
    if (d->yuv->width != f->width || d->yuv->height != f->height || d->yuv->format != format) {
        av_frame_unref(d->yuv);
        d->yuv->width = f->width;
        d->yuv->height = f->height;
        d->yuv->format = format;
        if (av_frame_get_buffer(d->yuv, 0) < 0) return qt_fail(tb_err_memfull, "out of memory");
    }
    return 0;
}

// Video-range planes of the layout brought to full range, sample by sample through a table:
// the values the scaler's range conversion gives, at a fraction of its cost (DV, read through
// the fast path, is video range).
int16_t expand_range(qt_video_decoder* d, AVPixelFormat format, const AVFrame** out)
{
    struct tables {
        uint8_t luma[256];
        uint8_t chroma[256];
        tables()
        {
            for (int v = 0; v < 256; ++v) {
                luma[v] = uint8_t(std::clamp(std::lround((v - 16) * 255.0 / 219.0), 0L, 255L));
                chroma[v] = uint8_t(std::clamp(128 + std::lround((v - 128) * 255.0 / 224.0), 0L, 255L));
            }
        }
    };
    static const tables t;
    if (int16_t error = second_frame(d, format)) return error;
    const AVFrame* f = d->frame;
    int chroma_shift_x = 0, chroma_shift_y = 0;
    av_pix_fmt_get_chroma_sub_sample(format, &chroma_shift_x, &chroma_shift_y);
    for (int plane = 0; plane < 3; ++plane) {
        const uint8_t* table = plane == 0 ? t.luma : t.chroma;
        const int width = plane == 0 ? f->width : AV_CEIL_RSHIFT(f->width, chroma_shift_x);
        const int height = plane == 0 ? f->height : AV_CEIL_RSHIFT(f->height, chroma_shift_y);
        for (int y = 0; y < height; ++y) {
            const uint8_t* from = f->data[plane] + ptrdiff_t(y) * f->linesize[plane];
            uint8_t* to = d->yuv->data[plane] + ptrdiff_t(y) * d->yuv->linesize[plane];
            for (int x = 0; x < width; ++x)
                to[x] = table[from[x]];
        }
    }
    *out = d->yuv;
    return 0;
}

// The picture converted to the format, kept in the decoder's second frame.
int16_t convert_picture(qt_video_decoder* d, AVPixelFormat format, const AVFrame** out)
{
    const AVFrame* f = d->frame;
    if (int16_t error = second_frame(d, format)) return error;
    // The scaler is given the formats without their JPEG range (the range is set below): it
    // stores a JPEG format as its video-range twin, so a cached scaler asked again for the
    // JPEG format would never match and be made anew for every picture.
    d->yuv_sws = sws_getCachedContext(d->yuv_sws, f->width, f->height, without_jpeg_range(AVPixelFormat(f->format)),
                                      f->width, f->height, without_jpeg_range(format), SWS_BICUBIC, nullptr, nullptr,
                                      nullptr);
    if (!d->yuv_sws) return qt_fail(qt_err_codec, "the decoded picture's pixel format cannot be converted");
    // The source's range as the decoder marked it (video range unless it says otherwise);
    // the planes given out are full range. A picture already in the layout and range is
    // given out as the decoder left it.
    int* table = nullptr;
    int* out_table = nullptr;
    int src_range = 0, dst_range = 0, brightness = 0, contrast = 0, saturation = 0;
    const int wanted_src_range = full_range(f) ? 1 : 0;
    if (sws_getColorspaceDetails(d->yuv_sws, &table, &src_range, &out_table, &dst_range, &brightness, &contrast,
                                 &saturation) >= 0 &&
        (src_range != wanted_src_range || dst_range != 1))
        sws_setColorspaceDetails(d->yuv_sws, table, wanted_src_range, out_table, 1, brightness, contrast, saturation);
    sws_scale(d->yuv_sws, f->data, f->linesize, 0, f->height, d->yuv->data, d->yuv->linesize);
    *out = d->yuv;
    return 0;
}

}  // namespace

int16_t qt_decode_sample_yuv(qt_media media, int32_t sample, bool half, qt_yuv_layout layout, qt_yuv_planes* out)
{
    *out = qt_yuv_planes{};
    if (!media || media->type != qt_video_type) return qt_fail(qt_err_invalid_media, "not a video media");
    if (sample < 1 || size_t(sample) > media->samples.size()) return qt_fail(qt_err_invalid_sample_num, "no such sample");
    int16_t error = 0;
    qt_video_decoder* d = qt_track_video_decoder(media, half, &error);
    if (!d) return error;
    const AVFrame* picture = nullptr;
    if ((error = qt_decoder_picture(d, sample - 1, &picture))) return error;
    const AVPixelFormat format = pixel_format_of(layout);
    out->decoded_420 = picture->format == AV_PIX_FMT_YUVJ420P || picture->format == AV_PIX_FMT_YUV420P;
    if (picture->format == video_range_of(format) && !full_range(picture))
        error = expand_range(d, format, &picture);
    else if (picture->format != format && !(picture->format == video_range_of(format) && full_range(picture)))
        error = convert_picture(d, format, &picture);
    if (error) return error;
    for (int i = 0; i < 3; ++i) {
        out->data[i] = picture->data[i];
        out->stride[i] = picture->linesize[i];
    }
    out->width = picture->width;
    out->height = picture->height;
    qt_set_error(0);
    return 0;
}

namespace {

// The decoded picture a visual track shows at a movie time, as a new reference; null when
// the track shows nothing there. `error` is set when decoding fails.
AVFrame* track_picture(qt_track_rec* track, int32_t time, int16_t* error)
{
    *error = 0;
    if (time >= qt_track_duration(track)) return nullptr;
    int32_t media_time = qt_track_time_to_media_time(track, time);
    int32_t sample = media_time >= 0 ? qt_media_time_to_sample_num(track, media_time, nullptr, nullptr) : 0;
    if (sample == 0) return nullptr;
    qt_video_decoder* d = decoder_for(track, error);
    if (!d) return nullptr;
    *error = decode_index(d, sample - 1);
    if (*error) return nullptr;
    AVFrame* copy = av_frame_clone(d->frame);
    if (!copy) *error = qt_fail(tb_err_memfull, "out of memory");
    return copy;
}

// The track's rectangle in the movie box: its natural size at the origin.
qt_rect track_box(const qt_track_rec* track)
{
    return qt_rect{0, 0, int16_t((track->height + 0x8000) >> 16), int16_t((track->width + 0x8000) >> 16)};
}

}  // namespace

qt_picture qt_get_movie_pict(qt_movie movie, int32_t time)
{
    qt_track first = qt_movie_ind_track_type(movie, 1, qt_video_type);
    if (!first) {
        qt_fail(qt_err_no_video_track, "the movie has no video track");
        return nullptr;
    }
    if (time < 0 || time > qt_movie_duration(movie)) {
        qt_fail(qt_err_invalid_time, "the time lies outside the movie");
        return nullptr;
    }
    auto* picture = new (std::nothrow) qt_picture_rec;
    if (!picture) {
        qt_fail(tb_err_memfull, "out of memory");
        return nullptr;
    }
    qt_rect box = qt_movie_box(movie);
    picture->width = qt_rect_width(box);
    picture->height = qt_rect_height(box);
    // Enabled visual tracks, back (highest layer) to front; equal layers keep track order,
    // the later track behind.
    std::vector<qt_track_rec*> tracks;
    for (qt_track_rec* track : movie->tracks) {
        if (track->type == qt_video_type && track->enabled) tracks.push_back(track);
    }
    std::stable_sort(tracks.begin(), tracks.end(),
                     [](const qt_track_rec* a, const qt_track_rec* b) { return a->layer < b->layer; });
    std::reverse(tracks.begin(), tracks.end());
    for (qt_track_rec* track : tracks) {
        // The movie's end shows each track's last picture.
        int32_t track_time = time;
        if (time == qt_movie_duration(movie)) track_time = std::max(0, qt_track_duration(track) - 1);
        int16_t error = 0;
        AVFrame* frame = track_picture(track, track_time, &error);
        if (error) {
            delete picture;
            return nullptr;
        }
        if (!frame) continue;
        qt_picture_layer layer;
        layer.frame = frame;
        layer.box = track_box(track);
        if (qt_empty_rect(layer.box)) layer.box = qt_rect{0, 0, int16_t(frame->height), int16_t(frame->width)};
        picture->layers.push_back(layer);
    }
    // Only the front tracks that cover the whole box need drawing.
    for (size_t i = picture->layers.size(); i-- > 0;) {
        const qt_rect& b = picture->layers[i].box;
        if (i > 0 && b.top <= 0 && b.left <= 0 && b.bottom >= box.bottom && b.right >= box.right) {
            for (size_t k = 0; k < i; ++k) av_frame_free(&picture->layers[k].frame);
            picture->layers.erase(picture->layers.begin(), picture->layers.begin() + long(i));
            break;
        }
    }
    qt_set_error(0);
    return picture;
}

qt_picture qt_get_movie_poster_pict(qt_movie movie) { return qt_get_movie_pict(movie, 0); }

qt_rect qt_picture_frame(qt_picture picture)
{
    if (!picture) return qt_rect{0, 0, 0, 0};
    return qt_rect{0, 0, int16_t(picture->height), int16_t(picture->width)};
}

bool qt_picture_covers(qt_picture picture)
{
    if (!picture || picture->layers.empty()) return false;
    const qt_rect& b = picture->layers.front().box;
    return b.top <= 0 && b.left <= 0 && b.bottom >= picture->height && b.right >= picture->width;
}

void qt_draw_picture(qt_picture picture, const qt_rect& dest)
{
    if (!picture || picture->width <= 0 || picture->height <= 0) return;
    int32_t dw = qt_rect_width(dest), dh = qt_rect_height(dest);
    if (!qt_picture_covers(picture)) {
        // What no track covers is white, as a blank picture is.
        qt_rgb_color saved = qt_get_back_color();
        qt_rgb_back_color(qt_rgb_color{0xFFFF, 0xFFFF, 0xFFFF});
        qt_erase_rect(dest);
        qt_rgb_back_color(saved);
    }
    for (const qt_picture_layer& l : picture->layers) {
        // Each track's rectangle maps into the destination as the box maps onto it.
        qt_rect r;
        r.top = int16_t(dest.top + int64_t(l.box.top) * dh / picture->height);
        r.left = int16_t(dest.left + int64_t(l.box.left) * dw / picture->width);
        r.bottom = int16_t(dest.top + int64_t(l.box.bottom) * dh / picture->height);
        r.right = int16_t(dest.left + int64_t(l.box.right) * dw / picture->width);
        qt_draw_frame(l.frame, r);
    }
}

void qt_kill_picture(qt_picture picture) { delete picture; }
