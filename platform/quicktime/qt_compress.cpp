// Image compression sequences on libavcodec encoders.
#include "platform/quicktime/qt_compress.h"

#include "platform/quicktime/qt_internal.h"
#include "platform/quicktime/qt_size_model.h"
#include "platform/toolbox/tb_byte_order.h"

extern "C" {
#include <libavcodec/bsf.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t d(int depth) { return uint32_t(1) << (depth - 1); }

struct image_codec_source {
    qt_image_codec_entry entry;
    const char* encoder;  // null: no encoder exists for this type
    int16_t usual_depth;
};

// Motion-JPEG A is Photo-JPEG's pictures, each opened by a marker that gives the offsets of
// its tables and scan (the sequence adds it, see `open_field_header`). Motion-JPEG B keeps its
// pictures in a layout of its own, which no encoder here writes: it stays listed, not installed.
const image_codec_source image_sources[] = {
    {{tb_fourcc("cvid"), "Cinepak", true, false, d(24)}, "cinepak", 24},
    {{tb_fourcc("rle "), "Animation", true, false, d(16) | d(24) | d(32)}, "qtrle", 24},
    // Its encoder repeats unchanged blocks of the picture before: difference frames.
    {{tb_fourcc("rpza"), "Video", true, false, d(16)}, "rpza", 16},
    {{tb_fourcc("smc "), "Graphics", false, false, d(8)}, "smc", 8},
    {{tb_fourcc("jpeg"), "Photo - JPEG", false, false, d(24)}, "mjpeg", 24},
    {{tb_fourcc("mjpa"), "Motion JPEG A", false, false, d(24)}, "mjpeg", 24},
    {{tb_fourcc("mjpb"), "Motion JPEG B", false, false, d(24)}, nullptr, 24},
    {{tb_fourcc("h261"), "H.261", true, false, d(24)}, "h261", 24},
    {{tb_fourcc("h263"), "H.263", true, false, d(24)}, "h263", 24},
    {{tb_fourcc("SVQ1"), "Sorenson Video", true, false, d(24), tb_fourcc("SVis")}, "svq1", 24},
    {{tb_fourcc("png "), "PNG", false, false, d(24) | d(32)}, "png", 24},
    {{tb_fourcc("raw "), "None", false, false, d(16) | d(24) | d(32)}, "rawvideo", 24},
};

const image_codec_source* find_source(tb_ostype type)
{
    for (const image_codec_source& s : image_sources) {
        if (s.entry.type == type) return &s;
    }
    return nullptr;
}

// Encoder pixel formats wanted for a stored depth, best first.
std::vector<AVPixelFormat> wanted_formats(tb_ostype type, int16_t depth)
{
    if (type == tb_fourcc("smc ")) return {AV_PIX_FMT_PAL8};
    if (type == tb_fourcc("rpza")) return {AV_PIX_FMT_RGB555BE};
    if (type == tb_fourcc("jpeg")) return {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P};
    if (type == tb_fourcc("mjpa")) return {AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ420P};
    if (depth == 32) return {AV_PIX_FMT_ARGB, AV_PIX_FMT_RGBA};
    if (depth == 16) return {AV_PIX_FMT_RGB555BE};
    return {AV_PIX_FMT_RGB24, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV410P};
}

AVPixelFormat pick_format(const AVCodec* codec, tb_ostype type, int16_t depth)
{
    const AVPixelFormat* offered = codec->pix_fmts;
    if (!offered) return wanted_formats(type, depth).front();
    for (AVPixelFormat want : wanted_formats(type, depth)) {
        for (const AVPixelFormat* p = offered; *p != AV_PIX_FMT_NONE; ++p) {
            if (*p == want) return want;
        }
    }
    return offered[0];
}

// The input layout of a pixel buffer, or NONE.
AVPixelFormat gworld_format(qt_gworld world)
{
    switch (qt_gworld_pixel_format(world)) {
    case 0:
        break;
    case tb_fourcc("RGBA"): return AV_PIX_FMT_RGBA;
    case tb_fourcc("BGRA"): return AV_PIX_FMT_BGRA;
    case tb_fourcc("ABGR"): return AV_PIX_FMT_ABGR;
    case tb_fourcc("24BG"): return AV_PIX_FMT_BGR24;
    case tb_fourcc("2vuy"):
    case tb_fourcc("UYVY"): return AV_PIX_FMT_UYVY422;
    case tb_fourcc("YVYU"): return AV_PIX_FMT_YVYU422;
    case tb_fourcc("yuvs"): return AV_PIX_FMT_YUYV422;
    default: return AV_PIX_FMT_NONE;
    }
    switch (qt_gworld_depth(world)) {
    case 32: return AV_PIX_FMT_0RGB;
    case 24: return AV_PIX_FMT_RGB24;
    case 16: return AV_PIX_FMT_RGB555BE;
    case 8: return AV_PIX_FMT_PAL8;
    default: return AV_PIX_FMT_NONE;
    }
}

int quantiser(int32_t quality)
{
    if (quality < 0) quality = 0;
    if (quality > 1024) quality = 1024;
    return 2 + (1024 - quality) * 29 / 1024;
}

qt_row_runner g_row_runner = nullptr;

}  // namespace

