// Flattening: a movie file copied with its movie atom in front of its data.
#include "platform/quicktime/qt_internal.h"
#include "platform/quicktime/qt_out_atoms.h"
#include "platform/toolbox/tb_byte_order.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Rewrites QuickTime movie files so that the movie atom comes first and the media data follows,
// for one source or for two merged into one. read_movie_file lists a source's top-level atoms,
// loads the movie atom's payload and notes where the data atoms lie; write_flattened then has a
// builder callback produce the new movie atom, works out where each data atom will land, and
// copies the data behind it. Chunk offsets count from the start of the file, so rebuild passes
// them through an offset_map while copying. The layout is settled in memory before the destination
// is created or changed. A progress procedure held in file-wide variables follows the writing.
struct file_closer {
    void operator()(FILE* f) const { fclose(f); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

// A top-level atom of the source: where its payload lies.
struct top_atom {
    tb_ostype type;
    int64_t start;    // the atom's header
    int64_t payload;  // first byte after the header
    int64_t end;
};

// Reads the top-level atoms; false when a size runs past the file or below its header.
bool list_atoms(FILE* f, int64_t file_size, std::vector<top_atom>* out)
{
    int64_t at = 0;
    // Fewer than 8 bytes left at the end cannot hold an atom header; they are ignored, not treated
    // as damage.
    while (at + 8 <= file_size) {
        uint8_t h[16];
        if (fseeko(f, at, SEEK_SET) != 0 || fread(h, 1, 8, f) != 8) return false;
        int64_t size = get_be32(h);
        int64_t header = 8;
        // A 32-bit size of 1 means the real size follows the type as 64 bits. The stream already
        // stands at byte 8 of the header, so the second read needs no seek.
        if (size == 1) {
            if (at + 16 > file_size || fread(h + 8, 1, 8, f) != 8) return false;
            uint64_t big = get_be64(h + 8);
            if (big > uint64_t(INT64_MAX)) return false;
            size = int64_t(big);
            header = 16;
        } else if (size == 0) {
            // Size 0 marks an atom that runs to the end of the file, so it is also the last one
            // listed.
            size = file_size - at;
        }
        // Comparing with the bytes left, not adding size to `at`, keeps a huge 64-bit size from
        // overflowing. The lower bound also guarantees that each turn of the loop moves forward.
        if (size < header || size > file_size - at) return false;
        out->push_back({get_be32(h + 4), at, at + header, at + size});
        at += size;
    }
    return true;
}

// Names the atoms whose payload is nothing but child atoms. rebuild descends into these alone, so
// a chunk offset table under another parent would be copied unchanged.
bool is_container(tb_ostype type)
{
    static const tb_ostype names[] = {tb_fourcc("moov"), tb_fourcc("trak"), tb_fourcc("mdia"), tb_fourcc("minf"),
                                      tb_fourcc("stbl"), tb_fourcc("edts"), tb_fourcc("dinf")};
    for (tb_ostype n : names) {
        if (type == n) return true;
    }
    return false;
}

// Translates source file offsets into output offsets for one file. The two flags stay set once
// raised, so the caller can run a whole rebuild and look at them afterwards.
struct offset_map {
    const std::vector<top_atom>* data;
    const std::vector<int64_t>* new_payload;  // per data atom: its payload's new start
    bool bad = false;
    bool too_big = false;
    // Keeps an offset's distance from the start of its data atom. With a payload at 1000 to 5000
    // that moves to 300, offset 1500 becomes 1500 - 1000 + 300 = 800.
    int64_t map(int64_t offset)
    {
        for (size_t i = 0; i < data->size(); ++i) {
            const top_atom& a = (*data)[i];
            // An offset equal to `end` is accepted too, as an empty chunk may sit there. It cannot
            // be confused with the next atom, whose payload starts at least 8 bytes later.
            if (offset >= a.payload && offset <= a.end) {
                int64_t moved = offset - a.payload + (*new_payload)[i];
                if (moved > int64_t(UINT32_MAX)) too_big = true;
                return moved;
            }
        }
        bad = true;
        return 0;
    }
};

// Copies the atoms of [p, end) into w, with chunk offsets moved; 64-bit offsets when `wide`.
// A `track_id` above 0 renumbers the track headers.
bool rebuild(const uint8_t* p, const uint8_t* end, qt_atom_writer& w, offset_map& offsets, bool wide,
             uint32_t track_id = 0)
{
    // The range must be filled exactly by atoms: 1 to 7 spare bytes at the end make the rebuild
    // fail, unlike at the top level of the file.
    while (p < end) {
        if (end - p < 8) return false;
        uint32_t size = get_be32(p);
        tb_ostype type = get_be32(p + 4);
        // Inside the movie atom just plain 32-bit sizes are taken; the special values 0 and 1 fall
        // below 8 and are refused.
        if (size < 8 || size > uint64_t(end - p)) return false;
        const uint8_t* body = p + 8;
        const uint8_t* body_end = p + size;
        if (is_container(type)) {
            // A container gets a newly written header, not a copied one, because its length
            // changes when an offset table beneath it switches between 4-byte and 8-byte entries.
            w.begin(type);
            if (!rebuild(body, body_end, w, offsets, wide, track_id)) return false;
            w.end();
        } else if (type == tb_fourcc("stco") || type == tb_fourcc("co64")) {
            size_t width = type == tb_fourcc("co64") ? 8 : 4;
            if (body_end - body < 8) return false;
            uint32_t count = get_be32(body + 4);
            // The 8 bytes before the entries hold version, flags and count. The product is taken
            // in 64 bits: a count of 0x40000001 with 4-byte entries would wrap to 4 in 32 bits and
            // pass the check.
            if (uint64_t(count) * width > uint64_t(body_end - body - 8)) return false;
            // `wide` alone decides the output table's type, so a 'co64' source shrinks to 'stco'
            // when the new offsets fit. Version, flags and count carry over as they are.
            w.begin((wide ? tb_fourcc("co64") : tb_fourcc("stco")));
            w.bytes(body, 8);
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t* e = body + 8 + size_t(i) * width;
                // A 64-bit entry above INT64_MAX turns negative here, matches no data atom and so
                // marks the map as bad.
                int64_t moved = offsets.map(width == 8 ? int64_t(get_be64(e)) : int64_t(get_be32(e)));
                if (wide) {
                    w.u64(uint64_t(moved));
                } else {
                    // An offset that does not fit is cut off here, but map has raised too_big by
                    // then, and write_flattened discards this pass and builds again with 64-bit
                    // entries.
                    w.u32(uint32_t(moved));
                }
            }
            w.end();
        } else if (type == tb_fourcc("tkhd") && track_id > 0) {
            // Version, flags, two dates (32- or 64-bit), then the track id.
            const size_t at = body_end - body >= 4 && body[0] == 1 ? 20 : 12;
            if (size_t(body_end - body) < at + 4) return false;
            // The position is kept as an index, since appending may move the buffer. The whole
            // atom is copied first and the id patched in place: 8 header bytes plus 12 gives byte
            // 20 for version 0, and byte 28 for version 1.
            const size_t start = w.out.size();
            w.bytes(p, size);
            put_be32(&w.out[start + 8 + at], track_id);
        } else {
            w.bytes(p, size);
        }
        p = body_end;
    }
    return true;
}

// Header length for a data atom in the output: 16 once payload plus 8 no longer fits in 32 bits. A
// payload of 4294967287 bytes still gets 8, one byte more gets 16. Layout, progress total and
// writing all use this, which keeps the chunk offsets in step with the bytes written.
int64_t data_header(const top_atom& a) { return a.end - a.payload + 8 > int64_t(UINT32_MAX) ? 16 : 8; }

qt_movie_progress_proc g_progress_proc = nullptr;
void* g_progress_ref = nullptr;

// Tells the movie progress procedure how far a flatten has come: opened with the bytes it
// will write, told each whole percent written once, closed when it goes out of scope.
class progress_meter {
public:
    explicit progress_meter(int64_t total) : total_(total)
    {
        // The first argument tells the procedure the phase: 0 opens, 1 reports a fraction, 2
        // closes. The destructor sends the 2, so early returns from the writing code close the
        // report as well.
        if (g_progress_proc) g_progress_proc(0, 1, 0, g_progress_ref);
        step(0);
    }
    ~progress_meter()
    {
        if (g_progress_proc) g_progress_proc(2, 1, 0, g_progress_ref);
    }
    progress_meter(const progress_meter&) = delete;
    progress_meter& operator=(const progress_meter&) = delete;
    void step(int64_t bytes)
    {
        // Capped at the total so that the percentage cannot pass 100.
        done_ = std::min(total_, done_ + bytes);
        const int64_t percent = total_ > 0 ? done_ * 100 / total_ : 100;
        if (percent == shown_ || !g_progress_proc) return;
        shown_ = percent;
        // A 16.16 fraction in which 0x10000 is the whole: 100 of 400 bytes gives 25 percent and
        // 0x4000.
        const qt_fixed fraction = total_ > 0 ? qt_fixed((done_ << 16) / total_) : qt_fixed(0x10000);
        g_progress_proc(1, 1, fraction, g_progress_ref);
    }

private:
    // Starting `shown_` at -1 makes the constructor's step(0) count as a change, so 0 percent is
    // reported at once.
    int64_t total_ = 0, done_ = 0, shown_ = -1;
};

bool copy_range(FILE* in, FILE* out, int64_t from, int64_t length, progress_meter& meter)
{
    // Just the input is positioned. The output goes on from where it stands, so the caller must
    // have written the atom's header immediately before.
    if (fseeko(in, from, SEEK_SET) != 0) return false;
    std::vector<uint8_t> buffer(1 << 20);
    while (length > 0) {
        size_t n = size_t(std::min<int64_t>(length, int64_t(buffer.size())));
        // A short read is a failure: the layout has already promised the full length, and a gap
        // would shift the data behind it.
        if (fread(buffer.data(), 1, n, in) != n) return false;
        if (fwrite(buffer.data(), 1, n, out) != n) return false;
        length -= int64_t(n);
        meter.step(int64_t(n));
    }
    return true;
}


// A movie file that feeds a flattened file: its data atoms and its movie atom's payload.
struct movie_file {
    // Stays open after reading, because the data is copied from it only once the new layout is
    // known.
    file_ptr in;
    std::vector<top_atom> data;
    std::vector<uint8_t> moov;
};

int16_t read_movie_file(const char* path, movie_file* out)
{
    out->in.reset(fopen(path, "rb"));
    if (!out->in) return qt_fail(-43, "the movie file cannot be opened");
    if (fseeko(out->in.get(), 0, SEEK_END) != 0) return qt_fail(-36, "the movie file cannot be read");
    int64_t file_size = ftello(out->in.get());
    std::vector<top_atom> atoms;
    if (!list_atoms(out->in.get(), file_size, &atoms)) return qt_fail(qt_err_no_movie_found, "the movie file is damaged");
    const top_atom* moov = nullptr;
    for (const top_atom& a : atoms) {
        // The first movie atom wins and later ones are ignored. Data atoms keep their file order,
        // which is also the order of their output.
        if (a.type == tb_fourcc("moov") && !moov) moov = &a;
        if (a.type == tb_fourcc("mdat")) out->data.push_back(a);
    }
    // The 1 GiB limit bounds the memory allocated for the payload on the next line.
    if (!moov || moov->end - moov->start > (int64_t(1) << 30)) return qt_fail(qt_err_no_movie_found, "no movie atom");
    out->moov.resize(size_t(moov->end - moov->payload));
    if (fseeko(out->in.get(), moov->payload, SEEK_SET) != 0 ||
        fread(out->moov.data(), 1, out->moov.size(), out->in.get()) != out->moov.size()) {
        return qt_fail(-36, "the movie atom cannot be read");
    }
    return 0;
}

// Writes the movie atoms' children: gets one offset map per file (in the order given).
using moov_builder = std::function<bool(qt_atom_writer&, std::vector<offset_map>&, bool wide)>;

// Writes `dest`: the movie atom `build` makes, then every data atom of the files in order,
// with the chunk offsets moved to where their data lands. With `append` they go after what
// `dest` holds (offsets still count from its start; `start` gets where they begin), and a
// failure cuts the file back to its old length.
int16_t write_flattened(const std::vector<movie_file*>& files, const moov_builder& build, const char* dest,
                        bool append = false, int64_t* start = nullptr, bool replace = true)
{
    file_ptr out;
    int64_t base = 0;
    if (append) {
        // "r+b" needs an existing file and does not empty it. The seek to the end both measures
        // the file and leaves the stream where the first write must land.
        out.reset(fopen(dest, "r+b"));
        if (!out) return qt_fail(-43, "the file to append to cannot be opened");
        if (fseeko(out.get(), 0, SEEK_END) != 0 || (base = ftello(out.get())) < 0) {
            return qt_fail(-36, "the file to append to cannot be read");
        }
    }
    // Set before anything is built or written, so the caller may find a value here even when the
    // flatten then fails.
    if (start) *start = base;
    // The movie atom's size depends on the offset width, which depends on where the data
    // lands: try 32-bit first.
    std::vector<uint8_t> out_moov;
    // Sized once and not grown afterwards, since the offset maps hold pointers to its elements.
    std::vector<std::vector<int64_t>> new_payload(files.size());
    for (bool wide : {false, true}) {
        std::vector<uint8_t> trial;
        // A trial build with all payloads mapped to 0. Its length depends on `wide` and not on the
        // offset values, so it gives the exact size of the final movie atom; the probes' flags
        // mean nothing and are not read.
        std::vector<std::vector<int64_t>> zero(files.size());
        std::vector<offset_map> probes;
        for (size_t f = 0; f < files.size(); ++f) {
            zero[f].assign(files[f]->data.size(), 0);
            probes.push_back({&files[f]->data, &zero[f]});
        }
        qt_atom_writer sizing{trial, {}};
        sizing.begin(tb_fourcc("moov"));
        // Damage in the atoms shows up here. The second build walks the same bytes with the same
        // width, so its result is not tested again.
        if (!build(sizing, probes, wide)) return qt_fail(qt_err_no_movie_found, "the movie atom is damaged");
        sizing.end();
        int64_t at = base + int64_t(trial.size());
        std::vector<offset_map> maps;
        for (size_t f = 0; f < files.size(); ++f) {
            new_payload[f].resize(files[f]->data.size());
            for (size_t i = 0; i < files[f]->data.size(); ++i) {
                const top_atom& a = files[f]->data[i];
                // Data atoms are laid end to end behind the movie atom. With base 0, a movie atom
                // of 1000 bytes and payloads of 500 and 300, the payloads start at 1008 and 1516
                // and the file ends at 1816.
                new_payload[f][i] = at + data_header(a);
                at = new_payload[f][i] + (a.end - a.payload);
            }
            maps.push_back({&files[f]->data, &new_payload[f]});
        }
        out_moov.clear();
        qt_atom_writer w{out_moov, {}};
        w.begin(tb_fourcc("moov"));
        build(w, maps, wide);
        w.end();
        bool bad = false, too_big = false;
        for (const offset_map& m : maps) {
            bad = bad || m.bad;
            too_big = too_big || m.too_big;
        }
        // Returning here leaves the destination as it was, because nothing has been created or
        // written yet.
        if (bad) return qt_fail(qt_err_invalid_sample_table, "a chunk offset lies outside the movie's data");
        // The 32-bit result is kept if each moved offset fits; otherwise the second turn lays
        // everything out again, as the longer tables push the data further back.
        if (!too_big || wide) break;
    }

    // Created only where no file stands when not replacing: the name is taken in the same step.
    if (!append) out.reset(fopen(dest, replace ? "wb" : "wbx"));
    // errno must be read straight after the fopen above, before another call can change it.
    if (!out && !append && !replace && errno == EEXIST) return qt_fail(tb_err_dupfn, "a file of that name exists");
    if (!out) return qt_fail(qt_write_error(), "the flattened file cannot be created");
    // Counts headers as well as payloads, matching the steps reported below, so a complete write
    // ends at 100 percent.
    int64_t total = int64_t(out_moov.size());
    for (const movie_file* file : files) {
        for (const top_atom& a : file->data) total += data_header(a) + (a.end - a.payload);
    }
    progress_meter meter(total);
    bool written = fwrite(out_moov.data(), 1, out_moov.size(), out.get()) == out_moov.size();
    meter.step(int64_t(out_moov.size()));
    for (const movie_file* file : files) {
        for (size_t i = 0; written && i < file->data.size(); ++i) {
            const top_atom& a = file->data[i];
            uint8_t h[16];
            int64_t header = data_header(a);
            int64_t size = header + (a.end - a.payload);
            // The long form puts 1 in the 32-bit size field and the real size, header included,
            // after the type.
            if (header == 16) {
                put_be32(h, 1);
                put_be32(h + 4, tb_fourcc("mdat"));
                put_be64(h + 8, uint64_t(size));
            } else {
                put_be32(h, uint32_t(size));
                put_be32(h + 4, tb_fourcc("mdat"));
            }
            // The header goes first and the payload is tried only if that worked; a false result
            // also ends the loops' copying.
            written = fwrite(h, 1, size_t(header), out.get()) == size_t(header) &&
                      copy_range(file->in.get(), out.get(), a.payload, a.end - a.payload, meter);
            meter.step(header);
        }
    }
    int16_t code = written && fflush(out.get()) == 0 ? int16_t(0) : qt_write_error();
    if (code != 0 && append && ftruncate(fileno(out.get()), off_t(base)) != 0) code = qt_write_error();
    // release() keeps the smart pointer from closing the stream a second time. Closing can still
    // report a failed write, but an earlier error code is kept in preference.
    if (fclose(out.release()) != 0 && code == 0) code = qt_write_error();
    if (code != 0) {
        if (!append) remove(dest);
        return qt_fail(code, "the flattened file cannot be written");
    }
    qt_set_error(0);
    return 0;
}

// Calls `each` (type, first byte, end) for every child atom of a payload; false when one
// runs past it or below its header.
template <typename F>
bool each_child(const std::vector<uint8_t>& payload, F each)
{
    const uint8_t* p = payload.data();
    const uint8_t* end = p + payload.size();
    while (p < end) {
        if (end - p < 8) return false;
        uint32_t size = get_be32(p);
        if (size < 8 || size > uint64_t(end - p)) return false;
        // The callback gets the atom with its header, so it can hand the range straight to
        // rebuild. Returning false stops the walk and makes the whole call false.
        if (!each(tb_ostype(get_be32(p + 4)), p, p + size)) return false;
        p += size;
    }
    return true;
}

// The movie header's time scale, duration and next track id.
struct movie_header {
    uint32_t scale = 0;
    uint64_t duration = 0;
    uint32_t next_track = 0;
};

bool read_movie_header(const std::vector<uint8_t>& moov, movie_header* out)
{
    bool found = false;
    // Takes the first movie header but walks on to the end, so a damaged size after it still makes
    // the read fail.
    bool whole = each_child(moov, [&](tb_ostype type, const uint8_t* p, const uint8_t* end) {
        if (type != tb_fourcc("mvhd") || found) return true;
        const uint8_t* body = p + 8;
        const bool v1 = end - body >= 1 && body[0] == 1;
        // The bytes needed to reach past the next track id: 96 + 4 for version 0 and 108 + 4 for
        // version 1, whose two dates and duration are 64-bit.
        const size_t need = v1 ? 112 : 100;
        if (size_t(end - body) < need) return false;
        out->scale = get_be32(body + (v1 ? 20 : 12));
        out->duration = v1 ? get_be64(body + 24) : get_be32(body + 16);
        out->next_track = get_be32(body + (v1 ? 108 : 96));
        found = true;
        return true;
    });
    // A time scale of 0 is refused, since durations are counted in units of it.
    return whole && found && out->scale > 0;
}

// The movie header with another duration and next track id, written as version 0 when
// the duration fits.
void write_movie_header(qt_atom_writer& w, const uint8_t* p, const uint8_t* end, uint64_t duration, uint32_t next_track)
{
    const size_t start = w.out.size();
    w.bytes(p, size_t(end - p));
    uint8_t* body = &w.out[start + 8];
    // The copy keeps the version of the source header, and that version decides where the fields
    // lie and how wide the duration is.
    if (body[0] == 1) {
        put_be64(body + 24, duration);
        put_be32(body + 108, next_track);
    } else {
        // A version 0 header has 32 bits for the duration, so a longer one is held at the maximum:
        // 5000000000 becomes 4294967295.
        put_be32(body + 16, uint32_t(std::min<uint64_t>(duration, UINT32_MAX)));
        put_be32(body + 96, next_track);
    }
}
}  // namespace

