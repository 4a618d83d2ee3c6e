// A movie's resource as one block of bytes: the 'moov' atom a QuickTime file holds (a
// compressed movie atom inflated), the atom the writer would store for a movie being written,
// or, for a file of another kind, a movie atom made from the tables the reader presents.
#pragma once

#include "platform/quicktime/qt_movie.h"
#include "platform/quicktime/qt_out_movie.h"
#include "platform/toolbox/tb_memory.h"

#include <cstdint>
#include <vector>

// Calls `visit`(type, body, body size) for each atom directly inside [data, data + size) and
// answers true; stops and answers false at an atom whose size is below its header or past the
// end (a size of 0 runs to the end; 1 takes the 64-bit size that follows).
template <typename F>
bool qt_for_each_file_atom(const uint8_t* data, uint64_t size, F&& visit)
{
    uint64_t pos = 0;
    while (size - pos >= 8) {
        uint64_t len = uint64_t(data[pos]) << 24 | uint64_t(data[pos + 1]) << 16 | uint64_t(data[pos + 2]) << 8 | data[pos + 3];
        const uint32_t type = uint32_t(data[pos + 4]) << 24 | uint32_t(data[pos + 5]) << 16 | uint32_t(data[pos + 6]) << 8 | data[pos + 7];
        uint64_t header = 8;
        if (len == 1) {
            if (size - pos < 16) return false;
            len = 0;
            for (int i = 0; i < 8; ++i) len = len << 8 | data[pos + 8 + i];
            header = 16;
        } else if (len == 0) {
            len = size - pos;
        }
        if (len < header || len > size - pos) return false;
        visit(type, data + pos + header, len - header);
        pos += len;
    }
    // Fewer than 8 bytes left over (a user-data list's closing 0) end the list.
    return true;
}

// The largest movie atom read or inflated (a movie atom holds tables, not media).
inline constexpr uint64_t qt_movie_atom_limit = 256u << 20;

// The file's top-level 'moov' atom, header included (a 64-bit size is rewritten as a 32-bit
// one). A 'cmov' atom inside it is inflated into the plain movie atom. -43 when the file does
// not exist, -36 when it cannot be read, -2048 without a movie atom, -2010 for a compressed
// movie atom that does not inflate to a movie atom, -108 when the atom is beyond the limit.
int16_t qt_movie_file_atom(const char* path, std::vector<uint8_t>* out);

// The movie's resource in a new handle: the file's own movie atom for a QuickTime file, else
// one made from the reader's tracks (handler, time scale, sample description, sample sizes,
// durations and key frames). The movie toolbox's error (the last error is set too).
int16_t qt_put_movie_into_handle(qt_movie movie, tb_handle* out);

// The movie atom of a movie being written, as it would be stored now.
void qt_out_movie_atom(qt_out_movie movie, std::vector<uint8_t>* out);
