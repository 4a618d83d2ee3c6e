/*
 * Lays out an AVI file whose headers are written last. Streams are registered first; create then
 * skips the room their headers will need and pads with "JUNK" up to the fixed offset where "movi"
 * begins. Each chunk passes a conversion step in the caller's buffer, updates the counters of its
 * stream and the main header, and leaves an entry in pending_index. end_movi turns those entries
 * into "idx1", and close goes back to fill the reserved space with the final counts.
 * set_main_header belongs before the first chunk, because it zeroes the frame count.
 */
#include "output/avi/avi_output.h"

#include "base/error_hook.h"
#include "base/text_res.h"

#include "platform/toolbox/tb_byte_order.h"

#include <algorithm>
#include <utility>

using riff_util::riff_error;
using riff_util::riff_code_nesting;

namespace {

const char* const error_position = "Error getting file position.";
const char* const error_seeking = "Error seeking to position in file.";
const char* const streams_undefined = "Began writing file before all streams had been defined.";

const tb_ostype fcc_vids = tb_fourcc("vids");
const tb_ostype fcc_auds = tb_fourcc("auds");
const tb_ostype fcc_raw = tb_fourcc("raw ");
const tb_ostype fcc_twos = tb_fourcc("twos");
const tb_ostype fcc_wraw = tb_fourcc("WRAW");

// Main header fields, in "avih" order.
enum { mh_usec, mh_max_bytes, mh_padding, mh_flags, mh_total_frames, mh_initial, mh_streams, mh_buffer,
       mh_width, mh_height };

// Room for a stream's "strf" chunk after its 64 bytes of "strl" list header and "strh" chunk.
int32_t strf_reserve(tb_ostype type, size_t extra)
{
    // With the 64 bytes skipped separately this makes 102 plus the extra bytes: 12 for the "strl"
    // list header, 8 + 56 for "strh" and 8 + 18 for "strf". A field added to either chunk has to
    // be added here too.
    if (type == fcc_auds)
        return int32_t(38 + extra);
    // A video stream takes 64 + 60 = 124 bytes: 12 + (8 + 56) + (8 + 40), the 40 being what
    // write_video_format writes.
    return 60;
}

}  // namespace

struct avi_output::stream_info {
    tb_ostype type;
    tb_ostype handler;
    uint32_t flags = 0;
    uint32_t priority_language = 0;
    uint32_t initial_frames;
    uint32_t scale;
    uint32_t rate;
    uint32_t start = 0;
    uint32_t length;
    uint32_t suggested_buffer = 0;
    uint32_t quality = 10000;
    uint32_t sample_size;
    avi_rect frame;
    tb_ostype chunk_id;
    int32_t header_pos = 0;
    uint32_t number;
    avi_format_block format;
};

tb_ostype avi_chunk_id(uint32_t stream, tb_ostype type)
{
    static const char digits[] = "0123456789ABCDEF";
    // Only the low byte of the number is used, so stream 256 would get the digits of stream 0.
    // Audio stream 18 is 0x12 and gives "12wb"; a type other than "auds" gets "db".
    uint8_t n = uint8_t(stream);
    const char* tail = type == fcc_auds ? "wb" : "db";
    return (tb_ostype(uint8_t(digits[n >> 4])) << 24) | (tb_ostype(uint8_t(digits[n & 15])) << 16) |
           (tb_ostype(uint8_t(tail[0])) << 8) | tb_ostype(uint8_t(tail[1]));
}

avi_output::avi_output(const tb_fsspec& file_spec) : riff_output(file_spec, tb_fourcc("AVI ")) {}
avi_output::~avi_output() = default;

void avi_output::set_main_header(const avi_main_params& params)
{
    // Clears the frame count, the buffer size and the last four of the 14 entries, which have no
    // name here. A buffer size left at zero is what makes close compute one.
    std::fill(std::begin(main_header), std::end(main_header), 0u);
    main_header[mh_usec] = params.micro_sec_per_frame;
    main_header[mh_flags] = params.flags;
    main_header[mh_initial] = params.initial_frames;
    main_header[mh_streams] = params.streams;
    main_header[mh_width] = params.width;
    main_header[mh_height] = params.height;
}

