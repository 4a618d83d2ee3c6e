/*
 * Encodes sound and pictures with FFmpeg and muxes them into one .rm file. Settings are stored
 * first; prepare checks them and builds a pass, the encode methods feed it, and end_encoding
 * flushes the encoders, writes the trailer and then patches two flag bits in the closed file.
 * Packets of both encoders go through pass::drain to the muxer, and pictures also to a preview
 * decoder. An analysis pass has no muxer: its encoder statistics gather in stats_, which outlives
 * the pass so that the final one can read them.
 */
#include "platform/realmedia/rm_ffmpeg_engine.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// One sound codec choice. Code and flavor together are the key; rows with the same code differ in
// flavor, bit rate or channels.
struct audio_codec_row {
    const char* name;
    uint32_t code;  // first character in the high byte
    uint32_t flavor;
    uint32_t bit_rate;
    int32_t channels;
    int32_t sample_rate;
    const char* encoder;
};

constexpr audio_codec_row audio_rows[] = {
    {"RealAudio 1.0 14.4 kbps", rm_fourcc("lpcJ"), 0, 8000, 1, 8000, "real_144"},
    {"AC-3 32 kbps Mono", rm_fourcc("dnet"), 0, 32000, 1, 44100, "ac3"},
    {"AC-3 64 kbps Stereo", rm_fourcc("dnet"), 1, 64000, 2, 44100, "ac3"},
    {"AC-3 96 kbps Stereo", rm_fourcc("dnet"), 2, 96000, 2, 44100, "ac3"},
    {"AC-3 128 kbps Stereo", rm_fourcc("dnet"), 3, 128000, 2, 44100, "ac3"},
};

// One picture codec choice. The code is used as it stands, with no byte swap as for sound.
struct video_codec_row {
    const char* name;
    uint32_t code;
    int32_t size_multiple;
    const char* encoder;
};

// Order is preference as listed to the output. prepare tells the two rows apart by size_multiple
// when it sets up the preview, so a new row needs a look there.
constexpr video_codec_row video_rows[] = {
    {"RealVideo 2.0 (RV20)", rm_fourcc("RV20"), 4, "rv20"},
    {"RealVideo 1.0 (RV10)", rm_fourcc("RV10"), 16, "rv10"},
};

constexpr uint32_t minimum_compatibility = 4;

bool have_encoder(const char* name) { return avcodec_find_encoder_by_name(name) != nullptr; }

// The table keeps codes with the first character high, the audience with it low, so the row's code
// is swapped before comparing: "dnet" is 0x646E6574 in the table and 0x74656E64 from the engine. A
// row whose encoder is absent counts as not found.
const audio_codec_row* find_audio(uint32_t engine_code, uint32_t flavor)
{
    for (const audio_codec_row& r : audio_rows)
        if (rm_engine_order(r.code) == engine_code && r.flavor == flavor && have_encoder(r.encoder))
            return &r;
    return nullptr;
}

const video_codec_row* find_video(uint32_t code)
{
    for (const video_codec_row& r : video_rows)
        if (r.code == code && have_encoder(r.encoder))
            return &r;
    return nullptr;
}

// The n-th row of a table whose encoder this FFmpeg has.
template <typename Row, size_t N>
const Row* nth_present(const Row (&rows)[N], int32_t index)
{
    // The index counts down on present rows alone, as && skips the decrement for the others.
    // Without the real_144 encoder, index 0 gives "AC-3 32 kbps Mono", so the list has no gaps and
    // ends at the first null.
    for (const Row& r : rows)
        if (have_encoder(r.encoder) && index-- == 0)
            return &r;
    return nullptr;
}

void copy_name(char (&out)[32], const char* name)
{
    // Cuts a longer name to 31 characters and always ends it with a NUL.
    std::snprintf(out, sizeof out, "%s", name);
}

// The properties header's flags: byte offset 66 of the file (after the 18-byte file header,
// the chunk's tag, size and version, and nine 32-bit fields and the stream count).
constexpr long properties_flags_offset = 66;
constexpr uint16_t flag_save_enabled = 1;
constexpr uint16_t flag_perfect_play = 2;

