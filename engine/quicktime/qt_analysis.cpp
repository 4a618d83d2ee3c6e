/*
 * Walks the nested atoms of a movie held in memory and turns its sample tables into a data rate
 * per video frame, with key frames marked, or into a list of track formats. For the rates, the
 * walk copies the sample sizes and only notes where the time and sync tables lie; durations are
 * applied after it and key bits last, because those bits would spoil the rate arithmetic. A track
 * found to be the high-quality one has its sizes discarded so that the next video track can take
 * its place. Damage stops the walk and is returned as an error.
 */
#include "engine/quicktime/qt_analysis.h"

#include "engine/media_out.h"
#include "engine/quicktime/qt_output.h"
#include "platform/quicktime/qt_movie_atom.h"
#include "platform/toolbox/tb_byte_order.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

// Describes the latest analysis only: each run clears it, and the key frame step sets it when no
// sync table was found.
bool g_no_sync_table = false;

constexpr char hiq_name[] = "HiQualityTrack";  // compared with its closing zero
// More samples than any movie holds: a constant-size table claiming more is damaged.
constexpr uint64_t max_samples = 1u << 26;

// What the walk keeps of the first ordinary video track.
struct video_walk {
    bool media_is_video = false;
    // Set once a track's sizes are in the list; from then on another video handler or size table
    // ends the walk.
    bool built = false;
    bool stop = false;
    bool damaged = false;
    int32_t time_scale = 0;
    // This and the sync table pointer point into the caller's movie atom, so they are valid only
    // while that memory stays in place.
    const uint8_t* stts = nullptr;
    uint64_t stts_size = 0;
    const uint8_t* stss = nullptr;
    uint64_t stss_size = 0;
    // The caller's list and stats, filled in place.
    qt_video_rate_list* list;
    qt_video_rate_stats* stats;
};

void discard_list(video_walk& w)
{
    w.built = false;
    w.list->rates.clear();
    w.list->total_bytes = 0;
    w.stats->peak = 0;
    w.stts = w.stss = nullptr;
}

void read_sizes(video_walk& w, const uint8_t* body, uint64_t size)
{
    // Sizes are already held, so a second table must not be added to them.
    if (w.built) {
        w.stop = true;
        return;
    }
    if (size < 12) return;
    const uint32_t constant = get_be32(body + 4);
    const uint64_t count = get_be32(body + 8);
    // A size table that claims more entries than its atom holds is read no further.
    if ((constant == 0 && count > (size - 12) / 4) || count > max_samples) {
        // 40 bytes leave room for (40 - 12) / 4 = 7 entries; a count of 8 is damage.
        w.damaged = true;
        w.stop = true;
        return;
    }
    try {
        w.list->rates.assign(size_t(count), constant);
    } catch (const std::bad_alloc&) {
        // Running out of memory ends the walk without marking damage, so the caller gets an empty
        // list and no error.
        w.stop = true;
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        // A nonzero constant is the size of every sample, and no entries follow it in the table.
        const uint32_t bytes = constant ? constant : get_be32(body + 12 + 4 * i);
        w.list->rates[i] = bytes;
        w.list->total_bytes += bytes;
        w.stats->peak = std::max(w.stats->peak, bytes);
    }
    w.built = true;
}

// The first item of a track's user data begins with the high-quality track's name.
bool names_hiq_track(const uint8_t* body, uint64_t size)
{
    bool hiq = false, first = true;
    qt_for_each_file_atom(body, size, [&](uint32_t, const uint8_t* data, uint64_t len) {
        // The closing zero is left out here, so a longer text with the same beginning matches too.
        // Later items are ignored.
        if (first) hiq = len >= sizeof hiq_name - 1 && std::memcmp(data, hiq_name, sizeof hiq_name - 1) == 0;
        first = false;
    });
    return hiq;
}

