// The compression and file side of the AVI services: one video encoder per stream, one sound
// converter writing a WAVE file, and up to five AVI files written by libavformat's avi muxer.
// An AVI file's header is written with its first frame or sound, so the streams set up by
// then (video, and sound for stream 0) are the file's streams.
#include "platform/support/support_avi.h"
#include "platform/support/support_avi_internal.h"

#include "platform/toolbox/tb_byte_order.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Joins two lifetimes: the AVI file (released by free_file) and its compression (released by
// free_video). They end separately, so the encoders can be torn down while the file still waits
// for its index.
struct video_stream {
    bool created = false;
    std::string path;
    uint32_t fourcc = 0;
    AVFormatContext* file = nullptr;
    // Set once the header is written; from then on the file's set of streams is fixed.
    bool header = false;
    // -1 while the file has no such stream, which the writers test before using it.
    int video_index = -1;
    int audio_index = -1;
    // Compression.
    AVCodecContext* encoder = nullptr;
    // Opened by the first AVI_decompress_sequence_frame, as many streams may not need it.
    AVCodecContext* decoder = nullptr;
    SwsContext* to_encoder = nullptr;
    SwsContext* from_decoder = nullptr;
    // One picture buffer in the encoder's format, refilled for each frame.
    AVFrame* frame = nullptr;
    // The packet of the latest compression, empty when the encoder gave none. Size, key state,
    // decoding and file writing all work from it.
    AVPacket* last = nullptr;
    // The caller's memory, neither copied nor freed here. It has to stay valid as long as frames
    // are compressed, since each one is read from this address.
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bit_count = 0;
    // Time stamps for the encoder, while frames_out stamps the packets in the file.
    // AVI_media_out_create resets both; setting up or restarting an encoder does not.
    int64_t frames_in = 0;
    int64_t frames_out = 0;
    // What the encoder is opened with again when it restarts.
    const avi_video_codec* entry = nullptr;
    float fps = 0.0f;
    int32_t key_frequency = 0;
    int32_t quality = 0;
    int32_t data_rate = 0;
    // The encoder ignores a frame's request for a key frame: it restarts instead.
    bool restarts_for_key = false;
};

// A wave context that is not null marks a running converter. The facts of the finished file
// outlive it and stay until the next set-up, attach or detach.
struct sound_converter {
    AVCodecContext* encoder = nullptr;
    AVFormatContext* wave = nullptr;
    std::string path;
    int32_t channels = 0;
    int32_t rate = 0;
    // Interleaved samples not yet sent to the encoder, kept from call to call because many codecs
    // take only whole frames.
    std::vector<int16_t> pending;
    // Packets owned here from encoding until AVI_acompress_out_write writes and frees them.
    std::vector<AVPacket*> made;
    int64_t samples_in = 0;   // sample frames given, padding not counted
    int64_t samples_out = 0;  // sample frames sent to the encoder
    // Bytes of packets handled by the latest AVI_acompress_out_write.
    int32_t written = 0;
    bool flushed = false;
    float ratio = 0.0f;
    // The finished WAVE file.
    int32_t data_total = 0;
    int32_t data_offset = 0;
    uint32_t fact_samples = 0;  // the 'fact' chunk's sample frames, 0 without one
    AVI_wave_format format;
};

video_stream g_streams[avi_stream_max];
sound_converter g_sound;

bool stream_number_ok(int32_t n) { return n >= 0 && n < avi_stream_max; }

AVPixelFormat input_format(int32_t bit_count) { return bit_count == 16 ? AV_PIX_FMT_RGB555LE : AV_PIX_FMT_BGR0; }

// The encoder's picture format: the input's own when it takes it, else its first.
AVPixelFormat encoder_format(const AVCodec* codec, const avi_video_codec& entry, int32_t height)
{
    if (entry.dv)
        return height == 576 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P;
    if (!codec->pix_fmts)
        return AV_PIX_FMT_YUV420P;
    // The wanted formats form the outer loop, so this order decides and not the encoder's own. The
    // encoder's list ends with AV_PIX_FMT_NONE.
    for (AVPixelFormat wanted : {AV_PIX_FMT_BGRA, AV_PIX_FMT_RGB24, AV_PIX_FMT_RGB555LE})
        for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
            if (*p == wanted)
                return wanted;
    return codec->pix_fmts[0];
}

void free_video(video_stream& s)
{
    avcodec_free_context(&s.encoder);
    avcodec_free_context(&s.decoder);
    // sws_freeContext takes the pointer by value and cannot clear it, unlike the calls around it,
    // so both scalers are set to null by hand. That makes a second free_video harmless.
    sws_freeContext(s.to_encoder);
    sws_freeContext(s.from_decoder);
    s.to_encoder = nullptr;
    s.from_decoder = nullptr;
    av_frame_free(&s.frame);
    av_packet_free(&s.last);
    s.pixels = nullptr;
}

void free_file(video_stream& s)
{
    // avformat_free_context does not close the output, so that comes first. No index is written
    // here; AVI_media_out_finish does that before it calls this.
    if (s.file) {
        if (s.file->pb)
            avio_closep(&s.file->pb);
        avformat_free_context(s.file);
        s.file = nullptr;
    }
    s.header = false;
    s.video_index = -1;
    s.audio_index = -1;
    s.created = false;
}