// Sets the two flags in a finished file from the clip's choices and keeps the other bits. The file
// must be closed by the muxer first, as it is opened again here by name.
int32_t rewrite_properties_flags(const std::string& path, bool selective_record, bool perfect_play)
{
    FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f)
        return rm_write_failed;
    uint8_t tag[4] = {};
    // The tag is checked before anything is changed: a file without the properties chunk at byte
    // 18 is left as it was and reported as a failed write.
    const bool is_props = std::fseek(f, 18, SEEK_SET) == 0 && std::fread(tag, 1, 4, f) == 4 &&
                          std::memcmp(tag, "PROP", 4) == 0;
    uint8_t bytes[2] = {};
    bool ok = is_props && std::fseek(f, properties_flags_offset, SEEK_SET) == 0 && std::fread(bytes, 1, 2, f) == 2;
    if (ok) {
        // The field is big-endian. Flags of 3 with perfect play alone wanted become 0, then 2, and
        // go back as the bytes 0 and 2.
        uint16_t flags = uint16_t(bytes[0] << 8 | bytes[1]);
        flags = uint16_t(flags & ~(flag_save_enabled | flag_perfect_play));
        if (selective_record)
            flags |= flag_save_enabled;
        if (perfect_play)
            flags |= flag_perfect_play;
        bytes[0] = uint8_t(flags >> 8);
        bytes[1] = uint8_t(flags);
        // The seek is needed twice over: the read moved the position past the field, and C demands
        // a positioning call between reading and writing one stream.
        ok = std::fseek(f, properties_flags_offset, SEEK_SET) == 0 && std::fwrite(bytes, 1, 2, f) == 2;
    }
    // fclose stands first so that the file is closed even after a failure; it also flushes, so a
    // full disk may show up only here.
    ok = std::fclose(f) == 0 && ok;
    return ok ? rm_ok : rm_write_failed;
}

}  // namespace

// What one pass holds open: the encoders, the muxer and the converters.
struct rm_ffmpeg_engine::pass {
    // Null in an analysis pass, which is how the other methods know there is no file.
    AVFormatContext* out = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVCodecContext* preview = nullptr;
    // Both streams belong to the muxer context and go with it; they are not freed by themselves.
    AVStream* video_stream = nullptr;
    AVStream* audio_stream = nullptr;
    SwsContext* to_yuv = nullptr;
    SwsContext* from_planes = nullptr;  // full-range 4:2:0 to the encoder's video range, made when first used
    SwsContext* to_bgr = nullptr;
    SwrContext* resample = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* audio_frame = nullptr;
    AVFrame* decoded = nullptr;
    AVPacket* packet = nullptr;
    AVPacket* preview_in = nullptr;  // borrows preview_packet's bytes
    std::vector<uint8_t> preview_pixels;
    std::vector<uint8_t> preview_packet;
    // Points at the engine's stats_, so the text survives this pass.
    std::string* stats = nullptr;
    std::string path;
    bool analysis = false;
    // The trailer may be written only when this is set.
    bool header_written = false;
    int32_t write_error = 0;
    // The first slot still free; frames that fall before it are dropped.
    int64_t next_video_pts = 0;
    // Counted in samples at the encoder's rate, which is also its time base.
    int64_t audio_pts = 0;
    int64_t video_bytes = 0;
    int64_t video_frames = 0;
    double fps = 0.0;

    // The converted sound's buffers, kept for the pass and grown when a block needs more.
    uint8_t** converted = nullptr;
    // Room in samples per channel, not in bytes.
    int converted_room = 0;

    // Growing throws the old contents away, so a caller must have moved the samples on to the
    // queue before reserving again.
    bool reserve_converted(int samples)
    {
        if (samples <= converted_room)
            return true;
        free_converted();
        if (av_samples_alloc_array_and_samples(&converted, nullptr, audio->ch_layout.nb_channels, samples,
                                               audio->sample_fmt, 0) < 0) {
            // The room is already 0 here, so a later call tries again from scratch.
            converted = nullptr;
            return false;
        }
        converted_room = samples;
        return true;
    }

    void free_converted()
    {
        if (converted) {
            // All planes share one block that starts at the first plane's pointer; the block goes
            // first, then the array of pointers.
            av_freep(&converted[0]);
            av_freep(&converted);
        }
        converted_room = 0;
    }

    // At 15 frames a second the second frame is due at 66.67 ms and comes as 66: 0.99 + 0.05 gives
    // slot 1. Without the 0.05 it would fall into slot 0, which the first frame holds.
    int64_t slot_of(uint32_t ms) const { return int64_t(std::floor(double(ms) * fps / 1000.0 + 0.05)); }

    ~pass()
    {
        // The second pass's statistics are the caller's to free, not the codec's.
        if (video)
            av_freep(&video->stats_in);
        // These calls accept null, so a pass that prepare gave up halfway is released in the same
        // way as a full one.
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avcodec_free_context(&preview);
        sws_freeContext(to_yuv);
        sws_freeContext(from_planes);
        sws_freeContext(to_bgr);
        swr_free(&resample);
        if (fifo)
            av_audio_fifo_free(fifo);
        av_frame_free(&frame);
        av_frame_free(&audio_frame);
        av_frame_free(&decoded);
        av_packet_free(&packet);
        av_packet_free(&preview_in);
        free_converted();
        close_output();
    }

    void close_output()
    {
        if (!out)
            return;
        // Freeing the context does not close its file, so that is done first. After end_encoding
        // the file is closed already and the pointer is null.
        if (out->pb)
            avio_closep(&out->pb);
        avformat_free_context(out);
        out = nullptr;
    }

    // Notes the first failed write; every later call answers it.
    void note_write(int result)
    {
        // The writer is buffered, so a full disk may show in the file's error field while the call
        // itself succeeds. Calling this with 0 checks that field alone.
        if (write_error == 0 && (result < 0 || (out && out->pb && out->pb->error < 0)))
            write_error = rm_write_failed;
    }

