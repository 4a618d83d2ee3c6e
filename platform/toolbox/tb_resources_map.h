// The in-memory form of one resource file and its conversion from and to the classic
// resource-fork layout. Used by the resource manager (tb_resources.cpp) only.
#pragma once

#include "platform/toolbox/tb_memory.h"
#include "platform/toolbox/tb_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Resource attribute bits as stored in the map.
enum : uint8_t {
    tb_res_sys_heap = 0x40,
    tb_res_purgeable = 0x20,
    tb_res_locked = 0x10,
    tb_res_protected = 0x08,
    tb_res_preload = 0x04,
    tb_res_changed = 0x02,
};
// File attribute bit of the map: the file must not be changed.
enum : uint16_t { tb_map_read_only = 0x0080 };

struct tb_res_file;

// One resource. `bytes` holds its data as last read or written; a loaded resource also has a
// handle, whose contents replace `bytes` when the resource was marked changed.
struct tb_res_entry {
    tb_res_file* file = nullptr;
    tb_ostype type = 0;
    int16_t id = 0;
    bool has_name = false;
    std::string name;
    uint8_t attrs = 0;  // without tb_res_changed, which `changed` holds
    bool changed = false;
    std::vector<uint8_t> bytes;
    tb_handle handle = nullptr;
    // Where `bytes` stand in the file's data area (from its start), or -1 when they were
    // never written there.
    int64_t data_at = -1;
};

struct tb_res_type_list {
    tb_ostype type = 0;
    std::vector<std::unique_ptr<tb_res_entry>> refs;
};

// The four fields of the file header: where the data area and the map lie.
struct tb_res_layout {
    uint32_t data_offset = 0, map_offset = 0, data_length = 0, map_length = 0;
};

// The map of one file, in the order its types and references stand in the file.
struct tb_res_map {
    uint16_t file_attrs = 0;
    std::vector<tb_res_type_list> types;
};

// Parses a whole resource file image; -199 when it is damaged in any way (nothing is ever
// read outside `image`). Entries get no file and no handle; `layout` (when given) receives the
// header's fields.
int16_t tb_res_map_parse(const std::vector<uint8_t>& image, tb_res_map* out, tb_res_layout* layout = nullptr);

// What a file is to hold beyond what its map holds now.
struct tb_res_growth {
    uint32_t types = 0;       // new resource types
    uint32_t refs = 0;        // new resources
    uint32_t name_bytes = 0;  // their names, with their length bytes
    uint64_t data_bytes = 0;  // their data, with the four-byte length of each
};

// Whether the map with that much more still fits the layout's offsets (16-bit in the map,
// 24-bit for data): the question tb_res_map_build answers with -194 when it is too late.
bool tb_res_map_fits(const tb_res_map& map, const tb_res_growth& more);

// The header's fields from the first 16 bytes of `bytes`; false when there are fewer.
bool tb_res_map_parse_header(const std::vector<uint8_t>& bytes, tb_res_layout* layout);

// Lays the file out in the canonical order: types and references as they stand in the map,
// data and names in reference order. `data_in_ref_order` gives each entry's current bytes in
// that same order. -194 when the data or the map would not fit the
// layout's 24-bit and 16-bit offsets.
// `data_at` (when given) receives where each entry's data stands in the data area.
int16_t tb_res_map_build(const tb_res_map& map,
                         const std::vector<const std::vector<uint8_t>*>& data_in_ref_order,
                         std::vector<uint8_t>* image, std::vector<uint32_t>* data_at = nullptr);

// The map alone, for a data area already laid out: `data_at` gives each entry's place in it
// (reference order) and `layout` where the data area and the map lie; its map length is
// filled in. The map begins with its copy of the header, which is the file's header too.
// -194 when the map would not fit its 16-bit offsets or an offset its 24 bits.
int16_t tb_res_map_build_map(const tb_res_map& map, const std::vector<uint32_t>& data_at, tb_res_layout* layout,
                             std::vector<uint8_t>* map_bytes);