namespace {

int16_t flatten_one(const char* source, const char* dest, bool append, int64_t* start, bool replace = true)
{
    if (!source || !dest || !*dest) return qt_fail(-37, "no file name");
    movie_file movie;
    if (int16_t rc = read_movie_file(source, &movie)) return rc;
    // The callback refers to `movie` on this stack frame, which is fine because write_flattened
    // runs it before returning. With one source there is one map, maps[0].
    return write_flattened(
        {&movie},
        [&](qt_atom_writer& w, std::vector<offset_map>& maps, bool wide) {
            return rebuild(movie.moov.data(), movie.moov.data() + movie.moov.size(), w, maps[0], wide);
        },
        dest, append, start, replace);
}

}  // namespace

void qt_set_movie_progress_proc(qt_movie_progress_proc proc, void* ref)
{
    // Applies to later flattens and merges until set again; a null procedure turns reporting off.
    g_progress_proc = proc;
    g_progress_ref = ref;
}

int16_t qt_flatten_movie_file(const char* source, const char* dest) { return flatten_one(source, dest, false, nullptr); }

int16_t qt_flatten_movie_file_new(const char* source, const char* dest)
{
    // Without replacing, a file already at `dest` is left alone and the call gives tb_err_dupfn.
    return flatten_one(source, dest, false, nullptr, false);
}