    // The decoder takes a frame as the file's reader hands it: a slice table in front (one
    // slice at offset 0).
    void show_preview(rm_preview_sink* sink, const AVPacket* p)
    {
        if (!sink || !preview || !preview_in)
            return;
        constexpr uint8_t slice_table[9] = {0, 1, 0, 0, 0, 0, 0, 0, 0};
        // The decoder may read past the end of its input, so zeroed padding follows but is not
        // counted in the size: a 100-byte packet is passed as 109 bytes.
        preview_packet.resize(sizeof slice_table + size_t(p->size) + AV_INPUT_BUFFER_PADDING_SIZE);
        std::memcpy(preview_packet.data(), slice_table, sizeof slice_table);
        std::memcpy(preview_packet.data() + sizeof slice_table, p->data, size_t(p->size));
        std::memset(preview_packet.data() + sizeof slice_table + p->size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
        av_packet_unref(preview_in);
        preview_in->data = preview_packet.data();
        preview_in->size = int(sizeof slice_table) + p->size;
        const int sent = avcodec_send_packet(preview, preview_in);
        // The packet merely borrowed the vector's bytes, which the next resize may move, so the
        // pointer is dropped whether or not the send worked.
        preview_in->data = nullptr;
        preview_in->size = 0;
        if (sent < 0)
            return;
        while (avcodec_receive_frame(preview, decoded) == 0) {
            const int w = decoded->width, h = decoded->height;
            // The converter is rebuilt only when the size or format of the decoded picture
            // changes.
            to_bgr = sws_getCachedContext(to_bgr, w, h, AVPixelFormat(decoded->format), w, h, AV_PIX_FMT_BGR24,
                                          SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!to_bgr)
                return;
            // For 176 by 144 this is 76032 bytes; the top row is written at offset 75504 and each
            // following one 528 bytes earlier.
            preview_pixels.resize(size_t(w) * h * 3);
            // Bottom-up rows: start at the last row and step backwards.
            uint8_t* dst[1] = {preview_pixels.data() + size_t(h - 1) * w * 3};
            const int stride[1] = {-w * 3};
            sws_scale(to_bgr, decoded->data, decoded->linesize, 0, h, dst, stride);
            // The next picture overwrites this buffer, so a sink must copy what it wants to keep.
            // Its answer does not stop the encoding.
            sink->preview(preview_pixels.data(), w, h);
        }
    }

    // Takes every packet the encoder has ready: the statistics in an analysis, else the file.
    int32_t drain(AVCodecContext* enc, AVStream* st, rm_preview_sink* sink)
    {
        for (;;) {
            const int r = avcodec_receive_packet(enc, packet);
            // Both mean there is nothing more to take now: the encoder wants another frame, or it
            // has been flushed to its end.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return rm_ok;
            if (r < 0)
                return rm_fail;
            // The counts feed statistic() and are kept in an analysis too, although its packets
            // are thrown away.
            if (enc == video) {
                video_bytes += packet->size;
                ++video_frames;
                if (analysis && enc->stats_out)
                    stats->append(enc->stats_out);
                if (!analysis)
                    show_preview(sink, packet);
            }
            if (analysis || !out) {
                av_packet_unref(packet);
                continue;
            }
            packet->stream_index = st->index;
            // The stream's time base is read for each packet because writing the header may have
            // changed it from the one prepare asked for.
            av_packet_rescale_ts(packet, enc->time_base, st->time_base);
            // A failed write does not end the loop or change the answer. It is kept in
            // write_error, and the muxer leaves the packet empty for the next round.
            note_write(av_interleaved_write_frame(out, packet));
        }
    }

    // Cuts the queued sound into frames of the encoder's fixed size. AC-3 takes 1536 samples: with
    // 4000 queued, two frames go out and 928 samples wait for more; a flush sends those too, with
    // 608 of silence behind them.
    int32_t encode_audio_frames(bool flush)
    {
        const int n = audio->frame_size;
        while (av_audio_fifo_size(fifo) >= n || (flush && av_audio_fifo_size(fifo) > 0)) {
            audio_frame->nb_samples = n;
            // The encoder may still hold the buffer of the frame before, so writing into it
            // directly could change sound not yet encoded.
            if (av_frame_make_writable(audio_frame) < 0)
                return rm_out_of_memory;
            const int got = av_audio_fifo_read(fifo, reinterpret_cast<void**>(audio_frame->data), n);
            if (got < n)
                av_samples_set_silence(audio_frame->data, got, n - got, audio->ch_layout.nb_channels,
                                       audio->sample_fmt);
            audio_frame->pts = audio_pts;
            // Moves on by a full frame even for a padded one, keeping the times in step with what
            // the encoder got.
            audio_pts += n;
            if (avcodec_send_frame(audio, audio_frame) < 0)
                return rm_fail;
            if (int32_t e = drain(audio, audio_stream, nullptr))
                return e;
        }
        return rm_ok;
    }
};

// One encoder of either kind is enough, but without the rm muxer no file can be made at all.
bool rm_ffmpeg_engine::usable()
{
    if (!av_guess_format("rm", nullptr, nullptr))
        return false;
    return nth_present(audio_rows, 0) || nth_present(video_rows, 0);
}

rm_ffmpeg_engine::rm_ffmpeg_engine() = default;
rm_ffmpeg_engine::~rm_ffmpeg_engine() = default;

// Positions count the rows whose encoder is present, so an index is good for this FFmpeg build
// only; callers should keep the code and flavor instead.
int32_t rm_ffmpeg_engine::audio_codec(int32_t index, rm_codec_info* out)
{
    const audio_codec_row* r = index >= 0 ? nth_present(audio_rows, index) : nullptr;
    if (!r)
        return rm_no_more;
    *out = {};
    // Given in engine byte order, the same that find_audio expects back in the audience's
    // audio_code.
    out->code = rm_engine_order(r->code);
    out->flavor = r->flavor;
    copy_name(out->name, r->name);
    out->min_compatibility = minimum_compatibility;
    out->bit_rate = r->bit_rate;
    out->channels = r->channels;
    out->sample_rate = r->sample_rate;
    return rm_ok;
}

int32_t rm_ffmpeg_engine::video_codec(int32_t index, rm_codec_info* out)
{
    const video_codec_row* r = index >= 0 ? nth_present(video_rows, index) : nullptr;
    if (!r)
        return rm_no_more;
    *out = {};
    // The flavor stays 0, and prepare finds the video codec by its code alone.
    out->code = r->code;
    copy_name(out->name, r->name);
    out->min_compatibility = minimum_compatibility;
    out->size_multiple = r->size_multiple;
    return rm_ok;
}

int32_t rm_ffmpeg_engine::set_generated_by(const std::string&) { return rm_ok; }

int32_t rm_ffmpeg_engine::set_clip_properties(const rm_clip_properties& clip)
{
    // prepare takes the path and texts from this copy; the two play and record flags are read as
    // late as end_encoding.
    clip_ = clip;
    return rm_ok;
}

int32_t rm_ffmpeg_engine::pin_mime_type(int32_t index, std::string* mime)
{
    // The muxer carries sound and pictures only.
    if (index == 0)
        *mime = rm_mime_audio;
    else if (index == 1)
        *mime = rm_mime_video;
    else
        return rm_no_more;
    return rm_ok;
}

// Switching off a pin the engine lacks succeeds, since it is off anyway; switching it on is
// refused.
int32_t rm_ffmpeg_engine::enable_mime_type(const char* mime, bool on)
{
    if (std::strcmp(mime, rm_mime_audio) == 0)
        audio_enabled_ = on;
    else if (std::strcmp(mime, rm_mime_video) == 0)
        video_enabled_ = on;
    else
        return on ? rm_no_interface : rm_ok;
    return rm_ok;
}

int32_t rm_ffmpeg_engine::set_output_folder(const std::string&) { return rm_ok; }

int32_t rm_ffmpeg_engine::set_multi_rate(bool on)
{
    multi_rate_ = on;
    return rm_ok;
}

rm_audience* rm_ffmpeg_engine::audience(int32_t index)
{
    // The output fills the audience in place. prepare reads it directly, so changes count up to
    // that call even without applying the target settings.
    return index >= 0 && index < rm_audience_count ? &audiences_[index] : nullptr;
}

rm_target_settings* rm_ffmpeg_engine::target_settings() { return &target_; }

int32_t rm_ffmpeg_engine::apply_target_settings()
{
    // prepare looks at this copy, so a change made through target_settings() has no effect until
    // it is applied.
    applied_ = target_;
    return rm_ok;
}

int32_t rm_ffmpeg_engine::set_audio_format(int32_t sample_rate, int32_t bits, int32_t channels)
{
    // encode_audio works out frame sizes and sets up the resampler for 16-bit mono or stereo. A
    // refused format leaves the earlier one in force.
    if (bits != 16 || sample_rate <= 0 || channels < 1 || channels > 2)
        return rm_fail;
    audio_rate_ = sample_rate;
    audio_channels_ = channels;
    return rm_ok;
}

// Nothing is checked here; prepare refuses a bad size or rate, as the size rule depends on the
// codec.
int32_t rm_ffmpeg_engine::set_video_format(int32_t width, int32_t height, float max_fps)
{
    width_ = width;
    height_ = height;
    max_fps_ = max_fps;
    return rm_ok;
}

int32_t rm_ffmpeg_engine::audio_buffer_size(int32_t* bytes)
{
    *bytes = input_buffer_bytes;
    return rm_ok;
}

int32_t rm_ffmpeg_engine::set_two_pass_mode(int32_t mode)
{
    if (mode < 0 || mode > 2)
        return rm_fail;
    two_pass_mode_ = mode;
    return rm_ok;
}

// Checks the settings, then builds encoders, streams, preview and file in that order. The new pass
// is held in a local pointer and handed over at the very end, so each early return frees what was
// built and leaves the engine with no pass.
int32_t rm_ffmpeg_engine::prepare()
{
    pass_.reset();
    if (applied_.audiences.size() != 1 || multi_rate_)
        return rm_bad_target;
    const rm_audience& a = audiences_[applied_.audiences[0]];
    // The analysis is for pictures alone. With just sound enabled it ends in rm_bad_target, and
    // encode_audio has nothing to feed.
    const bool with_audio = audio_enabled_ && two_pass_mode_ != 1;
    const bool with_video = video_enabled_;
    const audio_codec_row* ar = nullptr;
    const video_codec_row* vr = nullptr;
    if (with_audio) {
        ar = a.audio_set ? find_audio(a.audio_code, a.audio_flavor) : nullptr;
        if (!ar || audio_rate_ <= 0)
            return rm_bad_codec;
    }
    if (with_video) {
        vr = a.video_set ? find_video(a.video_code) : nullptr;
        if (!vr)
            return rm_bad_codec;
        // A picture of 180 by 136 passes for RV20, both being multiples of 4, but is refused for
        // RV10, which needs multiples of 16.
        if (width_ <= 0 || height_ <= 0 || width_ % vr->size_multiple != 0 || height_ % vr->size_multiple != 0)
            return rm_bad_size;
        // Written as a negation so that a NaN rate is refused along with zero and negative ones.
        if (!(max_fps_ > 0.0f))
            return rm_bad_target;
    }
    if (!with_audio && !with_video)
        return rm_bad_target;

    auto p = std::make_unique<pass>();
    p->analysis = two_pass_mode_ == 1;
    p->stats = &stats_;
    p->path = clip_.path;
    p->packet = av_packet_alloc();
    if (!p->packet)
        return rm_out_of_memory;
    // A new analysis starts with empty statistics; the final pass must leave them, as it is about
    // to read them.
    if (p->analysis)
        stats_.clear();
    else if (avformat_alloc_output_context2(&p->out, nullptr, "rm", clip_.path.c_str()) < 0 || !p->out)
        return rm_cannot_open;

    if (with_video) {
        const AVCodec* codec = avcodec_find_encoder_by_name(vr->encoder);
        AVCodecContext* c = p->video = avcodec_alloc_context3(codec);
        if (!c)
            return rm_out_of_memory;
        p->fps = max_fps_;
        // The time base is one slot long, so a slot number serves directly as the frame's time: at
        // 15 frames a second the base is 1/15 and slot 30 is 2 seconds.
        const AVRational rate = av_d2q(max_fps_, 1000000);
        c->width = width_;
        c->height = height_;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->time_base = av_inv_q(rate);
        c->framerate = rate;
        // The audience less its sound is the picture's rate.
        const double audio_kbps = ar ? double(ar->bit_rate / 1000 + 1) : 0.0;
        // An audience of 225 kbps with 64 kbps sound leaves 225 - 65 = 160 kbps, the 1 being a
        // margin. The floor of 1000 bits keeps the rate positive when the sound uses up the whole
        // audience.
        c->bit_rate = std::max<int64_t>(int64_t((double(a.kbps) - audio_kbps) * 1000.0), 1000);
        // At most ten seconds between key frames: 150 frames at 15 a second.
        c->gop_size = std::max(1, int(std::lround(max_fps_ * 10)));
        c->max_b_frames = 0;
        if (two_pass_mode_ == 1)
            c->flags |= AV_CODEC_FLAG_PASS1;
        if (two_pass_mode_ == 2) {
            c->flags |= AV_CODEC_FLAG_PASS2;
            // The context gets its own copy of the text, made with FFmpeg's allocator because the
            // pass frees it with av_freep.
            c->stats_in = av_strdup(stats_.c_str());
        }
        if (p->out && (p->out->oformat->flags & AVFMT_GLOBALHEADER))
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(c, codec, nullptr) < 0)
            return rm_bad_codec;
        // One frame is allocated here and filled again for each picture.
        p->frame = av_frame_alloc();
        if (!p->frame)
            return rm_out_of_memory;
        p->frame->format = c->pix_fmt;
        p->frame->width = width_;
        p->frame->height = height_;
        if (av_frame_get_buffer(p->frame, 0) < 0)
            return rm_out_of_memory;
        p->to_yuv = sws_getContext(width_, height_, AV_PIX_FMT_BGR24, width_, height_, AV_PIX_FMT_YUV420P,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!p->to_yuv)
            return rm_out_of_memory;
        // The video stream is made before the sound's, so it is stream 0 whenever there are
        // pictures.
        if (p->out) {
            p->video_stream = avformat_new_stream(p->out, nullptr);
            if (!p->video_stream || avcodec_parameters_from_context(p->video_stream->codecpar, c) < 0)
                return rm_out_of_memory;
            // The muxer stamps each frame by its count at the rate this time base gives.
            p->video_stream->time_base = c->time_base;
            p->video_stream->avg_frame_rate = rate;
        }
    }

