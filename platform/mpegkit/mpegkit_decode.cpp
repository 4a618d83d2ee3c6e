// The kit's decoders: a demuxer over the caller's stdio file, libavcodec's MPEG video decoder
// for pictures and a second demuxer with the sound's decoder, converted to interleaved 16-bit.
#include "platform/mpegkit/mpegkit_decoder.h"
#include "platform/mpegkit/mpegkit_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

// Ticks per second of the times and durations handed to callers. At this scale an int32_t reaches
// about 6.6 hours, and longer values are held at INT32_MAX.
constexpr int32_t kit_scale = 90000;

// One demuxer over a stdio file and the decoder of one of its streams.
struct demux {
    // Owned here rather than by the format context, so close_demux has to free it separately.
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    // Set once the decoder has been told the file ended; a seek clears it so that reading can
    // resume.
    bool flushing = false;
    int64_t start_pts = 0;  // the stream's first time, in its own time base
};

// Also used on a half-opened demux, where some pointers are still null. The format context goes
// before io because it reads through it, and the final reset lets the same object be opened again.
void close_demux(demux& d)
{
    avcodec_free_context(&d.decoder);
    av_packet_free(&d.packet);
    av_frame_free(&d.frame);
    if (d.format)
        avformat_close_input(&d.format);
    mpegkit_avio_free(&d.io);
    d = {};
}

// The substring test accepts libavformat's "mpeg", "mpegts" and "mpegvideo" alike. A bare audio
// stream, which is probed under a name such as "mp3", is refused.
bool is_mpeg_container(const AVFormatContext* f)
{
    const char* name = f->iformat ? f->iformat->name : "";
    return std::strstr(name, "mpeg") != nullptr || std::strcmp(name, "vob") == 0;
}

// Closes whatever d held, then probes the file from its first byte, wherever the caller left the
// position. On failure d is back to its empty state; on success the caller has to close it.
int16_t open_demux(demux& d, std::FILE* file)
{
    close_demux(d);
    std::rewind(file);
    d.io = mpegkit_avio_over(file, false);
    d.format = avformat_alloc_context();
    if (!d.io || !d.format) {
        // The context has not been opened yet, so it is freed directly and cleared before
        // close_demux could treat it as an open input.
        if (d.format)
            avformat_free_context(d.format);
        d.format = nullptr;
        close_demux(d);
        return kit_no_memory;
    }
    d.format->pb = d.io;
    // Tells libavformat that pb belongs to the caller, so closing the input leaves it for
    // close_demux to free.
    d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&d.format, nullptr, nullptr, nullptr) < 0) {
        d.format = nullptr;  // freed by avformat_open_input
        close_demux(d);
        return kit_not_mpeg_file;
    }
    // Reading ahead for stream information matters here: a program stream has no full table of its
    // streams, and describe relies on the sizes, rates and formats found this way.
    if (!is_mpeg_container(d.format) || avformat_find_stream_info(d.format, nullptr) < 0) {
        close_demux(d);
        return kit_not_mpeg_file;
    }
    return 0;
}

// Maps a codec to the audio_kind reported in pt_stream_info. Zero means not handled, and
// first_stream uses that to pass over such streams.
uint8_t audio_kind_of(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_PCM_S16BE:
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_DVD: return 1;
    case AV_CODEC_ID_MP1: return 2;
    case AV_CODEC_ID_MP2: return 3;
    case AV_CODEC_ID_MP3: return 4;
    case AV_CODEC_ID_AC3: return 5;
    default: return 0;
    }
}

// Gives the frame_rate_code of an MPEG sequence header, 1 to 8, or 0 for a rate outside the table.
// Cross-multiplying in 64 bits compares fractions exactly without reducing them: 50/2 matches 25/1
// and gives 3, while 2997/100 is not 30000/1001 and gives 0.
int32_t frame_rate_code_of(AVRational r)
{
    static constexpr int32_t rates[][2] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1},
                                           {50, 1},       {60000, 1001}, {60, 1}};
    if (r.num <= 0 || r.den <= 0)
        return 0;
    for (int i = 0; i < 8; ++i)
        if (int64_t(r.num) * rates[i][1] == int64_t(rates[i][0]) * r.den)
            return i + 1;
    return 0;
}