void free_sound_packets()
{
    for (AVPacket* p : g_sound.made)
        av_packet_free(&p);
    // av_packet_free clears only the loop's copy of each pointer; the list itself has to be
    // emptied so no freed packet is met again.
    g_sound.made.clear();
}

void free_sound()
{
    // Leaves the path and the facts of a finished file alone; AVI_acompress_setup resets those by
    // assigning a fresh converter.
    free_sound_packets();
    avcodec_free_context(&g_sound.encoder);
    if (g_sound.wave) {
        if (g_sound.wave->pb)
            avio_closep(&g_sound.wave->pb);
        avformat_free_context(g_sound.wave);
        g_sound.wave = nullptr;
    }
    g_sound.pending.clear();
}

// Writes the AVI header with the streams set up by now.
bool ensure_header(int32_t n)
{
    video_stream& s = g_streams[n];
    // Called before each frame or sound is written and again at the end, so all calls after the
    // first success return here.
    if (s.header)
        return true;
    if (!s.created)
        return false;
    if (avformat_alloc_output_context2(&s.file, nullptr, "avi", s.path.c_str()) < 0 || !s.file)
        return false;
    if (s.encoder) {
        AVStream* st = avformat_new_stream(s.file, nullptr);
        if (!st || avcodec_parameters_from_context(st->codecpar, s.encoder) < 0)
            return false;
        // Stores the FourCC the caller asked for instead of the tag taken over from the encoder.
        st->codecpar->codec_tag = s.fourcc;
        st->time_base = s.encoder->time_base;
        // The frame rate is the time base turned over: 1001/30000 seconds a frame is 30000/1001
        // frames a second.
        st->avg_frame_rate = av_inv_q(s.encoder->time_base);
        s.video_index = st->index;
    }
    // Sound joins only if its encoder is open at this moment; a converter set up later writes to
    // its WAVE file alone.
    if (n == 0 && g_sound.encoder) {
        AVStream* st = avformat_new_stream(s.file, nullptr);
        if (!st || avcodec_parameters_from_context(st->codecpar, g_sound.encoder) < 0)
            return false;
        st->time_base = AVRational{1, g_sound.rate};
        s.audio_index = st->index;
    }
    // With neither encoder open there is nothing to describe, so finishing such a stream reports
    // failure.
    if (s.file->nb_streams == 0)
        return false;
    if (avio_open(&s.file->pb, s.path.c_str(), AVIO_FLAG_WRITE) < 0)
        return false;
    if (avformat_write_header(s.file, nullptr) < 0)
        return false;
    s.header = true;
    return true;
}

bool write_packet(AVFormatContext* file, int index, const AVPacket* packet, AVRational from)
{
    // av_interleaved_write_frame takes over the reference it is given. A clone leaves the caller's
    // packet intact, which matters for sound, where the same packet goes to both the WAVE and the
    // AVI file.
    AVPacket* copy = av_packet_clone(packet);
    if (!copy)
        return false;
    copy->stream_index = index;
    // The muxer may choose its own time base when it writes the header, so stamps are converted
    // and not copied: 44100 in units of 1/44100 becomes 1000 in units of 1/1000.
    av_packet_rescale_ts(copy, from, file->streams[index]->time_base);
    const int rc = av_interleaved_write_frame(file, copy);
    av_packet_free(&copy);
    return rc >= 0;
}

// Quality 0..1024 as a fixed quantiser (1024 asks for none).
void apply_quality(AVCodecContext* c, int32_t quality)
{
    if (quality >= 1024 || quality < 0)
        return;
    // Higher quality means a smaller quantiser: 0 gives 2 + 29 = 31, 512 gives 2 + 14 = 16, and
    // 1023 gives 2. The encoder expects the value scaled by FF_QP2LAMBDA.
    const int q = 2 + (1024 - quality) * 29 / 1024;
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = q * FF_QP2LAMBDA;
}

AVRational frame_time_base(const avi_video_codec& entry, float fps, int32_t height)
{
    // DV runs at fixed rates, so the requested one is ignored. Otherwise 25 frames a second
    // becomes 25/1 and, turned over, a time base of 1/25.
    if (entry.dv)
        return height == 576 ? AVRational{1, 25} : AVRational{1001, 30000};
    return av_inv_q(av_d2q(fps, 1001000));
}