    if (with_audio) {
        const AVCodec* codec = avcodec_find_encoder_by_name(ar->encoder);
        AVCodecContext* c = p->audio = avcodec_alloc_context3(codec);
        if (!c)
            return rm_out_of_memory;
        c->sample_rate = ar->sample_rate;
        av_channel_layout_default(&c->ch_layout, ar->channels);
        // The resampler below converts to whichever format the encoder lists first, so nothing
        // else depends on the choice.
        c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        c->bit_rate = ar->bit_rate;
        c->time_base = AVRational{1, ar->sample_rate};
        if (avcodec_open2(c, codec, nullptr) < 0)
            return rm_bad_codec;
        AVChannelLayout in_layout{};
        av_channel_layout_default(&in_layout, audio_channels_);
        // Rate, sample format and channels change in one step, for instance 22050 Hz mono 16-bit
        // into the 44100 Hz stereo of an AC-3 row.
        if (swr_alloc_set_opts2(&p->resample, &c->ch_layout, c->sample_fmt, c->sample_rate, &in_layout,
                                AV_SAMPLE_FMT_S16, audio_rate_, 0, nullptr) < 0 ||
            swr_init(p->resample) < 0)
            return rm_out_of_memory;
        // Four frames are a starting size; the queue grows by itself when a write needs more room.
        p->fifo = av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, c->frame_size * 4);
        p->audio_frame = av_frame_alloc();
        if (!p->fifo || !p->audio_frame)
            return rm_out_of_memory;
        p->audio_frame->format = c->sample_fmt;
        p->audio_frame->nb_samples = c->frame_size;
        av_channel_layout_copy(&p->audio_frame->ch_layout, &c->ch_layout);
        p->audio_frame->sample_rate = c->sample_rate;
        if (av_frame_get_buffer(p->audio_frame, 0) < 0)
            return rm_out_of_memory;
        p->audio_stream = avformat_new_stream(p->out, nullptr);
        if (!p->audio_stream || avcodec_parameters_from_context(p->audio_stream->codecpar, c) < 0)
            return rm_out_of_memory;
        p->audio_stream->time_base = c->time_base;
    }

    // The preview is a convenience: if its decoder cannot be set up, the pass goes on without it.
    // A sink registered after prepare, when there was none before, gets no pictures in this pass.
    if (sink_ && p->video && !p->analysis) {
        const AVCodec* dec = avcodec_find_decoder(p->video->codec_id);
        p->preview = dec ? avcodec_alloc_context3(dec) : nullptr;
        p->decoded = av_frame_alloc();
        p->preview_in = av_packet_alloc();
        if (p->preview) {
            avcodec_parameters_to_context(p->preview, p->video_stream->codecpar);
            // The decoder learns the bitstream's version from the eight bytes the file's
            // stream header carries.
            const uint32_t version = vr->size_multiple == 16 ? 0x10000000u : 0x20103001u;
            // The last four bytes are the version, high byte first, chosen by the row's size
            // multiple: 16 means RV10.
            const uint8_t header[8] = {0, 0, 0, 8, uint8_t(version >> 24), uint8_t(version >> 16),
                                       uint8_t(version >> 8), uint8_t(version)};
            av_freep(&p->preview->extradata);
            // Must come from FFmpeg's allocator, since freeing the decoder context frees it, and
            // needs zeroed padding behind the eight bytes.
            p->preview->extradata = static_cast<uint8_t*>(av_mallocz(sizeof header + AV_INPUT_BUFFER_PADDING_SIZE));
            if (p->preview->extradata) {
                std::memcpy(p->preview->extradata, header, sizeof header);
                p->preview->extradata_size = sizeof header;
            }
            // Freeing sets the pointer to null, which show_preview takes as having no decoder.
            if (avcodec_open2(p->preview, dec, nullptr) < 0)
                avcodec_free_context(&p->preview);
        }
    }

    if (p->out) {
        // The texts have to be set before the header is written, for that is where they are
        // stored.
        av_dict_set(&p->out->metadata, "title", clip_.title.c_str(), 0);
        av_dict_set(&p->out->metadata, "author", clip_.author.c_str(), 0);
        av_dict_set(&p->out->metadata, "copyright", clip_.copyright.c_str(), 0);
        if (avio_open(&p->out->pb, clip_.path.c_str(), AVIO_FLAG_WRITE) < 0)
            return rm_cannot_open;
        if (avformat_write_header(p->out, nullptr) < 0) {
            // Closed first and then deleted, because some systems refuse to remove an open file.
            p->close_output();
            std::remove(clip_.path.c_str());
            return rm_cannot_open;
        }
        p->header_written = true;
        p->note_write(0);
    }
    pass_ = std::move(p);
    return rm_ok;
}

