/*
 * Produces a movie's 'moov' atom as one block of bytes, either copied from the file or built from
 * the reader's tracks. The file path walks the top-level atoms to the first 'moov', loads it
 * behind a fresh 8-byte header and, if it holds a 'cmov', replaces it with the inflated atom. The
 * handle call tries that path first and builds an atom from the track tables only when the file
 * has none and is not a QuickTime file. Helpers return error codes; only the handle call records
 * the result as the toolbox's last error.
 */
#include "platform/quicktime/qt_movie_atom.h"

#include "platform/quicktime/qt_internal.h"
#include "platform/quicktime/qt_out_atoms.h"
#include "platform/toolbox/tb_byte_order.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Closes the file on every return path; the null test is needed because a failed fopen also ends
// up here.
struct scoped_file {
    FILE* f;
    ~scoped_file()
    {
        if (f) fclose(f);
    }
};

// The first child of `type` directly inside [body, body + size), or false.
bool find_child(const uint8_t* body, uint64_t size, uint32_t type, const uint8_t** child, uint64_t* child_size)
{
    bool found = false;
    qt_for_each_file_atom(body, size, [&](uint32_t t, const uint8_t* b, uint64_t n) {
        // The walk cannot be stopped from inside, so later atoms of the same type are skipped here
        // and the first one wins. A match also stands when the walk breaks off at a malformed atom
        // after it.
        if (found || t != type) return;
        *child = b;
        *child_size = n;
        found = true;
    });
    return found;
}

// A compressed movie atom: 'cmov' holding 'dcom' (the method, 'zlib') and 'cmvd' (the
// inflated size, then the deflated movie atom).
int16_t inflate_cmov(const uint8_t* cmov, uint64_t size, std::vector<uint8_t>* out)
{
    const uint8_t* dcom = nullptr;
    const uint8_t* cmvd = nullptr;
    uint64_t dcom_size = 0, cmvd_size = 0;
    if (!find_child(cmov, size, tb_fourcc("dcom"), &dcom, &dcom_size) || dcom_size < 4 ||
        get_be32(dcom) != tb_fourcc("zlib"))
        return qt_err_invalid_movie;
    if (!find_child(cmov, size, tb_fourcc("cmvd"), &cmvd, &cmvd_size) || cmvd_size < 4) return qt_err_invalid_movie;
    const uint64_t inflated = get_be32(cmvd);
    // The checks below read an 8-byte atom header from the inflated data, so anything shorter is
    // refused before allocating.
    if (inflated < 8) return qt_err_invalid_movie;
    if (inflated > qt_movie_atom_limit) return tb_err_memfull;
    try {
        out->assign(inflated, 0);
    } catch (const std::bad_alloc&) {
        return tb_err_memfull;
    }
    uLongf got = uLongf(inflated);
    // `got` goes in as the buffer's capacity and comes back as the bytes written. The declared
    // size, the inflated size and the size in the atom's own header must all agree, so the result
    // is exactly one 'moov' atom.
    if (uncompress(out->data(), &got, cmvd + 4, uLong(cmvd_size - 4)) != Z_OK || got != inflated ||
        get_be32(out->data() + 4) != tb_fourcc("moov") || get_be32(out->data()) != inflated) {
        out->clear();
        return qt_err_invalid_movie;
    }
    return 0;
}

// Reads the top-level 'moov' atom at `pos` (body of `body_size` bytes) into `out` with an
// 8-byte header.
int16_t read_moov_at(FILE* file, uint64_t body_pos, uint64_t body_size, std::vector<uint8_t>* out)
{
    // Checked before the addition and the 32-bit cast below, so the rewritten size field cannot
    // overflow.
    if (body_size > qt_movie_atom_limit) return tb_err_memfull;
    try {
        out->assign(body_size + 8, 0);
    } catch (const std::bad_alloc&) {
        return tb_err_memfull;
    }
    put_be32(out->data(), uint32_t(body_size + 8));
    put_be32(out->data() + 4, tb_fourcc("moov"));
    if (fseeko(file, off_t(body_pos), SEEK_SET) != 0 || fread(out->data() + 8, 1, body_size, file) != body_size) {
        out->clear();
        return tb_err_io;
    }
    const uint8_t* cmov = nullptr;
    uint64_t cmov_size = 0;
    if (find_child(out->data() + 8, body_size, tb_fourcc("cmov"), &cmov, &cmov_size)) {
        // `cmov` points into `out`, so the inflated atom needs its own buffer; the swap may happen
        // only once the compressed bytes have been read.
        std::vector<uint8_t> plain;
        const int16_t rc = inflate_cmov(cmov, cmov_size, &plain);
        out->swap(plain);
        if (rc != 0) out->clear();
        return rc;
    }
    return 0;
}

