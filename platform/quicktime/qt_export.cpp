/*
 * Turns sound, video and still pictures supplied by the caller into files, through libavcodec and
 * libavformat. A registry gives exporters 1-based ids; opening one makes a qt_exporter whose
 * settings are read and replaced as atom containers. Procedure exports need their data sources
 * added first: sound is pulled a second at a time and video a picture at a time, then converted,
 * encoded and muxed, and a failed job's output is removed. Stills skip the muxer and write one
 * encoded packet straight to the file. The progress callback can cancel a job at its start and, in
 * procedure exports, after each step.
 */
#include "platform/quicktime/qt_export.h"

#include "platform/quicktime/qt_encode_ahead.h"
#include "platform/quicktime/qt_export_internal.h"
#include "platform/toolbox/tb_byte_order.h"
#include "platform/toolbox/tb_video_levels.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int16_t err_bad_selector = -32766;
constexpr int16_t err_param = -50;
constexpr int16_t err_eof = -39;
constexpr int16_t err_disk_full = -34;
constexpr int16_t err_io = -36;
constexpr int16_t err_mem = -108;
constexpr int16_t err_cancelled = -128;
constexpr int16_t err_no_codec = -8961;  // no encoder for what the settings ask

// The test kind marks entries added by qt_register_component(): they can be found and opened, but
// the settings and export calls answer err_bad_selector for them.
enum class kind { test, aiff, wave, ulaw, mp3, dv, bmp, png };

struct component_entry {
    qt_component_description description;
    std::string name;
    kind what;
    tb_ostype extension;
};

// An entry's position is its id less one, so reordering the rows changes the ids. Registered
// entries go after the built-in ones, and installed_count must follow when a built-in row is added
// or removed.
std::vector<component_entry>& registry()
{
    constexpr uint32_t sound_flags = qt_export_can_export_to_file | qt_export_from_procedures;
    static std::vector<component_entry> r = {
        {{qt_movie_export_type, tb_fourcc("AIFF"), tb_fourcc("soun"), sound_flags, 0}, "AIFF", kind::aiff, tb_fourcc("aif ")},
        {{qt_movie_export_type, tb_fourcc("WAVE"), tb_fourcc("soun"), sound_flags, 0}, "Wave", kind::wave, tb_fourcc("wav ")},
        {{qt_movie_export_type, tb_fourcc("ULAW"), tb_fourcc("soun"), sound_flags, 0}, "\xC2\xB5Law", kind::ulaw, tb_fourcc("au  ")},
        {{qt_movie_export_type, tb_fourcc("Mp3 "), tb_fourcc("soun"), sound_flags, 0}, "MP3", kind::mp3, tb_fourcc("mp3 ")},
        {{qt_movie_export_type, tb_fourcc("dvc!"), tb_fourcc("appl"), sound_flags, 0}, "DV Stream", kind::dv, tb_fourcc("dv  ")},
        {{qt_movie_export_type, tb_fourcc("BMPf"), tb_fourcc("appl"), qt_export_can_export_to_file, 0}, "BMP", kind::bmp, tb_fourcc("bmp ")},
        {{qt_movie_export_type, tb_fourcc("PNGf"), tb_fourcc("appl"), qt_export_can_export_to_file, 0}, "PNG", kind::png, tb_fourcc("png ")},
    };
    return r;
}

// Must equal the number of rows built into registry(): qt_unregister_components() cuts the list
// back to it, so a smaller value would drop a built-in exporter and a larger one would keep an
// entry that was registered later.
constexpr size_t installed_count = 7;

// A zero type, subtype or manufacturer in the wanted description matches anything. Flags are
// compared only in the bits that flags_mask selects, so a zero mask accepts any flags.
bool matches(const qt_component_description& d, const qt_component_description& want)
{
    return (want.type == 0 || d.type == want.type) && (want.subtype == 0 || d.subtype == want.subtype) &&
           (want.manufacturer == 0 || d.manufacturer == want.manufacturer) &&
           (d.flags & want.flags_mask) == (want.flags & want.flags_mask);
}

// Ids start at 1 so that 0 can mean none: id 1 is the first row, and with seven rows id 8 gives
// null.
const component_entry* entry_of(qt_component_id id)
{
    const auto& r = registry();
    return id >= 1 && size_t(id) <= r.size() ? &r[size_t(id) - 1] : nullptr;
}

// A source counts as present once it has a data procedure. The property procedure may be null;
// ask() then answers err_param and the exporter falls back on its own values.
struct data_source {
    int32_t scale = 0;
    int32_t track_id = 0;
    qt_export_property_proc property = nullptr;
    qt_export_data_proc data = nullptr;
    void* ref = nullptr;
    bool present() const { return data != nullptr; }
};

}  // namespace

// One open exporter's settings, callbacks and sources. qt_export_set_settings() copies it whole to
// try changes out, so it should hold only plain values and pointers it does not own.
struct qt_exporter {
    const component_entry* entry = nullptr;
    // Set once a settings container supplies the codec, rate, sample size or channels; from then
    // on resolve_sound() no longer takes the format from the source.
    bool sound_given = false;
    tb_ostype codec = tb_fourcc("NONE");
    // Fixed point with the whole hertz in the upper 16 bits: stored with << 16 here and read back
    // with >> 16 in sound_plan_of().
    qt_fixed rate = qt_fixed(44100) << 16;
    int16_t sample_size = 16;
    int16_t channels = 2;
    uint8_t mp3[28] = {};
    uint8_t dv_ntsc = 1;
    uint8_t dv_locked = 1;
    // Big-endian too; write_still() reads just the 16-bit depth at offset 8, and only for BMP.
    uint8_t sptl[14] = {};
    qt_export_progress_proc progress = nullptr;
    void* progress_ref = nullptr;
    data_source sound, video;
    // Counts up with each source added, so a source that replaces another gets a fresh id.
    int32_t next_track = 1;
};