struct qt_image_sequence_rec {
    tb_ostype type = 0;
    int32_t width = 0;
    int32_t height = 0;
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    // Picture buffers the compressor held when a picture was due, kept for later pictures of
    // the same size and layout (see writable_frame).
    std::vector<AVFrame*> spares;
    AVPacket* packet = nullptr;
    AVBSFContext* field_header = nullptr;  // Motion-JPEG A's marker before each picture
    SwsContext* scaler = nullptr;
    AVPixelFormat scaler_input = AV_PIX_FMT_NONE;
    std::vector<uint8_t> description;
    // Indexed output: the colours and a 15-bit lookup to the nearest of them.
    std::vector<uint32_t> palette;
    std::vector<uint8_t> inverse;
    AVFrame* rgb = nullptr;  // the picture before it is mapped to the palette
    bool uses_qscale = false;
    int quality = 0;
    // Size targets: the target (bit 31 a ceiling; 0 none), the model choosing each frame's
    // quantiser, the highest quantiser the minimum quality allows, the last one used.
    uint32_t size_target = 0;
    qt_size_model size_model;
    double highest_q = qt_size_model::highest;
    double last_q = 0;
    // The next frame's measure from an earlier pass (bytes 0: none).
    double measured_bytes = 0;
    double measured_q = 0;
    int64_t pts = 0;
    // What the compressor is opened with again when it restarts.
    const AVCodec* codec = nullptr;
    AVPixelFormat pix_fmt = AV_PIX_FMT_NONE;
    int gop = 1;
    // The compressor ignores a frame's request for a key frame: it restarts instead.
    bool restarts_for_key = false;
    // 32-bit buffers carry alpha in their first byte (read as ARGB, not as pad and RGB).
    bool keeps_alpha = false;
    // An unchanged Animation frame is kept as its packet instead of given as empty.
    bool keeps_unchanged = false;
    // Pictures compressed on several threads at once (1: each sample comes out with its
    // picture). What each picture in the compressor was given, oldest first, so the size model
    // learns from the right frame when its sample comes out.
    int threads = 1;
    struct held_frame {
        double q;
        double measured;
        double measured_q;
    };
    std::deque<held_frame> held;
    bool draining = false;  // the end was signalled: the compressor takes no more pictures
    bool sent_any = false;
    // The compressor was opened afresh and has given no sample yet: its next one refers to no
    // earlier picture, whatever its flags say (the 'rpza' encoder flags none).
    bool fresh = false;
    // Samples since the last key sample, that one included (0: none yet).
    int since_key = 0;
};

const std::vector<qt_image_codec_entry>& qt_image_codec_table()
{
    static const std::vector<qt_image_codec_entry> table = [] {
        std::vector<qt_image_codec_entry> t;
        for (const image_codec_source& s : image_sources) {
            qt_image_codec_entry e = s.entry;
            e.installed = s.encoder && avcodec_find_encoder_by_name(s.encoder) != nullptr;
            t.push_back(e);
        }
        return t;
    }();
    return table;
}

const qt_image_codec_entry* qt_find_image_codec(tb_ostype type)
{
    for (const qt_image_codec_entry& e : qt_image_codec_table()) {
        if (e.type == type) return &e;
    }
    return nullptr;
}

std::vector<uint8_t> qt_make_image_description(tb_ostype type, int32_t width, int32_t height, int16_t depth,
                                               const char* name, const qt_color_table* table)
{
    std::vector<uint8_t> desc(86, 0);
    put_be32(&desc[0], 86);
    put_be32(&desc[4], type);
    put_be16(&desc[14], 1);
    put_be32(&desc[20], tb_fourcc("appl"));
    put_be32(&desc[28], 512);  // spatial quality: normal
    put_be16(&desc[32], uint32_t(width));
    put_be16(&desc[34], uint32_t(height));
    put_be32(&desc[36], 72u << 16);
    put_be32(&desc[40], 72u << 16);
    put_be16(&desc[48], 1);
    size_t n = name ? std::min<size_t>(strlen(name), 31) : 0;
    desc[50] = uint8_t(n);
    if (n) memcpy(&desc[51], name, n);
    put_be16(&desc[82], uint16_t(depth));
    bool indexed = depth <= 8 || (depth > 32 && depth <= 40);
    if (!indexed || !table || table->colors.empty()) {
        put_be16(&desc[84], 0xFFFF);  // no table: the default of the depth
        return desc;
    }
    // Colour table id 0: the table follows the description.
    put_be16(&desc[84], 0);
    size_t count = std::min<size_t>(table->colors.size(), 256);
    size_t at = desc.size();
    desc.resize(at + 8 + count * 8);
    put_be32(&desc[at], uint32_t(table->seed));
    put_be16(&desc[at + 4], table->flags);
    put_be16(&desc[at + 6], uint32_t(count - 1));
    for (size_t i = 0; i < count; ++i) {
        uint8_t* e = &desc[at + 8 + i * 8];
        put_be16(e, uint32_t(i));
        put_be16(e + 2, table->colors[i].red);
        put_be16(e + 4, table->colors[i].green);
        put_be16(e + 6, table->colors[i].blue);
    }
    put_be32(&desc[0], uint32_t(desc.size()));
    return desc;
}

