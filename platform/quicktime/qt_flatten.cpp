// Flattening: a movie file copied with its movie atom in front of its data.
#include "platform/quicktime/qt_internal.h"
#include "platform/quicktime/qt_out_atoms.h"
#include "platform/toolbox/tb_byte_order.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct file_closer {
    void operator()(FILE* f) const { fclose(f); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

int16_t fail(int16_t code, const char* detail)
{
    qt_set_error(code, detail);
    return code;
}

int16_t write_error() { return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? int16_t(-34) : int16_t(-36); }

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
    while (at + 8 <= file_size) {
        uint8_t h[16];
        if (fseeko(f, at, SEEK_SET) != 0 || fread(h, 1, 8, f) != 8) return false;
        int64_t size = get_be32(h);
        int64_t header = 8;
        if (size == 1) {
            if (at + 16 > file_size || fread(h + 8, 1, 8, f) != 8) return false;
            uint64_t big = get_be64(h + 8);
            if (big > uint64_t(INT64_MAX)) return false;
            size = int64_t(big);
            header = 16;
        } else if (size == 0) {
            size = file_size - at;
        }
        if (size < header || size > file_size - at) return false;
        out->push_back({get_be32(h + 4), at, at + header, at + size});
        at += size;
    }
    return true;
}

bool is_container(tb_ostype type)
{
    static const tb_ostype names[] = {tb_fourcc("moov"), tb_fourcc("trak"), tb_fourcc("mdia"), tb_fourcc("minf"),
                                      tb_fourcc("stbl"), tb_fourcc("edts"), tb_fourcc("dinf")};
    for (tb_ostype n : names) {
        if (type == n) return true;
    }
    return false;
}