namespace {

// One dialog for the whole program, not one for each instance.
qt_export_dialog_fn g_dialog = nullptr;

qt_exporter* exporter_of(qt_component_instance instance)
{
    return instance ? instance->exporter : nullptr;
}

// --- settings containers -------------------------------------------------------------------

struct atom_value {
    tb_ostype parent;  // 0: at the root
    tb_ostype type;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> be32(uint32_t v)
{
    std::vector<uint8_t> b(4);
    put_be32(b.data(), v);
    return b;
}

std::vector<uint8_t> be16(uint32_t v)
{
    std::vector<uint8_t> b(2);
    put_be16(b.data(), v);
    return b;
}

// The atoms each exporter honours, with its present values.
std::vector<atom_value> settings_atoms(const qt_exporter& e)
{
    // This list also decides what is accepted on the way in: take_atom() honours a type only when
    // it appears here, and only at the byte length given here. A new setting therefore needs an
    // entry here and a branch there.
    const tb_ostype soun = tb_fourcc("soun"), vide = tb_fourcc("vide");
    switch (e.entry->what) {
    case kind::aiff:
    case kind::wave:
        return {{soun, tb_fourcc("ssct"), be32(e.codec)},
                {soun, tb_fourcc("ssrt"), be32(e.rate)},
                {soun, tb_fourcc("ssss"), be16(uint16_t(e.sample_size))},
                {soun, tb_fourcc("sscc"), be16(uint16_t(e.channels))}};
    case kind::ulaw:
        return {{soun, tb_fourcc("ssrt"), be32(e.rate)}, {soun, tb_fourcc("sscc"), be16(uint16_t(e.channels))}};
    case kind::mp3:
        return {{0, tb_fourcc("mp3 "), std::vector<uint8_t>(e.mp3, e.mp3 + 28)}};
    case kind::dv:
        return {{vide, tb_fourcc("dvcv"), {e.dv_ntsc}},
                {soun, tb_fourcc("ssrt"), be32(e.rate)},
                {soun, tb_fourcc("lock"), {e.dv_locked}}};
    case kind::bmp:
        return {{vide, tb_fourcc("sptl"), std::vector<uint8_t>(e.sptl, e.sptl + 14)}};
    case kind::png:
        // The zero type makes build_settings() create the 'vide' parent and put nothing in it.
        return {{vide, 0, {}}};
    case kind::test:
        break;
    }
    return {};
}

int16_t build_settings(const qt_exporter& e, qt_atom_container* out)
{
    if (int16_t err = qt_new_atom_container(out)) return err;
    for (const atom_value& v : settings_atoms(e)) {
        qt_atom parent = 0;
        if (v.parent) {
            // Leaves with the same parent share one parent atom: the first leaf creates it with id
            // 1 and the later ones find it. An AIFF exporter so gets a single 'soun' holding four
            // leaves.
            parent = qt_find_child_by_id(*out, 0, v.parent, 1, nullptr);
            if (!parent)
                if (int16_t err = qt_insert_child(*out, 0, v.parent, 1, 0, 0, nullptr, &parent)) return err;
        }
        if (v.type)
            if (int16_t err = qt_insert_child(*out, parent, v.type, 1, 0, int32_t(v.bytes.size()), v.bytes.data(), nullptr))
                return err;
    }
    return 0;
}

// Takes one known leaf; -50 when its size is not the exporter's own.
int16_t take_atom(qt_exporter& e, tb_ostype type, const uint8_t* data, int32_t size)
{
    const std::vector<atom_value> own = settings_atoms(e);
    for (const atom_value& v : own) {
        if (v.type != type) continue;
        // Checked before any byte is read, because the branches below read a fixed length: four
        // bytes for 'ssrt', 28 for 'mp3 '. A negative size becomes a huge size_t and is refused
        // here as well.
        if (size_t(size) != v.bytes.size()) return err_param;
        if (type == tb_fourcc("ssct")) e.codec = get_be32(data);
        else if (type == tb_fourcc("ssrt")) e.rate = get_be32(data);
        else if (type == tb_fourcc("ssss")) e.sample_size = int16_t(get_be16(data));
        else if (type == tb_fourcc("sscc")) e.channels = int16_t(get_be16(data));
        else if (type == tb_fourcc("mp3 ")) std::memcpy(e.mp3, data, 28);
        else if (type == tb_fourcc("dvcv")) e.dv_ntsc = data[0];
        else if (type == tb_fourcc("lock")) e.dv_locked = data[0];
        else if (type == tb_fourcc("sptl")) std::memcpy(e.sptl, data, 14);
        // One of these four is enough to settle the whole sound format: those the container leaves
        // out keep the exporter's present values and are not asked of the source.
        if (type == tb_fourcc("ssct") || type == tb_fourcc("ssrt") || type == tb_fourcc("ssss") ||
            type == tb_fourcc("sscc"))
            e.sound_given = true;
        return 0;
    }
    // A type this exporter does not list is ignored, not refused: an 'ssss' leaf from an AIFF
    // container leaves a DV exporter as it was.
    return 0;
}

// Walks the tree depth first and hands the leaves to take_atom(). Only a leaf's own type is passed
// on, so it counts under whatever parent it sits. The first error ends the walk, with earlier
// leaves already taken, which is why the caller passes a trial copy.
int16_t take_atoms(qt_exporter& e, qt_atom_container c, qt_atom parent, int depth)
{
    for (qt_atom child = 0;;) {
        if (int16_t err = qt_next_child_any_type(c, parent, child, &child)) return err;
        if (!child) return 0;
        qt_atom_type type = 0;
        if (int16_t err = qt_get_atom_type_and_id(c, child, &type, nullptr)) return err;
        if (qt_count_children(c, child, 0) > 0) {
            // Bounds the recursion: the root level is depth 0, and at depth 8 an atom with
            // children is skipped without an error.
            if (depth < 8)
                if (int16_t err = take_atoms(e, c, child, depth + 1)) return err;
            continue;
        }
        int32_t size = 0;
        uint8_t* data = nullptr;
        if (qt_get_atom_data(c, child, &size, &data) == 0)
            if (int16_t err = take_atom(e, type, data, size)) return err;
    }
}

// The exporter's own start: 128 kbit/s joint stereo at 44.1 kHz, standard quality.
void default_mp3(uint8_t* r)
{
    // The zeros left at offsets 20 to 26 mean something: the three header bits start cleared, and
    // a zero VBR field selects a constant bit rate in tune_mp3().
    std::memset(r, 0, 28);
    put_be32(r, 2);
    put_be32(r + 4, 128000);
    put_be32(r + 8, 44100);
    put_be16(r + 12, 2);
    put_be16(r + 14, 5);
    put_be16(r + 16, 1);
}

// --- writing through libavformat -----------------------------------------------------------

int16_t av_error(int err)
{
    if (err == AVERROR(ENOSPC) || err == AVERROR(EDQUOT)) return err_disk_full;
    if (err == AVERROR(ENOMEM)) return err_mem;
    return err_io;
}

// stat() follows links, so a link that leads to a device is left alone, as is a path that cannot
// be examined.
void remove_regular(const char* path)
{
    struct stat st;
    if (::stat(path, &st) == 0 && S_ISREG(st.st_mode)) std::remove(path);
}

// Owns the muxer context and its open file. The order is open(), adding streams, the header,
// write(), then finish() on success or abandon() on failure. Both of these close the file and
// clear the pointer, so abandon() may follow finish(), and the destructor closes only what is
// still open.
struct av_output {
    AVFormatContext* format = nullptr;
    std::string path;
    bool header_written = false;
    ~av_output()
    {
        if (!format) return;
        if (format->pb) avio_closep(&format->pb);
        avformat_free_context(format);
    }
    int16_t open(const char* muxer, const char* file)
    {
        path = file;
        if (avformat_alloc_output_context2(&format, nullptr, muxer, file) < 0 || !format) return err_mem;
        const int rc = avio_open(&format->pb, file, AVIO_FLAG_WRITE);
        return rc < 0 ? av_error(rc) : 0;
    }
    int16_t write(AVPacket* packet)
    {
        // The muxer takes over the packet's data and hands the packet back blank. The file's own
        // error is looked at as well, since output is buffered and a failed write may show only
        // there.
        const int rc = av_interleaved_write_frame(format, packet);
        if (rc < 0) return av_error(rc);
        return format->pb->error < 0 ? av_error(format->pb->error) : 0;
    }
    // The trailer and the close; their errors (a full disk) are the file's.
    int16_t finish()
    {
        // The file is closed even when the trailer failed, and the first error found is the one
        // returned.
        int rc = av_write_trailer(format);
        if (rc == 0 && format->pb->error < 0) rc = format->pb->error;
        const int closed = avio_closep(&format->pb);
        if (rc == 0) rc = closed;
        return rc < 0 ? av_error(rc) : 0;
    }
    // Only a regular file the export made is removed, never a device named as the output.
    void abandon()
    {
        if (format && format->pb) avio_closep(&format->pb);
        remove_regular(path.c_str());
    }
};

struct codec_box {
    AVCodecContext* ctx = nullptr;
    ~codec_box() { avcodec_free_context(&ctx); }
};

// Sends one frame (null: the flush) and writes every packet it gives, received into `packet`
// (left empty again).
int16_t encode_into(AVCodecContext* ctx, AVFrame* frame, AVStream* stream, av_output& out, AVPacket* packet)
{
    // One frame may give no packet or several, so packets are taken until the encoder wants more
    // input (EAGAIN) or, after a flush, has no more (EOF). Neither of these is an error.
    if (avcodec_send_frame(ctx, frame) < 0) return err_io;
    int16_t result = 0;
    for (;;) {
        const int rc = avcodec_receive_packet(ctx, packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
        if (rc < 0) {
            result = err_io;
            break;
        }
        // The encoder stamps packets in its own time base, while the muxer may have chosen another
        // for the stream when the header was written.
        av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
        packet->stream_index = stream->index;
        result = out.write(packet);
        if (result) break;
    }
    av_packet_unref(packet);
    return result;
}

// The form of encode_into() with a packet of its own, for rare calls: the flushes, and a DV
// picture that got no thread.
int16_t encode(AVCodecContext* ctx, AVFrame* frame, AVStream* stream, av_output& out)
{
    AVPacket* packet = av_packet_alloc();
    if (!packet) return err_mem;
    const int16_t result = encode_into(ctx, frame, stream, out, packet);
    av_packet_free(&packet);
    return result;
}

// One sound stream: 16-bit interleaved input at its own rate and channel count, converted to
// the encoder's format and cut into its frames.
struct sound_stream {
    codec_box codec;
    AVStream* stream = nullptr;
    SwrContext* swr = nullptr;
    AVAudioFifo* fifo = nullptr;
    // Time of the next encoder frame in output samples, which fits the encoder's time base of 1 /
    // rate.
    int64_t pts = 0;
    int32_t in_rate = 0, in_channels = 0;
    int64_t written = 0;  // input sample frames taken
    // The frame and packet every encoder frame goes through: an encoder of small frames (IMA
    // takes 64 samples) would otherwise allocate and free both thousands of times a second.
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~sound_stream()
    {
        swr_free(&swr);
        if (fifo) av_audio_fifo_free(fifo);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    // Sets up the encoder, its stream, the resampler and the queue between them. Must run before
    // the header is written, since it adds a stream. An encoder that is absent or refuses the
    // settings gives err_no_codec.
    int16_t open(av_output& out, AVCodecID id, int32_t rate, int channels, int32_t source_rate, int source_channels,
                 void (*tune)(AVCodecContext*, const qt_exporter&), const qt_exporter& e)
    {
        const AVCodec* encoder = avcodec_find_encoder(id);
        if (!encoder) return err_no_codec;
        codec.ctx = avcodec_alloc_context3(encoder);
        if (!codec.ctx) return err_mem;
        AVCodecContext* c = codec.ctx;
        c->sample_rate = rate;
        av_channel_layout_default(&c->ch_layout, channels);
        // The encoder's first listed sample format is used; the resampler below converts to it, so
        // callers deliver 16-bit samples whatever the encoder wants.
        c->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        c->time_base = {1, rate};
        // Before avcodec_open2(), because the encoder reads its settings when it opens.
        if (tune) tune(c, e);
        // Some containers keep the codec's setup data in the file header and not in the packets;
        // the encoder has to know this before it opens.
        if (out.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(c, encoder, nullptr) < 0) return err_no_codec;
        stream = avformat_new_stream(out.format, nullptr);
        if (!stream || avcodec_parameters_from_context(stream->codecpar, c) < 0) return err_mem;
        stream->time_base = c->time_base;
        in_rate = source_rate;
        in_channels = source_channels;
        AVChannelLayout in_layout;
        av_channel_layout_default(&in_layout, source_channels);
        if (swr_alloc_set_opts2(&swr, &c->ch_layout, c->sample_fmt, rate, &in_layout, AV_SAMPLE_FMT_S16, source_rate,
                                0, nullptr) < 0 ||
            swr_init(swr) < 0)
            return err_mem;
        // Room for one second to begin with; the queue grows by itself when more is written.
        fifo = av_audio_fifo_alloc(c->sample_fmt, channels, rate > 0 ? rate : 1);
        return fifo ? 0 : err_mem;
    }

    // An encoder that takes frames of any length, as the PCM ones do, reports 0 and is given 4096
    // samples at a time.
    int frame_size() const { return codec.ctx->frame_size > 0 ? codec.ctx->frame_size : 4096; }

    // The frame of `n` samples to fill, writable: the one before when it has that size and
    // the encoder holds none of it, else made anew. Null when memory runs out.
    AVFrame* frame_of(int n)
    {
        if (frame && frame->nb_samples == n && av_frame_make_writable(frame) >= 0) return frame;
        av_frame_free(&frame);
        frame = av_frame_alloc();
        if (!frame) return nullptr;
        frame->nb_samples = n;
        frame->format = codec.ctx->sample_fmt;
        frame->sample_rate = codec.ctx->sample_rate;
        // av_frame_free() also clears the pointer, so a failure here returns null and the next
        // call starts afresh.
        if (av_channel_layout_copy(&frame->ch_layout, &codec.ctx->ch_layout) < 0 || av_frame_get_buffer(frame, 0) < 0)
            av_frame_free(&frame);
        return frame;
    }

    // Encodes whole frames while the queue holds enough for one; with all set, the short remainder
    // goes too. With frames of 1152 and 3000 samples waiting, two frames go out and 696 samples
    // stay queued, or leave as a third, shorter frame when all is set.
    int16_t drain(av_output& out, bool all)
    {
        const int size = frame_size();
        if (!packet && !(packet = av_packet_alloc())) return err_mem;
        while (av_audio_fifo_size(fifo) >= size || (all && av_audio_fifo_size(fifo) > 0)) {
            const int n = std::min(size, av_audio_fifo_size(fifo));
            AVFrame* next = frame_of(n);
            if (!next) return err_mem;
            if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(next->data), n) != n) return err_io;
            next->pts = pts;
            pts += n;
            if (int16_t err = encode_into(codec.ctx, next, stream, out, packet)) return err;
        }
        return 0;
    }

    // Resamples one block, queues the result and encodes whatever now fills whole frames. Null
    // samples add no input but draw out what the resampler still holds, which flush() relies on.
    int16_t push(av_output& out, const int16_t* samples, int32_t frames)
    {
        // An upper limit that includes samples held back inside the resampler. It may be 0, but a
        // frame buffer needs at least one sample.
        const int room = swr_get_out_samples(swr, frames);
        AVFrame* converted = av_frame_alloc();
        if (!converted) return err_mem;
        converted->nb_samples = room > 0 ? room : 1;
        converted->format = codec.ctx->sample_fmt;
        av_channel_layout_copy(&converted->ch_layout, &codec.ctx->ch_layout);
        int16_t err = av_frame_get_buffer(converted, 0) < 0 ? err_mem : 0;
        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
        int made = 0;
        if (!err) {
            made = swr_convert(swr, converted->data, converted->nb_samples, samples ? in : nullptr, samples ? frames : 0);
            if (made < 0) err = err_io;
        }
        if (!err && made > 0 && av_audio_fifo_write(fifo, reinterpret_cast<void**>(converted->data), made) != made)
            err = err_mem;
        av_frame_free(&converted);
        // Counted before resampling, because export_dv() compares it with a length in the source's
        // rate.
        written += samples ? frames : 0;
        return err ? err : drain(out, false);
    }

    int16_t flush(av_output& out)
    {
        // The order follows the samples' path: first the resampler's tail, then the queue with its
        // short remainder, then the frames the encoder holds back. After the last step the encoder
        // takes no more input.
        if (int16_t err = push(out, nullptr, 0)) return err;
        if (int16_t err = drain(out, true)) return err;
        return encode(codec.ctx, nullptr, stream, out);
    }
};

// What the sound source delivers and what the file holds.
struct sound_plan {
    AVCodecID codec = AV_CODEC_ID_NONE;
    int32_t rate = 0;
    int channels = 0;
};

int16_t ask(const data_source& s, tb_ostype property, void* value)
{
    return s.property ? s.property(s.ref, s.track_id, property, value) : err_param;
}

// The sound format: the exporter's settings when it was given them, else the source's
// properties.
void resolve_sound(qt_exporter& e)
{
    if (e.sound_given || !e.sound.present()) return;
    qt_fixed rate = 0;
    int16_t size = 0, channels = 0;
    tb_ostype codec = 0;
    // A value is replaced only when the source answers without an error and with something other
    // than zero; otherwise the present one stays. The results are stored in the exporter, so later
    // readers of its settings see them too.
    if (ask(e.sound, tb_fourcc("ssrt"), &rate) == 0 && rate) e.rate = rate;
    if (ask(e.sound, tb_fourcc("ssss"), &size) == 0 && size) e.sample_size = size;
    if (ask(e.sound, tb_fourcc("sscc"), &channels) == 0 && channels) e.channels = channels;
    if (ask(e.sound, tb_fourcc("ssct"), &codec) == 0 && codec) e.codec = codec;
}

AVCodecID aiff_codec(tb_ostype codec, int16_t sample_size)
{
    // The sample size matters only for these uncompressed codes: 8 bits or fewer gives signed
    // bytes, anything larger 16-bit big-endian, so a size of 24 is also written as 16 bits.
    if (codec == tb_fourcc("NONE") || codec == tb_fourcc("raw ") || codec == tb_fourcc("sowt") ||
        codec == tb_fourcc("twos"))
        return sample_size <= 8 ? AV_CODEC_ID_PCM_S8 : AV_CODEC_ID_PCM_S16BE;
    if (codec == tb_fourcc("ima4")) return AV_CODEC_ID_ADPCM_IMA_QT;
    if (codec == tb_fourcc("ulaw")) return AV_CODEC_ID_PCM_MULAW;
    if (codec == tb_fourcc("alaw")) return AV_CODEC_ID_PCM_ALAW;
    return AV_CODEC_ID_NONE;  // QDesign, PureVoice, MACE: no encoder here
}

int16_t sound_plan_of(const qt_exporter& e, sound_plan* plan)
{
    // Drops the fraction of the fixed-point rate. Channel counts are folded to mono or stereo: 6
    // becomes 2, and 0 becomes 1.
    plan->rate = int32_t(e.rate >> 16);
    plan->channels = e.channels >= 2 ? 2 : 1;
    switch (e.entry->what) {
    case kind::aiff: plan->codec = aiff_codec(e.codec, e.sample_size); break;
    case kind::wave: plan->codec = e.sample_size <= 8 ? AV_CODEC_ID_PCM_U8 : AV_CODEC_ID_PCM_S16LE; break;
    case kind::ulaw: plan->codec = AV_CODEC_ID_PCM_MULAW; break;
    case kind::mp3:
        // MP3 takes its rate and channels from its own record and ignores the general sound
        // settings.
        plan->codec = AV_CODEC_ID_MP3;
        plan->rate = int32_t(get_be32(e.mp3 + 8));
        plan->channels = get_be16(e.mp3 + 12) >= 2 ? 2 : 1;
        break;
    case kind::dv:
        // The DV muxer carries 48 kHz 16-bit stereo only.
        plan->codec = AV_CODEC_ID_PCM_S16LE;
        plan->channels = 2;
        // Tests the rate the file is to have, so the default of 44100 is refused until the
        // settings or the source say 48000. With 48000 set, a source running at another rate still
        // works, since the resampler bridges the two.
        if (plan->rate != 48000) return err_no_codec;
        break;
    default: return err_bad_selector;
    }
    // Catches the AIFF codecs that have no encoder and a rate below one hertz, whose whole part is
    // 0.
    if (plan->codec == AV_CODEC_ID_NONE || plan->rate <= 0) return err_no_codec;
    return 0;
}

// The MP3 record's bit rate, mode, joint stereo and VBR reach lame.
void tune_mp3(AVCodecContext* c, const qt_exporter& e)
{
    // For lame a lower compression level is slower and better: mode 0 gets the quick 7, mode 9 the
    // careful 2, and other values 5.
    const uint16_t mode = get_be16(e.mp3 + 14);
    c->compression_level = mode == 0 ? 7 : mode == 9 ? 2 : 5;
    av_opt_set_int(c->priv_data, "joint_stereo", get_be16(e.mp3 + 16) ? 1 : 0, 0);
    const uint16_t vbr = get_be16(e.mp3 + 26);
    if (vbr) {
        // 0 (best) to 100 (smallest) onto lame's VBR quality 0 to 9.
        c->flags |= AV_CODEC_FLAG_QSCALE;
        // With whole-number division 50 gives 4 and 100 gives 9, and the limit holds anything
        // larger at 9. Values 1 to 10 give 0, the best quality, whereas 0 itself never gets here
        // and means a constant bit rate.
        c->global_quality = FF_QP2LAMBDA * std::min(9, vbr / 11);
    } else {
        c->bit_rate = int64_t(get_be32(e.mp3 + 4));
    }
}

// Null for the stills and the test entries, which are not written through a muxer;
// qt_export_from_procedures_to_file() turns that into err_bad_selector.
const char* muxer_of(kind what)
{
    switch (what) {
    case kind::aiff: return "aiff";
    case kind::wave: return "wav";
    case kind::ulaw: return "au";
    case kind::mp3: return "mp3";
    case kind::dv: return "dv";
    default: return nullptr;
    }
}

// Message 0 comes at the start of a job, 1 after a step and 2 at the end. A non-zero answer to 0
// or 1 cancels; without a callback the answer is 0 and the job runs on.
int16_t report_progress(const qt_exporter& e, int16_t message, qt_fixed percent)
{
    return e.progress ? e.progress(e.progress_ref, message, percent) : 0;
}

// Asks a source for the data at a time; -39 ends it.
int16_t pull(const data_source& s, int32_t time, int32_t count, qt_export_get_data_params* p)
{
    *p = {};
    // In units of the source's own time scale, not in samples or frames of the output.
    p->requested_time = time;
    p->source_time_scale = s.scale;
    p->requested_sample_count = count;
    return s.data(s.ref, p);
}

// The next second of sound into the stream; *done at the source's end.
int16_t pull_sound_second(qt_exporter& e, sound_stream& sound, av_output& out, int32_t second, bool* done)
{
    qt_export_get_data_params p;
    // Start and length are both in the source's scale: at a scale of 44100, second 3 asks for
    // 44100 units from 132300.
    const int16_t rc = pull(e.sound, second * e.sound.scale, e.sound.scale, &p);
    // A source may end either with -39 or by delivering no samples; both count as a normal end.
    if (rc == err_eof || (rc == 0 && p.actual_sample_count <= 0)) {
        *done = true;
        return 0;
    }
    if (rc) return rc;
    const auto* d = static_cast<const qt_export_sound_description*>(p.description);
    // A block without a description, or with a channel count of 0, is taken to have the count the
    // stream was opened with.
    const int channels = d && d->channels > 0 ? d->channels : sound.in_channels;
    // The resampler was set up for one channel count, so a block with another is refused. The size
    // test allows two bytes per sample: 44100 stereo sample frames need 176400 bytes.
    if (channels != sound.in_channels || !p.data ||
        int64_t(p.data_size) < int64_t(p.actual_sample_count) * channels * 2)
        return err_param;
    return sound.push(out, static_cast<const int16_t*>(p.data), p.actual_sample_count);
}

int16_t open_sound(qt_exporter& e, av_output& out, sound_stream& sound)
{
    sound_plan plan;
    if (int16_t err = sound_plan_of(e, &plan)) return err;
    // The source delivers 16-bit sound at its own rate and channel count.
    qt_fixed source_rate = 0;
    int16_t source_channels = 0;
    ask(e.sound, tb_fourcc("ssrt"), &source_rate);
    ask(e.sound, tb_fourcc("sscc"), &source_channels);
    // When the source gives no rate or channel count, its input is taken to match the planned
    // output, and nothing is converted in that respect.
    const int32_t in_rate = source_rate ? int32_t(source_rate >> 16) : plan.rate;
    const int in_channels = source_channels > 0 ? source_channels : plan.channels;
    return sound.open(out, plan.codec, plan.rate, plan.channels, in_rate, in_channels,
                      e.entry->what == kind::mp3 ? tune_mp3 : nullptr, e);
}

int16_t export_sound_only(qt_exporter& e, av_output& out)
{
    sound_stream sound;
    // The stream has to exist before the header is written, since the header describes it.
    if (int16_t err = open_sound(e, out, sound)) return err;
    if (e.entry->what == kind::mp3) {
        // Read by the muxer when it writes the header, so these must come before it. No ID3v2 tag
        // is put in front, and the Xing frame is asked for.
        av_opt_set_int(out.format->priv_data, "id3v2_version", 0, 0);
        av_opt_set_int(out.format->priv_data, "write_xing", 1, 0);
    }
    if (avformat_write_header(out.format, nullptr) < 0) return err_io;
    out.header_written = true;
    bool done = false;
    for (int32_t second = 0; !done; ++second) {
        if (int16_t err = pull_sound_second(e, sound, out, second, &done)) return err;
        // Asked after each second of sound, so a cancel takes effect at the next second at the
        // latest.
        if (report_progress(e, 1, 0)) return err_cancelled;
    }
    return sound.flush(out);
}

// --- DV ------------------------------------------------------------------------------------

// DV pictures stand alone, so encoders of their own (lanes) take them in turn on threads of
// their own while the job's thread makes the next picture (encoding was most of that thread's
// time; the decoder has its own): two lanes where two processors are free, else one. With one
// lane on two processors the job's thread waited for the encoder's picture before it could hand
// over the next; with two it makes a picture while both encoders work. The packets are written
// on the job's thread in the pictures' order, so the file is byte for byte the one a single
// encoder writes. `frame` is the picture being made; each lane holds the one in its encoder's
// hands.
struct dv_video {
    // An encoder, the thread that runs it and the picture it is reading. The picture must not be
    // touched from put()'s start() until collect() has finished with it.
    struct lane {
        codec_box codec;
        AVFrame* frame = nullptr;
        std::unique_ptr<qt_encode_ahead> ahead;
    };
    static constexpr size_t max_lanes = 2;
    std::array<lane, max_lanes> lanes;
    size_t lane_count = 1;
    // Lanes are used in rotation, so the next one to fill also holds the oldest picture not yet
    // written. That is what lets put() keep the file in order by collecting from this lane first.
    size_t next = 0;  // the lane of the next picture
    AVStream* stream = nullptr;
    SwsContext* sws = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~dv_video()
    {
        for (lane& l : lanes)
            l.ahead.reset();  // before the pictures and the codecs they may still be using
        for (lane& l : lanes)
            av_frame_free(&l.frame);
        sws_freeContext(sws);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    const AVCodecContext& codec() const { return *lanes[0].codec.ctx; }
    int16_t open(av_output& out, bool ntsc)
    {
        // Lanes past lane_count are never opened, so loops that use an encoder or its thread must
        // stop at lane_count; the destructor may visit the rest because their pointers are null.
        lane_count = free_processors() >= 2 ? max_lanes : 1;
        for (size_t i = 0; i < lane_count; ++i)
            if (int16_t err = open_lane(lanes[i], ntsc)) return err;
        // The lanes are opened with the same settings, so the first one's parameters describe the
        // stream for both.
        const AVCodecContext* c = lanes[0].codec.ctx;
        stream = avformat_new_stream(out.format, nullptr);
        if (!stream || avcodec_parameters_from_context(stream->codecpar, c) < 0) return err_mem;
        stream->time_base = c->time_base;
        packet = av_packet_alloc();
        if (!packet || !(frame = picture(*c))) return err_mem;
        return 0;
    }
    int16_t put(av_output& out, const qt_export_get_data_params& p, int64_t pts)
    {
        const auto* d = static_cast<const qt_export_image_description*>(p.description);
        if (!d || d->width <= 0 || d->height <= 0) return err_param;
        // Fills the spare frame, which no encoder holds, so the conversion can run while the lanes
        // are still working.
        if (int16_t err = d->planes ? convert_planes(*d) : convert_pixels(*d, p)) return err;
        frame->pts = pts;
        lane& l = lanes[next];
        // Waits for this lane's previous picture and writes it before the lane is used again. With
        // two lanes, picture 2 first writes picture 0 from lane 0, while picture 1 may still be in
        // lane 1.
        if (int16_t err = collect(l, out)) return err;
        if (!l.ahead->start(frame)) {
            // No thread: the pictures still in the other lanes first, then this one here.
            for (size_t i = 1; i < lane_count; ++i)
                if (int16_t err = collect(lanes[(next + i) % lane_count], out)) return err;
            // The lane holds nothing afterwards, so the frame is not swapped and next stays where
            // it is.
            return encode(l.codec.ctx, frame, stream, out);
        }
        // The lane keeps the frame its encoder is reading and gives back the one collect() has
        // just freed for use; no pixels are copied.
        std::swap(frame, l.frame);
        next = (next + 1) % lane_count;
        return 0;
    }
    // The pictures still in the lanes, oldest first, then each encoder's flush.
    int16_t finish(av_output& out)
    {
        // With two lanes and next at 1, lane 1 is written first and then lane 0, as put() would
        // have done.
        for (size_t i = 0; i < lane_count; ++i)
            if (int16_t err = collect(lanes[(next + i) % lane_count], out)) return err;
        for (size_t i = 0; i < lane_count; ++i)
            if (int16_t err = encode(lanes[i].codec.ctx, nullptr, stream, out)) return err;
        return 0;
    }

private:
    // Counts the processors this thread is allowed to run on, which may be fewer than the machine
    // has; it does not tell whether they are idle. One is assumed when the question fails.
    static int free_processors()
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    }