// Calls itself for the container atoms. State lives in the shared record, so what a handler atom
// sets deep inside a media still holds when the track's user data is reached.
void walk(video_walk& w, const uint8_t* data, uint64_t size, bool in_track)
{
    const bool whole = qt_for_each_file_atom(data, size, [&](uint32_t type, const uint8_t* body, uint64_t len) {
        if (w.stop) return;
        if (type == tb_fourcc("trak") || type == tb_fourcc("minf") || type == tb_fourcc("stbl")) {
            walk(w, body, len, in_track || type == tb_fourcc("trak"));
        } else if (type == tb_fourcc("mdia")) {
            // Forgets the previous media's kind, so the tables of a sound track after a video
            // track are not taken for video.
            w.media_is_video = false;
            walk(w, body, len, in_track);
        } else if (type == tb_fourcc("mdhd") && !w.built && len >= 20) {
            // Each media's own; the video track's is the last read when its sizes are.
            w.time_scale = int32_t(get_be32(body + (body[0] == 1 ? 20 : 12)) & 0x7FFFFFFF);
            if (body[0] == 1 && len < 32) w.time_scale = 0;
        } else if (type == tb_fourcc("hdlr") && len >= 12 && get_be32(body + 8) == qt_video_type) {
            // Other handler types change nothing, which matters because QuickTime media
            // information can hold a second handler atom, for data. A further video handler after
            // sizes were kept means the wanted track is complete.
            if (w.built)
                w.stop = true;
            else
                w.media_is_video = true;
        } else if (type == tb_fourcc("udta") && in_track && w.media_is_video && names_hiq_track(body, len)) {
            // The user data is tested after the media was read, so that track's sizes may already
            // be in the list and have to go.
            w.media_is_video = false;
            discard_list(w);
        } else if (w.media_is_video && type == tb_fourcc("stss")) {
            // Only noted, not applied: the sizes may come later in the same sample table atom.
            w.stss = body;
            w.stss_size = len;
        } else if (w.media_is_video && type == tb_fourcc("stts")) {
            w.stts = body;
            w.stts_size = len;
        } else if (w.media_is_video && type == tb_fourcc("stsz")) {
            read_sizes(w, body, len);
        }
    });
    if (!whole) {
        w.damaged = true;
        w.stop = true;
    }
}

// Sizes become rates run by run of the time-to-sample table; the peak leaves out the last
// sample of each run and of the track (their durations are the least sure).
void apply_durations(video_walk& w)
{
    std::vector<uint32_t>& rates = w.list->rates;
    w.stats->peak = 0;
    if (!w.stts || w.stts_size < 8) return;
    // The claimed run count is limited to the 8-byte entries that fit in the atom.
    const uint64_t runs = std::min<uint64_t>(get_be32(w.stts + 4), (w.stts_size - 8) / 8);
    uint32_t every_peak = 0;
    size_t at = 0;
    for (uint64_t r = 0; r < runs && at < rates.size(); ++r) {
        const uint64_t count = get_be32(w.stts + 8 + 8 * r);
        const uint64_t duration = get_be32(w.stts + 12 + 8 * r);
        // A run may claim more samples than the size table has, so it is cut at the list's end.
        const size_t end = size_t(std::min<uint64_t>(rates.size(), at + count));
        for (; at < end; ++at) {
            // A duration or time scale of 0 gives no rate: the size stays.
            if (duration > 0 && w.time_scale > 0)
                rates[at] = uint32_t(std::min<uint64_t>(uint64_t(rates[at]) * uint64_t(w.time_scale) / duration,
                                                        qt_rate_key_bit - 1));
            // A sample of 5000 bytes lasting 20 units at a time scale of 600 gives 5000 * 600 / 20
            // = 150000 bytes per second. The limit above keeps bit 31 free for the key mark.
            every_peak = std::max(every_peak, rates[at]);
            if (at + 1 < end && at + 1 < rates.size()) w.stats->peak = std::max(w.stats->peak, rates[at]);
        }
    }
    // Runs of one sample each (variable frame rates) leave nothing out but everything.
    if (w.stats->peak == 0) w.stats->peak = every_peak;
}

void apply_key_frames(video_walk& w)
{
    std::vector<uint32_t>& rates = w.list->rates;
    // Without a sync table every sample is a key frame, as QuickTime defines it.
    if (!w.stss) {
        for (uint32_t& r : rates) r |= qt_rate_key_bit;
        g_no_sync_table = true;
        return;
    }
    if (w.stss_size < 8) return;
    const uint64_t count = std::min<uint64_t>(get_be32(w.stss + 4), (w.stss_size - 8) / 4);
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t number = get_be32(w.stss + 8 + 4 * i);
        // Sample numbers in the table count from 1; 0 and numbers past the list are skipped.
        if (number >= 1 && number <= rates.size()) rates[number - 1] |= qt_rate_key_bit;
    }
}

void keep_type(tb_ostype* slots, tb_ostype type)
{
    // 0 marks a free slot, so a type of 0 takes none. Repeated types are kept, and a fourth is
    // dropped.
    for (int i = 0; i < 3; ++i) {
        if (slots[i] == 0) {
            slots[i] = type;
            return;
        }
    }
}

// The handler type and first sample description format of one 'trak'.
void track_type(const uint8_t* body, uint64_t size, tb_ostype* handler, tb_ostype* format, bool* damaged)
{
    const bool whole = qt_for_each_file_atom(body, size, [&](uint32_t type, const uint8_t* b, uint64_t len) {
        // Only the first handler and the first format found are kept, so a data handler deeper in
        // the media does not replace the media's own.
        if (type == tb_fourcc("mdia") || type == tb_fourcc("minf") || type == tb_fourcc("stbl")) {
            track_type(b, len, handler, format, damaged);
        } else if (type == tb_fourcc("hdlr") && len >= 12 && *handler == 0) {
            *handler = get_be32(b + 8);
        } else if (type == tb_fourcc("stsd") && len >= 16 && get_be32(b + 4) >= 1 && *format == 0) {
            *format = get_be32(b + 12);
        }
    });
    if (!whole) *damaged = true;
}

}  // namespace