// Opens the stream's encoder with its settings: at the start, and again when it restarts.
bool open_encoder_context(video_stream& s)
{
    const avi_video_codec& entry = *s.entry;
    const AVCodec* codec = avcodec_find_encoder_by_name(entry.encoder);
    if (!codec)
        return false;
    // A restart throws the old context away, and with it the reference pictures, which is why the
    // next frame has to be a key frame.
    avcodec_free_context(&s.encoder);
    s.encoder = avcodec_alloc_context3(codec);
    if (!s.encoder)
        return false;
    AVCodecContext* c = s.encoder;
    c->width = s.width;
    c->height = s.height;
    c->pix_fmt = encoder_format(codec, entry, s.height);
    c->time_base = frame_time_base(entry, s.fps, s.height);
    c->framerate = av_inv_q(c->time_base);
    // Without a requested distance a key frame comes at least every 300 frames.
    c->gop_size = s.key_frequency > 0 ? s.key_frequency : 300;
    // Without B-frames packets leave in picture order; AVI_video_out_write_frame relies on it when
    // it gives each packet the same decoding and display time.
    c->max_b_frames = 0;
    c->thread_count = 1;
    // A data rate wins over quality where the codec takes one; it arrives in bytes per second and
    // is set in bits. With a rate of 0 the quality applies.
    if (entry.data_rate && s.data_rate > 0)
        c->bit_rate = int64_t(s.data_rate) * 8;
    else if (entry.quality)
        apply_quality(c, s.quality);
    // These formats carry full-range samples, so the colour range is set to match.
    if (c->pix_fmt == AV_PIX_FMT_YUVJ420P || c->pix_fmt == AV_PIX_FMT_YUVJ422P)
        c->color_range = AVCOL_RANGE_JPEG;
    return avcodec_open2(c, codec, nullptr) >= 0;
}

bool open_video_encoder(video_stream& s, const avi_video_codec& entry, float fps, int32_t key_frequency,
                        int32_t quality, int32_t data_rate)
{
    // The settings are kept in the stream because open_encoder_context reads them from there, now
    // and at each restart.
    s.entry = &entry;
    s.fps = fps;
    s.key_frequency = key_frequency;
    s.quality = quality;
    s.data_rate = data_rate;
    s.restarts_for_key = false;
    if (!open_encoder_context(s))
        return false;
    AVCodecContext* c = s.encoder;
    s.frame = av_frame_alloc();
    s.last = av_packet_alloc();
    if (!s.frame || !s.last)
        return false;
    // Laid out once from the encoder's format. A restart chooses the same format from the same
    // settings, so this buffer and the scaler below remain usable.
    s.frame->format = c->pix_fmt;
    s.frame->width = c->width;
    s.frame->height = c->height;
    if (av_frame_get_buffer(s.frame, 0) < 0)
        return false;
    // Source and target have the same size, so this converts only the pixel format.
    s.to_encoder = sws_getContext(s.width, s.height, input_format(s.bit_count), s.width, s.height, c->pix_fmt,
                                  SWS_BICUBIC, nullptr, nullptr, nullptr);
    return s.to_encoder != nullptr;
}

bool open_video_decoder(video_stream& s)
{
    const AVCodec* codec = avcodec_find_decoder(s.encoder->codec_id);
    if (!codec)
        return false;
    s.decoder = avcodec_alloc_context3(codec);
    if (!s.decoder)
        return false;
    s.decoder->width = s.width;
    s.decoder->height = s.height;
    // Some codecs share a decoder that tells variants apart by this tag.
    s.decoder->codec_tag = s.fourcc;
    if (s.encoder->extradata_size > 0) {
        // The decoder context frees its extradata with libavutil's allocator, so it must come from
        // there. The zeroed padding behind it is required because bit readers may read past the
        // end.
        s.decoder->extradata = static_cast<uint8_t*>(av_mallocz(size_t(s.encoder->extradata_size) +
                                                                AV_INPUT_BUFFER_PADDING_SIZE));
        if (!s.decoder->extradata)
            return false;
        std::memcpy(s.decoder->extradata, s.encoder->extradata, size_t(s.encoder->extradata_size));
        s.decoder->extradata_size = s.encoder->extradata_size;
    }
    s.decoder->thread_count = 1;
    return avcodec_open2(s.decoder, codec, nullptr) >= 0;
}

// Bottom-up rows: the first row in memory is the picture's last.
void bottom_up(uint8_t* base, int32_t row_bytes, int32_t height, uint8_t* planes[4], int strides[4])
{
    // Starts at the last row in memory and steps back with a negative stride. For 640 by 480 at 32
    // bits a row is 2560 bytes, so the top row lies at 2560 * 479 = 1226240.
    planes[0] = base + int64_t(row_bytes) * (height - 1);
    strides[0] = -row_bytes;
    planes[1] = planes[2] = planes[3] = nullptr;
    strides[1] = strides[2] = strides[3] = 0;
}

// Rows are taken as packed, with nothing added at their end: 640 pixels at 16 bits are 1280 bytes.
int32_t row_bytes_of(const video_stream& s) { return s.width * (s.bit_count / 8); }

// Hands the frame to the encoder and takes the packet it gives back into `last`.
int send_and_receive(video_stream& s)
{
    // Emptying the packet first means that after a failure, or when the encoder holds the frame
    // back, its size is 0 and the previous packet cannot be taken for this one.
    av_packet_unref(s.last);
    if (avcodec_send_frame(s.encoder, s.frame) < 0)
        return AVERROR(EINVAL);
    return avcodec_receive_packet(s.encoder, s.last);
}