    static int16_t open_lane(lane& l, bool ntsc)
    {
        const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_DVVIDEO);
        if (!encoder) return err_no_codec;
        l.codec.ctx = avcodec_alloc_context3(encoder);
        if (!l.codec.ctx) return err_mem;
        AVCodecContext* c = l.codec.ctx;
        // Size, chroma layout and frame time together select the DV profile, so they must change
        // together: a combination that is not a DV format makes avcodec_open2() fail.
        c->width = 720;
        c->height = ntsc ? 480 : 576;
        c->pix_fmt = ntsc ? AV_PIX_FMT_YUV411P : AV_PIX_FMT_YUV420P;
        c->time_base = ntsc ? AVRational{1001, 30000} : AVRational{1, 25};
        c->sample_aspect_ratio = ntsc ? AVRational{10, 11} : AVRational{59, 54};
        if (avcodec_open2(c, encoder, nullptr) < 0) return err_no_codec;
        l.ahead = std::make_unique<qt_encode_ahead>(c);
        // A frame for each lane besides the one being made: two lanes use three, so the swap in
        // put() always has one to give.
        return (l.frame = picture(*c)) ? 0 : err_mem;
    }

    // Null on failure, as av_frame_free() clears the pointer it is given.
    static AVFrame* picture(const AVCodecContext& c)
    {
        AVFrame* f = av_frame_alloc();
        if (!f) return nullptr;
        f->width = c.width;
        f->height = c.height;
        f->format = c.pix_fmt;
        if (av_frame_get_buffer(f, 0) < 0) av_frame_free(&f);
        return f;
    }

