#include "platform/quicktime/qt_compress.h"
#include "platform/quicktime/qt_internal.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <numeric>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include "platform/toolbox/tb_byte_order.h"

namespace {

int16_t g_last_error = 0;
uint64_t g_next_serial = 1;
int16_t g_sticky_error = 0;
std::string g_error_text;


// What the movie header and the track headers of a QuickTime or MPEG-4 file say, read from
// the file's own atoms (libavformat keeps the movie time scale and the edit lists to itself).
struct atom_track {
    int32_t id = 0;
    uint32_t flags = 0;
    int16_t layer = 0;
    qt_fixed width = 0;
    qt_fixed height = 0;
    bool has_edits = false;
    std::vector<qt_edit_span> edits;
    // Composition offsets in runs (sample count, offset), in decoding order.
    bool has_ctts = false;
    std::vector<std::pair<uint32_t, int32_t>> ctts;
    // The track's user data items (type, data) in file order.
    std::vector<std::pair<tb_ostype, std::vector<uint8_t>>> user_data;
    // The media duration its media header states ('mdhd'), 0 when it has none.
    uint64_t stated_duration = 0;
};
struct atom_movie {
    bool found = false;
    int64_t time_scale = 0;
    int64_t duration = 0;
    std::vector<atom_track> tracks;
    bool has_ctab = false;
    std::vector<uint8_t> ctab;
};

// Reads the top-level 'moov' atom into memory; empty when there is none.
std::vector<uint8_t> read_moov(FILE* file, uint64_t file_size)
{
    uint64_t pos = 0;
    while (pos + 8 <= file_size) {
        uint8_t head[16];
        if (fseeko(file, off_t(pos), SEEK_SET) != 0 || fread(head, 1, 8, file) != 8) break;
        uint64_t size = get_be32(head);
        uint32_t type = get_be32(head + 4);
        uint64_t header = 8;
        if (size == 1) {
            if (fread(head + 8, 1, 8, file) != 8) break;
            size = get_be64(head + 8);
            header = 16;
        } else if (size == 0) {
            size = file_size - pos;
        }
        if (size < header) break;
        if (type == tb_fourcc("moov")) {
            uint64_t body = std::min(size, file_size - pos) - header;
            if (body > (64u << 20)) break;
            std::vector<uint8_t> bytes(body);
            if (fread(bytes.data(), 1, body, file) != body) return {};
            return bytes;
        }
        pos += size;
    }
    return {};
}

// Calls `visit`(type, body, size) for each atom in [data, data + size).
template <typename F>
void for_each_atom(const uint8_t* data, uint64_t size, F visit)
{
    uint64_t pos = 0;
    while (pos + 8 <= size) {
        uint64_t len = get_be32(data + pos);
        uint32_t type = get_be32(data + pos + 4);
        uint64_t header = 8;
        if (len == 1 && pos + 16 <= size) {
            len = get_be64(data + pos + 8);
            header = 16;
        } else if (len == 0) {
            len = size - pos;
        }
        if (len < header || len > size - pos) return;
        visit(type, data + pos + header, len - header);
        pos += len;
    }
}

void parse_elst(const uint8_t* p, uint64_t size, atom_track& track)
{
    if (size < 8) return;
    int version = p[0];
    uint32_t count = get_be32(p + 4);
    uint64_t entry = version == 1 ? 20 : 12;
    if (count > (size - 8) / entry) return;
    int64_t start = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = p + 8 + i * entry;
        qt_edit_span span;
        span.movie_start = start;
        if (version == 1) {
            span.movie_duration = int64_t(get_be64(e));
            span.media_time = int64_t(get_be64(e + 8));
        } else {
            span.movie_duration = get_be32(e);
            span.media_time = int32_t(get_be32(e + 4));
        }
        if (span.media_time < -1) span.media_time = -1;
        start += span.movie_duration;
        track.edits.push_back(span);
    }
    track.has_edits = true;
}

void parse_ctts(const uint8_t* p, uint64_t size, atom_track& track)
{
    if (size < 8) return;
    uint32_t count = get_be32(p + 4);
    if (count > (size - 8) / 8) return;
    track.ctts.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        track.ctts.emplace_back(get_be32(p + 8 + i * 8), int32_t(get_be32(p + 12 + i * 8)));
    }
    track.has_ctts = true;
}

// Calls `visit`(body, size) for the atom at the end of a path of nested atoms.
template <typename F>
void find_nested(const uint8_t* data, uint64_t size, const uint32_t* path, size_t depth, F visit)
{
    for_each_atom(data, size, [&](uint32_t type, const uint8_t* body, uint64_t len) {
        if (type != path[0]) return;
        if (depth == 1) {
            visit(body, len);
        } else {
            find_nested(body, len, path + 1, depth - 1, visit);
        }
    });
}

void parse_trak(const uint8_t* p, uint64_t size, atom_movie& movie)
{
    atom_track track;
    for_each_atom(p, size, [&](uint32_t type, const uint8_t* body, uint64_t len) {
        if (type == tb_fourcc("tkhd") && len >= 84) {
            int version = body[0];
            track.flags = get_be32(body) & 0xFFFFFF;
            uint64_t id_at = version == 1 ? 20 : 12;
            uint64_t dims_at = version == 1 ? 88 : 76;
            if (len >= dims_at + 8) {
                track.id = int32_t(get_be32(body + id_at));
                track.layer = int16_t(get_be16(body + dims_at - 44));
                track.width = get_be32(body + dims_at);
                track.height = get_be32(body + dims_at + 4);
            }
        } else if (type == tb_fourcc("mdia")) {
            static const uint32_t path[] = {tb_fourcc("minf"), tb_fourcc("stbl"), tb_fourcc("ctts")};
            find_nested(body, len, path, 3, [&](const uint8_t* b, uint64_t l) { parse_ctts(b, l, track); });
            for_each_atom(body, len, [&](uint32_t t, const uint8_t* b, uint64_t l) {
                if (t != tb_fourcc("mdhd") || l < 20) return;
                if (b[0] == 1) {
                    if (l >= 32) track.stated_duration = get_be64(b + 24);
                } else {
                    track.stated_duration = get_be32(b + 16);
                }
            });
        } else if (type == tb_fourcc("edts")) {
            for_each_atom(body, len, [&](uint32_t t, const uint8_t* b, uint64_t l) {
                if (t == tb_fourcc("elst")) parse_elst(b, l, track);
            });
        } else if (type == tb_fourcc("udta")) {
            for_each_atom(body, len, [&](uint32_t t, const uint8_t* b, uint64_t l) {
                track.user_data.emplace_back(t, std::vector<uint8_t>(b, b + l));
            });
        }
    });
    movie.tracks.push_back(track);
}

atom_movie read_movie_atoms(const std::string& path, uint64_t file_size)
{
    atom_movie movie;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return movie;
    std::vector<uint8_t> moov = read_moov(file, file_size);
    fclose(file);
    for_each_atom(moov.data(), moov.size(), [&](uint32_t type, const uint8_t* body, uint64_t len) {
        if (type == tb_fourcc("mvhd") && len >= 20) {
            if (body[0] == 1 && len >= 32) {
                movie.time_scale = get_be32(body + 20);
                movie.duration = int64_t(get_be64(body + 24));
            } else {
                movie.time_scale = get_be32(body + 12);
                movie.duration = get_be32(body + 16);
            }
            movie.found = true;
        } else if (type == tb_fourcc("trak")) {
            parse_trak(body, len, movie);
        } else if (type == tb_fourcc("ctab")) {
            movie.has_ctab = true;
            movie.ctab.assign(body, body + len);
        }
    });
    return movie;
}