namespace {

// Handlers that AVI readers know (or that the writer turns into what they know).
bool known_handler(tb_ostype handler)
{
    static const tb_ostype known[] = {tb_fourcc("IV32"), tb_fourcc("IV41"), tb_fourcc("IV50"), tb_fourcc("IV51"),
                                      tb_fourcc("MJPG"), tb_fourcc("WRAW"), tb_fourcc("YVU9"), tb_fourcc("cvid"),
                                      tb_fourcc("dmb1"), tb_fourcc("dvs "), tb_fourcc("dvsd"), tb_fourcc("raw "),
                                      tb_fourcc("rle "), tb_fourcc("sowt"), tb_fourcc("pbk4"), tb_fourcc("twos")};
    return handler == 0 || std::find(std::begin(known), std::end(known), handler) != std::end(known);
}

}  // namespace

uint32_t avi_output::add_stream(const avi_stream_desc& desc, const avi_format_block& format)
{
    // A stream added after create would have no reserved header space.
    if (created)
        throw riff_error(streams_undefined, riff_code_nesting);
    // Only these two types fit the reserved stream list.
    if (desc.type != fcc_vids && desc.type != fcc_auds)
        throw riff_error("Error adding stream.", riff_code_nesting);
    auto info = std::make_unique<stream_info>();
    info->type = desc.type;
    info->handler = desc.handler;
    info->initial_frames = desc.initial_frames;
    info->scale = desc.scale;
    info->rate = desc.rate;
    info->length = desc.length;
    info->sample_size = desc.sample_size;
    info->frame = desc.frame;
    info->number = uint32_t(streams.size());
    info->chunk_id = avi_chunk_id(info->number, desc.type);
    info->format = format;
    streams.push_back(std::move(info));
    // The stream stays registered whatever the answer.
    if (!known_handler(desc.handler) &&
        error_question(riff_util::riff_code_codec_cancel, text_res_get(23247)))
        throw riff_error("User chose to cancel conversion due to lack of support for Codec type.",
                         riff_util::riff_code_codec_cancel);
    return streams.back()->number;
}

void avi_output::create()
{
    file_type = tb_fourcc("VfW ");
    creator = tb_fourcc("ZUZI");
    riff_output::create();
    created = true;
    reserve_headers();
}

void avi_output::reserve_headers()
{
    header_start = position(error_position);
    skip(12);
    main_header_pos = position(error_position);
    skip(64);
    for (auto& info : streams) {
        info->header_pos = position(error_position);
        skip(64);
        skip(strf_reserve(info->type, info->format.wave.extra.size()));
    }
    // At least 8 bytes must remain, so the headers may end at 2036 - 8 = 2028 at the latest. An
    // end of 400 leaves 1636 bytes of "JUNK".
    int32_t end = position(error_position);
    // "JUNK" is at least 8 bytes and must end at the "movi" list.
    if (end > movi_list_start - 8)
        throw riff_error("The stream headers do not fit the header area.", riff_code_nesting);
    write_junk(movi_list_start - end);
}

// Has to follow create with nothing written in between. The list header then fills 2036 to 2047
// with its type at 2044, which is movi_base, so the first chunk starts at 2048 and gets index
// offset 4.
void avi_output::begin_movi() { descend_list(tb_fourcc("movi")); }

void avi_output::end_movi()
{
    // The list is closed first so that "idx1" follows "movi" instead of ending up inside it.
    ascend_list();
    write_index();
}

avi_output::stream_info& avi_output::stream_at(uint32_t stream)
{
    if (stream >= streams.size() || !streams[stream])
        throw riff_error(streams_undefined, riff_code_nesting);
    return *streams[stream];
}

void avi_output::write_video_chunk(uint32_t stream, int32_t size, uint8_t* data, bool key)
{
    write_chunk(stream_at(stream), size, data, true, key);
}

void avi_output::write_audio_chunk(uint32_t stream, int32_t size, uint8_t* data)
{
    write_chunk(stream_at(stream), size, data, false, true);
}

void avi_output::write_chunk(stream_info& info, int32_t size, uint8_t* data, bool video, bool key)
{
    // Taken before descend, so the index entry points at the chunk's header and not at its data.
    int32_t start = position(error_position);
    descend(info.chunk_id);
    // The chunk is written from the buffer that was converted, so the caller may find its data
    // changed afterwards.
    if (video)
        convert_video(info, size, data);
    else
        convert_audio(info, size, data);
    write_bytes(size, data);
    // Readers take the total frame count as the video frames only.
    if (video) {
        ++main_header[mh_total_frames];
        // For video this counts up from the length given in the description. An audio stream keeps
        // the described length, so its caller must know it at add_stream.
        ++info.length;
    }
    info.suggested_buffer = std::max(info.suggested_buffer, uint32_t(size));
    ascend(info.chunk_id);
    add_index_entry(info.chunk_id, key ? 0x10 : 0, start, uint32_t(size));
}