    // Writes the packet of the picture a lane holds, once it is encoded.
    int16_t collect(lane& l, av_output& out)
    {
        // True on the first round, before the lane has had a picture, and after a picture was
        // encoded without a thread.
        if (!l.ahead->in_hand()) return 0;
        const int rc = l.ahead->finish(packet);
        if (rc == AVERROR(EAGAIN)) return 0;
        if (rc < 0) return err_io;
        av_packet_rescale_ts(packet, l.codec.ctx->time_base, stream->time_base);
        packet->stream_index = stream->index;
        const int16_t result = out.write(packet);
        av_packet_unref(packet);
        return result;
    }

    int16_t convert_pixels(const qt_export_image_description& d, const qt_export_get_data_params& p)
    {
        // Rows may be padded, so the data must cover row_bytes times the height, not just the
        // width: a 720-pixel row needs a row_bytes of at least 2880.
        if (!p.data || d.depth != 32 || d.row_bytes < d.width * 4 ||
            int64_t(p.data_size) < int64_t(d.row_bytes) * d.height)
            return err_param;
        // The context is made anew only when the size or format changes, so a source may change
        // its picture size during a job. Whatever the size, the picture is stretched to fill the
        // DV frame.
        sws = sws_getCachedContext(sws, d.width, d.height, AV_PIX_FMT_0RGB, frame->width, frame->height,
                                   AVPixelFormat(frame->format), SWS_BICUBIC, nullptr, nullptr, nullptr);
        // The encoder may still hold a reference to this buffer; the frame then gets one of its
        // own, and the picture being encoded is not overwritten.
        if (!sws || av_frame_make_writable(frame) < 0) return err_mem;
        const uint8_t* src[1] = {static_cast<const uint8_t*>(p.data)};
        const int stride[1] = {d.row_bytes};
        sws_scale(sws, src, stride, 0, d.height, frame->data, frame->linesize);
        return 0;
    }