int32_t rm_ffmpeg_engine::encode_audio(const rm_sample& sample)
{
    pass* p = pass_.get();
    if (!p || !p->audio)
        return rm_no_interface;
    // Two bytes for each channel's sample: 4 for stereo, so 4096 bytes are 1024 samples.
    const int32_t frame_bytes = 2 * audio_channels_;
    // A part of a sample is refused. A sample of 0 bytes passes, so the last flag can arrive
    // without sound.
    if (sample.bytes < 0 || sample.bytes % frame_bytes != 0 || (sample.bytes > 0 && !sample.data))
        return rm_fail;
    const int in_samples = sample.bytes / frame_bytes;
    // An upper limit that includes what the resampler holds back from earlier blocks; the true
    // count comes from swr_convert.
    const int room = swr_get_out_samples(p->resample, in_samples);
    if (room < 0)
        return rm_fail;
    if (!p->reserve_converted(room))
        return rm_out_of_memory;
    const uint8_t* in[1] = {sample.data};
    const int got = swr_convert(p->resample, p->converted, room, in, in_samples);
    int32_t result = got < 0 ? rm_fail : rm_ok;
    if (got > 0 && av_audio_fifo_write(p->fifo, reinterpret_cast<void**>(p->converted), got) < got)
        result = rm_out_of_memory;
    if (result == rm_ok)
        result = p->encode_audio_frames(false);
    if (result == rm_ok && (sample.flags & rm_flag_last)) {
        // What the resampler still holds, then the last part-frame padded with silence.
        const int left = swr_get_out_samples(p->resample, 0);
        // Null input makes the resampler give up its remaining samples. The queue has already
        // taken the earlier block, so reserving again loses nothing.
        if (left > 0 && p->reserve_converted(left)) {
            const int n = swr_convert(p->resample, p->converted, left, nullptr, 0);
            if (n > 0)
                av_audio_fifo_write(p->fifo, reinterpret_cast<void**>(p->converted), n);
        }
        // The padding ends up inside the stream, so no sound should follow a sample flagged as
        // last.
        result = p->encode_audio_frames(true);
    }
    // Sound reports a failed write here; for pictures the caller has to ask after_frame.
    return result != rm_ok ? result : p->write_error;
}