struct offset_map {
    const std::vector<top_atom>* data;
    const std::vector<int64_t>* new_payload;  // per data atom: its payload's new start
    bool bad = false;
    bool too_big = false;
    int64_t map(int64_t offset)
    {
        for (size_t i = 0; i < data->size(); ++i) {
            const top_atom& a = (*data)[i];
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
bool rebuild(const uint8_t* p, const uint8_t* end, qt_atom_writer& w, offset_map& offsets, bool wide)
{
    while (p < end) {
        if (end - p < 8) return false;
        uint32_t size = get_be32(p);
        tb_ostype type = get_be32(p + 4);
        if (size < 8 || size > uint64_t(end - p)) return false;
        const uint8_t* body = p + 8;
        const uint8_t* body_end = p + size;
        if (is_container(type)) {
            w.begin(type);
            if (!rebuild(body, body_end, w, offsets, wide)) return false;
            w.end();
        } else if (type == tb_fourcc("stco") || type == tb_fourcc("co64")) {
            size_t width = type == tb_fourcc("co64") ? 8 : 4;
            if (body_end - body < 8) return false;
            uint32_t count = get_be32(body + 4);
            if (uint64_t(count) * width > uint64_t(body_end - body - 8)) return false;
            w.begin((wide ? tb_fourcc("co64") : tb_fourcc("stco")));
            w.bytes(body, 8);
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t* e = body + 8 + size_t(i) * width;
                int64_t moved = offsets.map(width == 8 ? int64_t(get_be64(e)) : int64_t(get_be32(e)));
                if (wide) {
                    w.u64(uint64_t(moved));
                } else {
                    w.u32(uint32_t(moved));
                }
            }
            w.end();
        } else {
            w.bytes(p, size);
        }
        p = body_end;
    }
    return true;
}

int64_t data_header(const top_atom& a) { return a.end - a.payload + 8 > int64_t(UINT32_MAX) ? 16 : 8; }

bool copy_range(FILE* in, FILE* out, int64_t from, int64_t length)
{
    if (fseeko(in, from, SEEK_SET) != 0) return false;
    std::vector<uint8_t> buffer(1 << 20);
    while (length > 0) {
        size_t n = size_t(std::min<int64_t>(length, int64_t(buffer.size())));
        if (fread(buffer.data(), 1, n, in) != n) return false;
        if (fwrite(buffer.data(), 1, n, out) != n) return false;
        length -= int64_t(n);
    }
    return true;
}

}  // namespace

int16_t qt_flatten_movie_file(const char* source, const char* dest)
{
    if (!source || !dest || !*dest) return fail(-37, "no file name");
    file_ptr in(fopen(source, "rb"));
    if (!in) return fail(-43, "the movie file cannot be opened");
    if (fseeko(in.get(), 0, SEEK_END) != 0) return fail(-36, "the movie file cannot be read");
    int64_t file_size = ftello(in.get());
    std::vector<top_atom> atoms;
    if (!list_atoms(in.get(), file_size, &atoms)) return fail(qt_err_no_movie_found, "the movie file is damaged");
    const top_atom* moov = nullptr;
    std::vector<top_atom> data;
    for (const top_atom& a : atoms) {
        if (a.type == tb_fourcc("moov") && !moov) moov = &a;
        if (a.type == tb_fourcc("mdat")) data.push_back(a);
    }
    if (!moov || moov->end - moov->start > (int64_t(1) << 30)) return fail(qt_err_no_movie_found, "no movie atom");
    std::vector<uint8_t> moov_bytes(size_t(moov->end - moov->payload));
    if (fseeko(in.get(), moov->payload, SEEK_SET) != 0 ||
        fread(moov_bytes.data(), 1, moov_bytes.size(), in.get()) != moov_bytes.size()) {
        return fail(-36, "the movie atom cannot be read");
    }

    // Lay out: movie atom, then the data atoms in their order. The movie atom's size depends
    // on the offset width, which depends on where the data lands: try 32-bit first.
    std::vector<uint8_t> out_moov;
    std::vector<int64_t> new_payload(data.size());
    for (bool wide : {false, true}) {
        std::vector<uint8_t> trial;
        std::vector<int64_t> zero(data.size(), 0);
        qt_atom_writer sizing{trial, {}};
        offset_map probe{&data, &zero};
        sizing.begin(tb_fourcc("moov"));
        if (!rebuild(moov_bytes.data(), moov_bytes.data() + moov_bytes.size(), sizing, probe, wide)) {
            return fail(qt_err_no_movie_found, "the movie atom is damaged");
        }
        sizing.end();
        int64_t at = int64_t(trial.size());
        for (size_t i = 0; i < data.size(); ++i) {
            new_payload[i] = at + data_header(data[i]);
            at = new_payload[i] + (data[i].end - data[i].payload);
        }
        out_moov.clear();
        qt_atom_writer w{out_moov, {}};
        offset_map offsets{&data, &new_payload};
        w.begin(tb_fourcc("moov"));
        rebuild(moov_bytes.data(), moov_bytes.data() + moov_bytes.size(), w, offsets, wide);
        w.end();
        if (offsets.bad) return fail(qt_err_invalid_sample_table, "a chunk offset lies outside the movie's data");
        if (!offsets.too_big || wide) break;
    }

    file_ptr out(fopen(dest, "wb"));
    if (!out) return fail(write_error(), "the flattened file cannot be created");
    bool written = fwrite(out_moov.data(), 1, out_moov.size(), out.get()) == out_moov.size();
    for (size_t i = 0; written && i < data.size(); ++i) {
        uint8_t h[16];
        int64_t header = data_header(data[i]);
        int64_t size = header + (data[i].end - data[i].payload);
        if (header == 16) {
            put_be32(h, 1);
            put_be32(h + 4, tb_fourcc("mdat"));
            put_be64(h + 8, uint64_t(size));
        } else {
            put_be32(h, uint32_t(size));
            put_be32(h + 4, tb_fourcc("mdat"));
        }
        written = fwrite(h, 1, size_t(header), out.get()) == size_t(header) &&
                  copy_range(in.get(), out.get(), data[i].payload, data[i].end - data[i].payload);
    }
    int16_t code = written && fflush(out.get()) == 0 ? int16_t(0) : write_error();
    if (fclose(out.release()) != 0 && code == 0) code = write_error();
    if (code != 0) {
        remove(dest);
        return fail(code, "the flattened file cannot be written");
    }
    qt_set_error(0);
    return 0;
}