    // Planar YUV from the video path: only the range and the chroma layout change (4:2:0 to
    // NTSC's 4:1:1), with no RGB between, as a YUV source reaches the encoder in any DV tool.
    int16_t convert_planes(const qt_export_image_description& d)
    {
        const qt_yuv_planes& planes = *d.planes;
        if (!planes.data[0] || !planes.data[1] || !planes.data[2] || planes.width < d.width ||
            planes.height < d.height || planes.stride[0] < d.width)
            return err_param;
        // The direct way needs no scaler, but only for 4:2:0 of exactly the frame's size. The
        // chroma rows must hold half the width rounded up, 360 samples for 720; other input goes
        // through swscale below.
        if (d.layout == qt_yuv_420 && d.width == frame->width && d.height == frame->height &&
            (frame->format == AV_PIX_FMT_YUV411P || frame->format == AV_PIX_FMT_YUV420P) &&
            planes.stride[1] >= (d.width + 1) / 2 && planes.stride[2] >= (d.width + 1) / 2) {
            if (av_frame_make_writable(frame) < 0) return err_mem;
            from_420(planes);
            return 0;
        }
        // The J formats stand for full-range samples, so swscale also brings them to the video
        // range, as from_420() does itself. A layout that is neither 4:2:0 nor 4:2:2 is taken as
        // 4:1:1.
        const AVPixelFormat format = d.layout == qt_yuv_420   ? AV_PIX_FMT_YUVJ420P
                                     : d.layout == qt_yuv_422 ? AV_PIX_FMT_YUVJ422P
                                                              : AV_PIX_FMT_YUVJ411P;
        sws = sws_getCachedContext(sws, d.width, d.height, format, frame->width, frame->height,
                                   AVPixelFormat(frame->format), SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!sws || av_frame_make_writable(frame) < 0) return err_mem;
        const uint8_t* src[4] = {planes.data[0], planes.data[1], planes.data[2], nullptr};
        const int stride[4] = {planes.stride[0], planes.stride[1], planes.stride[2], 0};
        sws_scale(sws, src, stride, 0, d.height, frame->data, frame->linesize);
        return 0;
    }