int32_t rm_ffmpeg_engine::encode_video(const rm_sample& sample)
{
    pass* p = pass_.get();
    if (!p || !p->video)
        return rm_no_interface;
    // The rows must be packed without padding: 176 by 144 is exactly 76032 bytes.
    if (!sample.data || sample.bytes != width_ * height_ * 3)
        return rm_fail;
    return send_picture(sample.ms, sample.flags, [&] {
        // The rows come bottom-up: start at the last and step backwards.
        const uint8_t* src[1] = {sample.data + size_t(height_ - 1) * width_ * 3};
        const int stride[1] = {-width_ * 3};
        sws_scale(p->to_yuv, src, stride, 0, height_, p->frame->data, p->frame->linesize);
        return rm_ok;
    });
}

int32_t rm_ffmpeg_engine::encode_video_planes(const rm_planes& planes, uint32_t ms, uint32_t flags)
{
    pass* p = pass_.get();
    if (!p || !p->video)
        return rm_no_interface;
    // Strides may be wider than the rows but not narrower; for a width of 176 at least 176, 88 and
    // 88.
    if (!planes.data[0] || !planes.data[1] || !planes.data[2] || planes.stride[0] < width_ ||
        planes.stride[1] < (width_ + 1) / 2 || planes.stride[2] < (width_ + 1) / 2)
        return rm_fail;
    return send_picture(ms, flags, [&] {
        // Only the range changes: the encoder codes 4:2:0 in the video range.
        if (!p->from_planes)
            p->from_planes = sws_getContext(width_, height_, AV_PIX_FMT_YUVJ420P, width_, height_, AV_PIX_FMT_YUV420P,
                                            SWS_BILINEAR, nullptr, nullptr, nullptr);
        // Nothing is stored on failure, so the next picture tries to make the converter again.
        if (!p->from_planes)
            return int32_t(rm_out_of_memory);
        const int stride[4] = {planes.stride[0], planes.stride[1], planes.stride[2], 0};
        const uint8_t* src[4] = {planes.data[0], planes.data[1], planes.data[2], nullptr};
        sws_scale(p->from_planes, src, stride, 0, height_, p->frame->data, p->frame->linesize);
        return int32_t(rm_ok);
    });
}