tb_ostype media_type_of(const AVStream* stream)
{
    switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO: return (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) ? 0 : qt_video_type;
    case AVMEDIA_TYPE_AUDIO: return qt_sound_type;
    case AVMEDIA_TYPE_SUBTITLE: return qt_text_type;
    case AVMEDIA_TYPE_DATA: return tb_fourcc("tmcd");
    default: return 0;
    }
}

// A sample table entry whose data lies past the end of the file: the file was cut short
// or its table is damaged.
bool index_points_past_end(const AVStream* stream, uint64_t file_size, std::string* detail)
{
    int count = avformat_index_get_entries_count(stream);
    for (int i = 0; i < count; ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(const_cast<AVStream*>(stream), i);
        if (e && e->pos >= 0 && uint64_t(e->pos) + uint64_t(e->size) > file_size) {
            char text[200];
            snprintf(text, sizeof text, "sample %d of stream %d lies at %lld + %d bytes, past the end of the file (%llu bytes)",
                     i + 1, stream->index, static_cast<long long>(e->pos), e->size,
                     static_cast<unsigned long long>(file_size));
            *detail = text;
            return true;
        }
    }
    return false;
}

// One EBML variable-length number at `at` (an element's ID when `keep_marker`, its size
// otherwise); false when the bytes do not hold one. An unknown size (all value bits set)
// reads as UINT64_MAX.
bool read_ebml_number(FILE* file, bool keep_marker, uint64_t* value)
{
    const int first = fgetc(file);
    if (first <= 0) return false;
    int length = 1;
    while (!(first & (0x80 >> (length - 1)))) ++length;
    if (length > 8) return false;
    uint64_t number = keep_marker ? uint64_t(first) : uint64_t(first & (0xFF >> length));
    bool all_ones = number == (keep_marker ? uint64_t(first) : uint64_t(0xFF >> length));
    for (int i = 1; i < length; ++i) {
        const int byte = fgetc(file);
        if (byte < 0) return false;
        number = (number << 8) | uint64_t(byte);
        all_ones = all_ones && byte == 0xFF;
    }
    *value = !keep_marker && all_ones ? UINT64_MAX : number;
    return true;
}

// Where a Matroska or WebM file's first segment says it ends (the segment's size is written
// when the file is finished); 0 when the file states none: a segment of unknown size, as a
// recorder leaves it, or a header that cannot be read.
uint64_t matroska_segment_end(const std::string& path)
{
    constexpr uint64_t ebml_id = 0x1A45DFA3, segment_id = 0x18538067, void_id = 0xEC;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return 0;
    uint64_t end = 0;
    uint64_t id = 0, size = 0;
    // The EBML header, then the segment; padding elements may come between.
    if (read_ebml_number(file, true, &id) && id == ebml_id && read_ebml_number(file, false, &size) &&
        size != UINT64_MAX && size < (uint64_t(1) << 32) && fseek(file, long(size), SEEK_CUR) == 0) {
        for (int elements = 0; elements < 16; ++elements) {
            if (!read_ebml_number(file, true, &id) || !read_ebml_number(file, false, &size) || size == UINT64_MAX)
                break;
            const long data_start = ftell(file);
            if (id == segment_id) {
                if (data_start > 0 && size <= UINT64_MAX - uint64_t(data_start)) end = uint64_t(data_start) + size;
                break;
            }
            if (id != void_id || size >= (uint64_t(1) << 32) || fseek(file, long(size), SEEK_CUR) != 0) break;
        }
    }
    fclose(file);
    return end;
}

// A Matroska or WebM file whose segment runs past the end of the file was cut short (a
// download or a copy that stopped): its demuxer reads what is left and ends as if the movie
// ended there.
bool segment_runs_past_end(const AVFormatContext* format, const std::string& path, uint64_t file_size,
                           std::string* detail)
{
    if (!strstr(format->iformat->name, "matroska")) return false;
    const uint64_t end = matroska_segment_end(path);
    if (end <= file_size) return false;
    char text[200];
    snprintf(text, sizeof text, "the file says it runs to %llu bytes, past the end of the file (%llu bytes)",
             static_cast<unsigned long long>(end), static_cast<unsigned long long>(file_size));
    *detail = text;
    return true;
}

// Media time scale and the factor that turns the demuxer's stamps into media units.
void set_media_scale(qt_track_rec* track, const AVStream* stream)
{
    if (track->type == qt_sound_type && track->sample_rate > 0) {
        track->media_scale = track->sample_rate;
        track->stamp_factor = 0;  // sound converts through the rate (see stamp_to_media)
        return;
    }
    track->media_scale = stream->time_base.den > 0 ? stream->time_base.den : 600;
    track->stamp_factor = stream->time_base.num > 0 ? stream->time_base.num : 1;
    while (track->media_scale > INT32_MAX) {
        track->media_scale /= 10;
    }
}

int64_t stamp_to_media(const qt_track_rec* track, const AVStream* stream, int64_t stamp)
{
    if (track->stamp_factor == 0) {
        return av_rescale_q(stamp, stream->time_base, AVRational{1, int(track->media_scale)});
    }
    return stamp * track->stamp_factor;
}

std::vector<uint8_t> image_description(const qt_track_rec* track, const AVStream* stream)
{
    std::string name;
    if (const AVDictionaryEntry* e = av_dict_get(stream->metadata, "encoder", nullptr, 0)) name = e->value;
    if (name.empty()) {
        if (const AVCodecDescriptor* desc = avcodec_descriptor_get(stream->codecpar->codec_id)) {
            name = desc->long_name ? desc->long_name : desc->name;
        }
    }
    // The stored depth (the demuxer keeps it as the coded sample size); an indexed track
    // carries its palette as the description's colour table.
    int depth = stream->codecpar->bits_per_coded_sample;
    if (depth < 1 || depth > 40) depth = 24;
    qt_color_table table;
    for (uint32_t c : track->palette) {
        table.colors.push_back({uint16_t(((c >> 16) & 255) * 257), uint16_t(((c >> 8) & 255) * 257), uint16_t((c & 255) * 257)});
    }
    std::vector<uint8_t> description =
        qt_make_image_description(track->codec_type, stream->codecpar->width, stream->codecpar->height, int16_t(depth),
                                  name.c_str(), table.colors.empty() ? nullptr : &table);
    // The vendor a QuickTime file's own description names (which decoders and the choice of
    // decode method go by); files of other kinds keep the one the description is made with.
    const AVDictionaryEntry* vendor = av_dict_get(stream->metadata, "vendor_id", nullptr, 0);
    if (vendor && strlen(vendor->value) == 4 && description.size() >= 24)
        memcpy(&description[20], vendor->value, 4);
    return description;
}

