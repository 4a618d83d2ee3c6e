// The movie atom of a written movie: headers, edit lists, user data and sample tables.
#include "platform/quicktime/qt_out_atoms.h"

#include "platform/quicktime/qt_internal.h"
#include "platform/toolbox/tb_byte_order.h"

#include <algorithm>
#include <cstring>

void qt_atom_writer::u16(uint32_t v)
{
    uint8_t b[2];
    put_be16(b, v);
    bytes(b, 2);
}

void qt_atom_writer::u32(uint32_t v)
{
    uint8_t b[4];
    put_be32(b, v);
    bytes(b, 4);
}

void qt_atom_writer::u64(uint64_t v)
{
    uint8_t b[8];
    put_be64(b, v);
    bytes(b, 8);
}

// The size is not known yet, so a zero holds its place until end() fills it in. The start is kept
// as an offset, since a pointer would go stale when the vector grows.
void qt_atom_writer::begin(tb_ostype type)
{
    open.push_back(out.size());
    u32(0);
    u32(type);
}

// Closes the atom opened last, so every begin() needs its own end() in nested order. The size
// counts the 8 header bytes: an atom without content gets 8.
void qt_atom_writer::end()
{
    size_t start = open.back();
    open.pop_back();
    put_be32(&out[start], uint32_t(out.size() - start));
}