// Sample conversion from interleaved 16-bit input into the encoder's sample layout.
void fill_audio_frame(AVFrame* frame, const int16_t* in, int32_t frames, int32_t channels)
{
    // Planar formats (ending in P) have one buffer per channel, the others one interleaved buffer.
    // A format without a case here leaves the silence that encode_sound_frame put in.
    const AVSampleFormat fmt = AVSampleFormat(frame->format);
    for (int32_t i = 0; i < frames; ++i) {
        for (int32_t c = 0; c < channels; ++c) {
            const int16_t v = in[i * channels + c];
            switch (fmt) {
            case AV_SAMPLE_FMT_S16:
                reinterpret_cast<int16_t*>(frame->data[0])[i * channels + c] = v;
                break;
            case AV_SAMPLE_FMT_S16P:
                reinterpret_cast<int16_t*>(frame->data[c])[i] = v;
                break;
            case AV_SAMPLE_FMT_S32P:
                // Scales to the full 32-bit range: -32768 becomes -2147483648.
                reinterpret_cast<int32_t*>(frame->data[c])[i] = int32_t(v) * 65536;
                break;
            case AV_SAMPLE_FMT_FLTP:
                // Maps to -1.0 up to just below 1.0; 16384 becomes 0.5.
                reinterpret_cast<float*>(frame->data[c])[i] = float(v) / 32768.0f;
                break;
            case AV_SAMPLE_FMT_FLT:
                reinterpret_cast<float*>(frame->data[0])[i * channels + c] = float(v) / 32768.0f;
                break;
            case AV_SAMPLE_FMT_U8:
                // Keeps the upper byte and moves the zero point to 128: -32768 gives 0, 0 gives
                // 128 and 32767 gives 255.
                frame->data[0][i * channels + c] = uint8_t((v >> 8) + 128);
                break;
            default:
                break;
            }
        }
    }
}

bool collect_sound_packets()
{
    for (;;) {
        AVPacket* packet = av_packet_alloc();
        if (!packet)
            return false;
        // One frame may yield no packet or several, so packets are taken until the encoder wants
        // more input (EAGAIN) or is drained (EOF). Both are the normal end; other codes are
        // failures.
        const int rc = avcodec_receive_packet(g_sound.encoder, packet);
        if (rc < 0) {
            av_packet_free(&packet);
            return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF;
        }
        g_sound.made.push_back(packet);
    }
}

bool encode_sound_frame(const int16_t* in, int32_t frames, int32_t frame_samples)
{
    AVCodecContext* c = g_sound.encoder;
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return false;
    frame->format = c->sample_fmt;
    frame->nb_samples = frame_samples;
    frame->sample_rate = c->sample_rate;
    if (av_channel_layout_copy(&frame->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return false;
    }
    // The whole frame is silenced before the samples go in, so when frames is less than
    // frame_samples the tail is the padding.
    av_samples_set_silence(frame->data, 0, frame_samples, g_sound.channels, c->sample_fmt);
    fill_audio_frame(frame, in, frames, g_sound.channels);
    // Stamps count sample frames, padding included, which fits the 1/rate time base used when the
    // packets are written.
    frame->pts = g_sound.samples_out;
    g_sound.samples_out += frame_samples;
    const int rc = avcodec_send_frame(c, frame);
    av_frame_free(&frame);
    return rc >= 0 && collect_sound_packets();
}

// Encodes the whole frames held; with `flush`, the rest too (padded with silence where the
// codec takes only whole frames) and drains the encoder.
bool encode_pending(bool flush)
{
    AVCodecContext* c = g_sound.encoder;
    const int32_t ch = g_sound.channels;
    int32_t held = int32_t(g_sound.pending.size() / size_t(ch));
    // A frame size of 0 means the codec takes any length, so all that is held goes out as one
    // frame. The 1 for an empty buffer keeps the loop below from running forever on a step of 0.
    const int32_t fs = c->frame_size > 0 ? c->frame_size : (held > 0 ? held : 1);
    int32_t done = 0;
    // With frames of 1152 and 3000 held, two go out and 696 sample frames wait for the next call.
    // A flush sends those too, with 456 of silence added if the codec needs a full frame.
    while (held - done >= fs) {
        if (!encode_sound_frame(g_sound.pending.data() + size_t(done) * ch, fs, fs))
            return false;
        done += fs;
    }
    if (flush && held > done) {
        const int32_t rest = held - done;
        const bool small_ok = c->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
        if (!encode_sound_frame(g_sound.pending.data() + size_t(done) * ch, rest,
                                small_ok || c->frame_size == 0 ? rest : fs))
            return false;
        done = held;
    }
    g_sound.pending.erase(g_sound.pending.begin(), g_sound.pending.begin() + ptrdiff_t(done) * ch);
    // Sending a null frame starts draining, after which the encoder takes no more sound, so this
    // is done once per set-up.
    if (flush && !g_sound.flushed) {
        g_sound.flushed = true;
        if (avcodec_send_frame(c, nullptr) < 0)
            return false;
        return collect_sound_packets();
    }
    return true;
}

// Reads the "fmt ", "fact" and "data" chunks of the finished WAVE file.
bool read_wave_facts(const std::string& path)
{
    // Old facts go first, so a file that cannot be opened does not leave those of another behind.
    g_sound.format = AVI_wave_format();
    g_sound.fact_samples = 0;
    g_sound.data_total = 0;
    g_sound.data_offset = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    uint8_t head[12];
    bool ok = std::fread(head, 1, 12, f) == 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
    bool have_fmt = false;
    bool have_data = false;
    // Ends at the data chunk, so "fmt " and "fact" count only when they stand before it.
    while (ok && !have_data) {
        uint8_t chunk[8];
        if (std::fread(chunk, 1, 8, f) != 8)
            break;
        const uint32_t size = get_le32(chunk + 4);
        const long start = std::ftell(f);
        // The fixed fields need 16 bytes, and the upper bound limits what a damaged size can make
        // the vector allocate.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && size < 65536) {
            std::vector<uint8_t> fmt(size);
            if (std::fread(fmt.data(), 1, size, f) != size)
                break;
            AVI_wave_format& w = g_sound.format;
            w.format_tag = get_le16(&fmt[0]);
            w.channels = get_le16(&fmt[2]);
            w.samples_per_sec = get_le32(&fmt[4]);
            w.avg_bytes_per_sec = get_le32(&fmt[8]);
            w.block_align = get_le16(&fmt[12]);
            w.bits_per_sample = get_le16(&fmt[14]);
            w.extra.clear();
            if (size >= 18) {
                const uint32_t extra = std::min<uint32_t>(get_le16(&fmt[16]), size - 18);
                w.extra.assign(fmt.begin() + 18, fmt.begin() + 18 + extra);
            }
            have_fmt = true;
        } else if (std::memcmp(chunk, "fact", 4) == 0 && size >= 4) {
            uint8_t fact[4];
            if (std::fread(fact, 1, 4, f) != 4)
                break;
            g_sound.fact_samples = get_le32(fact);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            g_sound.data_offset = int32_t(start);
            std::fseek(f, 0, SEEK_END);
            const long end = std::ftell(f);
            // Takes the smaller of the stated size and what the file really holds after the chunk
            // header.
            g_sound.data_total = int32_t(std::min<long>(long(size), end - start));
            have_data = true;
            break;
        }
        // Seeks from the chunk's start, so it does not matter how much of the body was read; odd
        // sizes have one pad byte behind them.
        if (std::fseek(f, start + long(size) + long(size & 1), SEEK_SET) != 0)
            break;
    }
    std::fclose(f);
    return have_fmt && have_data;
}

}  // namespace