// Version 0 for rates that fit the 16.16 rate field; version 2, whose rate is a 64-bit float,
// for the others (its 16.16 field then holds 1.0 and its channel and size fields fixed values).
std::vector<uint8_t> sound_description(const qt_track_rec* track)
{
    bool fits = track->sample_rate > 0 && track->sample_rate < 65536;
    std::vector<uint8_t> d(fits ? 36 : 72, 0);
    put_be32(&d[0], uint32_t(d.size()));
    put_be32(&d[4], track->codec_type);
    put_be16(&d[14], 1);
    if (fits) {
        put_be16(&d[24], uint32_t(track->channels));
        put_be16(&d[26], uint32_t(track->bits));
        put_be32(&d[32], uint32_t(track->sample_rate) << 16);
        return d;
    }
    put_be16(&d[16], 2);
    put_be16(&d[24], 3);
    put_be16(&d[26], 16);
    put_be16(&d[28], 0xFFFE);
    put_be32(&d[32], 1u << 16);
    put_be32(&d[36], 72);
    double rate = track->sample_rate;
    uint64_t bits;
    memcpy(&bits, &rate, sizeof bits);
    put_be64(&d[40], bits);
    put_be32(&d[48], uint32_t(track->channels));
    put_be32(&d[52], 0x7F000000);
    put_be32(&d[56], uint32_t(track->bits));
    return d;
}

// Movies without a movie header (AVI, WAV and the like) get a time scale in which every
// track's duration is exact: the least common multiple of the media scales when durations
// still fit, else the sound's rate, else 600.
int64_t exact_movie_scale(const qt_movie_rec* movie)
{
    int64_t common = 1;
    int64_t longest_seconds = 0;
    int64_t sound_rate = 0;
    for (const qt_track_rec* track : movie->tracks) {
        if (track->samples.empty() || track->media_scale <= 0) continue;
        common = std::lcm(common, track->media_scale);
        if (common > INT32_MAX) common = 0;
        if (common == 0) break;
        longest_seconds = std::max(longest_seconds, track->media_duration / track->media_scale + 1);
        if (track->type == qt_sound_type) sound_rate = std::max(sound_rate, track->media_scale);
    }
    if (common > 1 && longest_seconds <= INT32_MAX / common) return common;
    for (const qt_track_rec* track : movie->tracks) {
        if (track->type == qt_sound_type && !track->samples.empty()) sound_rate = std::max(sound_rate, track->media_scale);
    }
    if (sound_rate > 0 && longest_seconds <= INT32_MAX / sound_rate) return sound_rate;
    return 600;
}

// A visual track whose frame does not fit the 16-bit rectangles pictures are drawn in.
bool frame_too_large(const qt_track_rec* track)
{
    if (track->type != qt_video_type) return false;
    return ((track->width + 0x8000) >> 16) > 0x7FFF || ((track->height + 0x8000) >> 16) > 0x7FFF;
}

int16_t open_failure(AVFormatContext** format, int16_t code, const std::string& detail)
{
    if (*format) avformat_close_input(format);
    qt_set_error(code, detail);
    return code;
}

// What one reading of every packet learns: each stream's samples and its first palette.
struct packet_scan {
    std::vector<std::vector<qt_sample>> table;
    std::vector<std::vector<uint32_t>> palettes;
    // Sound samples the decoder drops from the stream's front (an encoder's delay) and end
    // (its padding), as the demuxer marks them on the packets.
    std::vector<int64_t> trim_front;
    std::vector<int64_t> trim_back;
};

// Adds the samples a packet tells the decoder to drop at the front and at the end of the
// sound (an MP3's encoder delay and padding from its LAME header, an Opus pre-skip): the
// decoder never gives them, so the media does not hold them.
void add_trim(const AVPacket* packet, int64_t* front, int64_t* back)
{
    size_t size = 0;
    const uint8_t* data = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (!data || size < 8) return;
    const int64_t skip = int64_t(get_le32(data)), discard = int64_t(get_le32(data + 4));
    // The demuxer's counts are of one packet; anything larger than a packet could hold is not
    // believed.
    constexpr int64_t most = 1 << 20;
    if (skip > 0 && skip < most) *front += skip;
    if (discard > 0 && discard < most) *back += discard;
}

// Reads the packets of every stream not marked in `skip` to learn its samples.
int16_t read_packets(qt_movie_rec* movie, packet_scan* scan, const std::vector<bool>& skip);
// Builds the samples of each track whose demuxer index proves exact from that index, and
// marks those streams.
void index_samples(qt_movie_rec* movie, const atom_movie& atoms, packet_scan* scan, std::vector<bool>* indexed);
void finish_samples(qt_movie_rec* movie, std::vector<std::vector<qt_sample>>& table);
const atom_track* atoms_of(const atom_movie& atoms, const AVStream* stream, size_t order);

// The packets of the last file scanned, so that opening the same unchanged file again (the
// engine opens a source several times) does not read it all again.
struct scan_cache {
    std::string path;
    int64_t size = -1;
    int64_t modified_ns = 0;
    packet_scan scan;
};
scan_cache g_scan_cache;