template <typename Fill>
int32_t rm_ffmpeg_engine::send_picture(uint32_t ms, uint32_t flags, Fill fill)
{
    pass* p = pass_.get();
    // Frame times become slots at the audience's rate (a twentieth of a frame early still
    // counts, as times come truncated to milliseconds); a frame whose slot is taken is
    // passed over (and never converted), so a faster source comes down to the audience's rate.
    const int64_t slot = p->slot_of(ms);
    // A dropped frame is a success to the caller. At 15 a second, a 30-a-second source at 0, 33
    // and 66 ms gives slots 0, 0 and 1, and the second is dropped.
    if (slot < p->next_video_pts)
        return rm_ok;
    // Has to come before the fill: the encoder may still refer to the last picture's buffer.
    if (av_frame_make_writable(p->frame) < 0)
        return rm_out_of_memory;
    // The slot is not taken yet, so a later picture for the same time can still use it.
    if (int32_t e = fill())
        return e;
    p->frame->pts = slot;
    // A slower source skips slots: frames at 0, 100 and 200 ms at 15 a second take 0, 1 and 3.
    p->next_video_pts = slot + 1;
    // Set for each picture because the frame is reused; otherwise one forced key frame would make
    // all later ones key frames. NONE leaves the choice to the encoder.
    p->frame->pict_type = (flags & rm_flag_key_frame) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(p->video, p->frame) < 0)
        return rm_fail;
    if (int32_t e = p->drain(p->video, p->video_stream, sink_))
        return e;
    return rm_ok;
}

