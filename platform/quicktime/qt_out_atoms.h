// Records behind the movie writer's handles and the building of its atoms. Only the
// QuickTime layer's own sources include this.
#pragma once

#include "platform/quicktime/qt_out_movie.h"

#include <cstdio>
#include <utility>
#include <string>
#include <vector>

struct qt_out_user_item {
    tb_ostype type;
    std::vector<uint8_t> data;
};

// One AddMediaSample: a run of samples of one duration stored as one chunk.
struct qt_out_chunk {
    int64_t offset = 0;  // in the work file
    int32_t size = 0;
    int32_t samples = 1;
    int32_t duration = 1;
    int32_t description = 1;
    bool key = true;
};

// One edit: movie units of track time showing media time (-1: empty) at a rate (16.16;
// below 1.0 when a segment was stretched).
struct qt_out_edit {
    int64_t duration;
    int64_t media_time;
    int32_t rate = 0x10000;
};

struct qt_out_track_rec {
    qt_out_track_rec();
    qt_out_movie_rec* movie = nullptr;
    int32_t track_id = 0;
    qt_fixed width = 0;
    qt_fixed height = 0;
    int16_t volume = 0;
    int16_t layer = 0;
    int32_t matrix[9];
    bool enabled = true;
    // Track references: type and the referred tracks.
    std::vector<std::pair<tb_ostype, std::vector<const qt_out_track_rec*>>> references;
    bool has_load = false;
    int32_t load[4] = {};
    std::vector<qt_out_user_item> user_data;
    std::vector<qt_out_edit> edits;
    // The input map ('imap': an atom container's bytes); empty: none.
    std::vector<uint8_t> input_map;
    // How a visual media draws over the tracks below: graphics mode and operation colour.
    int16_t graphics_mode = 0x40;
    uint16_t op_color[3] = {0, 0, 0};
    // Media.
    tb_ostype type = 0;
    int64_t media_scale = 600;
    bool editing = false;
    std::vector<std::vector<uint8_t>> descriptions;
    std::vector<qt_out_chunk> chunks;
    int64_t media_duration = 0;
    int64_t sample_total = 0;
    // The media's property atoms (an atom container), kept behind each sample description.
    std::vector<uint8_t> property_atom;
};

struct qt_out_movie_rec {
    std::string path;
    FILE* file = nullptr;
    int64_t data_end = 0;  // end of the data atom in the work file
    int64_t time_scale = 600;
    int32_t matrix[9];
    int32_t poster_time = 0;
    std::vector<qt_out_user_item> user_data;
    std::vector<qt_out_track_rec*> tracks;
};

// The movie atom of a movie whose chunks lie at their work-file offsets.
void qt_out_build_movie_atom(const qt_out_movie_rec* movie, std::vector<uint8_t>* out);

// Big-endian atom building.
struct qt_atom_writer {
    std::vector<uint8_t>& out;
    std::vector<size_t> open;
    void u8(uint32_t v) { out.push_back(uint8_t(v)); }
    void u16(uint32_t v);
    void u32(uint32_t v);
    void u64(uint64_t v);
    void bytes(const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); }
    void zeros(size_t n) { out.insert(out.end(), n, 0); }
    void begin(tb_ostype type);
    void end();
};