void avi_output::begin_record()
{
    record_start = position(error_position);
    descend_list(tb_fourcc("rec "));
}

void avi_output::end_record()
{
    // The index entry carries the list's size field (its pad byte not counted).
    int32_t list_size = chunk_stack.empty() ? 0 : position(error_position) - chunk_stack.back().size_field - 4;
    // Needs list_size taken beforehand, while the open list is still the last entry of
    // chunk_stack.
    ascend_list();
    int32_t end = position(error_position);
    // Zeros in whole pairs up to the next 2048-byte boundary, written at once.
    static const uint8_t zeros[2048] = {};
    // An end of 5000 leaves 5000 % 2048 = 904 and a fill of 1145 / 2 * 2 = 1144, which reaches
    // 6144. The result lies between 2 and 2048, so the array is large enough; 2048 is the fill for
    // an end already on a boundary.
    const int32_t fill = (2048 - end % 2048 + 1) / 2 * 2;
    put(zeros, fill, "Error writing to file.");
    add_index_entry(tb_fourcc("rec "), 0x01, record_start, uint32_t(list_size));
    record_start = 0;
}

void avi_output::add_index_entry(tb_ostype id, uint32_t flags, int32_t start, uint32_t length)
{
    pending_index.push_back({id, flags, start - movi_base, length});
}

void avi_output::write_index()
{
    descend(tb_fourcc("idx1"));
    // A record's entry comes after those of the chunks inside it, because end_record adds it once
    // the size is known.
    for (const index_entry& entry : pending_index) {
        write_fourcc(entry.id);
        write_long(entry.flags);
        write_long(uint32_t(entry.offset));
        write_long(entry.length);
    }
    pending_index.clear();
    ascend(tb_fourcc("idx1"));
}

void avi_output::close()
{
    // A size of zero is replaced by the sum of each stream's largest chunk: 60000 for video and
    // 4000 for audio give 64000.
    if (main_header[mh_buffer] == 0)
        for (auto& info : streams)
            main_header[mh_buffer] += info->suggested_buffer;
    // Has to run before streams.clear, which drops the data the headers are made of.
    write_headers();
    riff_output::close();
    streams.clear();
}

void avi_output::write_headers()
{
    int32_t back = position(error_position);
    seek(header_start, error_seeking);
    descend_list(tb_fourcc("hdrl"));
    write_main_header();
    write_stream_headers();
    ascend_list();
    seek(back, error_seeking);
}

void avi_output::write_main_header()
{
    seek(main_header_pos, error_seeking);
    descend(tb_fourcc("avih"));
    for (uint32_t value : main_header)
        write_long(value);
    ascend(tb_fourcc("avih"));
}

void avi_output::write_stream_headers()
{
    for (auto& slot : streams) {
        if (!slot)
            throw riff_error(streams_undefined, riff_code_nesting);
        stream_info& info = *slot;
        // Only this copy changes; info.handler keeps the caller's code, by which convert_audio and
        // convert_video decide.
        tb_ostype handler = info.handler;
        if (handler == fcc_raw) {
            // convert_video has already turned these frames into bottom-up BGR order, so the
            // header can declare them uncompressed.
            handler = 0;
            if (info.type == fcc_vids)
                info.format.video.compression = 0;
            else
                info.format.wave.extra.clear();
        } else if (handler == fcc_twos || handler == tb_fourcc("sowt") || handler == tb_fourcc("pbk4")) {
            handler = 0;
        } else if (handler == fcc_wraw) {
            handler = tb_fourcc("DIB ");
            info.format.video.compression = 0;
        }
        // Each stream goes back to its own reserved place, so a header shorter than its
        // reservation does not shift the next one.
        seek(info.header_pos, "Error setting file position.");
        descend_list(tb_fourcc("strl"));
        descend(tb_fourcc("strh"));
        write_fourcc(info.type);
        write_fourcc(handler);
        for (uint32_t value : {info.flags, info.priority_language, info.initial_frames, info.scale, info.rate,
                               info.start, info.length, info.suggested_buffer, info.quality, info.sample_size})
            write_long(value);
        write_rect(info.frame);
        ascend(tb_fourcc("strh"));
        if (info.type == fcc_auds)
            write_audio_format(info);
        else if (info.type == fcc_vids)
            write_video_format(info);
        info.format.wave.extra.clear();
        ascend_list();
    }
}