    // Full-range 4:2:0 planes of the frame's size into the frame: luma and chroma to the video
    // range; for 4:1:1 each line's chroma is interpolated between the 4:2:0 rows around it and
    // each two neighbouring samples averaged (DV's sizes are even).
    void from_420(const qt_yuv_planes& planes)
    {
        const int width = frame->width, height = frame->height;
        for (int y = 0; y < height; ++y)
            tb_video_luma_row(planes.data[0] + ptrdiff_t(y) * planes.stride[0],
                           frame->data[0] + ptrdiff_t(y) * frame->linesize[0], width);
        const bool is_411 = frame->format == AV_PIX_FMT_YUV411P;
        // 4:1:1 has chroma on every line but only a quarter of the samples across; 4:2:0 has half
        // of both. At 720 wide, NTSC gets 480 rows of 180 samples and PAL 288 rows of 360.
        const int rows = is_411 ? height : height / 2, samples = is_411 ? width / 4 : width / 2;
        for (int plane = 1; plane <= 2; ++plane)
            for (int y = 0; y < rows; ++y) {
                uint8_t* out = frame->data[plane] + ptrdiff_t(y) * frame->linesize[plane];
                if (!is_411) {
                    tb_video_chroma_row(planes.data[plane] + ptrdiff_t(y) * planes.stride[plane], out, samples);
                    continue;
                }
                // A 4:2:0 chroma row sits between its two lines: line y takes three quarters
                // of its own pair's row and a quarter of the nearer neighbour's.
                const int pair = y / 2, near = std::clamp(y % 2 ? pair + 1 : pair - 1, 0, height / 2 - 1);
                tb_video_chroma_411_row(planes.data[plane] + ptrdiff_t(pair) * planes.stride[plane],
                                     planes.data[plane] + ptrdiff_t(near) * planes.stride[plane], out, samples);
            }
    }
};

int16_t export_dv(qt_exporter& e, av_output& out)
{
    dv_video video;
    // Both streams are opened before the header goes out, because the muxer settles what the file
    // contains at that point.
    if (int16_t err = video.open(out, e.dv_ntsc != 0)) return err;
    sound_stream sound;
    const bool with_sound = e.sound.present();
    if (with_sound)
        if (int16_t err = open_sound(e, out, sound)) return err;
    if (avformat_write_header(out.format, nullptr) < 0) return err_io;
    out.header_written = true;
    const AVRational frame_time = video.codec().time_base;
    bool sound_done = !with_sound;
    int32_t second = 0;
    int64_t frames = 0;
    for (int32_t time = 0;;) {
        qt_export_get_data_params p;
        const int16_t rc = pull(e.video, time, 1, &p);
        if (rc == err_eof) break;
        if (rc) return rc;
        // The sound runs a second ahead of the pictures, so every DV frame has its samples.
        const double picture_seconds = double(frames + 1) * frame_time.num / frame_time.den;
        // For the first NTSC picture the limit is 0 + 1, so seconds 0 and 1 are pulled before it.
        // Second 2 follows at the 30th picture, whose end at 30 * 1001 / 30000 is the first to
        // pass one second.
        while (!sound_done && second <= int32_t(picture_seconds) + 1)
            if (int16_t err = pull_sound_second(e, sound, out, second++, &sound_done)) return err;
        if (int16_t err = video.put(out, p, frames++)) return err;
        if (report_progress(e, 1, 0)) return err_cancelled;
        // The reported duration only moves the time asked for next; the file gets one frame for
        // each picture delivered, whatever it says. The least step is 1, so a duration of zero
        // cannot ask for the same moment forever.
        time += p.duration_per_sample > 0 ? p.duration_per_sample : 1;
    }
    if (with_sound) {
        // Silence to the last picture's end when the sound ran short.
        const int64_t wanted = frames * frame_time.num * sound.in_rate / frame_time.den;
        // Both sides count sample frames at the source's rate: 300 NTSC frames at 48000 Hz want
        // 300 * 1001 * 48000 / 30000 = 480480. Sound that runs past the pictures is not cut.
        if (sound.written < wanted) {
            std::vector<int16_t> silence(size_t(wanted - sound.written) * size_t(sound.in_channels), 0);
            if (int16_t err = sound.push(out, silence.data(), int32_t(wanted - sound.written))) return err;
        }
        if (int16_t err = sound.flush(out)) return err;
    }
    // The lanes' last pictures go out after the sound is complete, so they find their samples too.
    return video.finish(out);
}

// --- stills --------------------------------------------------------------------------------

AVPixelFormat bmp_format(int16_t depth)
{
    switch (depth) {
    // Depth 40 gives 8-bit grey, while 8 gives a fixed 3-3-2 colour layout, not a palette fitted
    // to the picture.
    case 40: return AV_PIX_FMT_GRAY8;
    case 8: return AV_PIX_FMT_RGB8;
    case 16: return AV_PIX_FMT_RGB555;
    case 24: return AV_PIX_FMT_BGR24;
    case 32: return AV_PIX_FMT_BGRA;
    default: return AV_PIX_FMT_NONE;  // 1, 2 and 4 bits: the encoder writes none of them
    }
}

int16_t write_still(const qt_exporter& e, const char* path, const qt_image_movie& movie)
{
    const qt_export_image_description& d = movie.description;
    if (d.width <= 0 || d.height <= 0 || d.row_bytes < d.width * 4 ||
        movie.pixels.size() < size_t(d.row_bytes) * size_t(d.height))
        return err_param;
    const bool bmp = e.entry->what == kind::bmp;
    // The depth setting counts for BMP only. PNG is written as 24-bit RGB, so the source's pad
    // byte cannot end up as alpha.
    const AVPixelFormat format = bmp ? bmp_format(int16_t(get_be16(e.sptl + 8))) : AV_PIX_FMT_RGB24;
    if (format == AV_PIX_FMT_NONE) return err_no_codec;
    const AVCodec* encoder = avcodec_find_encoder(bmp ? AV_CODEC_ID_BMP : AV_CODEC_ID_PNG);
    if (!encoder) return err_no_codec;
    codec_box codec;
    codec.ctx = avcodec_alloc_context3(encoder);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* sws = nullptr;
    // From here on a failure sets err and the later steps are passed over, so the one cleanup at
    // the end frees everything on each path.
    int16_t err = codec.ctx && frame && packet ? 0 : err_mem;
    if (!err) {
        codec.ctx->width = d.width;
        codec.ctx->height = d.height;
        codec.ctx->pix_fmt = format;
        codec.ctx->time_base = {1, 1};
        if (avcodec_open2(codec.ctx, encoder, nullptr) < 0) err = err_no_codec;
    }
    if (!err) {
        frame->width = d.width;
        frame->height = d.height;
        frame->format = format;
        // Source and target have the same size, so only the pixel format changes and the plainest
        // filter will do.
        sws = sws_getContext(d.width, d.height, AV_PIX_FMT_0RGB, d.width, d.height, format, SWS_POINT, nullptr,
                             nullptr, nullptr);
        if (!sws || av_frame_get_buffer(frame, 0) < 0) err = err_mem;
    }
    if (!err) {
        const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(movie.pixels.data())};
        const int stride[1] = {d.row_bytes};
        sws_scale(sws, src, stride, 0, d.height, frame->data, frame->linesize);
        // The null frame tells the encoder that no more input follows, so the single packet can be
        // fetched at once.
        if (avcodec_send_frame(codec.ctx, frame) < 0 || avcodec_send_frame(codec.ctx, nullptr) < 0 ||
            avcodec_receive_packet(codec.ctx, packet) < 0)
            err = err_io;
    }
    if (!err) {
        // Opened only after the picture has been encoded, so a failure up to here leaves an
        // existing file of that name untouched.
        FILE* f = std::fopen(path, "wb");
        if (!f) err = errno == ENOSPC ? err_disk_full : err_io;
        else {
            const bool wrote = std::fwrite(packet->data, 1, size_t(packet->size), f) == size_t(packet->size);
            // Saved because fclose() may change errno. A full disk can show in either call, as
            // buffered bytes may reach the disk only at the close.
            const int write_errno = errno;
            if (std::fclose(f) != 0 || !wrote) {
                err = (errno == ENOSPC || write_errno == ENOSPC) ? err_disk_full : err_io;
                remove_regular(path);
            }
        }
    }
    sws_freeContext(sws);
    av_packet_free(&packet);
    av_frame_free(&frame);
    return err;
}

}  // namespace