// The movie atom of a file without one: each track the reader presents, with what the
// analysis of sample tables reads (handler, time scale, description, sizes, durations, keys).
void synthesize_moov(const qt_movie_rec* movie, std::vector<uint8_t>* out)
{
    // Each begin is paired with an end, and the nesting of the calls is the nesting of the atoms.
    out->clear();
    qt_atom_writer w{*out, {}};
    w.begin(tb_fourcc("moov"));
    for (const qt_track_rec* track : movie->tracks) {
        w.begin(tb_fourcc("trak"));
        w.begin(tb_fourcc("mdia"));
        w.begin(tb_fourcc("mdhd"));
        w.zeros(12);
        w.u32(uint32_t(track->media_scale));
        w.u32(uint32_t(track->media_duration));
        w.zeros(4);
        w.end();
        w.begin(tb_fourcc("hdlr"));
        w.zeros(4);
        w.u32(tb_fourcc("mhlr"));
        w.u32(track->type);
        w.zeros(13);
        w.end();
        w.begin(tb_fourcc("minf"));
        w.begin(tb_fourcc("stbl"));
        w.begin(tb_fourcc("stsd"));
        w.zeros(4);
        // The entry count must match what follows: a track without a description gets an empty
        // table instead of a missing one.
        w.u32(track->description.empty() ? 0 : 1);
        if (!track->description.empty()) w.bytes(track->description.data(), track->description.size());
        w.end();
        // Runs of equal durations.
        std::vector<std::pair<uint32_t, uint32_t>> runs;
        // Durations 10, 10, 20 become the runs (2, 10) and (1, 20).
        for (const qt_sample& s : track->samples) {
            if (!runs.empty() && runs.back().second == uint32_t(s.duration))
                ++runs.back().first;
            else
                runs.emplace_back(1, uint32_t(s.duration));
        }
        w.begin(tb_fourcc("stts"));
        w.zeros(4);
        w.u32(uint32_t(runs.size()));
        for (const auto& [count, duration] : runs) {
            w.u32(count);
            w.u32(duration);
        }
        w.end();
        bool all_key = true;
        for (const qt_sample& s : track->samples) all_key = all_key && s.key;
        // Without an 'stss' table every sample counts as a key frame, so it is written only when
        // some sample is not one. A track with no key frames therefore gets an empty table, which
        // means something different from no table.
        if (!all_key) {
            std::vector<uint32_t> keys;
            // Sample numbers are 1-based: keys at indexes 0 and 12 are stored as 1 and 13.
            for (size_t i = 0; i < track->samples.size(); ++i)
                if (track->samples[i].key) keys.push_back(uint32_t(i + 1));
            w.begin(tb_fourcc("stss"));
            w.zeros(4);
            w.u32(uint32_t(keys.size()));
            for (uint32_t k : keys) w.u32(k);
            w.end();
        }
        w.begin(tb_fourcc("stsz"));
        w.zeros(4);
        // A common sample size of 0 says that a size for each sample follows the count.
        w.u32(0);
        w.u32(uint32_t(track->samples.size()));
        for (const qt_sample& s : track->samples) w.u32(uint32_t(s.size));
        w.end();
        w.end();  // stbl
        w.end();  // minf
        w.end();  // mdia
        w.end();  // trak
    }
    w.end();
}

}  // namespace

int16_t qt_movie_file_atom(const char* path, std::vector<uint8_t>* out)
{
    out->clear();
    scoped_file file{fopen(path, "rb")};
    if (!file.f) return errno == ENOENT ? tb_err_fnf : tb_err_io;
    if (fseeko(file.f, 0, SEEK_END) != 0) return tb_err_io;
    const uint64_t file_size = uint64_t(ftello(file.f));
    uint64_t pos = 0;
    // `pos` never passes `file_size`, because each size is checked against the bytes left, so this
    // unsigned subtraction cannot wrap. Fewer than 8 trailing bytes end the search.
    while (file_size - pos >= 8) {
        uint8_t head[16];
        if (fseeko(file.f, off_t(pos), SEEK_SET) != 0 || fread(head, 1, 8, file.f) != 8) return tb_err_io;
        uint64_t size = get_be32(head);
        uint64_t header = 8;
        if (size == 1) {
            // The 64-bit size directly follows the 8 bytes just read, so no seek is needed.
            if (file_size - pos < 16 || fread(head + 8, 1, 8, file.f) != 8) return qt_err_no_movie_found;
            size = get_be64(head + 8);
            header = 16;
        } else if (size == 0) {
            size = file_size - pos;
        }
        // A size of at least the header also guarantees that `pos` advances on each pass.
        if (size < header || size > file_size - pos) return qt_err_no_movie_found;
        // With a 64-bit size of 5000, the body starts 16 bytes in and is 4984 bytes long.
        if (get_be32(head + 4) == tb_fourcc("moov")) return read_moov_at(file.f, pos + header, size - header, out);
        pos += size;
    }
    return qt_err_no_movie_found;
}

int16_t qt_put_movie_into_handle(qt_movie movie, tb_handle* out)
{
    *out = nullptr;
    if (!movie) {
        qt_set_error(qt_err_invalid_movie);
        return qt_err_invalid_movie;
    }
    std::vector<uint8_t> bytes;
    int16_t rc = qt_movie_file_atom(movie->path.c_str(), &bytes);
    // Other errors, such as a failed read, are returned as they are, and a QuickTime file without
    // a movie atom stays an error.
    if (rc == qt_err_no_movie_found && !movie->is_mov) {
        synthesize_moov(movie, &bytes);
        // The built atom is held to the same limit, which also keeps its size within the handle's
        // 32-bit length.
        rc = bytes.size() > qt_movie_atom_limit ? int16_t(tb_err_memfull) : int16_t(0);
    }
    if (rc == 0) {
        *out = tb_new_handle(int32_t(bytes.size()));
        if (*out)
            std::memcpy(**out, bytes.data(), bytes.size());
        else
            rc = tb_err_memfull;
    }
    qt_set_error(rc);
    return rc;
}

// Returns no status and, unlike the handle call, sets no error here.
void qt_out_movie_atom(qt_out_movie movie, std::vector<uint8_t>* out)
{
    qt_out_build_movie_atom(movie, out);
}
