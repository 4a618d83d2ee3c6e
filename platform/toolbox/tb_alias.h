// Alias records: a movable block that remembers a file so it can be found again later, e.g.
// from a stored setting. The record is 4 bytes of user type (0), the record's size (2 bytes,
// big-endian) and the file's full path as a length-prefixed string.
#pragma once

#include "platform/toolbox/tb_files.h"
#include "platform/toolbox/tb_memory.h"

// A new alias record of `target`; `from` (may be null) is not needed for full paths.
// -43 when the target does not exist, -37 for an empty name, -108 when memory is short.
int16_t tb_new_alias(const tb_fsspec* from, const tb_fsspec* target, tb_handle* alias);
// The file an alias record names; -43 when it is gone, -50 for a damaged record.
int16_t tb_resolve_alias(const tb_fsspec* from, tb_handle alias, tb_fsspec* target);