// Zero for either argument matches anything. Gives the first match in id order, or 0 when there is
// none.
qt_component_id qt_exporter_find(tb_ostype subtype, tb_ostype manufacturer)
{
    return qt_find_next_component(0, {qt_movie_export_type, subtype, manufacturer, 0, 0});
}

void qt_exporter_release(qt_exporter* exporter)
{
    delete exporter;
}

int32_t qt_count_components(const qt_component_description& looking_for)
{
    int32_t n = 0;
    for (const component_entry& c : registry())
        if (matches(c.description, looking_for)) ++n;
    return n;
}

qt_component_id qt_find_next_component(qt_component_id after, const qt_component_description& looking_for)
{
    const auto& r = registry();
    // An id is one above its index, so starting at index after means starting just past that
    // entry: after 2 the search begins at index 2, which is id 3. Begin with 0 and pass each
    // result back in to list the matches; 0 ends the list.
    for (size_t i = after > 0 ? size_t(after) : 0; i < r.size(); ++i)
        if (matches(r[i].description, looking_for)) return qt_component_id(i + 1);
    return 0;
}

int16_t qt_get_component_info(qt_component_id id, qt_component_description* description, std::string* name,
                              std::string* info)
{
    const component_entry* c = entry_of(id);
    if (!c) return err_param;
    if (description) *description = c->description;
    if (name) *name = c->name;
    if (info) *info = c->what == kind::test ? "" : "Exports " + c->name + " files";
    return 0;
}

int16_t qt_open_component_id(qt_component_id id, qt_component_instance* out)
{
    *out = nullptr;
    const component_entry* c = entry_of(id);
    if (!c) return -2003;
    // Both are allocated before either is checked, so one branch frees whichever succeeded;
    // deleting null does nothing.
    auto* e = new (std::nothrow) qt_exporter;
    auto* rec = new (std::nothrow)
        qt_component_rec{c->description.type, c->description.subtype, c->description.manufacturer, e};
    if (!e || !rec) {
        delete e;
        delete rec;
        return err_mem;
    }
    e->entry = c;
    default_mp3(e->mp3);
    put_be32(e->sptl, tb_fourcc("raw "));
    // The depth bmp_format() reads: without other settings a BMP is written with 24 bits.
    put_be16(e->sptl + 8, 24);
    put_be32(e->sptl + 10, 512);
    *out = rec;
    return 0;
}

// Appends a test entry and returns its id, which is the new length of the list: 8 for the first
// one after the seven built in. A null name becomes an empty one.
qt_component_id qt_register_component(const qt_component_description& description, const char* name)
{
    registry().push_back({description, name ? name : "", kind::test, 0});
    return qt_component_id(registry().size());
}

// Drops the registered entries and keeps the built-in ones. The dropped ids no longer resolve and
// are given out again by later registrations.
void qt_unregister_components()
{
    registry().resize(installed_count);
}

int16_t qt_export_get_file_name_extension(qt_component_instance instance, tb_ostype* extension)
{
    *extension = 0;
    qt_exporter* e = exporter_of(instance);
    if (!e) return err_param;
    if (e->entry->what == kind::test) return err_bad_selector;
    *extension = e->entry->extension;
    return 0;
}

int16_t qt_export_get_settings(qt_component_instance instance, qt_atom_container* out)
{
    *out = nullptr;
    qt_exporter* e = exporter_of(instance);
    if (!e) return err_param;
    if (e->entry->what == kind::test) return err_bad_selector;
    // A container left half built by an error is disposed of here, so the caller owns one only
    // when the result is 0.
    if (int16_t err = build_settings(*e, out)) {
        qt_dispose_atom_container(*out);
        *out = nullptr;
        return err;
    }
    return 0;
}

int16_t qt_export_set_settings(qt_component_instance instance, qt_atom_container settings)
{
    qt_exporter* e = exporter_of(instance);
    if (!e || !settings) return err_param;
    if (e->entry->what == kind::test) return err_bad_selector;
    // The container's structure is checked as a whole before take_atoms() starts to walk it.
    if (int16_t err = qt_check_atom_container(settings)) return err;
    // A refused container leaves the exporter as it was.
    qt_exporter trial = *e;
    if (int16_t err = take_atoms(trial, settings, 0, 0)) return err;
    *e = trial;
    return 0;
}

void qt_export_set_dialog(qt_export_dialog_fn dialog)
{
    g_dialog = dialog;
}

int16_t qt_export_do_user_dialog(qt_component_instance instance)
{
    if (!exporter_of(instance)) return err_param;
    return g_dialog ? g_dialog(instance) : err_bad_selector;
}

// Replaces the procedure set before. A null one switches off the reports and with them the means
// to cancel.
void qt_export_set_progress_proc(qt_component_instance instance, qt_export_progress_proc proc, void* ref)
{
    if (qt_exporter* e = exporter_of(instance)) {
        e->progress = proc;
        e->progress_ref = ref;
    }
}