int64_t qt_max_compression_size(tb_ostype type, int32_t width, int32_t height, int16_t depth)
{
    (void)type;
    int64_t bytes = int64_t(width) * height * std::max<int16_t>(depth, 8) / 8;
    // Encoders may exceed the raw size a little on noise (headers, escape codes).
    return bytes + bytes / 2 + 65536;
}

namespace {

void set_palette(qt_image_sequence_rec* s, const qt_color_table* table)
{
    qt_color_table standard;
    if (!table || table->colors.empty()) {
        // The standard 8-bit table, as an 8-bit buffer gets it.
        qt_rect r{0, 0, 1, 1};
        qt_gworld w = nullptr;
        if (qt_new_gworld(&w, 8, &r, nullptr, 0) == 0) {
            if (const qt_color_table* t = qt_gworld_color_table(w)) standard = *t;
            qt_dispose_gworld(w);
        }
        table = &standard;
    }
    s->palette.assign(256, 0xFF000000);
    for (size_t i = 0; i < table->colors.size() && i < 256; ++i) {
        const qt_rgb_color& c = table->colors[i];
        s->palette[i] = 0xFF000000u | (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | (c.blue >> 8);
    }
    s->inverse.resize(32768);
    size_t used = std::max<size_t>(1, std::min<size_t>(table->colors.size(), 256));
    for (int rgb = 0; rgb < 32768; ++rgb) {
        int r = ((rgb >> 10) & 31) * 255 / 31, g = ((rgb >> 5) & 31) * 255 / 31, b = (rgb & 31) * 255 / 31;
        int best = 0;
        int best_distance = 1 << 30;
        for (size_t i = 0; i < used; ++i) {
            int dr = int((s->palette[i] >> 16) & 255) - r, dg = int((s->palette[i] >> 8) & 255) - g,
                db = int(s->palette[i] & 255) - b;
            int distance = dr * dr + dg * dg + db * db;
            if (distance < best_distance) {
                best_distance = distance;
                best = int(i);
            }
        }
        s->inverse[size_t(rgb)] = uint8_t(best);
    }
}

// Gives a frame the buffers of its format and size, without keeping any it had. With
// `encoder_rows` its rows are as far apart as those of the pictures the JPEG compressors
// allocate for themselves (a margin of 16 samples each side, rows aligned to 64 bytes): they
// then read a picture whose sides are multiples of 16 where it lies instead of copying it
// into one of their own. The bytes they make are the same either way.
bool fresh_buffers(AVFrame* frame, int format, int width, int height, bool encoder_rows)
{
    av_frame_unref(frame);
    frame->format = format;
    frame->width = encoder_rows ? width + 32 : width;
    frame->height = height;
    const bool made = av_frame_get_buffer(frame, encoder_rows ? 64 : 0) >= 0;
    frame->width = width;
    return made;
}

// Whether the sequence's pictures take the JPEG compressors' row length (see fresh_buffers).
bool encoder_rows(const qt_image_sequence_rec* s)
{
    return s->type == tb_fourcc("jpeg") || s->type == tb_fourcc("mjpa");
}

// Opens the sequence's compressor with its settings: at the start, and again when it restarts.
int16_t open_compressor(qt_image_sequence_rec* s)
{
    avcodec_free_context(&s->context);
    s->context = avcodec_alloc_context3(s->codec);
    if (!s->context) return qt_fail(-108, "out of memory");
    AVCodecContext* c = s->context;
    c->width = s->width;
    c->height = s->height;
    c->pix_fmt = s->pix_fmt;
    c->time_base = AVRational{1, 600};
    c->thread_count = s->threads;
    // Whole pictures on each thread: slices would give up the optimal Huffman tables.
    c->thread_type = FF_THREAD_FRAME;
    c->max_b_frames = 0;
    c->gop_size = s->gop;
    c->keyint_min = s->gop;
    if (s->uses_qscale) {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = s->quality;
    }
    if (s->type == tb_fourcc("jpeg") || s->type == tb_fourcc("mjpa")) c->color_range = AVCOL_RANGE_JPEG;
    if (avcodec_open2(c, s->codec, nullptr) < 0)
        return qt_fail(qt_err_codec, "the compressor does not take this picture size or depth");
    s->fresh = true;
    return 0;
}

// Motion-JPEG A readers find a picture's tables and scan through an APP1 'mjpg' marker at its
// start; FFmpeg's mjpegadump filter writes it from the JPEG the compressor made.
int16_t open_field_header(qt_image_sequence_rec* s)
{
    const AVBitStreamFilter* filter = av_bsf_get_by_name("mjpegadump");
    if (!filter) return qt_fail(qt_err_no_codec, "the Motion-JPEG A marker filter is not installed");
    if (av_bsf_alloc(filter, &s->field_header) < 0) return qt_fail(-108, "out of memory");
    if (avcodec_parameters_from_context(s->field_header->par_in, s->context) < 0 ||
        av_bsf_init(s->field_header) < 0)
        return qt_fail(qt_err_codec, "the Motion-JPEG A marker filter could not be set up");
    return 0;
}

}  // namespace

int16_t qt_compress_sequence_begin(qt_image_sequence* out, tb_ostype type, int32_t width, int32_t height,
                                   int16_t depth, int32_t spatial_quality, int32_t temporal_quality,
                                   int32_t key_frame_rate, const qt_color_table* table)
{
    *out = nullptr;
    const image_codec_source* source = find_source(type);
    const qt_image_codec_entry* entry = qt_find_image_codec(type);
    if (!source || !entry || !entry->installed) return qt_fail(qt_err_no_codec, "not installed");
    if (width < 1 || height < 1 || width > 16383 || height > 16383) return qt_fail(-50, "an empty picture size");
    if (depth == 0) depth = source->usual_depth;
    if (depth < 1 || depth > 32 || !(entry->depths & d(depth))) depth = source->usual_depth;
    auto* s = new qt_image_sequence_rec;
    s->type = type;
    s->width = width;
    s->height = height;
    s->codec = avcodec_find_encoder_by_name(source->encoder);
    s->pix_fmt = pick_format(s->codec, type, depth);
    // Key frames come when a frame asks for one; encoders that decide key frames only by
    // their own interval (Cinepak, Animation) get the sequence's rate as that interval.
    int32_t interval = key_frame_rate > 0 ? key_frame_rate : 100000;
    s->gop = entry->temporal && temporal_quality > 0 ? interval : 1;
    s->uses_qscale = type == tb_fourcc("jpeg") || type == tb_fourcc("mjpa") || type == tb_fourcc("SVQ1") ||
                     type == tb_fourcc("h261") || type == tb_fourcc("h263");
    if (s->uses_qscale) s->quality = FF_QP2LAMBDA * quantiser(spatial_quality);
    s->frame = av_frame_alloc();
    s->packet = av_packet_alloc();
    if (!s->frame || !s->packet) {
        qt_compress_sequence_end(s);
        return qt_fail(-108, "out of memory");
    }
    if (int16_t rc = open_compressor(s)) {
        qt_compress_sequence_end(s);
        return rc;
    }
    if (type == tb_fourcc("mjpa")) {
        if (int16_t rc = open_field_header(s)) {
            qt_compress_sequence_end(s);
            return rc;
        }
    }
    AVCodecContext* c = s->context;
    if (!fresh_buffers(s->frame, c->pix_fmt, width, height, encoder_rows(s))) {
        qt_compress_sequence_end(s);
        return qt_fail(-108, "out of memory");
    }
    qt_color_table stored;
    if (c->pix_fmt == AV_PIX_FMT_PAL8) {
        set_palette(s, table);
        s->rgb = av_frame_alloc();
        s->rgb->format = AV_PIX_FMT_RGB555LE;
        s->rgb->width = width;
        s->rgb->height = height;
        if (av_frame_get_buffer(s->rgb, 0) < 0) {
            qt_compress_sequence_end(s);
            return qt_fail(-108, "out of memory");
        }
        for (uint32_t p : s->palette) {
            stored.colors.push_back({uint16_t(((p >> 16) & 255) * 257), uint16_t(((p >> 8) & 255) * 257),
                                     uint16_t((p & 255) * 257)});
        }
    }
    s->description = qt_make_image_description(type, width, height, depth, entry->name,
                                               stored.colors.empty() ? nullptr : &stored);
    *out = s;
    qt_set_error(0);
    return 0;
}

void qt_compress_sequence_end(qt_image_sequence seq)
{
    if (!seq) return;
    avcodec_free_context(&seq->context);
    av_bsf_free(&seq->field_header);
    av_frame_free(&seq->frame);
    for (AVFrame*& spare : seq->spares) av_frame_free(&spare);
    av_frame_free(&seq->rgb);
    av_packet_free(&seq->packet);
    sws_freeContext(seq->scaler);
    delete seq;
}

int16_t qt_set_sequence_quality(qt_image_sequence seq, int32_t spatial_quality, int32_t temporal_quality)
{
    (void)temporal_quality;
    if (!seq) return qt_fail(-50, "no sequence");
    if (seq->uses_qscale) seq->quality = FF_QP2LAMBDA * quantiser(spatial_quality);
    qt_set_error(0);
    return 0;
}

int16_t qt_set_sequence_size_target(qt_image_sequence seq, uint32_t value)
{
    if (!seq || !seq->uses_qscale) return qt_fail(-50, "the compressor takes no quality per frame");
    seq->size_target = value;
    qt_set_error(0);
    return 0;
}

int16_t qt_set_sequence_size_measure(qt_image_sequence seq, uint32_t bytes, double quantiser)
{
    if (!seq || !seq->uses_qscale) return qt_fail(-50, "the compressor takes no quality per frame");
    const bool known = bytes > 0 && quantiser > 0;
    seq->measured_bytes = known ? double(bytes) : 0.0;
    seq->measured_q = known ? quantiser : 0.0;
    qt_set_error(0);
    return 0;
}

int16_t qt_set_sequence_minimum_quality(qt_image_sequence seq, int32_t quality)
{
    if (!seq) return qt_fail(-50, "no sequence");
    seq->highest_q = quality <= 0 ? qt_size_model::highest : double(quantiser(quality));
    qt_set_error(0);
    return 0;
}

double qt_sequence_last_quantiser(qt_image_sequence seq)
{
    return seq ? seq->last_q : 0.0;
}

const std::vector<uint8_t>& qt_sequence_image_description(qt_image_sequence seq)
{
    static const std::vector<uint8_t> none;
    return seq ? seq->description : none;
}

namespace {

// An Animation difference frame in which no line changed: its size (7), a header without a
// line range and the end code. Such a frame is stored as nothing, so the sample before it
// lasts longer instead.
bool is_unchanged_animation_frame(tb_ostype type, const std::vector<uint8_t>& data)
{
    return type == tb_fourcc("rle ") && data.size() == 7 && get_be32(&data[0]) == 7 && get_be16(&data[4]) == 0 &&
           data[6] == 0;
}

int send_and_receive(qt_image_sequence_rec* s)
{
    int rc = avcodec_send_frame(s->context, s->frame);
    if (rc >= 0) rc = avcodec_receive_packet(s->context, s->packet);
    if (rc >= 0 && s->field_header) {
        rc = av_bsf_send_packet(s->field_header, s->packet);
        if (rc >= 0) rc = av_bsf_receive_packet(s->field_header, s->packet);
    }
    return rc;
}

// The quality (lambda) of the next frame: the sequence's, or the size model's answer to the
// target; never above the minimum quality's quantiser.
int frame_quality(qt_image_sequence_rec* s, bool key)
{
    if (!s->uses_qscale) return s->quality;
    const double fixed = double(s->quality) / FF_QP2LAMBDA;
    double q = std::min(fixed, s->highest_q);
    if (s->size_target != 0) {
        const bool ceiling = (s->size_target & 0x80000000u) != 0;
        const double bytes = double(s->size_target & 0x7FFFFFFFu);
        q = s->measured_bytes > 0
                ? s->size_model.quantiser_from_measure(key, bytes, ceiling, s->measured_bytes, s->measured_q, s->highest_q)
                : s->size_model.quantiser_for(key, bytes, ceiling, fixed, s->highest_q);
    }
    s->last_q = q;
    return int(std::lround(q * FF_QP2LAMBDA));
}

// Takes the oldest finished sample of a threaded compressor, if there is one: `data` stays
// empty when none is finished (or, while draining, when none is left: `*none_left`).
int16_t take_held_sample(qt_image_sequence_rec* s, std::vector<uint8_t>* data, bool* key, bool* none_left)
{
    data->clear();
    *key = false;
    *none_left = false;
    int rc = avcodec_receive_packet(s->context, s->packet);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
        *none_left = rc == AVERROR_EOF || s->held.empty();
        qt_set_error(0);
        return 0;
    }
    if (rc >= 0 && s->field_header) {
        rc = av_bsf_send_packet(s->field_header, s->packet);
        if (rc >= 0) rc = av_bsf_receive_packet(s->field_header, s->packet);
    }
    if (rc < 0 || s->held.empty()) {
        av_packet_unref(s->packet);
        return qt_fail(qt_err_codec, "the compressor failed");
    }
    data->assign(s->packet->data, s->packet->data + s->packet->size);
    *key = (s->packet->flags & AV_PKT_FLAG_KEY) != 0;
    const qt_image_sequence_rec::held_frame made = s->held.front();
    s->held.pop_front();
    if (s->uses_qscale) s->size_model.observe(*key, made.q, double(s->packet->size), made.measured, made.measured_q);
    av_packet_unref(s->packet);
    qt_set_error(0);
    return 0;
}

// A threaded compressor: the picture joins those in work, and the oldest finished sample, if
// any, comes out. Every picture is a key frame for the compressors that run threaded.
int16_t send_threaded(qt_image_sequence_rec* s, std::vector<uint8_t>* data, bool* key)
{
    if (s->draining) {
        // Drained earlier: a fresh compressor takes the pictures that follow.
        if (int16_t error = open_compressor(s)) return error;
        s->draining = false;
        s->held.clear();
    }
    s->held.push_back({s->last_q, s->measured_bytes, s->measured_q});
    s->measured_bytes = s->measured_q = 0;
    if (avcodec_send_frame(s->context, s->frame) < 0) {
        s->held.pop_back();
        return qt_fail(qt_err_codec, "the compressor failed");
    }
    bool none_left = false;
    return take_held_sample(s, data, key, &none_left);
}

// Compresses the picture already in the sequence's frame.
int16_t send_picture(qt_image_sequence_rec* s, bool force_key, std::vector<uint8_t>* data, bool* key)
{
    s->sent_any = true;
    s->frame->pts = s->pts++;
    s->frame->pict_type = force_key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    s->frame->key_frame = force_key ? 1 : 0;
    s->frame->quality = frame_quality(s, force_key);
    if (s->threads > 1) return send_threaded(s, data, key);
    // A measure serves its one frame.
    const double measured = s->measured_bytes, measured_q = s->measured_q;
    s->measured_bytes = s->measured_q = 0;
    // A key frame is wanted when asked for, and when the sequence's interval has passed: a
    // compressor that keeps to no interval of its own ('rpza') is held to it.
    const bool want_key = force_key || (s->gop > 1 && s->since_key >= s->gop);
    // A compressor known to ignore the request starts afresh: its first frame is a key frame.
    if (want_key && s->restarts_for_key)
        if (int16_t error = open_compressor(s)) return error;
    int rc = send_and_receive(s);
    if (rc >= 0 && want_key && !(s->packet->flags & AV_PKT_FLAG_KEY) && !s->fresh && !s->restarts_for_key) {
        // It gave a delta frame although asked for a key frame: compress this one again after
        // a restart, and restart it for every later request.
        s->restarts_for_key = true;
        av_packet_unref(s->packet);
        if (int16_t error = open_compressor(s)) return error;
        rc = send_and_receive(s);
    }
    if (rc == AVERROR(EAGAIN)) {
        // The encoder holds the picture back: nothing to store for this frame.
        data->clear();
        *key = false;
        qt_set_error(0);
        return 0;
    }
    if (rc < 0) return qt_fail(qt_err_codec, "the compressor failed");
    data->assign(s->packet->data, s->packet->data + s->packet->size);
    *key = (s->packet->flags & AV_PKT_FLAG_KEY) != 0 || s->fresh;
    s->fresh = false;
    s->since_key = *key ? 1 : s->since_key + 1;
    if (s->uses_qscale) s->size_model.observe(*key, s->last_q, double(s->packet->size), measured, measured_q);
    av_packet_unref(s->packet);
    if (!*key && !s->keeps_unchanged && is_unchanged_animation_frame(s->type, *data)) data->clear();
    qt_set_error(0);
    return 0;
}

// Makes the sequence's frame ready to be filled whole (every caller overwrites every pixel).
// The compressor keeps a reference to pictures it has been given: the one before, for a
// compressor that compares each picture with it (Animation), or several pictures in work on
// its threads. Such a frame is not writable; av_frame_make_writable would allocate and copy a
// whole picture about to be overwritten. Instead the sequence turns to a spare frame the
// compressor has let go of, and only when it holds every one is a frame added, uncopied. So
// the spares grow to the most pictures the compressor holds at once, and later pictures reuse
// their memory instead of allocating (and faulting in) a new picture each.
int16_t writable_frame(qt_image_sequence_rec* s)
{
    if (av_frame_is_writable(s->frame)) return 0;
    for (AVFrame*& spare : s->spares) {
        if (av_frame_is_writable(spare)) {
            std::swap(s->frame, spare);
            return 0;
        }
    }
    const int format = s->frame->format, width = s->frame->width, height = s->frame->height;
    // A compressor that held this many would keep them long: new buffers, the frame's own let go.
    constexpr size_t most_spares = 32;
    if (s->spares.size() >= most_spares)
        return fresh_buffers(s->frame, format, width, height, encoder_rows(s)) ? int16_t(0) : qt_fail(-108, "out of memory");
    AVFrame* added = av_frame_alloc();
    if (!added || !fresh_buffers(added, format, width, height, encoder_rows(s))) {
        av_frame_free(&added);
        return qt_fail(-108, "out of memory");
    }
    s->spares.push_back(s->frame);
    s->frame = added;
    return 0;
}

int16_t encode(qt_image_sequence_rec* s, const uint8_t* pixels, int32_t row_bytes, AVPixelFormat format,
               const uint32_t* input_palette, bool force_key, std::vector<uint8_t>* data, bool* key)
{
    if (int16_t rc = writable_frame(s)) return rc;
    AVFrame* target = s->rgb ? s->rgb : s->frame;
    if (format == AV_PIX_FMT_PAL8) {
        // Indexed input: expand through its own table first.
        std::vector<uint8_t> expanded(size_t(s->width) * s->height * 4);
        for (int32_t y = 0; y < s->height; ++y) {
            for (int32_t x = 0; x < s->width; ++x) {
                uint32_t p = input_palette[pixels[size_t(y) * row_bytes + x]];
                uint8_t* o = &expanded[(size_t(y) * s->width + x) * 4];
                o[0] = 0, o[1] = uint8_t(p >> 16), o[2] = uint8_t(p >> 8), o[3] = uint8_t(p);
            }
        }
        return encode(s, expanded.data(), s->width * 4, AV_PIX_FMT_0RGB, nullptr, force_key, data, key);
    }
    if (!s->scaler || s->scaler_input != format) {
        sws_freeContext(s->scaler);
        // Chroma that the target subsamples is averaged (bilinear), not point-sampled: a point
        // sample keeps one pixel's colour in four and makes fine colour detail alias.
        const AVPixFmtDescriptor* to = av_pix_fmt_desc_get(AVPixelFormat(target->format));
        const bool subsampled = to && (to->log2_chroma_w > 0 || to->log2_chroma_h > 0);
        s->scaler = sws_getContext(s->width, s->height, format, s->width, s->height, AVPixelFormat(target->format),
                                   subsampled ? SWS_BILINEAR : SWS_POINT, nullptr, nullptr, nullptr);
        s->scaler_input = format;
        if (!s->scaler) return qt_fail(-50, "the picture's pixel format cannot be converted");
    }
    const uint8_t* planes[4] = {pixels, nullptr, nullptr, nullptr};
    int strides[4] = {row_bytes, 0, 0, 0};
    sws_scale(s->scaler, planes, strides, 0, s->height, target->data, target->linesize);
    if (s->rgb) {
        // Map to the palette through the 15-bit lookup.
        for (int32_t y = 0; y < s->height; ++y) {
            const uint8_t* in = s->rgb->data[0] + size_t(y) * s->rgb->linesize[0];
            uint8_t* o = s->frame->data[0] + size_t(y) * s->frame->linesize[0];
            for (int32_t x = 0; x < s->width; ++x) o[x] = s->inverse[get_le16(in + 2 * x) & 0x7FFF];
        }
        memcpy(s->frame->data[1], s->palette.data(), 1024);
    }
    return send_picture(s, force_key, data, key);
}

}  // namespace