bool avi_open_audio_encoder(const avi_audio_codec& entry, int32_t bits, int32_t rate, int32_t channels,
                            int32_t bit_rate, AVCodecContext** out)
{
    *out = nullptr;
    // On success the caller owns the context in *out and has to free it; on failure *out stays
    // null.
    const AVCodec* codec = avcodec_find_encoder_by_name(avi_audio_encoder_name(entry, bits));
    if (!codec || rate <= 0 || channels < 1 || channels > 2)
        return false;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c)
        return false;
    c->sample_rate = rate;
    av_channel_layout_default(&c->ch_layout, channels);
    // The encoder's first sample format is used, so fill_audio_frame needs a case for it.
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    if (avi_audio_codec_has_rate(entry)) {
        const std::vector<int32_t> rates = avi_audio_codec_rates(entry, bits, rate, channels);
        // The rates are in ascending order, so the last is the largest: 192000 for MPEG Layer-3 at
        // 44100 Hz.
        c->bit_rate = bit_rate > 0 ? bit_rate : (rates.empty() ? 128000 : rates.back());
    }
    // ADPCM blocks as WAVE files have them: 256, 512 or 1024 bytes a channel by rate.
    if (entry.tag == 17 || entry.tag == 2)
        av_opt_set_int(c, "block_size", rate <= 11025 ? 256 * channels : rate <= 22050 ? 512 * channels : 1024 * channels,
                       AV_OPT_SEARCH_CHILDREN);
    // Rate, layout, sample format and block size have to be set before this call; frame_size and
    // block_align are valid only after it.
    if (avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return false;
    }
    *out = c;
    return true;
}

// Releases without writing trailers, so a file that should be kept complete needs
// AVI_media_out_finish, or AVI_acompress_close for the WAVE file, before this.
void avi_close_all()
{
    for (video_stream& s : g_streams) {
        free_video(s);
        free_file(s);
    }
    free_sound();
}

int32_t AVI_media_out_create(int32_t n, uint32_t fourcc, const char* path, int32_t)
{
    if (!stream_number_ok(n) || !path || !path[0])
        return 0;
    video_stream& s = g_streams[n];
    // Whatever the stream held is dropped without an index, so an earlier file has to be finished
    // before its number is used again.
    free_video(s);
    free_file(s);
    s.path = path;
    s.fourcc = fourcc;
    s.created = true;
    s.frames_in = s.frames_out = 0;
    // The file is made now, so a path that cannot be written fails here.
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        s.created = false;
        return 0;
    }
    std::fclose(f);
    return 1;
}