int16_t qt_export_add_data_source(qt_component_instance instance, tb_ostype track_type, int32_t scale,
                                  int32_t* track_id, qt_export_property_proc property, qt_export_data_proc data,
                                  void* ref)
{
    qt_exporter* e = exporter_of(instance);
    if (!e || !data || scale <= 0) return err_param;
    if (e->entry->what == kind::test) return err_bad_selector;
    // There is one place for sound and one for video, so adding a second source of a type replaces
    // the first. Other track types are refused.
    data_source* s = track_type == tb_fourcc("soun") ? &e->sound : track_type == tb_fourcc("vide") ? &e->video : nullptr;
    if (!s) return err_param;
    *s = {scale, e->next_track++, property, data, ref};
    if (track_id) *track_id = s->track_id;
    return 0;
}

int16_t qt_export_from_procedures_to_file(qt_component_instance instance, const char* path)
{
    qt_exporter* e = exporter_of(instance);
    if (!e || !path) return err_param;
    const char* muxer = muxer_of(e->entry->what);
    if (!muxer || !(e->entry->description.flags & qt_export_from_procedures)) return err_bad_selector;
    const bool dv = e->entry->what == kind::dv;
    // DV needs pictures and may go without sound; the other procedure exports need sound.
    if (dv ? !e->video.present() : !e->sound.present()) return err_param;
    // Must come before the export, whose sound plan reads the settings this fills in.
    resolve_sound(*e);
    av_output out;
    int16_t err = out.open(muxer, path);
    // The output is already open at this point, so a cancel here also goes through abandon()
    // below.
    if (!err) err = report_progress(*e, 0, 0) ? err_cancelled : 0;
    if (!err) err = dv ? export_dv(*e, out) : export_sound_only(*e, out);
    // Closes the file, which has to be complete before qt_mp3_set_header_bits() opens it again by
    // its path.
    if (!err) err = out.finish();
    // The lame wrapper has no switch for these three header bits: they are set in the file.
    if (!err && e->entry->what == kind::mp3)
        err = qt_mp3_set_header_bits(path, get_be16(e->mp3 + 20) != 0, get_be16(e->mp3 + 22) != 0,
                                     get_be16(e->mp3 + 24) != 0);
    if (err) {
        out.abandon();
        // The internal cancel code leaves as -2, the same answer qt_export_to_file() gives; other
        // errors pass unchanged.
        return err == err_cancelled ? -2 : err;
    }
    // 0x10000 is 1.0 in 16.16 fixed point, the whole job. The file is finished, so the answer is
    // ignored.
    report_progress(*e, 2, 0x10000);
    return 0;
}

int16_t qt_make_image_movie(qt_gworld picture, qt_image_movie* out)
{
    *out = {};
    if (!picture) return err_param;
    const int16_t depth = qt_gworld_depth(picture);
    const qt_color_table* table = qt_gworld_color_table(picture);
    // An 8-bit pixel can index any of 256 colours, so a shorter table is refused up front and the
    // lookup below needs no check.
    if (depth != 32 && !(depth == 8 && table && table->colors.size() >= 256)) return err_param;
    const qt_rect r = qt_gworld_bounds(picture);
    const int32_t width = qt_rect_width(r), height = qt_rect_height(r);
    const int32_t row_bytes = qt_gworld_row_bytes(picture);
    if (width <= 0 || height <= 0 || row_bytes < width * (depth / 8)) return err_param;
    // The copy's rows are packed at width * 4 bytes, whatever padding the picture's own rows have.
    out->description = {int16_t(width), int16_t(height), width * 4, 32};
    try {
        out->pixels.resize(size_t(width) * 4 * size_t(height));
    } catch (const std::bad_alloc&) {
        return err_mem;
    }
    const uint8_t* base = qt_gworld_base(picture);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = base + size_t(y) * size_t(row_bytes);
        auto* to = reinterpret_cast<uint8_t*>(&out->pixels[size_t(y) * size_t(width) * 4]);
        if (depth == 32) {
            std::memcpy(to, row, size_t(width) * 4);
            continue;
        }
        // An 8-bit picture through its colour table.
        for (int32_t x = 0; x < width; ++x) {
            const qt_rgb_color& c = table->colors[row[x]];
            // Pad, red, green, blue: the order write_still() names to swscale as 0RGB. The 16-bit
            // colour components keep their upper byte, so 0x80FF becomes 0x80.
            to[4 * x] = 0;
            to[4 * x + 1] = uint8_t(c.red >> 8);
            to[4 * x + 2] = uint8_t(c.green >> 8);
            to[4 * x + 3] = uint8_t(c.blue >> 8);
        }
    }
    return 0;
}

int16_t qt_export_to_file(qt_component_instance instance, const char* path, const qt_image_movie& movie)
{
    qt_exporter* e = exporter_of(instance);
    if (!e || !path) return err_param;
    if (e->entry->what != kind::bmp && e->entry->what != kind::png) return err_bad_selector;
    // Asked before write_still() runs, so a cancel leaves no trace on the disk.
    if (report_progress(*e, 0, 0)) return -2;
    if (int16_t err = write_still(*e, path, movie)) return err;
    report_progress(*e, 2, 0x10000);
    return 0;
}

// Reads the whole file into memory, changes bits in the MPEG frame headers and writes the same
// number of bytes back over it, so nothing moves and the file needs no truncation.
int16_t qt_mp3_set_header_bits(const char* path, bool private_bit, bool copyright, bool original)
{
    FILE* f = std::fopen(path, "r+b");
    if (!f) return -43;
    std::vector<uint8_t> b;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) b.insert(b.end(), chunk, chunk + n);
    // The rows are MPEG 2.5, 2 and 1, the columns the header's two-bit rate index. The zero in the
    // last column is never divided by, since rate index 3 is refused below.
    static const int rates[3][4] = {{11025, 12000, 8000, 0}, {22050, 24000, 16000, 0}, {44100, 48000, 32000, 0}};
    static const int kbps[2][16] = {{0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
                                    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}};
    for (size_t at = 0; at + 4 <= b.size();) {
        uint8_t* h = &b[at];
        const int version = (h[1] >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
        const int layer = (h[1] >> 1) & 3;    // 1: layer III
        const int bitrate = h[2] >> 4, rate = (h[2] >> 2) & 3;
        // Not a Layer III header whose length can be worked out: bit rate index 0 names no rate,
        // and index 15, rate 3 and version 1 are reserved. The search goes on at the next byte,
        // which also steps over leading tags.
        if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0 || version == 1 || layer != 1 || bitrate == 0 || bitrate == 15 ||
            rate == 3) {
            ++at;
            continue;
        }
        const bool mpeg1 = version == 3;
        const int hz = rates[version == 3 ? 2 : version == 2 ? 1 : 0][rate];
        // At 128 kbit/s and 44100 Hz, MPEG 1 gives 144 * 128000 / 44100 = 417 bytes, or 418 with
        // the padding bit set.
        const int size = (mpeg1 ? 144 : 72) * kbps[mpeg1 ? 1 : 0][bitrate] * 1000 / hz + ((h[2] >> 1) & 1);
        // The muxer's Xing or Info frame keeps its header: its CRC covers it.
        const size_t tag_end = std::min(b.size(), at + 48);
        const bool tag = std::search(h, &b[0] + tag_end, "Xing", "Xing" + 4) != &b[0] + tag_end ||
                         std::search(h, &b[0] + tag_end, "Info", "Info" + 4) != &b[0] + tag_end;
        if (!tag) {
            // The old bits are cleared first, so a false argument switches a bit off and does not
            // just leave it.
            h[2] = uint8_t((h[2] & ~1) | (private_bit ? 1 : 0));
            h[3] = uint8_t((h[3] & ~0x0C) | (copyright ? 8 : 0) | (original ? 4 : 0));
        }
        // Goes from header to header by frame length, so sound data that happens to look like a
        // header is not altered.
        at += size_t(size > 4 ? size : 1);
    }
    int16_t err = 0;
    // The seek is also what the C library requires between reading and writing on the same open
    // file.
    if (std::fseek(f, 0, SEEK_SET) != 0 || std::fwrite(b.data(), 1, b.size(), f) != b.size()) err = err_io;
    if (std::fclose(f) != 0 && !err) err = err_io;
    return err;
}