int64_t modified_ns(const struct stat& info)
{
    return int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

int16_t scan_samples(qt_movie_rec* movie, const struct stat& info, const atom_movie& atoms)
{
    AVFormatContext* format = movie->format;
    packet_scan scan;
    scan.table.resize(format->nb_streams);
    scan.palettes.resize(format->nb_streams);
    scan.trim_front.assign(format->nb_streams, 0);
    scan.trim_back.assign(format->nb_streams, 0);
    bool cached = g_scan_cache.path == movie->path && g_scan_cache.size == int64_t(info.st_size) &&
                  g_scan_cache.modified_ns == modified_ns(info) && g_scan_cache.scan.table.size() == scan.table.size();
    std::vector<bool> indexed(format->nb_streams, false);
    if (cached) {
        scan = g_scan_cache.scan;
    } else {
        index_samples(movie, atoms, &scan, &indexed);
        if (int16_t err = read_packets(movie, &scan, indexed)) return err;
        // A movie built wholly from its index is cheap to build again: not worth the cache.
        cached = std::all_of(movie->tracks.begin(), movie->tracks.end(),
                             [&](const qt_track_rec* t) { return indexed[size_t(t->stream_index)]; });
    }
    if (!cached) {
        g_scan_cache.path = movie->path;
        g_scan_cache.size = int64_t(info.st_size);
        g_scan_cache.modified_ns = modified_ns(info);
        g_scan_cache.scan = scan;
    }
    for (qt_track_rec* track : movie->tracks) {
        track->palette = scan.palettes[size_t(track->stream_index)];
        if (track->type == qt_sound_type) {
            track->trim_front = scan.trim_front[size_t(track->stream_index)];
            track->trim_back = scan.trim_back[size_t(track->stream_index)];
        }
    }
    finish_samples(movie, scan.table);
    return 0;
}

// Keeps the palette a demuxer attaches to a stream's first packet (indexed-colour video).
void keep_palette(const AVPacket* packet, std::vector<uint32_t>* palette)
{
    if (!palette->empty()) return;
    size_t size = 0;
    const uint8_t* data = av_packet_get_side_data(packet, AV_PKT_DATA_PALETTE, &size);
    if (!data || size < 4) return;
    palette->resize(std::min<size_t>(size / 4, 256));
    memcpy(palette->data(), data, palette->size() * 4);
}

int16_t read_packets(qt_movie_rec* movie, packet_scan* scan, const std::vector<bool>& skip)
{
    AVFormatContext* format = movie->format;
    if (std::all_of(skip.begin(), skip.end(), [](bool b) { return b; })) return 0;
    std::vector<std::vector<qt_sample>>& table = scan->table;
    AVPacket* packet = av_packet_alloc();
    if (!packet) return tb_err_memfull;
    // Streams already known from the index are discarded, so the demuxer steps over their
    // data instead of reading it.
    std::vector<AVDiscard> discard(format->nb_streams);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        discard[i] = format->streams[i]->discard;
        if (skip[i]) format->streams[i]->discard = AVDISCARD_ALL;
    }
    int result;
    while ((result = av_read_frame(format, packet)) >= 0) {
        if (packet->stream_index >= 0 && unsigned(packet->stream_index) < format->nb_streams &&
            !skip[size_t(packet->stream_index)]) {
            std::vector<qt_sample>& samples = table[size_t(packet->stream_index)];
            qt_sample s;
            s.stream_pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            s.stream_dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : s.stream_pts;
            s.decode_pos = int32_t(samples.size());
            s.time = s.stream_pts;
            s.duration = packet->duration;
            s.size = packet->size;
            s.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            if (s.stream_pts != AV_NOPTS_VALUE && !(packet->flags & AV_PKT_FLAG_DISCARD) && samples.size() < INT32_MAX) {
                samples.push_back(s);
                add_trim(packet, &scan->trim_front[size_t(packet->stream_index)],
                         &scan->trim_back[size_t(packet->stream_index)]);
            }
            keep_palette(packet, &scan->palettes[size_t(packet->stream_index)]);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    for (unsigned i = 0; i < format->nb_streams; ++i) format->streams[i]->discard = discard[i];
    if (result != AVERROR_EOF && result != AVERROR(EIO) && result != AVERROR_INVALIDDATA) {
        qt_set_error(qt_error_from_av(result), "reading the movie's samples failed");
        return qt_error_from_av(result);
    }
    return 0;
}

// The composition offset of every sample in decoding order, from the track's runs; false
// when the runs do not cover exactly `count` samples.
bool expand_ctts(const atom_track* atoms, size_t count, std::vector<int64_t>* offsets)
{
    offsets->assign(count, 0);
    if (!atoms || !atoms->has_ctts) return true;
    size_t at = 0;
    for (const auto& run : atoms->ctts) {
        if (run.first > count - at) return false;
        std::fill(offsets->begin() + long(at), offsets->begin() + long(at + run.first), int64_t(run.second));
        at += run.first;
    }
    return at == count;
}

// Compares the first packets the demuxer gives with the samples built from its index: the
// same decoding stamps, sizes and key flags, and presentation stamps that differ by one constant per
// stream (the demuxer may shift them to keep decoding stamps first), which is kept in
// `shifts`. Clears `indexed` for each stream that does not match. An index shorter than the
// packets compared must hold them all: the demuxer of a file without its index (an AVI
// without "idx1", or cut before it) indexes only the packets it has read, and a packet past
// the index, or packets not read to their end, mean the index is not the whole stream.
void index_matches_packets(qt_movie_rec* movie, packet_scan* scan, std::vector<bool>* indexed,
                           std::vector<int64_t>* shifts)
{
    AVFormatContext* format = movie->format;
    constexpr size_t enough = 24;
    std::vector<size_t> seen(format->nb_streams, 0);
    std::vector<bool> shift_known(format->nb_streams, false);
    bool at_end = false;
    auto checked = [&](size_t si) {
        return !(*indexed)[si] || seen[si] >= enough || (at_end && seen[si] == scan->table[si].size());
    };
    AVPacket* packet = av_packet_alloc();
    if (!packet) {
        indexed->assign(indexed->size(), false);
        return;
    }
    for (int read = 0; read < 2000; ++read) {
        if (av_read_frame(format, packet) < 0) {
            at_end = true;
            break;
        }
        size_t si = size_t(packet->stream_index);
        if (si < format->nb_streams) {
            keep_palette(packet, &scan->palettes[si]);
            const std::vector<qt_sample>& samples = scan->table[si];
            if ((*indexed)[si] && seen[si] >= samples.size() && seen[si] < enough && !(packet->flags & AV_PKT_FLAG_DISCARD))
                (*indexed)[si] = false;  // a packet the index does not hold
            if ((*indexed)[si] && seen[si] < samples.size() && seen[si] < enough && !(packet->flags & AV_PKT_FLAG_DISCARD)) {
                const qt_sample& s = samples[seen[si]++];
                int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
                if (packet->dts != s.stream_dts || packet->size != s.size || key != s.key || pts == AV_NOPTS_VALUE) {
                    (*indexed)[si] = false;
                } else if (!shift_known[si]) {
                    (*shifts)[si] = pts - s.stream_pts;
                    shift_known[si] = true;
                } else if (pts - s.stream_pts != (*shifts)[si]) {
                    (*indexed)[si] = false;
                }
            }
        }
        av_packet_unref(packet);
        bool done = true;
        for (qt_track_rec* track : movie->tracks) done = done && checked(size_t(track->stream_index));
        if (done) break;
    }
    av_packet_free(&packet);
    for (qt_track_rec* track : movie->tracks) {
        size_t ti = size_t(track->stream_index);
        if (!checked(ti)) (*indexed)[ti] = false;
    }
}

// How the AVI demuxer gives a sound stream of fixed-size samples: its index stamps chunks
// by byte, its packets by sample, and it cuts a chunk into packets of 1,024 samples (or of
// one sample, for samples of 32 bytes or more).
struct avi_sound_cut {
    int64_t sample_bytes = 0;  // 0: not cut, stamps as indexed
    int64_t packet_bytes = INT64_MAX;
};

avi_sound_cut avi_sound_cut_of(const AVStream* stream)
{
    avi_sound_cut cut;
    const int64_t bytes = stream->codecpar->block_align;
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO || bytes <= 0) return cut;
    cut.sample_bytes = bytes;
    cut.packet_bytes = bytes <= 1 ? INT64_MAX : bytes < 32 ? 1024 * bytes : bytes;
    return cut;
}

void add_index_sample(std::vector<qt_sample>* samples, int64_t dts, int64_t pts, int64_t duration, int64_t size,
                      bool key)
{
    qt_sample s;
    s.stream_dts = dts;
    s.stream_pts = pts;
    s.decode_pos = int32_t(samples->size());
    s.time = pts;
    s.duration = duration;
    s.size = int32_t(size);
    s.key = key;
    samples->push_back(s);
}

// The samples of one track from its demuxer index; false when the index is empty or does
// not agree with the movie's composition offsets. The demuxer's packets are checked
// against them afterwards.
bool track_index_samples(AVStream* stream, const atom_track* atoms, const avi_sound_cut& cut,
                         std::vector<qt_sample>* samples)
{
    int count = avformat_index_get_entries_count(stream);
    if (count <= 0) return false;
    std::vector<int64_t> offsets;
    if (!expand_ctts(atoms, size_t(count), &offsets)) return false;
    samples->reserve(size_t(count));
    for (int k = 0; k < count && samples->size() < INT32_MAX; ++k) {
        const AVIndexEntry* e = avformat_index_get_entry(stream, k);
        if (!e) return false;
        const bool key = (e->flags & AVINDEX_KEYFRAME) != 0;
        if (cut.sample_bytes == 0) {
            add_index_sample(samples, e->timestamp, e->timestamp + offsets[size_t(k)], 0, e->size, key);
            continue;
        }
        for (int64_t done = 0; done < e->size;) {
            const int64_t piece = std::min<int64_t>(cut.packet_bytes, e->size - done);
            const int64_t stamp = (e->timestamp + done) / cut.sample_bytes;
            add_index_sample(samples, stamp, stamp, piece / cut.sample_bytes, piece, key);
            done += piece;
        }
    }
    return true;
}

// Applies a stream's stamp shift and lets its last sample, unless its length is known, last
// to the end of the media.
void finish_index_samples(const AVStream* stream, int64_t shift, std::vector<qt_sample>* samples)
{
    int64_t first = INT64_MAX, last = INT64_MIN;
    for (qt_sample& s : *samples) {
        s.stream_pts += shift;
        first = std::min(first, s.stream_pts);
        last = std::max(last, s.stream_pts);
    }
    if (samples->empty() || stream->duration <= 0) return;
    for (qt_sample& s : *samples) {
        if (s.stream_pts == last && s.duration == 0) s.duration = std::max<int64_t>(0, first + stream->duration - last);
    }
}

void index_samples(qt_movie_rec* movie, const atom_movie& atoms, packet_scan* scan, std::vector<bool>* indexed)
{
    // The QuickTime demuxer indexes every sample from the movie's own tables, and the AVI
    // demuxer every chunk of its index. Other demuxers' indexes may hold key frames only;
    // an AVI's sound chunks may be cut into several packets, which the check below finds.
    const bool avi = strcmp(movie->format->iformat->name, "avi") == 0;
    if (!(movie->is_mov && atoms.found) && !avi) return;
    AVFormatContext* format = movie->format;
    for (size_t i = 0; i < movie->tracks.size(); ++i) {
        AVStream* stream = format->streams[movie->tracks[i]->stream_index];
        std::vector<qt_sample>& samples = scan->table[size_t(stream->index)];
        const atom_track* track_atoms = avi ? nullptr : atoms_of(atoms, stream, i);
        const avi_sound_cut cut = avi ? avi_sound_cut_of(stream) : avi_sound_cut{};
        (*indexed)[size_t(stream->index)] = track_index_samples(stream, track_atoms, cut, &samples);
        if (!(*indexed)[size_t(stream->index)]) samples.clear();
    }
    std::vector<int64_t> shifts(format->nb_streams, 0);
    index_matches_packets(movie, scan, indexed, &shifts);
    av_seek_frame(format, -1, 0, AVSEEK_FLAG_BACKWARD);
    for (qt_track_rec* track : movie->tracks) {
        const size_t si = size_t(track->stream_index);
        if ((*indexed)[si]) {
            finish_index_samples(format->streams[si], shifts[si], &scan->table[si]);
        } else {
            scan->table[si].clear();
            scan->palettes[si].clear();
        }
    }
}

// Puts each track's samples in display order with their times and durations in media units.
void finish_samples(qt_movie_rec* movie, std::vector<std::vector<qt_sample>>& table)
{
    AVFormatContext* format = movie->format;
    for (qt_track_rec* track : movie->tracks) {
        AVStream* stream = format->streams[track->stream_index];
        std::vector<qt_sample>& samples = table[track->stream_index];
        std::stable_sort(samples.begin(), samples.end(),
                         [](const qt_sample& a, const qt_sample& b) { return a.stream_pts < b.stream_pts; });
        track->decode_order.assign(samples.size(), 0);
        for (size_t i = 0; i < samples.size(); ++i) track->decode_order[size_t(samples[i].decode_pos)] = int32_t(i);
        for (qt_sample& s : samples) {
            s.time = stamp_to_media(track, stream, s.stream_pts);
            s.duration = s.duration > 0 ? stamp_to_media(track, stream, s.duration) : 0;
        }
        // A sample lasts until the next one starts; the last one keeps its own duration or
        // the one before it.
        for (size_t i = 0; i + 1 < samples.size(); ++i) {
            samples[i].duration = samples[i + 1].time - samples[i].time;
        }
        if (samples.size() >= 2 && samples.back().duration <= 0) {
            samples.back().duration = samples[samples.size() - 2].duration;
        }
        if (samples.size() == 1 && samples.back().duration <= 0 && stream->avg_frame_rate.num > 0) {
            samples.back().duration = av_rescale_q(1, av_inv_q(stream->avg_frame_rate), AVRational{1, int(track->media_scale)});
        }
        track->samples = std::move(samples);
    }
}

// Without an edit list the media starts at its first sample and one edit shows all of it.
void finish_media_times(qt_track_rec* track, const atom_track* atoms)
{
    if (!atoms || !atoms->has_edits) {
        int64_t base = track->samples.empty() ? 0 : track->samples.front().time;
        for (qt_sample& s : track->samples) s.time -= base;
        track->time_base_shift = base;
    }
    if (!track->samples.empty()) {
        const qt_sample& last = track->samples.back();
        track->media_duration = std::max<int64_t>(0, last.time + last.duration);
    }
    if (track->type == qt_sound_type) {
        // Media time 0 is the first sample the decoder gives, and the media ends with its last.
        const int64_t trimmed = std::min(track->trim_front + track->trim_back, track->media_duration);
        track->time_base_shift += std::min(track->trim_front, trimmed);
        track->media_duration -= trimmed;
        track->sound_frames = track->media_duration;
    }
}

void finish_track_edits(qt_track_rec* track, const atom_track* atoms, int64_t movie_scale)
{
    if (atoms && atoms->has_edits) {
        track->edits = atoms->edits;
    } else if (track->media_duration > 0) {
        track->edits.push_back({0, qt_rescale(track->media_duration, track->media_scale, movie_scale), 0});
    }
}

// Whether a sound stream is linear with blocks of one sample frame.
bool linear_frames(const AVCodecParameters* par)
{
    const int bits = av_get_bits_per_sample(par->codec_id);
    const bool linear = par->codec_id >= AV_CODEC_ID_FIRST_AUDIO && par->codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
    return linear && bits > 0 && par->ch_layout.nb_channels > 0 && par->block_align == bits / 8 * par->ch_layout.nb_channels;
}

// The bytes a WAVE file's 'data' chunk says it holds; 0 when the file gives none to hold the
// sound against (no RIFF WAVE header, a chunk list that runs off the file, or a size left
// open by a recorder that could not go back to write it).
uint64_t wave_data_bytes(const std::string& path, uint64_t file_size)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return 0;
    uint8_t head[12];
    uint64_t found = 0;
    if (fread(head, 1, 12, file) == 12 && memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "WAVE", 4) == 0) {
        uint64_t at = 12;
        for (int chunks = 0; chunks < 64 && at + 8 <= file_size; ++chunks) {
            uint8_t chunk[8];
            if (fseek(file, long(at), SEEK_SET) != 0 || fread(chunk, 1, 8, file) != 8) break;
            const uint32_t size = get_le32(chunk + 4);
            if (memcmp(chunk, "data", 4) == 0) {
                found = size == 0 || size == 0xFFFFFFFFu ? 0 : size;
                break;
            }
            at += 8 + uint64_t(size) + (size & 1);
        }
    }
    fclose(file);
    return found;
}