int16_t qt_compress_sequence_frame(qt_image_sequence seq, qt_gworld source, bool force_key,
                                   std::vector<uint8_t>* data, bool* key)
{
    if (!seq || !source) return qt_fail(-50, "no sequence or picture");
    qt_rect b = qt_gworld_bounds(source);
    if (qt_rect_width(b) < seq->width || qt_rect_height(b) < seq->height) {
        return qt_fail(-50, "the picture is smaller than the sequence");
    }
    AVPixelFormat format = gworld_format(source);
    if (format == AV_PIX_FMT_NONE) return qt_fail(-50, "the picture's depth cannot be compressed");
    if (format == AV_PIX_FMT_0RGB && seq->keeps_alpha) format = AV_PIX_FMT_ARGB;
    std::array<uint32_t, 256> palette{};
    if (format == AV_PIX_FMT_PAL8) {
        const qt_color_table* t = qt_gworld_color_table(source);
        for (size_t i = 0; t && i < t->colors.size() && i < 256; ++i) {
            palette[i] = (uint32_t(t->colors[i].red >> 8) << 16) | (uint32_t(t->colors[i].green >> 8) << 8) |
                         (t->colors[i].blue >> 8);
        }
    }
    return encode(seq, qt_gworld_base(source), qt_gworld_row_bytes(source), format, palette.data(),
                  force_key, data, key);
}

