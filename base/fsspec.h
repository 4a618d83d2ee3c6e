// File specifications as the system's routines pass files: making, comparing, renaming and
// copying them, temporary work-file names, sizes, volumes and resource parts. The name field
// holds the file's full path; volume and folder fields are carried along.
#pragma once

#include "platform/toolbox/tb_files.h"
#include "platform/toolbox/tb_memory.h"

#include <cstddef>
#include <cstdint>

using fsspec = tb_fsspec;

// The file specification's full path as a NUL-terminated string; `out` holds 256 bytes.
void fsspec_name_to_cstr(const fsspec* file_spec, char* out);

// True when the volumes, the folder ids and the names are equal.
bool fsspec_equal(const fsspec* a, const fsspec* b);
// The names compared as file names: byte for byte, since the file system tells case apart.
bool fsspec_equal_names(const unsigned char* a, const unsigned char* b);

// A specification of a file that does not exist yet, beside the source: the source's name
// with its last character increased until no file of that name exists (movie.mov gives
// movie.mow, or movie.mox when that exists). -48 when every character was taken.
int16_t fsspec_make_temp(const fsspec* source, fsspec* out);

// The file specification of `file_name` (length-prefixed) inside the folder `folder`; a missing
// file counts as success and `out` is filled either way. -1 when an argument is null; the bad-name
// code when the name is empty, "." or "..", or holds a "/" or a NUL.
int16_t fsspec_child_check(const fsspec* folder, const unsigned char* file_name, fsspec* out);

// Renames the file (and its resource companion) to `new_path` (length-prefixed full path; a
// bare name stays in the file's folder), replacing a file of that name in one step, so a
// failed rename leaves both as they were. 0, or -1 when the rename fails.
int16_t fsspec_rename(const fsspec* file_spec, const unsigned char* new_path);
// Renames the file of `a` to the path of `b`; an existing file there is kept (-48).
int16_t fsspec_rename_to(const fsspec* a, const fsspec* b);

// Size in bytes of the file (capped at 2^31 - 1); the reference is not consulted.
int16_t fsspec_get_file_size(const fsspec* file_spec, int16_t ref, int32_t* size);

// The mount point of the file system holding the file, cut to `name_size` bytes with its
// terminator, and the free kilobytes there (capped at 2^31 - 1; `free_kb` may be null).
// -1 for a null specification or a path that is not absolute.
int16_t fsspec_volume_name(const fsspec* file_spec, char* name, size_t name_size, int16_t unused,
                           int32_t* free_kb);

// Removes every resource of the file: its companion is cut to length 0.
int16_t fsspec_res_fork_clear(const fsspec* file_spec);

// Kept where a volume is flushed after writing; the system writes its own buffers.
int16_t flush_volume(int16_t vref);

// Copies the file and its resource companion over `dest`, each replaced in one step.
// Returns the first error (the companion is not copied when the data part failed).
int16_t copy_file(const fsspec* source, const fsspec* dest);

// An alias record of `target` in `*alias`; -1 when the target's name is empty.
int16_t fsspec_new_alias(const fsspec* from, const fsspec* target, tb_handle* alias);