// The length a file's header gives a stream: an AVI's stream length (pictures for video,
// sample frames for linear sound, whose stream length counts blocks of one sample frame), a
// WAVE file's data size in sample frames of linear sound. Other containers, and sound of
// other kinds, give none that can be held against the samples found.
int64_t stated_length(const qt_movie_rec* movie, const AVStream* stream, tb_ostype type)
{
    const char* name = movie->format->iformat->name;
    const AVCodecParameters* par = stream->codecpar;
    if (strcmp(name, "wav") == 0 && type == qt_sound_type && linear_frames(par))
        return int64_t(wave_data_bytes(movie->path, movie->file_size) / uint64_t(par->block_align));
    if (strcmp(name, "avi") != 0 || stream->nb_frames <= 0) return 0;
    if (type == qt_video_type) return stream->nb_frames;
    return type == qt_sound_type && linear_frames(par) ? stream->nb_frames : 0;
}

void add_tracks(qt_movie_rec* movie)
{
    AVFormatContext* format = movie->format;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* stream = format->streams[i];
        tb_ostype type = media_type_of(stream);
        if (type == 0) continue;
        auto* track = new qt_track_rec;
        track->movie = movie;
        track->stream_index = int(i);
        track->track_id = int32_t(movie->tracks.size() + 1);
        track->type = type;
        track->codec_type = qt_stream_codec_type(stream, movie->is_mov);
        const AVCodecParameters* par = stream->codecpar;
        if (type == qt_sound_type) {
            track->channels = par->ch_layout.nb_channels;
            track->sample_rate = par->sample_rate;
            // Linear sound keeps its stored size; compressed sound decodes to 16 bits, as its
            // sound description says.
            bool linear = par->codec_id >= AV_CODEC_ID_FIRST_AUDIO && par->codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
            int bits = par->bits_per_coded_sample > 0 ? par->bits_per_coded_sample : av_get_bits_per_sample(par->codec_id);
            track->bits = linear && bits > 0 ? bits : 16;
        }
        track->stated_length = stated_length(movie, stream, type);
        track->checks_packet_sizes = strcmp(format->iformat->name, "avi") == 0;
        track->counts_outputs = type == qt_video_type && par->video_delay > 0 && strcmp(format->iformat->name, "avi") == 0;
        track->width = qt_fixed(std::max(par->width, 0)) << 16;
        track->height = qt_fixed(std::max(par->height, 0)) << 16;
        set_media_scale(track, stream);
        movie->tracks.push_back(track);
    }
}