void avi_output::write_audio_format(const stream_info& info)
{
    const avi_wave_format& wave = info.format.wave;
    descend(tb_fourcc("strf"));
    write_short(wave.format_tag);
    write_short(wave.channels);
    write_long(wave.samples_per_sec);
    write_long(wave.avg_bytes_per_sec);
    write_short(wave.block_align);
    write_short(wave.bits_per_sample);
    // Written even when zero, which fixes the part before the extra bytes at 18. It fits 16 bits
    // because reserve_headers refuses headers longer than the area.
    write_short(uint16_t(wave.extra.size()));
    if (!wave.extra.empty())
        write_bytes(int32_t(wave.extra.size()), wave.extra.data());
    ascend(tb_fourcc("strf"));
}

void avi_output::write_video_format(const stream_info& info)
{
    const avi_bitmap_info& v = info.format.video;
    descend(tb_fourcc("strf"));
    write_long(v.size);
    write_long(uint32_t(v.width));
    write_long(uint32_t(v.height));
    write_short(v.planes);
    write_short(v.bit_count);
    // Bitmap compression codes read in character order, like chunk identifiers.
    write_fourcc(v.compression);
    write_long(v.image_size);
    write_long(uint32_t(v.x_pels_per_meter));
    write_long(uint32_t(v.y_pels_per_meter));
    write_long(v.colors_used);
    write_long(v.colors_important);
    ascend(tb_fourcc("strf"));
}

void avi_output::convert_audio(const stream_info& info, int32_t size, uint8_t* data)
{
    if (info.handler != fcc_twos)
        return;
    if (info.sample_size != 2)
        throw riff_error("Unsupported audio stream type", riff_code_nesting);
    // Swaps the two bytes of each sample, 12 34 becoming 34 12. The bound i + 1 < size leaves a
    // single last byte alone.
    for (int32_t i = 0; i + 1 < size; i += 2)
        std::swap(data[i], data[i + 1]);
}

void avi_output::convert_video(const stream_info& info, int32_t size, uint8_t* data)
{
    if (info.handler != fcc_raw)
        return;
    const avi_bitmap_info& v = info.format.video;
    int bytes = v.bit_count == 32 ? 4 : v.bit_count == 24 ? 3 : 0;
    if (bytes == 0)
        throw riff_error("Unsupported video stream type", riff_code_nesting);
    // Computed in 64 bits, because 30000 x 30000 x 4 is 3.6 billion and exceeds int32_t. The check
    // keeps the row swapping inside the chunk; bytes beyond the frame are written unchanged.
    int64_t needed = int64_t(v.width) * v.height * bytes;
    if (v.width < 0 || v.height < 0 || needed > size)
        throw riff_error("Video chunk is smaller than its frame.", riff_code_nesting);
    if (bytes == 4)
        avi_convert_rgb32(v.width, v.height, data);
    else
        avi_convert_rgb24(v.width, v.height, data);
}

namespace {

void reverse_rows(int32_t width, int32_t height, int pixel, uint8_t* data)
{
    size_t row = size_t(width) * pixel;
    auto flip_pixels = [&](uint8_t* p) {
        for (size_t x = 0; x < row; x += pixel)
            std::reverse(p + x, p + x + pixel);
    };
    // Works from both ends towards the middle. With height 3, r = 0 exchanges rows 0 and 2, and r
    // = 1 meets the middle row with itself; the test a != b keeps that row from being flipped
    // twice, which would undo the change. A height of 0 never enters the loop.
    for (int32_t r = 0; r <= height - 1 - r; ++r) {
        uint8_t* a = data + size_t(r) * row;
        uint8_t* b = data + size_t(height - 1 - r) * row;
        flip_pixels(a);
        if (a != b) {
            flip_pixels(b);
            std::swap_ranges(a, a + row, b);
        }
    }
}

}  // namespace

void avi_convert_rgb32(int32_t width, int32_t height, uint8_t* data) { reverse_rows(width, height, 4, data); }
void avi_convert_rgb24(int32_t width, int32_t height, uint8_t* data) { reverse_rows(width, height, 3, data); }

void avi_output::write_rect(const avi_rect& rect)
{
    uint8_t bytes[8];
    // Each edge is cut to its low 16 bits, so coordinates have to fit that range.
    put_le16(bytes, uint32_t(rect.left));
    put_le16(bytes + 2, uint32_t(rect.top));
    put_le16(bytes + 4, uint32_t(rect.right));
    put_le16(bytes + 6, uint32_t(rect.bottom));
    put(bytes, 8, "Error writing to file.");
}

void avi_output::write_short(uint16_t value)
{
    uint8_t bytes[2];
    put_le16(bytes, value);
    put(bytes, 2, "Error writing to file.");
}
