// Still pictures on libavformat and libavcodec: one picture read and decoded, QuickTime image
// files read from their own two atoms, and PNG written by libavcodec's encoder.
#include "platform/quicktime/qt_graphics.h"

#include "platform/quicktime/qt_compress.h"
#include "platform/quicktime/qt_internal.h"
#include "platform/toolbox/tb_byte_order.h"
#include "platform/toolbox/tb_files.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

// Decodes a still picture into an AVFrame, draws pictures into graphics buffers and encodes a
// buffer as PNG. Opening looks at a file's first eight bytes: one that starts with an 'idsc' or
// 'idat' atom is read whole and decoded by its own image description, while others go through
// libavformat. Both routes fill the same importer record, which the query and draw functions use
// until qt_image_import_close frees it. qt_decompress_image shares the description-based decoder
// but keeps no record. Drawing switches the current graphics buffer for a moment and puts the old
// one back.
struct qt_image_importer_rec {
    // Owned by the record, which has no destructor to free it: whoever deletes the record must
    // call av_frame_free first.
    AVFrame* frame = nullptr;
    std::string name;
    // The image description in its big-endian file layout, either copied from the file or made
    // from the decoded frame.
    std::vector<uint8_t> description;
    // Says whether `table` was filled; it stays false for QuickTime image files.
    bool indexed = false;
    qt_color_table table;
};