const atom_track* atoms_of(const atom_movie& atoms, const AVStream* stream, size_t order)
{
    for (const atom_track& t : atoms.tracks) {
        if (t.id == stream->id) return &t;
    }
    return order < atoms.tracks.size() ? &atoms.tracks[order] : nullptr;
}

}  // namespace

void qt_set_error(int16_t code, const std::string& detail)
{
    g_last_error = code;
    if (code != 0) {
        g_sticky_error = code;
        g_error_text = detail;
    }
}

int16_t qt_get_movies_error() { return g_last_error; }
int16_t qt_get_movies_sticky_error() { return g_sticky_error; }
void qt_clear_movies_sticky_error() { g_sticky_error = 0; }
const char* qt_get_movies_error_text() { return g_error_text.c_str(); }

int16_t qt_error_from_av(int av_error)
{
    switch (av_error) {
    case 0: return 0;
    case AVERROR(ENOENT): return tb_err_fnf;
    case AVERROR(EACCES): return tb_err_perm;
    case AVERROR(ENOMEM): return tb_err_memfull;
    case AVERROR_EOF: return qt_err_end_of_data;
    case AVERROR_DECODER_NOT_FOUND: return qt_err_no_codec;
    case AVERROR_INVALIDDATA: return qt_err_codec_bad_data;
    case AVERROR(EIO): return tb_err_io;
    default: return qt_err_codec;
    }
}

int64_t qt_rescale(int64_t value, int64_t from_scale, int64_t to_scale)
{
    if (from_scale <= 0 || to_scale <= 0) return value;
    return av_rescale_rnd(value, to_scale, from_scale, AV_ROUND_NEAR_INF);
}

int64_t qt_rescale_down(int64_t value, int64_t from_scale, int64_t to_scale)
{
    if (from_scale <= 0 || to_scale <= 0) return value;
    return av_rescale_rnd(value, to_scale, from_scale, AVRounding(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX));
}

// Rounding up: the first unit that starts at or after the time.
static int64_t rescale_up(int64_t value, int64_t from_scale, int64_t to_scale)
{
    if (from_scale <= 0 || to_scale <= 0) return value;
    return av_rescale_rnd(value, to_scale, from_scale, AVRounding(AV_ROUND_UP | AV_ROUND_PASS_MINMAX));
}

int qt_open_format(const std::string& path, AVFormatContext** out)
{
    AVDictionary* options = nullptr;
    // Edit lists are applied here, from the file's own atoms, so the media keeps its own times.
    av_dict_set(&options, "ignore_editlist", "1", 0);
    *out = nullptr;
    int result = avformat_open_input(out, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0) return result;
    result = avformat_find_stream_info(*out, nullptr);
    if (result < 0) avformat_close_input(out);
    return result;
}

