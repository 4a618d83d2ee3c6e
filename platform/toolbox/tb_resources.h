// Resource files: the classic resource-fork layout (header, data, map with type list,
// reference lists and name list, all big-endian), stored in the companion "<file>.#res".
// Open files form a chain: a search starts at the current file and goes on through the files
// opened before it. Every call sets the last resource error (tb_res_error). A damaged file
// is refused with -199 and never read past its end. Changes to a file opened read-only, and
// to protected resources, are refused with -198; a (type, id) pair appears once per file
// (-194 for an addition or renumbering that would repeat one).
#pragma once

#include "platform/toolbox/tb_files.h"
#include "platform/toolbox/tb_memory.h"

// Creates an empty resource part for the file (the data part is created too when missing);
// -48 when the file already has resources.
void tb_res_create(const tb_fsspec* file_spec, tb_ostype creator, tb_ostype type);
// Opens the resources of a file and makes it the current resource file; -1 when it has
// none or they cannot be read (see tb_res_error: -43 when neither the file nor its
// resources exist, -39 when the file has none, -199 when they are damaged). A file already
// open gives its reference again. A companion is read even without its data part.
int16_t tb_res_open(const tb_fsspec* file_spec, int8_t perm);
// Writes pending changes and closes; the file's resource handles are disposed.
void tb_res_close(int16_t ref);
// Writes the map and every changed resource of the file.
void tb_res_update(int16_t ref);
// The current file; 0 when there is none (so that 0 can be handed back to tb_res_use).
int16_t tb_res_current();
// Makes the file current (0: no file is current and searches find nothing); -193 for a
// reference that is not open.
void tb_res_use(int16_t ref);
int16_t tb_res_error();
// Marks a folder as scratch: a run's own temporary folder, removed when the run ends. The
// resource files under it are written as any others but not forced to the disk (no fsync):
// nothing in it is meant to survive a crash, and a one-frame job would otherwise spend much
// of its time waiting on the disk for its temporary batch file. An empty path clears it.
void tb_res_set_scratch_folder(const char* folder);

// Resource ids are 16-bit; the calls that take an id take it wider so that an id outside
// -32768..32767 is refused (error -50) instead of wrapping to another resource's id.
// By type and id: through the chain (tb_get_resource) or the current file only (tb_get1_...).
// The same resource gives the same handle until it is released.
tb_handle tb_get_resource(tb_ostype type, int32_t id);
tb_handle tb_get1_resource(tb_ostype type, int32_t id);
tb_handle tb_get_named_resource(tb_ostype type, const unsigned char* name);
tb_handle tb_get1_named_resource(tb_ostype type, const unsigned char* name);
// 1-based index among the resources of that type in the current file.
tb_handle tb_get1_ind_resource(tb_ostype type, int16_t index);
int16_t tb_count_resources(tb_ostype type);
int16_t tb_count1_resources(tb_ostype type);
int16_t tb_count1_types();
void tb_get1_ind_type(tb_ostype* type, int16_t index);
// The lowest id from 128 on that no resource of the type in the current file has, other than
// `reserved` (0: none); 0 when all are taken.
int16_t tb_unique1_id(tb_ostype type, int16_t reserved = 0);

// Adds the handle to the current file as a new resource (name may be null: no name).
void tb_add_resource(tb_handle data, tb_ostype type, int32_t id, const unsigned char* name);
// Marks the resource changed; its data is written by tb_write_resource or the next update.
void tb_changed_resource(tb_handle h);
void tb_write_resource(tb_handle h);
// Removes the resource from its file; the handle stays the caller's.
void tb_remove_resource(tb_handle h);
// Makes the handle the caller's; the resource stays in the file.
void tb_detach_resource(tb_handle h);
void tb_release_resource(tb_handle h);
// Id, type and name (length-prefixed, empty when none) of a resource; any may be null.
void tb_get_res_info(tb_handle h, int16_t* id, tb_ostype* type, unsigned char* name);
void tb_set_res_info(tb_handle h, int32_t id, const unsigned char* name);
int16_t tb_get_res_attrs(tb_handle h);
void tb_set_res_attrs(tb_handle h, int16_t attrs);
// The file a resource handle belongs to; -1 when none.
int16_t tb_home_res_file(tb_handle h);