// Returns the index of the first stream whose codec the kit handles, not merely the first of the
// type, or -1 when there is none.
int first_stream(const AVFormatContext* f, AVMediaType type)
{
    for (unsigned i = 0; i < f->nb_streams; ++i) {
        const AVCodecParameters* p = f->streams[i]->codecpar;
        if (p->codec_type != type)
            continue;
        if (type == AVMEDIA_TYPE_VIDEO &&
            (p->codec_id == AV_CODEC_ID_MPEG1VIDEO || p->codec_id == AV_CODEC_ID_MPEG2VIDEO))
            return int(i);
        if (type == AVMEDIA_TYPE_AUDIO && audio_kind_of(p->codec_id) != 0)
            return int(i);
    }
    return -1;
}

// Fills `info` from the demuxer; a size, rate or channel count outside what the kit handles is
// refused here, before any buffer is made for it.
int16_t describe(const demux& d, pt_stream_info* info)
{
    *info = {};
    info->scale = kit_scale;
    // Libavformat counts duration in microseconds, so 2,000,000 becomes 180,000 ticks. An unknown
    // duration is negative and leaves the field at 0.
    if (d.format->duration > 0) {
        info->duration = int32_t(std::min<int64_t>(av_rescale(d.format->duration, kit_scale, AV_TIME_BASE), INT32_MAX));
        // A duration read from the times of the file's packets comes with the file's true
        // average rate; one guessed from a stated rate does not.
        if (d.format->duration_estimation_method == AVFMT_DURATION_FROM_PTS)
            info->mux_bit_rate = int32_t(std::clamp<int64_t>(d.format->bit_rate, 0, INT32_MAX));
    }
    const int video = first_stream(d.format, AVMEDIA_TYPE_VIDEO);
    const int audio = first_stream(d.format, AVMEDIA_TYPE_AUDIO);
    if (video < 0 && audio < 0)
        return kit_not_mpeg_file;
    if (video >= 0) {
        const AVStream* s = d.format->streams[video];
        const AVCodecParameters* p = s->codecpar;
        if (p->width <= 0 || p->height <= 0 || p->width > ptdec_max_side || p->height > ptdec_max_side)
            return kit_not_mpeg_file;
        const AVPixelFormat pf = AVPixelFormat(p->format);
        // An undetermined pixel format is let through and reported below as 4:2:0.
        if (pf != AV_PIX_FMT_NONE && pf != AV_PIX_FMT_YUV420P && pf != AV_PIX_FMT_YUV422P)
            return kit_incorrect_stream_type;
        info->video_kind = p->codec_id == AV_CODEC_ID_MPEG1VIDEO ? 1 : 2;
        info->width = int16_t(p->width);
        info->height = int16_t(p->height);
        info->frame_rate_code = frame_rate_code_of(s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate);
        // A measured average can miss the table slightly. An average of 2997/100 gives 0, and a
        // stream rate of 30000/1001 then gives code 4.
        if (info->frame_rate_code == 0)
            info->frame_rate_code = frame_rate_code_of(s->r_frame_rate);
        info->video_bit_rate = int32_t(std::clamp<int64_t>(p->bit_rate, 0, INT32_MAX));
        info->chroma_format = pf == AV_PIX_FMT_YUV422P ? 2 : 1;
    }
    if (audio >= 0) {
        const AVCodecParameters* p = d.format->streams[audio]->codecpar;
        const int channels = p->ch_layout.nb_channels;
        if (p->sample_rate <= 0 || p->sample_rate > ptdec_max_sample_rate || channels <= 0 ||
            channels > ptdec_max_channels)
            return kit_not_mpeg_file;
        info->audio_kind = audio_kind_of(p->codec_id);
        info->sample_rate = p->sample_rate;
        info->channels = int16_t(channels);
        // Kilobits per second, unlike the video rate above, which stays in bits: 224,000 is stored
        // as 224.
        info->audio_bit_rate = int32_t(std::clamp<int64_t>(p->bit_rate / 1000, 0, INT32_MAX));
    }
    return 0;
}