int16_t qt_open_movie(const char* path, qt_movie* out)
{
    *out = nullptr;
    struct stat info;
    if (!path || stat(path, &info) != 0) {
        int16_t code = (errno == EACCES) ? tb_err_perm : tb_err_fnf;
        qt_set_error(code, std::string("no file ") + (path ? path : ""));
        return code;
    }
    if (!S_ISREG(info.st_mode)) {
        qt_set_error(qt_err_no_movie_found, std::string(path) + " is not a file");
        return qt_err_no_movie_found;
    }
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    int result = qt_open_format(path, &format);
    if (result < 0) {
        if (result == AVERROR(EACCES) || result == AVERROR(ENOMEM)) {
            return open_failure(&format, qt_error_from_av(result), std::string("cannot open ") + path);
        }
        return open_failure(&format, qt_err_no_movie_found, std::string("no movie in ") + path);
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        std::string detail;
        if (index_points_past_end(format->streams[i], uint64_t(info.st_size), &detail)) {
            return open_failure(&format, qt_err_invalid_sample_table, std::string(path) + ": " + detail);
        }
    }
    if (std::string detail; segment_runs_past_end(format, path, uint64_t(info.st_size), &detail))
        return open_failure(&format, qt_err_invalid_sample_table, std::string(path) + ": " + detail);
    auto* movie = new (std::nothrow) qt_movie_rec;
    if (!movie) return open_failure(&format, tb_err_memfull, "out of memory");
    movie->path = path;
    movie->serial = g_next_serial++;
    movie->format = format;
    movie->file_size = uint64_t(info.st_size);
    movie->is_mov = strstr(format->iformat->name, "mov") != nullptr;
    atom_movie atoms = movie->is_mov ? read_movie_atoms(movie->path, movie->file_size) : atom_movie{};
    if (atoms.found && atoms.time_scale > 0) movie->time_scale = atoms.time_scale;
    movie->has_color_atom = atoms.has_ctab;
    movie->color_atom = std::move(atoms.ctab);
    add_tracks(movie);
    int16_t scan = scan_samples(movie, info, atoms);
    if (scan != 0) {
        qt_dispose_movie(movie);
        return scan;
    }
    for (size_t i = 0; i < movie->tracks.size(); ++i) {
        qt_track_rec* track = movie->tracks[i];
        const atom_track* a = atoms.found ? atoms_of(atoms, format->streams[track->stream_index], i) : nullptr;
        if (a) {
            track->enabled = (a->flags & 1) != 0;
            track->usage = int32_t(a->flags & (2 | 4 | 8));
            track->layer = a->layer;
            if (a->width || a->height) {
                track->width = a->width;
                track->height = a->height;
            }
            if (a->id) track->track_id = a->id;
            track->user_data = a->user_data;
        }
        if (a && a->stated_duration > 0 && track->samples.empty() &&
            (track->type == qt_video_type || track->type == qt_sound_type)) {
            // The demuxer gave up on a damaged table (a time-to-sample atom of size 0, say):
            // reading on would make a movie without this track and call it done.
            const std::string text = std::string(path) + ": the " +
                                     (track->type == qt_video_type ? "video" : "sound") +
                                     " track has a duration but its sample table cannot be read";
            qt_dispose_movie(movie);
            qt_set_error(qt_err_invalid_sample_table, text);
            return qt_err_invalid_sample_table;
        }
        if (frame_too_large(track)) {
            qt_dispose_movie(movie);
            qt_set_error(qt_err_invalid_movie, std::string(path) + ": a track's frame is larger than 32767 pixels");
            return qt_err_invalid_movie;
        }
        finish_media_times(track, a);
    }
    if (!atoms.found) movie->time_scale = exact_movie_scale(movie);
    int64_t end = 0;
    for (size_t i = 0; i < movie->tracks.size(); ++i) {
        qt_track_rec* track = movie->tracks[i];
        const atom_track* a = atoms.found ? atoms_of(atoms, format->streams[track->stream_index], i) : nullptr;
        finish_track_edits(track, a, movie->time_scale);
        AVStream* stream = format->streams[track->stream_index];
        track->description = track->type == qt_video_type ? image_description(track, stream)
                             : track->type == qt_sound_type ? sound_description(track)
                                                            : std::vector<uint8_t>{};
        const AVCodecParameters* par = stream->codecpar;
        if (par->extradata && par->extradata_size > 0)
            track->codec_extra.assign(par->extradata, par->extradata + par->extradata_size);
        end = std::max(end, int64_t(qt_track_duration(track)));
    }
    movie->duration = atoms.found ? atoms.duration : end;
    if (movie->duration > INT32_MAX) movie->duration = INT32_MAX;
    // Reading starts again from the beginning for the pictures.
    av_seek_frame(format, -1, 0, AVSEEK_FLAG_BACKWARD);
    qt_set_error(0);
    *out = movie;
    return 0;
}

void qt_dispose_movie(qt_movie movie)
{
    if (!movie) return;
    for (qt_track_rec* track : movie->tracks) {
        qt_free_video_decoder(track);
        qt_free_sample_reader(track);
        delete track;
    }
    qt_free_sample_reader(movie);
    if (movie->format) avformat_close_input(&movie->format);
    delete movie;
}

int32_t qt_movie_time_scale(qt_movie movie) { return movie ? int32_t(movie->time_scale) : 0; }
int32_t qt_movie_duration(qt_movie movie) { return movie ? int32_t(movie->duration) : 0; }
uint64_t qt_movie_file_size(qt_movie movie) { return movie ? movie->file_size : 0; }
void qt_set_movie_active(qt_movie movie, bool active) { if (movie) movie->active = active; }

void qt_set_movie_play_hints(qt_movie movie, uint32_t hints, uint32_t mask)
{
    if (movie) movie->hints = (movie->hints & ~mask) | (hints & mask);
}

uint32_t qt_movie_play_hints(qt_movie movie) { return movie ? movie->hints : 0; }

qt_rect qt_movie_box(qt_movie movie)
{
    qt_rect box{0, 0, 0, 0};
    if (!movie) return box;
    // Every enabled visual track draws at the origin at its natural size.
    for (qt_track_rec* track : movie->tracks) {
        if (track->type == qt_video_type && track->enabled) {
            box.bottom = std::max(box.bottom, int16_t((track->height + 0x8000) >> 16));
            box.right = std::max(box.right, int16_t((track->width + 0x8000) >> 16));
        }
    }
    return box;
}

int64_t qt_movie_data_size(qt_movie movie, int32_t start, int32_t duration)
{
    int64_t total = 0;
    if (!movie) return 0;
    for (qt_track_rec* track : movie->tracks) total += qt_track_data_size(track, start, duration);
    return total;
}

int32_t qt_movie_track_count(qt_movie movie) { return movie ? int32_t(movie->tracks.size()) : 0; }

qt_track qt_movie_ind_track(qt_movie movie, int32_t index)
{
    if (!movie || index < 1 || size_t(index) > movie->tracks.size()) {
        qt_set_error(qt_err_bad_track_index, "no such track");
        return nullptr;
    }
    qt_set_error(0);
    return movie->tracks[size_t(index) - 1];
}

qt_track qt_movie_ind_track_type(qt_movie movie, int32_t index, tb_ostype media_type)
{
    int32_t seen = 0;
    if (movie) {
        for (qt_track_rec* track : movie->tracks) {
            if (track->type == media_type && track->enabled && ++seen == index) return track;
        }
    }
    return nullptr;
}

bool qt_track_enabled(qt_track track) { return track && track->enabled; }
void qt_set_track_enabled(qt_track track, bool enabled) { if (track) track->enabled = enabled; }
int32_t qt_track_usage(qt_track track) { return track ? track->usage : 0; }
qt_movie qt_track_movie(qt_track track) { return track ? track->movie : nullptr; }

qt_media qt_track_media(qt_track track)
{
    qt_set_error(track ? 0 : qt_err_invalid_track);
    return track;
}

int32_t qt_track_offset(qt_track track)
{
    if (!track) return 0;
    for (const qt_edit_span& e : track->edits) {
        if (e.media_time >= 0) return int32_t(e.movie_start);
    }
    return 0;
}

int32_t qt_track_duration(qt_track track)
{
    if (!track || track->edits.empty()) return 0;
    const qt_edit_span& last = track->edits.back();
    return int32_t(std::min<int64_t>(last.movie_start + last.movie_duration, INT32_MAX));
}

void qt_track_dimensions(qt_track track, qt_fixed* width, qt_fixed* height)
{
    *width = track ? track->width : 0;
    *height = track ? track->height : 0;
}

std::vector<qt_edit> qt_track_edits(qt_track track)
{
    std::vector<qt_edit> edits;
    if (track) {
        for (const qt_edit_span& e : track->edits) edits.push_back({int32_t(e.movie_duration), int32_t(e.media_time)});
    }
    return edits;
}

int32_t qt_track_time_to_media_time(qt_track track, int32_t time)
{
    if (track) {
        int64_t scale = track->movie->time_scale;
        for (const qt_edit_span& e : track->edits) {
            if (time >= e.movie_start && time < e.movie_start + e.movie_duration) {
                if (e.media_time < 0) break;
                qt_set_error(0);
                return int32_t(e.media_time + qt_rescale_down(time - e.movie_start, scale, track->media_scale));
            }
        }
    }
    qt_set_error(qt_err_invalid_time, "no media at that track time");
    return -1;
}

