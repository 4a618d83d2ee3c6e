// Named resources of the current resource file, and compacting memory before a large block.
// Each returns the resource manager's error, 0 on success. Ids are 16-bit: one outside
// -32768..32767 is refused with -50.
#pragma once

#include "platform/toolbox/tb_memory.h"
#include "platform/toolbox/tb_types.h"

#include <cstdint>

// The resource of that type and name in the open resource files (null when none).
int16_t res_get_named(tb_ostype type, const char* name, tb_handle* resource);
// The resource's name, NUL-terminated; `name` holds 256 bytes.
int16_t res_get_name(tb_handle resource, char* name);
// Adds the handle to the current resource file as a resource of that type, id and name.
int16_t res_add_named(tb_handle data, tb_ostype type, int32_t id, const char* name);
// Adds and writes the handle, then detaches it again so it stays the caller's to free.
int16_t res_replace_named(tb_handle data, tb_ostype type, const char* name, int32_t id);
// Removes the named resource of the current file and frees it; -1 when there is none.
int16_t res_delete_named(tb_ostype type, const char* name);
// Removes the resource of that type and id of the current file and frees it; -1 when none.
int16_t res_delete(tb_ostype type, int32_t id);

// Asks the memory manager to compact and purge its heap.
void mem_compact();