int32_t AVI_vcompress_setup(int32_t n, const uint8_t* bitmap_header, const uint8_t* pixels, int32_t, int32_t key_frequency,
                            float frames_per_second, int32_t quality, int32_t, int32_t, int32_t, int32_t data_rate,
                            int32_t, const uint8_t*, int32_t)
{
    if (!stream_number_ok(n) || !bitmap_header || !pixels)
        return 0;
    video_stream& s = g_streams[n];
    // The codec comes from the FourCC stored by AVI_media_out_create, so that call has to come
    // first. The rate test below is written as a negation so that it refuses NaN as well as 0 and
    // negative values.
    const avi_video_codec* entry = avi_find_video_codec(s.fourcc);
    // A file whose header went out without video cannot take a video stream any more.
    if (!s.created || !entry || s.header || !(frames_per_second > 0.0f))
        return 0;
    free_video(s);
    // BITMAPINFOHEADER fields: width at byte 4, height at 8, bit count at 14.
    s.width = int32_t(get_le32(bitmap_header + 4));
    const int32_t height = int32_t(get_le32(bitmap_header + 8));
    s.height = height < 0 ? -height : height;
    s.bit_count = get_le16(bitmap_header + 14);
    if (s.width < 1 || s.height < 1 || s.width > 4096 || s.height > 4096 || (s.bit_count != 32 && s.bit_count != 16))
        return 0;
    // Set after free_video, which clears it.
    s.pixels = pixels;
    if (!open_video_encoder(s, *entry, frames_per_second, key_frequency, quality, data_rate)) {
        free_video(s);
        return 0;
    }
    return 1;
}

int32_t AVI_vcompress_sequence_frame(int32_t n, int32_t, int32_t key)
{
    if (!stream_number_ok(n) || !g_streams[n].encoder)
        return 0;
    video_stream& s = g_streams[n];
    // The encoder may still hold a reference to the last picture's buffer; this gives the frame a
    // buffer of its own before it is overwritten.
    if (av_frame_make_writable(s.frame) < 0)
        return 0;
    uint8_t* planes[4];
    int strides[4];
    bottom_up(const_cast<uint8_t*>(s.pixels), row_bytes_of(s), s.height, planes, strides);
    sws_scale(s.to_encoder, planes, strides, 0, s.height, s.frame->data, s.frame->linesize);
    s.frame->pts = s.frames_in++;
    // Asks for a key frame. Since the frame is reused, the request has to be taken back for
    // ordinary frames.
    s.frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    // An encoder known to ignore the request starts afresh: its first frame is a key frame.
    if (key && s.restarts_for_key && !open_encoder_context(s))
        return 0;
    int rc = send_and_receive(s);
    if (rc >= 0 && key && !(s.last->flags & AV_PKT_FLAG_KEY) && !s.restarts_for_key) {
        // It gave a delta frame although asked for a key frame: compress this one again after
        // a restart, and restart it for every later request.
        s.restarts_for_key = true;
        // The frame still holds the converted picture, so it can be sent again to the fresh
        // encoder.
        if (!open_encoder_context(s))
            return 0;
        rc = send_and_receive(s);
    }
    // An encoder that holds the frame back (EAGAIN) is no failure: the packet is empty and the
    // size reads 0.
    return rc >= 0 || rc == AVERROR(EAGAIN) ? 1 : 0;
}

int32_t AVI_vcompress_sequence_frame_size(int32_t n)
{
    return stream_number_ok(n) && g_streams[n].last ? g_streams[n].last->size : 0;
}

int32_t AVI_vcompress_sequence_frame_stats(int32_t n, int32_t*, int32_t*, int32_t* key, int32_t*)
{
    if (!stream_number_ok(n) || !g_streams[n].last)
        return 0;
    if (key)
        *key = (g_streams[n].last->flags & AV_PKT_FLAG_KEY) ? 1 : 0;
    return 1;
}

int32_t AVI_decompress_sequence_frame(int32_t n, uint8_t* pixels, int32_t* bits)
{
    if (!stream_number_ok(n) || !pixels || !g_streams[n].encoder || !g_streams[n].last || g_streams[n].last->size == 0)
        return 0;
    video_stream& s = g_streams[n];
    // The decoder lives on between calls and sees only the packets passed here. Delta frames build
    // on those before them, so frames should be decoded in turn from a key frame on.
    if (!s.decoder && !open_video_decoder(s))
        return 0;
    if (avcodec_send_packet(s.decoder, s.last) < 0)
        return 0;
    AVFrame* picture = av_frame_alloc();
    if (!picture)
        return 0;
    int32_t ok = 0;
    if (avcodec_receive_frame(s.decoder, picture) >= 0 && picture->width == s.width && picture->height == s.height) {
        // The decoder's pixel format is known only from the picture itself; the scaler is reused
        // while nothing about it changes.
        s.from_decoder = sws_getCachedContext(s.from_decoder, s.width, s.height, AVPixelFormat(picture->format),
                                              s.width, s.height, input_format(s.bit_count), SWS_BICUBIC, nullptr,
                                              nullptr, nullptr);
        if (s.from_decoder) {
            uint8_t* planes[4];
            int strides[4];
            // The caller's buffer has to hold row bytes times height, 1228800 bytes for 640 by 480
            // at 32 bits.
            bottom_up(pixels, row_bytes_of(s), s.height, planes, strides);
            sws_scale(s.from_decoder, picture->data, picture->linesize, 0, s.height, planes, strides);
            if (bits)
                *bits = s.bit_count;
            ok = 1;
        }
    }
    av_frame_free(&picture);
    return ok;
}