int16_t qt_compress_sequence_pixels(qt_image_sequence seq, const uint8_t* pixels, int32_t row_bytes,
                                    bool force_key, std::vector<uint8_t>* data, bool* key)
{
    if (!seq || !pixels) return qt_fail(-50, "no sequence or picture");
    return encode(seq, pixels, row_bytes, AV_PIX_FMT_0RGB, nullptr, force_key, data, key);
}

int16_t qt_compress_sequence_keep_alpha(qt_image_sequence seq, bool keep)
{
    if (!seq) return qt_fail(-50, "no sequence");
    if (keep && seq->pix_fmt != AV_PIX_FMT_ARGB && seq->pix_fmt != AV_PIX_FMT_RGBA)
        return qt_fail(-50, "the compressor stores no alpha at this depth");
    seq->keeps_alpha = keep;
    qt_set_error(0);
    return 0;
}

int16_t qt_compress_sequence_keep_unchanged(qt_image_sequence seq, bool keep)
{
    if (!seq) return qt_fail(-50, "no sequence");
    seq->keeps_unchanged = keep;
    qt_set_error(0);
    return 0;
}

bool qt_compress_takes_yuv420(tb_ostype type, int16_t depth)
{
    const image_codec_source* source = find_source(type);
    const qt_image_codec_entry* entry = qt_find_image_codec(type);
    if (!source || !entry || !entry->installed) return false;
    if (depth == 0) depth = source->usual_depth;
    if (depth < 1 || depth > 32 || !(entry->depths & d(depth))) depth = source->usual_depth;
    // A compressor storing YUV with chroma halved (or less) both ways: 4:2:0 planes reach it
    // without a round trip through RGB, which would clip the colours outside RGB's cube.
    const AVPixelFormat stored = pick_format(avcodec_find_encoder_by_name(source->encoder), type, depth);
    const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(stored);
    return layout && !(layout->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) &&
           (layout->flags & AV_PIX_FMT_FLAG_PLANAR) && layout->nb_components == 3 && layout->log2_chroma_w >= 1 &&
           layout->log2_chroma_h >= 1;
}

