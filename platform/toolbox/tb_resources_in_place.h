// Writing part of a resource where it stands in its file, and the room a resource file has
// left: what lets a caller keep a large, often changed resource file cheap to save.
#pragma once

#include "platform/toolbox/tb_memory.h"
#include "platform/toolbox/tb_types.h"

#include <cstdint>

inline constexpr int16_t tb_err_past_end = -189;  // a partial write past the end of the data

// Writes `count` bytes over the resource's data from `offset`, straight into its place in the
// file (and into its handle); its size stays. -189 when the range passes the data's end.
void tb_write_partial_resource(tb_handle h, int32_t offset, const void* buffer, int32_t count);

// Whether the current file could still be written with `types` new resource types and `refs`
// new resources of `name_bytes` of names (length bytes included) and `data_bytes` of data:
// a resource file's map and data have fixed-width offsets, so a file holds so much and no
// more. Errs on the safe side.
bool tb_res_room(uint32_t types, uint32_t refs, uint32_t name_bytes, uint64_t data_bytes);