int32_t AVI_vcompress_teardown()
{
    // Leaves the files open, so AVI_media_out_finish can still end them. It also drops the last
    // packet, so frames have to be written before this.
    for (video_stream& s : g_streams)
        free_video(s);
    return 1;
}

int32_t AVI_video_out_write_frame(int32_t n)
{
    if (!stream_number_ok(n) || !g_streams[n].last)
        return 0;
    video_stream& s = g_streams[n];
    // A header sent out by sound before the video set-up leaves the file without a video stream,
    // and no frame can be written.
    if (!ensure_header(n) || s.video_index < 0)
        return 0;
    // A frame the encoder held back still takes its place in time.
    const int64_t index = s.frames_out++;
    if (s.last->size == 0)
        return 1;
    AVPacket* packet = av_packet_clone(s.last);
    if (!packet)
        return 0;
    // Replaces the encoder's stamps by the place in the file, in units of one frame. This is done
    // on a clone, so the packet kept for decoding is unchanged.
    packet->pts = packet->dts = index;
    packet->duration = 1;
    const bool ok = write_packet(s.file, s.video_index, packet, s.encoder->time_base);
    av_packet_free(&packet);
    return ok ? 1 : 0;
}

int32_t AVI_video_out_close(int32_t n) { return stream_number_ok(n) ? 1 : 0; }

int32_t AVI_media_out_finish(int32_t n)
{
    if (!stream_number_ok(n) || !g_streams[n].created)
        return 0;
    video_stream& s = g_streams[n];
    // Writes the header now if no frame or sound has done so, as the trailer needs one.
    bool ok = ensure_header(n);
    if (ok)
        ok = av_write_trailer(s.file) >= 0;
    if (ok && s.file->pb)
        ok = avio_closep(&s.file->pb) >= 0;
    // Runs after a failure too, so the stream number is free again; the encoder stays until
    // teardown or the next create.
    free_file(s);
    return ok ? 1 : 0;
}

void AVI_read_close(void*) {}