bool qt_analysis_no_sync_table() { return g_no_sync_table; }

int16_t find_video_samples(const uint8_t* movie_atom, uint64_t size, int32_t time_scale, qt_video_rate_list* list,
                           qt_video_rate_stats* stats)
{
    g_no_sync_table = false;
    stats->peak = 0;
    stats->flag = 0;
    list->rates.clear();
    list->total_bytes = 0;
    if (size < 8 || get_be32(movie_atom + 4) != tb_fourcc("moov")) return 0;
    const uint64_t atom_size = get_be32(movie_atom);
    // Bytes after the movie atom are allowed and ignored; a size running past the buffer is
    // damage.
    if (atom_size < 8 || atom_size > size) return qt_err_invalid_movie;
    video_walk w{};
    w.list = list;
    w.stats = stats;
    walk(w, movie_atom + 8, atom_size - 8, false);
    if (!w.built) {
        discard_list(w);
        return w.damaged ? qt_err_invalid_movie : 0;
    }
    // The caller's time scale is a fallback for a media header that gave none.
    if (w.time_scale <= 0) w.time_scale = time_scale;
    apply_durations(w);
    apply_key_frames(w);
    // Damage met after the sizes were read still returns the error, but the list and stats keep
    // what was worked out.
    return w.damaged ? qt_err_invalid_movie : 0;
}

int16_t qt_analysis_dr(qt_movie movie, qt_track track, qt_video_rate_list* list, qt_video_rate_stats* stats)
{
    if (!movie || !list || !stats) return -1;
    g_no_sync_table = false;
    // Without a track the list and stats are left untouched.
    if (!track) return 0;
    tb_handle resource = nullptr;
    if (int16_t rc = qt_put_movie_into_handle(movie, &resource)) return rc;
    // The walk keeps raw pointers into this block, so the handle is locked while it is read and
    // disposed only after the results are in the list.
    tb_hlock(resource);
    const int16_t rc = find_video_samples(reinterpret_cast<const uint8_t*>(*resource), uint64_t(tb_get_handle_size(resource)),
                                          qt_media_time_scale(qt_track_media(track)), list, stats);
    tb_dispose_handle(resource);
    return rc;
}

bool qt_is_hiq_track(qt_track track)
{
    std::vector<uint8_t> name;
    // The closing zero is part of this comparison, so a longer name that merely begins this way
    // does not match.
    return qt_get_track_user_data(track, tb_fourcc("name"), 1, &name) && name.size() >= sizeof hiq_name &&
           std::memcmp(name.data(), hiq_name, sizeof hiq_name) == 0;
}

int16_t qt_movie_track_types(const uint8_t* movie_atom, uint64_t size, qt_track_summary* out)
{
    *out = qt_track_summary{};
    if (size < 8 || get_be32(movie_atom + 4) != tb_fourcc("moov") || get_be32(movie_atom) < 8 ||
        get_be32(movie_atom) > size)
        return qt_err_invalid_movie;
    bool damaged = false, any = false;
    const bool whole = qt_for_each_file_atom(movie_atom + 8, get_be32(movie_atom) - 8,
                                             [&](uint32_t type, const uint8_t* body, uint64_t len) {
        if (type != tb_fourcc("trak")) return;
        any = true;
        tb_ostype handler = 0, format = 0;
        track_type(body, len, &handler, &format, &damaged);
        if (handler == qt_video_type)
            keep_type(out->video, format);
        else if (handler == qt_sound_type)
            keep_type(out->sound, format);
        else
            keep_type(out->other, handler);
    });
    // The summary may already be partly filled when this error is returned.
    if (!whole || damaged) return qt_err_invalid_movie;
    return any ? 0 : -1;
}

int16_t qt_output_track_types(qt_track_summary* out)
{
    *out = qt_track_summary{};
    std::vector<uint8_t> atom;
    // The open movie is asked for its atom directly; only without one is the work file read.
    if (qt_output_state.movie) {
        qt_out_movie_atom(qt_output_state.movie, &atom);
    } else {
        // The file name is a Pascal string: its first byte is the length and the text starts one
        // byte later.
        const std::string path(reinterpret_cast<const char*>(g_media_out.work_spec.name) + 1, g_media_out.work_spec.name[0]);
        if (int16_t rc = qt_movie_file_atom(path.c_str(), &atom)) return rc;
    }
    return qt_movie_track_types(atom.data(), atom.size(), out);
}