int32_t rm_ffmpeg_engine::after_frame()
{
    // Reading does not clear the failure, so it is repeated until the pass ends.
    return pass_ ? pass_->write_error : rm_ok;
}

int32_t rm_ffmpeg_engine::check_frame_time(uint32_t ms, bool* accepted)
{
    // A frame is taken when its slot is still free.
    *accepted = !pass_ || !pass_->video || pass_->slot_of(ms) >= pass_->next_video_pts;
    // Asking does not take the slot, and send_picture uses the same calculation, so the answer
    // holds until a picture is sent. Without a video pass the answer is yes.
    return rm_ok;
}

int32_t rm_ffmpeg_engine::statistic(const std::string& name, int32_t* value)
{
    *value = 0;
    // The value is 0 with an error for other names and before the first packet, which also keeps
    // the division below from dividing by zero. As an example, 60000 bytes in 30 frames at 15 a
    // second are 240000 bits per second.
    if (name != "videostreams.0.bitrate" || !pass_ || pass_->video_frames == 0)
        return rm_no_interface;
    // Bits per second over the frames encoded so far.
    *value = int32_t(double(pass_->video_bytes) * 8.0 * pass_->fps / double(pass_->video_frames));
    return rm_ok;
}

int32_t rm_ffmpeg_engine::statistic_number(const std::string& name)
{
    // One stream, numbered 0.
    (void)name;
    return 0;
}

int32_t rm_ffmpeg_engine::register_preview(rm_preview_sink* sink, int32_t)
{
    // Held but not owned: encode_video, encode_video_planes and end_encoding may call it, so it
    // must live until it is unregistered. A second registration replaces the first.
    sink_ = sink;
    return rm_ok;
}

int32_t rm_ffmpeg_engine::unregister_preview(rm_preview_sink* sink)
{
    // A late call for a sink that has been replaced must not take away the new one.
    if (sink_ == sink)
        sink_ = nullptr;
    return rm_ok;
}

int32_t rm_ffmpeg_engine::end_encoding()
{
    // The pass leaves the engine at once and is freed on every return. A second call finds none
    // and fails.
    std::unique_ptr<pass> p = std::move(pass_);
    if (!p)
        return rm_fail;
    int32_t result = rm_ok;
    if (p->audio) {
        // Sends a short last frame if sound is still queued; after a sample flagged as last the
        // queue is empty and this adds nothing.
        result = p->encode_audio_frames(true);
        // A null frame tells the encoder that no more input comes, so the packets it held back can
        // be drained.
        if (avcodec_send_frame(p->audio, nullptr) >= 0 && result == rm_ok)
            result = p->drain(p->audio, p->audio_stream, nullptr);
    }
    if (p->video && avcodec_send_frame(p->video, nullptr) >= 0 && result == rm_ok)
        result = p->drain(p->video, p->video_stream, sink_);
    // The statistics are already in stats_, and there is no file to finish.
    if (p->analysis)
        return result;
    if (p->header_written) {
        p->note_write(av_write_trailer(p->out));
        // Pushes out buffered bytes so that a failure shows in the error field; the check below
        // must come before closing, which clears the pointer.
        if (p->out->pb)
            avio_flush(p->out->pb);
        p->note_write(0);
        const int closed = avio_closep(&p->out->pb);
        p->note_write(closed);
    }
    // An encoding failure takes precedence over a failed write.
    if (result == rm_ok)
        result = p->write_error;
    // Runs after the close, since the function opens the file by name and the muxer's own writes
    // must be on disk by then.
    if (result == rm_ok)
        result = rewrite_properties_flags(p->path, clip_.selective_record, clip_.perfect_play);
    return result;
}

int32_t rm_ffmpeg_engine::cancel_encoding()
{
    std::unique_ptr<pass> p = std::move(pass_);
    // An analysis has no file to delete, and after end_encoding there is no pass, so a finished
    // file stays. The path comes from the pass, as the clip may have been set anew since prepare.
    if (p && p->out) {
        p->close_output();
        std::remove(p->path.c_str());
    }
    return rm_ok;
}

rm_build_engine* rm_create_build_engine()
{
    // The caller owns the new engine and deletes it through the base class, whose destructor is
    // virtual.
    return rm_ffmpeg_engine::usable() ? new rm_ffmpeg_engine() : nullptr;
}