namespace {

// The shortest image description accepted. The fields read from one, at bytes 4, 32, 34 and 82,
// all lie inside it.
constexpr int32_t description_fixed = 86;

struct frame_free {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using frame_ptr = std::unique_ptr<AVFrame, frame_free>;

struct codec_free {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using codec_ptr = std::unique_ptr<AVCodecContext, codec_free>;

struct picture_codec {
    tb_ostype type;
    AVCodecID id;
};

// Matched on all four characters, so the trailing space in types such as "png " counts.
const picture_codec picture_codecs[] = {
    {tb_fourcc("jpeg"), AV_CODEC_ID_MJPEG}, {tb_fourcc("png "), AV_CODEC_ID_PNG},
    {tb_fourcc("tiff"), AV_CODEC_ID_TIFF},  {tb_fourcc("gif "), AV_CODEC_ID_GIF},
    {tb_fourcc("rle "), AV_CODEC_ID_QTRLE}, {tb_fourcc("rpza"), AV_CODEC_ID_RPZA},
    {tb_fourcc("smc "), AV_CODEC_ID_SMC},   {tb_fourcc("cvid"), AV_CODEC_ID_CINEPAK},
    {tb_fourcc("SVQ1"), AV_CODEC_ID_SVQ1},  {tb_fourcc("h261"), AV_CODEC_ID_H261},
    {tb_fourcc("h263"), AV_CODEC_ID_H263},  {tb_fourcc("raw "), AV_CODEC_ID_RAWVIDEO},
    {tb_fourcc("BMPf"), AV_CODEC_ID_BMP},   {tb_fourcc("tga "), AV_CODEC_ID_TARGA},
};

AVCodecID codec_for_type(tb_ostype type)
{
    for (const picture_codec& c : picture_codecs)
        if (c.type == type) return c.id;
    return AV_CODEC_ID_NONE;
}

// Refuses 0 and negative sides as well as those above the limit.
bool side_ok(int32_t side) { return side > 0 && side <= qt_image_max_side; }

// The depth QuickTime names for a decoded picture's pixel format.
int16_t depth_of(AVPixelFormat format)
{
    switch (format) {
    // Listed ahead of the alpha test at the end, because libavutil flags palette pictures as
    // having alpha and they would come out as 32.
    case AV_PIX_FMT_PAL8: return 8;
    case AV_PIX_FMT_MONOBLACK:
    case AV_PIX_FMT_MONOWHITE: return 1;
    // QuickTime marks grey pictures by adding 32 to the depth, so 40 is 8-bit grey. 16-bit grey is
    // reported the same way.
    case AV_PIX_FMT_GRAY8:
    case AV_PIX_FMT_GRAY16BE:
    case AV_PIX_FMT_GRAY16LE: return 40;
    case AV_PIX_FMT_RGB555BE:
    case AV_PIX_FMT_RGB555LE:
    case AV_PIX_FMT_RGB565BE:
    case AV_PIX_FMT_RGB565LE: return 16;
    default: break;
    }
    // A format without a descriptor counts as having no alpha and gives 24.
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    return d && (d->flags & AV_PIX_FMT_FLAG_ALPHA) ? 32 : 24;
}

const char* importer_name(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_MJPEG: return "JFIF";
    case AV_CODEC_ID_PNG: return "PNG";
    case AV_CODEC_ID_BMP: return "BMP";
    case AV_CODEC_ID_GIF: return "GIF";
    case AV_CODEC_ID_TIFF: return "TIFF";
    case AV_CODEC_ID_TARGA: return "TGA";
    default: {
        // Other codecs go by libavcodec's own short name, or an empty one if it has no descriptor.
        const AVCodecDescriptor* d = avcodec_descriptor_get(id);
        return d ? d->name : "";
    }
    }
}

// Decodes one packet; null when nothing decodes.
frame_ptr decode_one(AVCodecContext* ctx, const uint8_t* data, int32_t size)
{
    AVPacket* packet = av_packet_alloc();
    if (!packet) return nullptr;
    frame_ptr frame(av_frame_alloc());
    bool got = false;
    // The bytes are copied into a packet made by av_new_packet because libavcodec's decoders may
    // read a little past the data and need the padding it adds.
    if (frame && av_new_packet(packet, size) == 0) {
        memcpy(packet->data, data, size_t(size));
        packet->flags |= AV_PKT_FLAG_KEY;
        if (avcodec_send_packet(ctx, packet) >= 0) {
            got = avcodec_receive_frame(ctx, frame.get()) >= 0;
            // A decoder may hold its picture back until told the input is over; the null packet
            // says so. That leaves the context draining, so it is good for one picture.
            if (!got && avcodec_send_packet(ctx, nullptr) >= 0) got = avcodec_receive_frame(ctx, frame.get()) >= 0;
        }
    }
    av_packet_free(&packet);
    // A frame without a positive size is treated as no frame, which spares the callers that check.
    if (!got || frame->width <= 0 || frame->height <= 0) return nullptr;
    return frame;
}

// Decodes a compressed picture of an image description; the error goes to `error`.
frame_ptr decode_described(const std::vector<uint8_t>& desc, const uint8_t* data, int32_t size, int16_t* error)
{
    *error = tb_err_param;
    // `error` is set ahead of each stage, so a plain null return already carries the right code:
    // bad arguments, then no codec, then bad data.
    if (desc.size() < size_t(description_fixed) || !data || size <= 0) return nullptr;
    const int32_t width = get_be16(&desc[32]);
    const int32_t height = get_be16(&desc[34]);
    const int16_t depth = int16_t(get_be16(&desc[82]));
    // The sides are checked before a decoder is looked up, so an oversized description costs no
    // allocation.
    if (!side_ok(width) || !side_ok(height)) return nullptr;
    *error = qt_err_no_codec;
    const AVCodecID id = codec_for_type(get_be32(&desc[4]));
    const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
    if (!codec) return nullptr;
    codec_ptr ctx(avcodec_alloc_context3(codec));
    if (!ctx) return nullptr;
    // The picture's size and depth go in before the decoder is opened, since some formats, raw
    // pixels among them, carry none in their data.
    ctx->width = width;
    ctx->height = height;
    ctx->bits_per_coded_sample = depth;
    // Raw pixels have no decoder header to name their layout, so the depth picks it, in
    // QuickTime's byte order: 32 is alpha first, 16 is big-endian 5-5-5. Other depths end as "no
    // codec".
    if (id == AV_CODEC_ID_RAWVIDEO) {
        if (depth == 32) ctx->pix_fmt = AV_PIX_FMT_ARGB;
        else if (depth == 24) ctx->pix_fmt = AV_PIX_FMT_RGB24;
        else if (depth == 16) ctx->pix_fmt = AV_PIX_FMT_RGB555BE;
        else return nullptr;
    }
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return nullptr;
    *error = qt_err_codec_bad_data;
    frame_ptr frame = decode_one(ctx.get(), data, size);
    if (frame) *error = 0;
    return frame;
}

int16_t read_whole(const char* path, std::vector<uint8_t>* out)
{
    FILE* f = fopen(path, "rb");
    if (!f) return tb_err_fnf;
    struct stat info {};
    // Limits the buffer allocated below to 2 GiB and turns down a size that cannot be used.
    if (fstat(fileno(f), &info) != 0 || info.st_size < 0 || info.st_size > (int64_t(1) << 31)) {
        fclose(f);
        return tb_err_param;
    }
    out->resize(size_t(info.st_size));
    // An empty file skips the read and counts as success with no bytes; parse_qtif then finds no
    // atoms in it.
    const size_t got = out->empty() ? 0 : fread(out->data(), 1, out->size(), f);
    fclose(f);
    return got == out->size() ? 0 : tb_err_io;
}

// A QuickTime image file: an 'idsc' atom and an 'idat' atom at the top level, in any order.
// Every atom size is checked against the bytes there are.
bool parse_qtif(const std::vector<uint8_t>& file, std::vector<uint8_t>* desc, size_t* data_at, size_t* data_size)
{
    size_t at = 0;
    bool have_desc = false, have_data = false;
    while (at + 8 <= file.size()) {
        const uint64_t size = get_be32(&file[at]);
        const tb_ostype type = get_be32(&file[at + 4]);
        // Checked against the bytes left, so a size cannot lead past the buffer. The special sizes
        // 0 and 1 are below 8 and are refused.
        if (size < 8 || size > file.size() - at) return false;
        if (type == tb_fourcc("idsc")) {
            const size_t d = size_t(size - 8);
            // The description starts with its own length, which may be shorter than the atom's
            // payload but not longer. Just that many bytes are kept: in an atom of 108 bytes the
            // payload is 100, and a description that says 86 gives 86.
            if (d < size_t(description_fixed) || get_be32(&file[at + 8]) > d) return false;
            desc->assign(file.begin() + long(at + 8), file.begin() + long(at + 8 + get_be32(&file[at + 8])));
            have_desc = true;
        } else if (type == tb_fourcc("idat")) {
            *data_at = at + 8;
            *data_size = size_t(size - 8);
            have_data = true;
        }
        at += size_t(size);
    }
    // Both atoms are required. If one occurs twice, the later one has replaced the earlier.
    return have_desc && have_data;
}

bool looks_like_qtif(const std::vector<uint8_t>& head)
{
    if (head.size() < 8) return false;
    // Judges by the first atom alone, so a file that begins with another atom type is left to
    // libavformat.
    const tb_ostype type = get_be32(&head[4]);
    return type == tb_fourcc("idsc") || type == tb_fourcc("idat");
}

int16_t open_qtif(const std::vector<uint8_t>& file, qt_image_importer_rec* imp)
{
    size_t data_at = 0, data_size = 0;
    // The decoder takes a signed 32-bit size, so larger data is refused before the cast.
    if (!parse_qtif(file, &imp->description, &data_at, &data_size) || data_size > INT32_MAX)
        return qt_err_cant_find_handler;
    int16_t error = 0;
    frame_ptr frame = decode_described(imp->description, file.data() + data_at, int32_t(data_size), &error);
    // A bad description keeps its parameter error; a missing codec and undecodable data both
    // become "no handler".
    if (!frame) return error == tb_err_param ? int16_t(tb_err_param) : int16_t(qt_err_cant_find_handler);
    // The record takes over the frame here, and qt_image_import_close will free it.
    imp->frame = frame.release();
    imp->name = "QuickTime Image";
    return 0;
}

// Opens a still's decoder. A JPEG's decoder is told to fail on the damage it finds: a JPEG
// cut short would otherwise decode with its missing part filled in (green) as if it were
// whole (a missing end marker alone is no damage to it). Other decoders fail on damaged data
// by themselves, and some (TIFF) would refuse harmless tags they do not know if told so.
bool open_strict(AVCodecContext* ctx, const AVCodec* codec)
{
    if (codec->id == AV_CODEC_ID_MJPEG) ctx->err_recognition |= AV_EF_EXPLODE;
    return avcodec_open2(ctx, codec, nullptr) >= 0;
}

int16_t open_picture(const char* path, qt_image_importer_rec* imp)
{
    AVFormatContext* format = nullptr;
    if (qt_open_format(path, &format) < 0) return qt_err_cant_find_handler;
    // Stays the answer for whatever goes wrong below unless a more exact code replaces it.
    int16_t result = qt_err_cant_find_handler;
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVStream* stream = index >= 0 ? format->streams[index] : nullptr;
    const AVCodec* codec = stream ? avcodec_find_decoder(stream->codecpar->codec_id) : nullptr;
    codec_ptr ctx(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (ctx && avcodec_parameters_to_context(ctx.get(), stream->codecpar) >= 0) {
        const int32_t w = stream->codecpar->width, h = stream->codecpar->height;
        // The size the container states is tested before decoding, so an oversized picture is
        // refused cheaply. A size of 0 passes here, as the decoded frame is checked again.
        if (w > qt_image_max_side || h > qt_image_max_side) {
            result = tb_err_param;
        } else if (open_strict(ctx.get(), codec)) {
            AVPacket* packet = av_packet_alloc();
            // Packets of other streams are passed over, and the first packet of the chosen stream
            // settles the result, whether it decodes or not.
            while (packet && av_read_frame(format, packet) >= 0) {
                const bool ours = packet->stream_index == index;
                frame_ptr frame = ours ? decode_one(ctx.get(), packet->data, packet->size) : nullptr;
                av_packet_unref(packet);
                if (!ours) continue;
                // The frame's own size counts from here on, as it may differ from what the
                // container stated.
                if (frame && side_ok(frame->width) && side_ok(frame->height)) {
                    imp->frame = frame.release();
                    result = 0;
                } else if (!frame && w > 0 && h > 0) {
                    // The file is a picture whose header its decoder read, but its data is damaged.
                    result = qt_err_codec_bad_data;
                }
                break;
            }
            av_packet_free(&packet);
        }
    }
    // Must come before avformat_close_input, which frees the stream that the name and the codec
    // type are read from.
    if (result == 0) {
        const AVFrame* f = imp->frame;
        imp->name = importer_name(stream->codecpar->codec_id);
        const int16_t depth = depth_of(AVPixelFormat(f->format));
        // Palette pictures keep one index per pixel in the first plane and the colors in the
        // second, as 256 packed 32-bit entries.
        imp->indexed = f->format == AV_PIX_FMT_PAL8 && f->data[1];
        if (imp->indexed) {
            const uint32_t* pal = reinterpret_cast<const uint32_t*>(f->data[1]);
            for (int i = 0; i < 256; ++i) {
                const uint32_t c = pal[i];
                // Multiplying by 257 spreads 8 bits over the full 16-bit range: 0xFF becomes
                // 0xFFFF and 0x80 becomes 0x8080. The entry's alpha byte is dropped.
                imp->table.colors.push_back({uint16_t(((c >> 16) & 0xFF) * 257), uint16_t(((c >> 8) & 0xFF) * 257),
                                             uint16_t((c & 0xFF) * 257)});
            }
        }
        imp->description = qt_make_image_description(qt_stream_codec_type(stream, false), f->width, f->height, depth,
                                                      imp->name.c_str(), imp->indexed ? &imp->table : nullptr);
    }
    avformat_close_input(&format);
    return result;
}

// The buffer's pixels as 32-bit (pad, red, green, blue) rows, copied through a 32-bit buffer
// when the source has another depth.
int16_t pixels_32(qt_gworld source, std::vector<uint8_t>* out, int32_t* width, int32_t* height)
{
    const qt_rect bounds = qt_gworld_bounds(source);
    *width = qt_rect_width(bounds);
    *height = qt_rect_height(bounds);
    if (*width <= 0 || *height <= 0) return tb_err_param;
    qt_gworld work = source;
    // A 32-bit buffer of pixel format 0 already has the byte order wanted and is read directly.
    if (qt_gworld_depth(source) != 32 || qt_gworld_pixel_format(source) != 0) {
        // The work buffer takes the same bounds, so the copy neither moves nor scales the picture.
        if (int16_t error = qt_new_gworld(&work, 32, &bounds, nullptr, 0)) return error;
        if (int16_t error = qt_copy_bits(source, work, bounds, bounds, qt_src_copy)) {
            qt_dispose_gworld(work);
            return error;
        }
    }
    const int32_t row_bytes = qt_gworld_row_bytes(work);
    const uint8_t* base = qt_gworld_base(work);
    // The output rows are packed at width * 4 bytes, while the buffer's own rows may be longer,
    // hence the copy row by row.
    out->resize(size_t(*width) * size_t(*height) * 4);
    for (int32_t y = 0; y < *height; ++y)
        memcpy(&(*out)[size_t(y) * size_t(*width) * 4], base + int64_t(y) * row_bytes, size_t(*width) * 4);
    // Only a buffer made here is disposed of; `source` still belongs to the caller.
    if (work != source) qt_dispose_gworld(work);
    return 0;
}

// Weighted brightness of a pad, red, green, blue pixel. The weights add up to 1000 and the 500
// rounds to the nearest: pure red gives (76245 + 500) / 1000 = 76, and white stays 255.
uint8_t grey_of(const uint8_t* p) { return uint8_t((299 * p[1] + 587 * p[2] + 114 * p[3] + 500) / 1000); }

}  // namespace

int16_t qt_image_import_open(const char* path, qt_image_importer* out)
{
    *out = nullptr;
    struct stat info {};
    if (!path || stat(path, &info) != 0) return tb_err_fnf;
    // Directories, pipes and devices are turned away before anything tries to open them.
    if (!S_ISREG(info.st_mode)) return qt_err_cant_find_handler;
    auto imp = std::make_unique<qt_image_importer_rec>();
    std::vector<uint8_t> head(8, 0);
    if (FILE* f = fopen(path, "rb")) {
        // Shrinks to the bytes actually read, so a file shorter than 8 bytes fails the atom test
        // and goes to libavformat.
        head.resize(fread(head.data(), 1, head.size(), f));
        fclose(f);
    }
    int16_t result;
    if (looks_like_qtif(head)) {
        std::vector<uint8_t> file;
        result = read_whole(path, &file);
        if (result == 0) result = open_qtif(file, imp.get());
    } else {
        result = open_picture(path, imp.get());
    }
    qt_set_error(result);
    if (result != 0) {
        // The smart pointer deletes the record but not the frame inside it, so the frame is freed
        // first; a null frame is harmless.
        av_frame_free(&imp->frame);
        return result;
    }
    *out = imp.release();
    return 0;
}

void qt_image_import_close(qt_image_importer importer)
{
    if (!importer) return;
    av_frame_free(&importer->frame);
    delete importer;
}

qt_rect qt_image_import_bounds(qt_image_importer importer)
{
    if (!importer || !importer->frame) return {0, 0, 0, 0};
    // Rectangles are ordered top, left, bottom, right in 16 bits, so a longer side is reported as
    // 32767 to keep it from turning negative.
    return {0, 0, int16_t(std::min(importer->frame->height, 32767)), int16_t(std::min(importer->frame->width, 32767))};
}

std::string qt_image_import_name(qt_image_importer importer) { return importer ? importer->name : std::string(); }

const std::vector<uint8_t>& qt_image_import_description(qt_image_importer importer)
{
    // Gives a null importer a lasting empty vector to refer to. Otherwise the reference points
    // into the record and ends when the importer is closed.
    static const std::vector<uint8_t> none;
    return importer ? importer->description : none;
}

bool qt_image_import_color_table(qt_image_importer importer, qt_color_table* out)
{
    // `out` is left untouched when the picture has no color table.
    if (!importer || !importer->indexed) return false;
    *out = importer->table;
    return true;
}

int16_t qt_image_import_draw(qt_image_importer importer, qt_gworld dest)
{
    if (!importer || !importer->frame || !dest) return tb_err_param;
    const qt_gworld saved = qt_get_gworld();
    // qt_draw_frame is given no buffer, so `dest` is made the current one for the call. The old
    // one is put back whether or not drawing worked.
    qt_set_gworld(dest);
    const int16_t error = qt_draw_frame(importer->frame, qt_gworld_bounds(dest));
    qt_set_gworld(saved);
    return error;
}

int16_t qt_decompress_image(const std::vector<uint8_t>& description, const uint8_t* data, int32_t size,
                            qt_gworld dest, const qt_rect& dest_rect)
{
    int16_t error = 0;
    frame_ptr frame = decode_described(description, data, size, &error);
    if (!frame) return error;
    // Without a destination the call just tests whether the picture decodes.
    if (!dest) return 0;
    const qt_gworld saved = qt_get_gworld();
    qt_set_gworld(dest);
    error = qt_draw_frame(frame.get(), dest_rect);
    qt_set_gworld(saved);
    return error;
}

int16_t qt_export_png(qt_gworld source, int16_t depth, std::vector<uint8_t>* out)
{
    // Emptied first, so a failed export leaves no bytes behind.
    out->clear();
    if (!source) return tb_err_param;
    // Depths 34 to 40 are the grey ones, matching the 40 that depth_of gives.
    const bool grey = depth >= 34 && depth <= 40;
    // Without a color table of its own, a source exported at depth 1 to 8 is written as grey
    // instead of indexed.
    const bool indexed_source = qt_gworld_depth(source) <= 8 && qt_gworld_color_table(source) != nullptr;
    AVPixelFormat format;
    if (depth == 32) format = AV_PIX_FMT_RGBA;
    else if (depth == 24 || depth == 16) format = AV_PIX_FMT_RGB24;
    else if (grey || (depth >= 1 && depth <= 8 && !indexed_source)) format = AV_PIX_FMT_GRAY8;
    else if (depth >= 1 && depth <= 8) format = AV_PIX_FMT_PAL8;
    else return tb_err_param;

    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!codec) return qt_err_no_codec;
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;
    if (format != AV_PIX_FMT_PAL8)
        if (int16_t error = pixels_32(source, &pixels, &width, &height)) return error;
    if (format == AV_PIX_FMT_PAL8) {
        const qt_rect b = qt_gworld_bounds(source);
        width = qt_rect_width(b);
        height = qt_rect_height(b);
        // Indexed rows are copied byte for byte, so the source must hold one index per byte; a
        // 4-bit buffer is refused even with a color table.
        if (qt_gworld_depth(source) != 8) return tb_err_param;
    }
    codec_ptr ctx(avcodec_alloc_context3(codec));
    frame_ptr frame(av_frame_alloc());
    if (!ctx || !frame) return tb_err_memfull;
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = format;
    // libavcodec wants a time base from a video encoder even for a single picture; the value plays
    // no part in the pixels.
    ctx->time_base = {1, 1};
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return tb_err_param;
    frame->width = width;
    frame->height = height;
    frame->format = format;
    // Relies on the size and format set just above, and for the palette format also provides the
    // room for the colors in data[1].
    if (av_frame_get_buffer(frame.get(), 0) < 0) return tb_err_memfull;
    for (int32_t y = 0; y < height; ++y) {
        // The frame's rows may be padded for alignment, so each row start comes from linesize and
        // not from the width.
        uint8_t* row = frame->data[0] + int64_t(y) * frame->linesize[0];
        const uint8_t* from = pixels.data() + size_t(y) * size_t(width) * 4;
        for (int32_t x = 0; x < width; ++x, from += 4) {
            switch (format) {
            case AV_PIX_FMT_RGBA:
                // The source's first byte is padding and not used as alpha, so the picture is
                // written fully opaque.
                row[x * 4] = from[1], row[x * 4 + 1] = from[2], row[x * 4 + 2] = from[3], row[x * 4 + 3] = 255;
                break;
            case AV_PIX_FMT_RGB24: row[x * 3] = from[1], row[x * 3 + 1] = from[2], row[x * 3 + 2] = from[3]; break;
            case AV_PIX_FMT_GRAY8: row[x] = grey_of(from); break;
            default: break;
            }
        }
        if (format == AV_PIX_FMT_PAL8)
            memcpy(row, qt_gworld_base(source) + int64_t(y) * qt_gworld_row_bytes(source), size_t(width));
    }
    if (format == AV_PIX_FMT_PAL8) {
        // Not null here, since the palette format was chosen only for a source that has a color
        // table.
        const qt_color_table* table = qt_gworld_color_table(source);
        uint32_t* pal = reinterpret_cast<uint32_t*>(frame->data[1]);
        for (size_t i = 0; i < 256; ++i) {
            // PNG indexes may point beyond a short table, so the remaining entries up to 256 are
            // filled with black.
            const qt_rgb_color c = i < table->colors.size() ? table->colors[i] : qt_rgb_color{0, 0, 0};
            // The top byte of each 16-bit color is kept, undoing the spreading done on import:
            // 0x8080 gives 0x80. Alpha is set to full.
            pal[i] = 0xFF000000u | uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8);
        }
    }
    AVPacket* packet = av_packet_alloc();
    // Preset to the error, so a missing packet, a refused frame and an encoder without output all
    // end the same way. The bytes are copied out before the packet is freed.
    int16_t result = tb_err_io;
    if (packet && avcodec_send_frame(ctx.get(), frame.get()) >= 0 && avcodec_receive_packet(ctx.get(), packet) >= 0) {
        out->assign(packet->data, packet->data + packet->size);
        result = 0;
    }
    av_packet_free(&packet);
    return result;
}