int16_t qt_flatten_movie_file_append(const char* source, const char* dest, int64_t* start)
{
    return flatten_one(source, dest, true, start);
}

int16_t qt_movie_file_header(const char* path, int32_t* time_scale, int64_t* duration)
{
    movie_file movie;
    if (int16_t rc = read_movie_file(path, &movie)) return rc;
    movie_header header;
    // Both limits are checked before the casts, so the signed results hold the exact values. On
    // failure neither output is touched.
    if (!read_movie_header(movie.moov, &header) || header.scale > uint32_t(INT32_MAX) || header.duration > uint64_t(INT64_MAX)) {
        return qt_fail(qt_err_no_movie_found, "the movie atom has no header");
    }
    *time_scale = int32_t(header.scale);
    *duration = int64_t(header.duration);
    qt_set_error(0);
    return 0;
}

int16_t qt_merge_movie_files(const char* added, const char* base, const char* dest)
{
    if (!added || !base || !dest || !*dest) return qt_fail(-37, "no file name");
    movie_file base_movie, added_movie;
    if (int16_t rc = read_movie_file(base, &base_movie)) return rc;
    if (int16_t rc = read_movie_file(added, &added_movie)) return rc;
    movie_header base_header, added_header;
    if (!read_movie_header(base_movie.moov, &base_header) || !read_movie_header(added_movie.moov, &added_header)) {
        return qt_fail(qt_err_no_movie_found, "the movie atom has no header");
    }
    // Nothing here rescales times, so tracks counted in another movie time scale would play at the
    // wrong speed.
    if (added_header.scale != base_header.scale) return qt_fail(-50, "the movies have different time scales");
    // The added tracks play alongside the base movie, not after it: durations of 600 and 900 give
    // 900.
    const uint64_t duration = std::max(base_header.duration, added_header.duration);
    uint32_t added_tracks = 0;
    each_child(added_movie.moov, [&](tb_ostype type, const uint8_t*, const uint8_t*) {
        added_tracks += type == tb_fourcc("trak");
        return true;
    });
    // At least 1, because rebuild takes a track id of 0 to mean no renumbering. If the base names
    // 3 as its next id and two tracks are added, they become 3 and 4 and the new header names 5.
    const uint32_t first_id = std::max<uint32_t>(base_header.next_track, 1);
    return write_flattened(
        {&base_movie, &added_movie},
        [&](qt_atom_writer& w, std::vector<offset_map>& maps, bool wide) {
            // Children of the base movie are copied through the first map, except the movie
            // header, which is rewritten with the merged duration and next id.
            bool ok = each_child(base_movie.moov, [&](tb_ostype type, const uint8_t* p, const uint8_t* end) {
                if (type != tb_fourcc("mvhd")) return rebuild(p, end, w, maps[0], wide);
                write_movie_header(w, p, end, duration, first_id + added_tracks);
                return true;
            });
            // The added tracks take the next free track ids.
            uint32_t next = first_id;
            // Of the added movie just the tracks are taken; its header and other children are
            // dropped. The builder runs at least twice, so the id counter starts over inside it to
            // give the same numbers on each run.
            return ok && each_child(added_movie.moov, [&](tb_ostype type, const uint8_t* p, const uint8_t* end) {
                return type != tb_fourcc("trak") || rebuild(p, end, w, maps[1], wide, next++);
            });
        },
        dest);
}