namespace {

void matrix(qt_atom_writer& w, const int32_t m[9])
{
    for (int i = 0; i < 9; ++i) w.u32(uint32_t(m[i]));
}

// Writes nothing for an empty list, so no empty udta appears.
void user_data(qt_atom_writer& w, const std::vector<qt_out_user_item>& items)
{
    if (items.empty()) return;
    w.begin(tb_fourcc("udta"));
    for (const qt_out_user_item& item : items) {
        w.begin(item.type);
        w.bytes(item.data.data(), item.data.size());
        w.end();
    }
    w.end();
}

// In movie units, with empty edits counted. A track without edits has a duration of 0.
int64_t track_duration(const qt_out_track_rec* t)
{
    int64_t d = 0;
    for (const qt_out_edit& e : t->edits) d += e.duration;
    return d;
}

// Sound chunks hold many samples of one size; pictures one sample each. Sound whose samples
// last more than one unit is stored as packets (MP3 frames), each with its own size.
int32_t constant_sample_size(const qt_out_track_rec* t)
{
    // -1 means no chunk has been looked at yet. A result of 0 tells sample_table to list each
    // sample's size.
    int32_t size = -1;
    for (const qt_out_chunk& c : t->chunks) {
        if (t->type == qt_sound_type && c.duration > 1) return 0;
        // Each chunk must hold at least one sample, or this divides by zero. Two sound chunks of
        // 4096 bytes with 1024 samples each give 4; two pictures of 1000 and 1200 bytes give 0 and
        // so a size list.
        int32_t s = c.size / c.samples;
        if (c.size % c.samples != 0 || (size >= 0 && s != size)) return t->type == qt_sound_type ? 1 : 0;
        size = s;
    }
    return size < 0 ? 0 : size;
}

// Turns the list of chunks into the tables a reader uses to find a sample's description, time,
// size and place. The chunks must be in media order, because sample and chunk numbers are counted
// from their position in the list.
void sample_table(qt_atom_writer& w, const qt_out_track_rec* t)
{
    w.begin(tb_fourcc("stbl"));

    w.begin(tb_fourcc("stsd"));
    w.u32(0);
    w.u32(uint32_t(t->descriptions.size()));
    for (const std::vector<uint8_t>& d : t->descriptions) {
        // The description's first four bytes are its own size. The property atoms added behind it
        // make that size stale, so it is rewritten below: 86 bytes with 20 bytes of properties
        // become 106.
        size_t at = w.out.size();
        w.bytes(d.data(), d.size());
        // A description left without a data format (a sprite sample's) takes the media's type.
        if (d.size() >= 8 && get_be32(&d[4]) == 0) put_be32(&w.out[at + 4], t->type);
        w.bytes(t->property_atom.data(), t->property_atom.size());
        put_be32(&w.out[at], uint32_t(w.out.size() - at));
    }
    w.end();

    // Time to sample: runs of equal durations.
    std::vector<std::pair<int64_t, int32_t>> runs;
    for (const qt_out_chunk& c : t->chunks) {
        // A chunk's duration is that of one sample, so chunks of 10 and 1 samples lasting 100 and
        // then one sample lasting 50 give the runs (11, 100) and (1, 50).
        if (!runs.empty() && runs.back().second == c.duration) {
            runs.back().first += c.samples;
        } else {
            runs.push_back({c.samples, c.duration});
        }
    }
    w.begin(tb_fourcc("stts"));
    w.u32(0);
    w.u32(uint32_t(runs.size()));
    for (const auto& r : runs) {
        w.u32(uint32_t(r.first));
        w.u32(uint32_t(r.second));
    }
    w.end();

    // Sync samples, only when some sample is not one.
    bool all_key = std::all_of(t->chunks.begin(), t->chunks.end(), [](const qt_out_chunk& c) { return c.key; });
    // A reader takes every sample as a sync sample when this table is absent, so leaving it out is
    // right when all are.
    if (!all_key && t->type != qt_sound_type) {
        std::vector<uint32_t> keys;
        // Sample numbers start at 1 and also advance over chunks that are not key: four
        // single-sample chunks of which the first and last are key give 1 and 4.
        int64_t n = 1;
        for (const qt_out_chunk& c : t->chunks) {
            if (c.key) {
                for (int32_t i = 0; i < c.samples; ++i) keys.push_back(uint32_t(n + i));
            }
            n += c.samples;
        }
        w.begin(tb_fourcc("stss"));
        w.u32(0);
        w.u32(uint32_t(keys.size()));
        for (uint32_t k : keys) w.u32(k);
        w.end();
    }

    // Sample to chunk: runs of equal samples per chunk and description.
    struct stsc_entry {
        uint32_t first, samples, description;
    };
    std::vector<stsc_entry> stsc;
    for (size_t i = 0; i < t->chunks.size(); ++i) {
        const qt_out_chunk& c = t->chunks[i];
        // An entry holds for all chunks up to the next entry's first chunk, so only changes are
        // written. Chunks of 100, 100 and 40 samples with description 1 give (1, 100, 1) and (3,
        // 40, 1), chunk numbers starting at 1.
        if (stsc.empty() || stsc.back().samples != uint32_t(c.samples) ||
            stsc.back().description != uint32_t(c.description)) {
            stsc.push_back({uint32_t(i + 1), uint32_t(c.samples), uint32_t(c.description)});
        }
    }
    w.begin(tb_fourcc("stsc"));
    w.u32(0);
    w.u32(uint32_t(stsc.size()));
    for (const stsc_entry& e : stsc) {
        w.u32(e.first);
        w.u32(e.samples);
        w.u32(e.description);
    }
    w.end();

    int32_t constant = constant_sample_size(t);
    w.begin(tb_fourcc("stsz"));
    w.u32(0);
    w.u32(uint32_t(constant));
    // Must equal the sum of the chunks' samples, since the list below writes one size for each of
    // those.
    w.u32(uint32_t(t->sample_total));
    if (constant == 0) {
        for (const qt_out_chunk& c : t->chunks) {
            for (int32_t i = 0; i < c.samples; ++i) w.u32(uint32_t(c.size / c.samples));
        }
    }
    w.end();

    // One offset beyond 32 bits switches the whole table to 64-bit entries, because a table cannot
    // mix the two widths.
    bool wide = std::any_of(t->chunks.begin(), t->chunks.end(),
                            [](const qt_out_chunk& c) { return c.offset > int64_t(UINT32_MAX); });
    w.begin((wide ? tb_fourcc("co64") : tb_fourcc("stco")));
    w.u32(0);
    w.u32(uint32_t(t->chunks.size()));
    for (const qt_out_chunk& c : t->chunks) {
        if (wide) {
            w.u64(uint64_t(c.offset));
        } else {
            w.u32(uint32_t(c.offset));
        }
    }
    w.end();

    w.end();
}

void handler(qt_atom_writer& w, tb_ostype kind, tb_ostype subtype, const char* name)
{
    w.begin(tb_fourcc("hdlr"));
    w.u32(0);
    w.u32(kind);
    w.u32(subtype);
    w.u32(0);
    w.u32(0);
    w.u32(0);
    size_t n = strlen(name);
    // The name is stored as a length byte and its characters, without a closing zero, so it can be
    // at most 255 bytes long.
    w.u8(uint32_t(n));
    w.bytes(reinterpret_cast<const uint8_t*>(name), n);
    w.end();
}

// A track without media or samples is not written: it would be an empty, unreadable trak.
bool written(const qt_out_track_rec* t) { return t->type != 0 && !t->chunks.empty(); }

// Any type not named here gets the text handler's name; the type itself is still written unchanged
// as the handler's subtype.
const char* handler_name(tb_ostype type)
{
    if (type == qt_video_type) return "VideoHandler";
    if (type == qt_sound_type) return "SoundHandler";
    if (type == tb_fourcc("sprt")) return "SpriteHandler";
    return "TextHandler";
}

// The media information header of a track that is neither picture nor sound: the base
// header, with the text header's identity matrix for text.
void general_header(qt_atom_writer& w, tb_ostype type)
{
    w.begin(tb_fourcc("gmhd"));
    w.begin(tb_fourcc("gmin"));
    w.u32(0);
    w.u16(0x40);  // graphics mode: copy
    w.u16(0x8000);
    w.u16(0x8000);
    w.u16(0x8000);
    w.u16(0);  // balance
    w.u16(0);
    w.end();
    if (type == tb_fourcc("text")) {
        // The first two diagonal values are 1.0 in 16.16 and the last is 1.0 in 2.30, as in every
        // QuickTime matrix.
        const int32_t id[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
        w.begin(tb_fourcc("text"));
        matrix(w, id);
        w.end();
    }
    w.end();
}

// Order matters to the nesting: the media's header and handler come first, then minf with the
// header for its kind, the data handler, the data reference and the sample tables.
void media(qt_atom_writer& w, const qt_out_track_rec* t)
{
    bool video = t->type == qt_video_type;
    w.begin(tb_fourcc("mdia"));
    w.begin(tb_fourcc("mdhd"));
    w.u32(0);
    w.u32(0);
    w.u32(0);
    w.u32(uint32_t(t->media_scale));
    // Counted in the media's own scale, unlike the track header's duration, which is in movie
    // units.
    w.u32(uint32_t(t->media_duration));
    w.u16(0);
    w.u16(0);
    w.end();
    handler(w, tb_fourcc("mhlr"), t->type, handler_name(t->type));
    w.begin(tb_fourcc("minf"));
    if (t->type != qt_video_type && t->type != qt_sound_type) {
        general_header(w, t->type);
    } else if (video) {
        w.begin(tb_fourcc("vmhd"));
        w.u32(1);
        w.u16(uint16_t(t->graphics_mode));
        for (uint16_t c : t->op_color) w.u16(c);
        w.end();
    } else {
        w.begin(tb_fourcc("smhd"));
        w.u32(0);
        w.u16(0);
        w.u16(0);
        w.end();
    }
    handler(w, tb_fourcc("dhlr"), tb_fourcc("alis"), "DataHandler");
    w.begin(tb_fourcc("dinf"));
    w.begin(tb_fourcc("dref"));
    w.u32(0);
    w.u32(1);
    w.begin(tb_fourcc("alis"));
    w.u32(1);  // the data is in this file
    w.end();
    w.end();
    w.end();
    sample_table(w, t);
    w.end();
    w.end();
}

// Gathers before writing, so that ids of tracks left out of the movie are dropped and neither an
// empty reference type nor an empty tref is written.
void references(qt_atom_writer& w, const qt_out_track_rec* t)
{
    std::vector<std::pair<tb_ostype, std::vector<uint32_t>>> kept;
    for (const auto& ref : t->references) {
        std::vector<uint32_t> ids;
        for (const qt_out_track_rec* to : ref.second) {
            if (written(to)) ids.push_back(uint32_t(to->track_id));
        }
        if (!ids.empty()) kept.push_back({ref.first, ids});
    }
    if (kept.empty()) return;
    w.begin(tb_fourcc("tref"));
    for (const auto& ref : kept) {
        w.begin(ref.first);
        for (uint32_t id : ref.second) w.u32(id);
        w.end();
    }
    w.end();
}

void track(qt_atom_writer& w, const qt_out_track_rec* t)
{
    w.begin(tb_fourcc("trak"));
    w.begin(tb_fourcc("tkhd"));
    w.u32(t->enabled ? 0xF : 0xE);  // enabled, in movie, in preview, in poster
    w.u32(0);
    w.u32(0);
    w.u32(uint32_t(t->track_id));
    w.u32(0);
    w.u32(uint32_t(track_duration(t)));
    w.zeros(8);
    w.u16(uint16_t(t->layer));
    w.u16(0);
    w.u16(uint16_t(t->volume));
    w.u16(0);
    matrix(w, t->matrix);
    w.u32(t->width);
    w.u32(t->height);
    w.end();
    if (!t->edits.empty()) {
        w.begin(tb_fourcc("edts"));
        w.begin(tb_fourcc("elst"));
        w.u32(0);
        w.u32(uint32_t(t->edits.size()));
        for (const qt_out_edit& e : t->edits) {
            w.u32(uint32_t(e.duration));
            // An empty edit's -1 goes out as 0xFFFFFFFF, the value QuickTime reads as no media.
            w.u32(uint32_t(e.media_time));
            w.u32(uint32_t(e.rate));
        }
        w.end();
        w.end();
    }
    references(w, t);
    if (t->has_load) {
        w.begin(tb_fourcc("load"));
        for (int32_t v : t->load) w.u32(uint32_t(v));
        w.end();
    }
    if (!t->input_map.empty()) {
        w.begin(tb_fourcc("imap"));
        // The bytes are already in atom form and are copied unchanged.
        w.bytes(t->input_map.data(), t->input_map.size());
        w.end();
    }
    media(w, t);
    user_data(w, t->user_data);
    w.end();
}

}  // namespace

// Replaces whatever `out` held. The writer works directly on that vector, and each atom's size is
// filled in as it closes, so the sizes are complete only after the last end().
void qt_out_build_movie_atom(const qt_out_movie_rec* movie, std::vector<uint8_t>* out)
{
    out->clear();
    qt_atom_writer w{*out, {}};
    int64_t duration = 0;
    // The movie lasts as long as its longest track: tracks of 1200 and 900 units give 1200.
    for (const qt_out_track_rec* t : movie->tracks) duration = std::max(duration, track_duration(t));
    w.begin(tb_fourcc("moov"));
    w.begin(tb_fourcc("mvhd"));
    w.u32(0);
    w.u32(0);
    w.u32(0);
    w.u32(uint32_t(movie->time_scale));
    w.u32(uint32_t(duration));
    // The preferred rate, 1.0 in 16.16; the volume after it is 1.0 in 8.8.
    w.u32(0x10000);
    w.u16(0x100);
    w.zeros(10);
    matrix(w, movie->matrix);
    w.u32(0);  // preview time and duration
    w.u32(0);
    w.u32(uint32_t(movie->poster_time));
    w.u32(0);  // selection time and duration
    w.u32(0);
    w.u32(0);  // current time
    // The next free track id. It counts tracks that are not written too, and relies on ids being
    // given out as 1, 2, 3 and so on.
    w.u32(uint32_t(movie->tracks.size()) + 1);
    w.end();
    for (const qt_out_track_rec* t : movie->tracks) {
        if (written(t)) track(w, t);
    }
    user_data(w, movie->user_data);
    w.end();
}