// Expects a demux that open_demux has filled. A failure can leave d partly set up, so callers
// follow it with close_demux.
int16_t open_decoder(demux& d, int stream)
{
    d.stream = stream;
    const AVStream* s = d.format->streams[stream];
    const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
    if (!codec)
        return kit_incorrect_stream_type;
    d.decoder = avcodec_alloc_context3(codec);
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    if (!d.decoder || !d.packet || !d.frame)
        return kit_no_memory;
    if (avcodec_parameters_to_context(d.decoder, s->codecpar) < 0)
        return kit_no_memory;
    d.decoder->thread_count = 1;
    // Gives the decoder the unit of the packet times, which the frame times read by picture_time
    // derive from.
    d.decoder->pkt_timebase = s->time_base;
    if (avcodec_open2(d.decoder, codec, nullptr) < 0)
        return kit_incorrect_stream_type;
    // Streams often start at a non-zero time; this origin is subtracted from picture times and
    // added to seek targets.
    d.start_pts = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
    return 0;
}

// The next decoded frame of the demuxer's stream: 1 a frame, 0 the end, < 0 an error.
int next_frame(demux& d)
{
    // Asks the decoder first and feeds it one packet when it wants more, since several packets may
    // go in before a picture comes out. The result stays in d.frame until the next call.
    for (;;) {
        const int r = avcodec_receive_frame(d.decoder, d.frame);
        if (r == 0)
            return 1;
        if (r == AVERROR_EOF)
            return 0;
        if (r != AVERROR(EAGAIN))
            return -1;
        // The end was already signalled, so there is nothing left to feed and going on would read
        // past the end again.
        if (d.flushing)
            return 0;
        for (;;) {
            const int read = av_read_frame(d.format, d.packet);
            // A read error is treated like the end of the file. The null packet makes the decoder
            // give up the frames it still holds, which the outer loop then returns one at a time.
            if (read < 0) {
                d.flushing = true;
                avcodec_send_packet(d.decoder, nullptr);
                break;
            }
            // Dropping other streams' packets costs the other side nothing, because pictures and
            // sound each read through a demuxer of their own.
            if (d.packet->stream_index != d.stream) {
                av_packet_unref(d.packet);
                continue;
            }
            const int sent = avcodec_send_packet(d.decoder, d.packet);
            av_packet_unref(d.packet);
            // A damaged packet is skipped as players do; the next one may decode.
            if (sent < 0 && sent != AVERROR_INVALIDDATA)
                return -1;
            break;
        }
    }
}

// The video side.
struct video_side {
    demux d;
    // The description taken at opening. Copies are sized by it, not by the current frame, so a
    // change of size within the stream cannot write beyond the caller's planes.
    pt_stream_info info{};
    bool pending = false;  // a picture decoded by the seek, delivered by the next ptdec_next
};
video_side g_video_dec;

// Writes rows packed at the plane's own width, one at a time because the decoder's rows may be
// padded. A 352 x 240 picture in 4:2:0 fills 352 x 240 and twice 176 x 120; in 4:2:2 the chroma
// planes keep all 240 rows.
void copy_picture(const AVFrame* f, const pt_stream_info& info, uint8_t* const planes[3])
{
    const int w = info.width, h = info.height;
    // Odd sizes round up, so a width of 353 has 177 chroma samples a row.
    const int cw = (w + 1) / 2, ch = info.chroma_format == 2 ? h : (h + 1) / 2;
    for (int p = 0; p < 3; ++p) {
        const int pw = p == 0 ? w : cw, ph = p == 0 ? h : ch;
        // The decoder's picture may be smaller than the sequence header said (a damaged
        // stream): what it lacks stays as it was.
        const int fw = std::min(pw, p == 0 ? f->width : AV_CEIL_RSHIFT(f->width, 1));
        const int fh = std::min(ph, p == 0 ? f->height : (ch == h ? f->height : AV_CEIL_RSHIFT(f->height, 1)));
        for (int y = 0; y < fh; ++y)
            std::memcpy(planes[p] + size_t(y) * pw, f->data[p] + size_t(y) * f->linesize[p], size_t(fw));
    }
}

// Time since the stream's start in kit ticks. With a 1/90000 time base, a start of 45,000 and a
// picture at 48,003 the result is 3,003, one frame at 30000/1001. Times before the start become 0,
// as does a picture without a time.
int32_t picture_time(const demux& d, const AVFrame* f)
{
    const int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    if (pts == AV_NOPTS_VALUE)
        return 0;
    const int64_t t = av_rescale_q(pts - d.start_pts, d.format->streams[d.stream]->time_base, {1, kit_scale});
    return int32_t(std::clamp<int64_t>(t, 0, INT32_MAX));
}