int32_t qt_media_time_to_track_time(qt_track track, int32_t media_time, int32_t media_duration)
{
    if (track) {
        int64_t scale = track->movie->time_scale;
        int64_t media_end = int64_t(media_time) + std::max(media_duration, 1);
        for (const qt_edit_span& e : track->edits) {
            if (e.media_time < 0 || e.movie_duration <= 0) continue;
            // The edit shows media [e.media_time, shown_end); the span's first movie unit
            // in it is the first whose media time (rounded down) falls inside the span.
            int64_t shown_end = e.media_time + rescale_up(e.movie_duration, scale, track->media_scale);
            int64_t from = std::max<int64_t>(media_time, e.media_time);
            if (from >= std::min(media_end, shown_end)) continue;
            int64_t t = e.movie_start + rescale_up(from - e.media_time, track->media_scale, scale);
            if (t >= e.movie_start + e.movie_duration) continue;
            qt_set_error(0);
            return int32_t(std::min<int64_t>(t, INT32_MAX));
        }
    }
    qt_set_error(qt_err_invalid_time, "no track time shows that media time");
    return -1;
}

int16_t qt_track_layer(qt_track track) { return track ? track->layer : 0; }

int64_t qt_track_data_size(qt_track track, int32_t start, int32_t duration)
{
    if (!track || duration <= 0) return 0;
    int64_t total = 0;
    int64_t end = int64_t(start) + duration;
    int64_t scale = track->movie->time_scale;
    for (const qt_edit_span& e : track->edits) {
        if (e.media_time < 0) continue;
        int64_t from = std::max<int64_t>(start, e.movie_start);
        int64_t to = std::min<int64_t>(end, e.movie_start + e.movie_duration);
        if (from >= to) continue;
        int64_t media_from = e.media_time + qt_rescale_down(from - e.movie_start, scale, track->media_scale);
        int64_t media_to = e.media_time + rescale_up(to - e.movie_start, scale, track->media_scale);
        for (const qt_sample& s : track->samples) {
            if (s.time + s.duration > media_from && s.time < media_to) total += s.size;
        }
    }
    return total;
}

tb_ostype qt_media_handler_type(qt_media media) { return media ? media->type : 0; }

bool qt_get_track_user_data(qt_track track, tb_ostype type, int32_t index, std::vector<uint8_t>* out)
{
    if (!track || index < 1) return false;
    for (const auto& [t, data] : track->user_data) {
        if (t == type && --index == 0) {
            *out = data;
            return true;
        }
    }
    return false;
}
int32_t qt_media_time_scale(qt_media media) { return media ? int32_t(media->media_scale) : 0; }
int32_t qt_media_duration(qt_media media) { return media ? int32_t(std::min<int64_t>(media->media_duration, INT32_MAX)) : 0; }

int32_t qt_media_sample_count(qt_media media)
{
    if (!media) return 0;
    if (media->type == qt_sound_type) return int32_t(std::min<int64_t>(media->sound_frames, INT32_MAX));
    return int32_t(media->samples.size());
}

int32_t qt_media_time_to_sample_num(qt_media media, int32_t time, int32_t* sample_time, int32_t* sample_duration)
{
    if (sample_time) *sample_time = -1;
    if (sample_duration) *sample_duration = 0;
    if (media && media->type == qt_sound_type) {
        if (time >= 0 && time < media->sound_frames) {
            if (sample_time) *sample_time = time;
            if (sample_duration) *sample_duration = 1;
            qt_set_error(0);
            return time + 1;
        }
    } else if (media && !media->samples.empty() && time >= media->samples.front().time) {
        auto it = std::upper_bound(media->samples.begin(), media->samples.end(), int64_t(time),
                                   [](int64_t t, const qt_sample& s) { return t < s.time; });
        const qt_sample& s = *(it - 1);
        if (time < s.time + s.duration) {
            if (sample_time) *sample_time = int32_t(s.time);
            if (sample_duration) *sample_duration = int32_t(s.duration);
            qt_set_error(0);
            return int32_t(it - media->samples.begin());
        }
    }
    qt_set_error(qt_err_invalid_time, "no sample at that media time");
    return 0;
}

int16_t qt_media_sample_num_to_time(qt_media media, int32_t sample, int32_t* sample_time, int32_t* sample_duration)
{
    if (media && sample >= 1 && sample <= qt_media_sample_count(media)) {
        if (media->type == qt_sound_type) {
            *sample_time = sample - 1;
            *sample_duration = 1;
        } else {
            *sample_time = int32_t(media->samples[size_t(sample) - 1].time);
            *sample_duration = int32_t(media->samples[size_t(sample) - 1].duration);
        }
        qt_set_error(0);
        return 0;
    }
    qt_set_error(qt_err_invalid_sample_num, "no such sample");
    return qt_err_invalid_sample_num;
}

int32_t qt_media_sample_size(qt_media media, int32_t sample)
{
    if (!media || sample < 1) return 0;
    if (media->type == qt_sound_type) return media->channels * ((media->bits + 7) / 8);
    return size_t(sample) <= media->samples.size() ? media->samples[size_t(sample) - 1].size : 0;
}

bool qt_media_sample_is_key(qt_media media, int32_t sample)
{
    if (!media || sample < 1 || size_t(sample) > media->samples.size()) return false;
    return media->samples[size_t(sample) - 1].key;
}

int16_t qt_media_sample_description(qt_media media, int32_t index, std::vector<uint8_t>* out)
{
    if (!media || media->description.empty()) {
        qt_set_error(qt_err_invalid_media, "the media has no sample description");
        return qt_err_invalid_media;
    }
    if (index != 1) {
        qt_set_error(-2039, "no such sample description");
        return -2039;
    }
    *out = media->description;
    qt_set_error(0);
    return 0;
}

const std::vector<uint8_t>& qt_media_codec_extra(qt_media media)
{
    static const std::vector<uint8_t> none;
    return media ? media->codec_extra : none;
}

bool qt_parse_image_description(const std::vector<uint8_t>& d, qt_image_description* out)
{
    if (d.size() < 86) return false;
    out->codec_type = get_be32(&d[4]);
    out->vendor = get_be32(&d[20]);
    out->width = int16_t((d[32] << 8) | d[33]);
    out->height = int16_t((d[34] << 8) | d[35]);
    memcpy(out->name, &d[50], 32);
    if (out->name[0] > 31) out->name[0] = 31;
    out->depth = int16_t((d[82] << 8) | d[83]);
    return true;
}

bool qt_parse_sound_description(const std::vector<uint8_t>& d, qt_sound_description* out)
{
    if (d.size() < 36) return false;
    out->data_format = get_be32(&d[4]);
    out->channels = int16_t((d[24] << 8) | d[25]);
    out->sample_size = int16_t((d[26] << 8) | d[27]);
    out->sample_rate = get_be32(&d[32]);
    out->rate_hz = double(out->sample_rate) / 65536.0;
    if (get_be16(&d[16]) == 2) {
        if (d.size() < 72) return false;
        uint64_t bits = get_be64(&d[40]);
        double rate;
        memcpy(&rate, &bits, sizeof rate);
        if (!(rate > 0 && rate < 1e7)) return false;
        out->rate_hz = rate;
        out->sample_rate = rate < 65536 ? qt_fixed(rate * 65536.0 + 0.5) : 0;
        out->channels = int16_t(get_be32(&d[48]));
        out->sample_size = int16_t(get_be32(&d[56]));
    }
    return true;
}