int16_t qt_compress_sequence_planes(qt_image_sequence seq, const qt_yuv_planes& planes, qt_yuv_layout layout,
                                    bool force_key, std::vector<uint8_t>* data, bool* key)
{
    if (!seq || !planes.data[0] || !planes.data[1] || !planes.data[2]) return qt_fail(-50, "no sequence or picture");
    if (planes.width < seq->width || planes.height < seq->height)
        return qt_fail(-50, "the picture is smaller than the sequence");
    if (seq->rgb) return qt_fail(-50, "an indexed compressor takes no YUV planes");
    if (int16_t rc = writable_frame(seq)) return rc;
    const AVPixelFormat format = layout == qt_yuv_420 ? AV_PIX_FMT_YUVJ420P
                                 : layout == qt_yuv_422 ? AV_PIX_FMT_YUVJ422P
                                                        : AV_PIX_FMT_YUVJ411P;
    if (format == seq->frame->format) {
        // The compressor's own layout and range: the planes are copied as they are, a large
        // picture in strips on the row runner's threads (this copy is serial work each frame
        // waits for). Each strip takes its share of the luma rows and of the chroma rows.
        AVFrame* to = seq->frame;
        const int32_t width = seq->width, height = seq->height;
        auto copy_rows = [&](int32_t first, int32_t end) {
            for (int plane = 0; plane < 3; ++plane) {
                const int shift = plane == 0 ? 0 : 1;
                const int64_t rows = AV_CEIL_RSHIFT(height, shift);
                const int64_t from_row = first * rows / height, to_row = end * rows / height;
                av_image_copy_plane(to->data[plane] + from_row * to->linesize[plane], to->linesize[plane],
                                    planes.data[plane] + from_row * planes.stride[plane], planes.stride[plane],
                                    AV_CEIL_RSHIFT(width, shift), int(to_row - from_row));
            }
        };
        // A byte copied weighs half a filtered sample; a row carries half again its width in chroma.
        if (g_row_runner)
            g_row_runner(height, width * 3 / 4, copy_rows);
        else
            copy_rows(0, height);
    } else {
        if (!seq->scaler || seq->scaler_input != format) {
            sws_freeContext(seq->scaler);
            // Chroma resampled with a bilinear kernel, never point-sampled.
            seq->scaler = sws_getContext(seq->width, seq->height, format, seq->width, seq->height,
                                         AVPixelFormat(seq->frame->format), SWS_BILINEAR | SWS_ACCURATE_RND, nullptr,
                                         nullptr, nullptr);
            seq->scaler_input = format;
            if (!seq->scaler) return qt_fail(-50, "the picture's pixel format cannot be converted");
        }
        const uint8_t* from[4] = {planes.data[0], planes.data[1], planes.data[2], nullptr};
        const int strides[4] = {planes.stride[0], planes.stride[1], planes.stride[2], 0};
        sws_scale(seq->scaler, from, strides, 0, seq->height, seq->frame->data, seq->frame->linesize);
    }
    return send_picture(seq, force_key, data, key);
}