// The audio side.
struct audio_side {
    demux d;
    // Made from the first decoded block, when the decoder's sample format and layout are known.
    SwrContext* convert = nullptr;
    std::vector<int16_t> waiting;  // converted samples not yet delivered
    // Index of the first undelivered value. It equals waiting.size() when nothing is left, and
    // moving it spares shifting the vector on each delivery.
    size_t waiting_from = 0;
    int channels = 0;
};
audio_side g_audio_dec;

// Appends the decoded block to waiting as interleaved 16-bit values. A return of 0 does not
// promise new samples, which is why ptaud_next calls it in a loop.
int16_t convert_block(audio_side& a)
{
    const AVFrame* f = a.d.frame;
    if (f->ch_layout.nb_channels != a.channels || f->nb_samples <= 0)
        return 0;  // a block of another layout is left out rather than misread
    if (!a.convert) {
        // This libswresample takes the layouts as non-const; it only reads them.
        AVChannelLayout* layout = const_cast<AVChannelLayout*>(&f->ch_layout);
        if (swr_alloc_set_opts2(&a.convert, layout, AV_SAMPLE_FMT_S16, f->sample_rate, layout,
                                AVSampleFormat(f->format), f->sample_rate, 0, nullptr) < 0 ||
            swr_init(a.convert) < 0)
            return kit_no_memory;
    }
    const int room = swr_get_out_samples(a.convert, f->nb_samples);
    if (room < 0)
        return kit_parameter_error;
    // Delivered values are dropped before the append position is taken, since erasing afterwards
    // would shift it.
    a.waiting.erase(a.waiting.begin(), a.waiting.begin() + ptrdiff_t(a.waiting_from));
    a.waiting_from = 0;
    const size_t at = a.waiting.size();
    a.waiting.resize(at + size_t(room) * size_t(a.channels));
    // Taken after the resize, which may move the vector's storage.
    uint8_t* out = reinterpret_cast<uint8_t*>(a.waiting.data() + at);
    const int n = swr_convert(a.convert, &out, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    if (n < 0)
        return kit_parameter_error;
    // Room was an upper bound, so the tail that was not written is cut off; otherwise zeros would
    // be delivered as sound.
    a.waiting.resize(at + size_t(n) * size_t(a.channels));
    return 0;
}

}  // namespace

// Opens the file for decoding in place of the one open before, or with analysis set just describes
// it. A failed open leaves no decoder behind. The file must stay open while pictures are read from
// it.
int16_t ptdec_open(std::FILE* file, pt_stream_info* info, bool analysis)
{
    if (!file || !info)
        return kit_parameter_error;
    // An analysis reads on a demuxer of its own: another file's open decoding goes on.
    if (analysis) {
        demux d;
        int16_t error = open_demux(d, file);
        if (!error)
            error = describe(d, info);
        close_demux(d);
        return error;
    }
    video_side& v = g_video_dec;
    v.pending = false;
    if (int16_t error = open_demux(v.d, file))
        return error;
    if (int16_t error = describe(v.d, info)) {
        close_demux(v.d);
        return error;
    }
    v.info = *info;
    const int stream = first_stream(v.d.format, AVMEDIA_TYPE_VIDEO);
    // A file with sound alone still succeeds and fills info. With no decoder left open, ptdec_next
    // then reports the end and ptdec_seek an error.
    if (stream < 0) {
        close_demux(v.d);
        return 0;
    }
    if (int16_t error = open_decoder(v.d, stream)) {
        close_demux(v.d);
        return error;
    }
    return 0;
}

// Delivers the next picture into planes the caller has sized from the opening's info. The flag
// becomes true just when 0 is returned; on the end or an error the planes are untouched.
int16_t ptdec_next(bool* delivered, uint8_t* const planes[3])
{
    video_side& v = g_video_dec;
    *delivered = false;
    if (!v.d.decoder)
        return kit_eof_reached;
    // After a seek the picture is already in the frame, and decoding again here would lose it.
    if (!v.pending) {
        const int r = next_frame(v.d);
        if (r < 0)
            return kit_cannot_read;
        if (r == 0)
            return kit_eof_reached;
    }
    v.pending = false;
    copy_picture(v.d.frame, v.info, planes);
    *delivered = true;
    return 0;
}