int32_t AVI_acompress_setup(int32_t n, int32_t bits, int32_t rate, int32_t, int32_t channels, int32_t tag,
                            int32_t bytes_per_second, float, int32_t, int32_t, int32_t, int32_t, const char* wave_path)
{
    if (n != 0 || !wave_path || !wave_path[0])
        return 0;
    // Has to precede the assignment, which would overwrite the pointers without releasing what
    // they own.
    free_sound();
    g_sound = sound_converter{};
    const avi_audio_codec* entry = avi_find_audio_codec(tag);
    if (!entry)
        return 0;
    // Only PCM keeps 8 bits; the other codecs are opened as 16-bit.
    const int32_t out_bits = tag == 1 && bits == 8 ? 8 : 16;
    if (!avi_open_audio_encoder(*entry, out_bits, rate, channels, bytes_per_second > 0 ? bytes_per_second * 8 : 0,
                                &g_sound.encoder))
        return 0;
    g_sound.channels = channels;
    g_sound.rate = rate;
    g_sound.path = wave_path;
    AVCodecContext* c = g_sound.encoder;
    // Coded bits per second come from the chosen rate, else from the block layout, else from plain
    // samples. For 44100 Hz, stereo, 16 bits at 128000 bits, the ratio is 1411200 / 128000 =
    // 11.025.
    const double coded_bits = avi_audio_codec_has_rate(*entry) && c->bit_rate > 0 ? double(c->bit_rate)
                                              : c->frame_size > 0 && c->block_align > 0
                                                    ? double(rate) * c->block_align * 8 / c->frame_size
                                                    : double(rate) * channels * out_bits;
    g_sound.ratio = coded_bits > 0 ? float(double(rate) * channels * bits / coded_bits) : 0.0f;
    if (avformat_alloc_output_context2(&g_sound.wave, nullptr, "wav", wave_path) < 0 || !g_sound.wave) {
        free_sound();
        return 0;
    }
    AVStream* st = avformat_new_stream(g_sound.wave, nullptr);
    if (!st || avcodec_parameters_from_context(st->codecpar, c) < 0 ||
        avio_open(&g_sound.wave->pb, wave_path, AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(g_sound.wave, nullptr) < 0) {
        free_sound();
        return 0;
    }
    return 1;
}

int32_t AVI_acompress_compress(int32_t n, const int16_t* samples, int32_t, int32_t bytes, int32_t* more)
{
    if (more)
        *more = 0;
    if (n != 0 || !g_sound.encoder || bytes < 0 || (bytes > 0 && !samples))
        return 0;
    // Two bytes per sample and channel; an incomplete sample frame at the end is left out, so 10
    // bytes of stereo count as 2 frames.
    const int32_t frames = bytes / (2 * g_sound.channels);
    g_sound.pending.insert(g_sound.pending.end(), samples, samples + size_t(frames) * g_sound.channels);
    g_sound.samples_in += frames;
    if (!encode_pending(bytes == 0))
        return 0;
    // Sound is left when samples wait for a full frame or when the codec keeps some inside
    // (AV_CODEC_CAP_DELAY). After a flush the answer is 0.
    if (more)
        *more = !g_sound.flushed && (!g_sound.pending.empty() ||
                                     (g_sound.encoder->codec->capabilities & AV_CODEC_CAP_DELAY))
                    ? 1
                    : 0;
    return 1;
}

int32_t AVI_acompress_out_write(int32_t n)
{
    if (n != 0 || !g_sound.wave)
        return 0;
    g_sound.written = 0;
    const AVRational rate{1, g_sound.rate};
    video_stream& file = g_streams[0];
    // The first sound written may send out the AVI header, which fixes its streams: video meant
    // for this file has to be set up before.
    const bool to_avi = file.created && ensure_header(0) && file.audio_index >= 0;
    bool ok = true;
    for (AVPacket* p : g_sound.made) {
        g_sound.written += p->size;
        // After a failed write the rest is skipped, though the sizes are still added up and the
        // packets freed below.
        ok = ok && write_packet(g_sound.wave, 0, p, rate);
        if (to_avi)
            ok = ok && write_packet(file.file, file.audio_index, p, rate);
    }
    free_sound_packets();
    return ok ? 1 : 0;
}

int32_t AVI_acompress_out_write_size(int32_t n) { return n == 0 ? g_sound.written : 0; }

int32_t AVI_acompress_close(int32_t n)
{
    if (n != 0 || !g_sound.wave)
        return 0;
    // The trailer goes back to fill in the sizes in the header. The file then has to be closed
    // before read_wave_facts opens it by its path.
    bool ok = av_write_trailer(g_sound.wave) >= 0;
    // The call stands before "&& ok" so that it runs even when the trailer failed.
    ok = avio_closep(&g_sound.wave->pb) >= 0 && ok;
    avformat_free_context(g_sound.wave);
    g_sound.wave = nullptr;
    ok = read_wave_facts(g_sound.path) && ok;
    // The ratio describes a running compression only.
    g_sound.ratio = 0.0f;
    // Packets not yet written are lost here, so after the last flush AVI_acompress_out_write has
    // to be called before closing.
    free_sound_packets();
    avcodec_free_context(&g_sound.encoder);
    g_sound.pending.clear();
    return ok ? 1 : 0;
}

float AVI_acompress_compression_ratio(int32_t n) { return n == 0 ? g_sound.ratio : 0.0f; }

int32_t AVI_acompress_attach_wav(int32_t n, const char* path)
{
    // Refused while a converter runs, because the path and sample count set here belong to its own
    // file.
    if (n != 0 || !path || g_sound.wave)
        return -1;
    g_sound.path = path;
    // A byte rate of 0 would be the divisor below.
    if (!read_wave_facts(g_sound.path) || g_sound.format.avg_bytes_per_sec == 0) {
        AVI_acompress_detach(n);
        return -1;
    }
    // Without a 'fact' chunk the length follows from the byte rate.
    const AVI_wave_format& w = g_sound.format;
    g_sound.rate = int32_t(w.samples_per_sec);
    // 1000000 bytes at 44100 Hz and 176400 bytes a second make 250000 sample frames; the 64-bit
    // product keeps large files from overflowing.
    g_sound.samples_in = g_sound.fact_samples
                             ? int64_t(g_sound.fact_samples)
                             : int64_t(g_sound.data_total) * w.samples_per_sec / w.avg_bytes_per_sec;
    return 0;
}

void AVI_acompress_detach(int32_t n)
{
    if (n != 0 || g_sound.wave)
        return;
    // A format tag of 0 is what the format, scale and duration queries take as "no file".
    g_sound.format = AVI_wave_format();
    g_sound.fact_samples = 0;
    g_sound.data_total = 0;
    g_sound.data_offset = 0;
    g_sound.samples_in = 0;
}

int32_t AVI_acompress_get_wav_data_total(int32_t n) { return n == 0 ? g_sound.data_total : 0; }
int32_t AVI_acompress_get_wav_data_offset(int32_t n) { return n == 0 ? g_sound.data_offset : 0; }

int32_t AVI_acompress_get_wav_formatex(int32_t n, AVI_wave_format* out)
{
    if (n != 0 || !out || g_sound.format.format_tag == 0)
        return 0;
    *out = g_sound.format;
    return 1;
}

int32_t AVI_acompress_get_wav_scale(int32_t n) { return n == 0 && g_sound.format.format_tag ? g_sound.rate : 0; }

int32_t AVI_acompress_get_wav_duration(int32_t n)
{
    // Duration counts sample frames and the scale is the sample rate, so 132300 over 44100 is 3
    // seconds. Counts beyond 32 bits are held at the largest value.
    return n == 0 && g_sound.format.format_tag ? int32_t(std::min<int64_t>(g_sound.samples_in, INT32_MAX)) : 0;
}