void qt_compress_set_row_runner(qt_row_runner runner)
{
    g_row_runner = runner;
}

int16_t qt_compress_sequence_set_threads(qt_image_sequence seq, int32_t threads, int32_t* delay)
{
    if (delay) *delay = 0;
    if (!seq) return qt_fail(-50, "no sequence");
    if (seq->sent_any) return qt_fail(-50, "the sequence has compressed a picture already");
    // Only the JPEG compressors make the same bytes on several threads as on one: each picture
    // stands alone and its quantiser is the frame's own.
    const bool same_bytes = seq->type == tb_fourcc("jpeg") || seq->type == tb_fourcc("mjpa");
    const int wanted = same_bytes ? std::clamp<int32_t>(threads, 1, 16) : 1;
    if (wanted != seq->threads) {
        const int before = seq->threads;
        seq->threads = wanted;
        if (int16_t rc = open_compressor(seq)) {
            seq->threads = before;
            open_compressor(seq);
            return rc;
        }
        if (seq->field_header) {
            av_bsf_free(&seq->field_header);
            if (int16_t rc = open_field_header(seq)) return rc;
        }
    }
    // A picture's sample comes out at most one frame per thread late.
    if (delay) *delay = seq->threads > 1 ? seq->threads : 0;
    qt_set_error(0);
    return 0;
}

int32_t qt_compress_sequence_held(qt_image_sequence seq)
{
    return seq ? int32_t(seq->held.size()) : 0;
}

int16_t qt_compress_sequence_drain(qt_image_sequence seq, std::vector<uint8_t>* data, bool* key, bool* done)
{
    data->clear();
    *key = false;
    *done = true;
    if (!seq) return qt_fail(-50, "no sequence");
    if (seq->held.empty()) {
        qt_set_error(0);
        return 0;
    }
    if (!seq->draining) {
        if (avcodec_send_frame(seq->context, nullptr) < 0) return qt_fail(qt_err_codec, "the compressor failed");
        seq->draining = true;
    }
    bool none_left = false;
    if (int16_t rc = take_held_sample(seq, data, key, &none_left)) return rc;
    if (data->empty()) {
        // The compressor has ended without a sample for every picture it took.
        const bool lost = !seq->held.empty();
        seq->held.clear();
        if (lost) return qt_fail(qt_err_codec, "the compressor lost a picture");
        return 0;
    }
    *done = false;
    return 0;
}