// Moves to a target in kit ticks from the stream's start and reports the time of the picture it
// landed on. When the position could not be moved it returns 0 with reached at 0, and decoding
// carries on from where it was.
int16_t ptdec_seek(int32_t target, int32_t* reached)
{
    video_side& v = g_video_dec;
    *reached = 0;
    if (!v.d.decoder)
        return kit_seek_error;
    // An elementary stream carries no times to seek by: not moved, decoding goes forward.
    if (v.d.format->iformat->flags & AVFMT_NOTIMESTAMPS || std::strcmp(v.d.format->iformat->name, "mpegvideo") == 0)
        return 0;
    const AVStream* s = v.d.format->streams[v.d.stream];
    // With a 1/90000 time base and a start of 45,000, a target of 180,000 (two seconds) asks for
    // 225,000. The backward flag lands at or before that point, so the caller can decode forward
    // to the exact picture.
    const int64_t ts = v.d.start_pts + av_rescale_q(std::max(0, target), {1, kit_scale}, s->time_base);
    if (av_seek_frame(v.d.format, v.d.stream, ts, AVSEEK_FLAG_BACKWARD) < 0)
        return 0;  // not moved: the caller decodes from where it is
    // Discards reference pictures from the old position and takes the decoder out of its drained
    // state, so a seek also works after the end was reached.
    avcodec_flush_buffers(v.d.decoder);
    v.d.flushing = false;
    v.pending = false;
    // The first picture after the seek tells where it landed; it is kept for ptdec_next.
    const int r = next_frame(v.d);
    if (r < 0)
        return kit_cannot_read;
    if (r == 0)
        return kit_eof_reached;
    v.pending = true;
    *reached = picture_time(v.d, v.d.frame);
    return 0;
}

int16_t ptdec_close()
{
    g_video_dec.pending = false;
    close_demux(g_video_dec.d);
    return 0;
}

// Closes the previous sound first, even when the arguments are then refused. On success samples
// are ready to be pulled with ptaud_next.
int16_t ptaud_open(std::FILE* file, const pt_stream_info* info)
{
    audio_side& a = g_audio_dec;
    ptaud_close();
    if (!file || !info || info->channels <= 0)
        return kit_parameter_error;
    if (int16_t error = open_demux(a.d, file))
        return error;
    const int stream = first_stream(a.d.format, AVMEDIA_TYPE_AUDIO);
    // The channel count must agree with the info passed in, because samples are interleaved and
    // counted by that number.
    if (stream < 0 || a.d.format->streams[stream]->codecpar->ch_layout.nb_channels != info->channels) {
        close_demux(a.d);
        return kit_not_mpeg_file;
    }
    a.channels = info->channels;
    if (int16_t error = open_decoder(a.d, stream)) {
        close_demux(a.d);
        return error;
    }
    return 0;
}

// Room and delivered count 16-bit values, not sample frames. With stereo, 2,304 values waiting and
// a room of 1,001, it hands out 500 frames, which is 1,000 values, and keeps 1,304 for the next
// call.
int16_t ptaud_next(int16_t* out, int32_t room, int32_t* delivered)
{
    audio_side& a = g_audio_dec;
    *delivered = 0;
    if (!a.d.decoder || room <= 0)
        return a.d.decoder ? int16_t(0) : int16_t(kit_eof_reached);
    // Decodes just when nothing is waiting, and repeats because a skipped block adds no samples.
    while (a.waiting.size() == a.waiting_from) {
        const int r = next_frame(a.d);
        if (r < 0)
            return kit_cannot_read;
        if (r == 0)
            return kit_eof_reached;
        if (int16_t error = convert_block(a))
            return error;
    }
    // Whole sample frames only, never more than the room.
    const size_t frames = std::min<size_t>((a.waiting.size() - a.waiting_from) / size_t(a.channels),
                                           size_t(room) / size_t(a.channels));
    const size_t n = frames * size_t(a.channels);
    std::memcpy(out, a.waiting.data() + a.waiting_from, n * sizeof(int16_t));
    a.waiting_from += n;
    *delivered = int32_t(n);
    return 0;
}

// Run by ptaud_open as well, so samples left from one file cannot come out at the start of the
// next.
int16_t ptaud_close()
{
    audio_side& a = g_audio_dec;
    swr_free(&a.convert);
    close_demux(a.d);
    a.waiting.clear();
    a.waiting_from = 0;
    a.channels = 0;
    return 0;
}
