// File specifications and the file manager on POSIX. A specification's name field holds the
// file's full path as a length-prefixed string; the volume and folder fields are carried
// along (the volume is the file-system root) and never relied on. The resource part of a
// file is its companion "<path>.#res": it moves with the file when the file is renamed and
// goes with it when the file is deleted. A companion whose ".#res" differs only in letter case
// (made elsewhere) is recognised as well; a moved or copied companion takes the ".#res" form.
#pragma once

#include "platform/toolbox/tb_types.h"

struct tb_fsspec {
    int16_t vref;
    int32_t parid;
    unsigned char name[256];  // full path, length-prefixed
};

// Suffix of the companion file that holds a file's resources.
inline constexpr const char* tb_res_suffix = ".#res";

// The one volume there is: the file-system root. The find-folder service answers it.
inline constexpr int16_t tb_default_vref = -1;

// Fills `out` for the path `name` (length-prefixed; a relative path is taken from the current
// folder). Returns 0 when the file or folder exists, -43 when it does not (out is filled all
// the same), -120 when its parent folder does not exist, -37 for an empty name.
int16_t tb_make_fsspec(int16_t vref, int32_t parid, const unsigned char* name, tb_fsspec* out);
// The same from a NUL-terminated path; -37 when the path does not fit the 255-byte name field
// (nothing is cut).
int16_t tb_make_fsspec_path(const char* path, tb_fsspec* out);

// Open permissions.
enum : int8_t { tb_perm_read = 1, tb_perm_write = 2, tb_perm_rdwr = 3 };
// Positioning modes.
enum : int16_t { tb_from_start = 1, tb_from_eof = 2, tb_from_mark = 3 };

// Opens the data part; `ref` receives a reference number (> 0).
int16_t tb_open_df(const tb_fsspec* file_spec, int8_t perm, int16_t* ref);
// Opens the resource part (the companion file) as plain bytes; -43 when it does not exist
// and the permission is read-only, else it is created empty. -43 too when the file itself
// does not exist (no companion is made for a missing file).
int16_t tb_open_rf(const tb_fsspec* file_spec, int8_t perm, int16_t* ref);
// Reads up to *count bytes; *count receives what was read; -39 when the end came first.
int16_t tb_fs_read(int16_t ref, int32_t* count, void* buffer);
int16_t tb_fs_write(int16_t ref, int32_t* count, const void* buffer);
int16_t tb_get_eof(int16_t ref, int32_t* eof);
int16_t tb_set_eof(int16_t ref, int32_t eof);
int16_t tb_get_fpos(int16_t ref, int32_t* position);
int16_t tb_set_fpos(int16_t ref, int16_t mode, int32_t offset);
int16_t tb_fs_close(int16_t ref);

// Creates an empty data part with the type and creator; -48 when the file exists.
int16_t tb_create(const tb_fsspec* file_spec, tb_ostype creator, tb_ostype type);
// Deletes the file (with its companion) or an empty folder; -47 for a folder that is not empty.
int16_t tb_delete(const tb_fsspec* file_spec);
// Moves the file (with its companion) to the full path `new_path` (length-prefixed). Without
// `replace`, an existing target gives -48; with it, the target is replaced in one step, so a
// failed rename leaves it as it was.
int16_t tb_rename(const tb_fsspec* file_spec, const unsigned char* new_path, bool replace);
// Copies the data part to `dest_path` (replacing it), without the companion. The copy is
// written beside the destination and renamed over it, so a failed copy leaves it as it was.
int16_t tb_copy_data(const tb_fsspec* file_spec, const char* dest_path);
// Copies the companion to `dest_path` + ".#res" the same way; when the file has no companion,
// a companion left at the destination is removed (it belonged to the replaced file).
int16_t tb_copy_res(const tb_fsspec* file_spec, const char* dest_path);
// Removes the temporary files ("…/.tb-XXXXXX") that writes and copies into `folder` left when
// their process was killed; those of writes still going are locked and stay. Answers how
// many went.
int32_t tb_sweep_temps(const char* folder);
// Whether `bytes` bytes can be written into `folder` (read-only, full, no permission): they
// are written into a temporary file there, which then goes (tb_sweep_temps removes one a
// killed run left). 0 or the error of the create or the write.
int16_t tb_probe_writable(const char* folder, int32_t bytes);
// Creates a folder; -48 when something of that name exists.
int16_t tb_dir_create(const tb_fsspec* file_spec, int32_t* created_dir_id);
// Writes cached data of a volume; nothing to do here.
int16_t tb_flush_vol(int16_t vref);

// Catalogue information of a file or folder (a symbolic link is followed; a link whose
// target is missing describes the link itself, flagged as an alias).
enum : uint8_t { tb_attr_locked = 0x01, tb_attr_folder = 0x10 };
enum : uint16_t { tb_finder_invisible = 0x4000, tb_finder_is_alias = 0x8000 };
struct tb_cat_info {
    unsigned char name[256];  // full path, length-prefixed
    uint8_t attributes;       // tb_attr_*
    uint16_t finder_flags;    // tb_finder_invisible for names that start with "."
    tb_ostype type;
    tb_ostype creator;
    int32_t data_length;      // capped at 2^31 - 1
    int32_t res_length;
    uint32_t modified;        // seconds since 1970
    int16_t vref;
    int32_t parid;
};
int16_t tb_get_cat_info(const tb_fsspec* file_spec, tb_cat_info* out);

// Sets the type and creator kept with a file (in an extended attribute where the file system
// has them; elsewhere nothing is kept and 0 is returned all the same).
int16_t tb_set_file_info(const tb_fsspec* file_spec, tb_ostype type, tb_ostype creator);

// Follows a shortcut (a symbolic link): `file_spec` becomes the file it points to, through every
// link of a chain when `resolve_chains` is set, else through one. `is_folder` tells whether the
// result is a folder and `was_aliased` whether a link was followed (either may be null).
// -43 when the target does not exist, -37 when its path does not fit the name field.
int16_t tb_resolve_alias_file(tb_fsspec* file_spec, bool resolve_chains, bool* is_folder,
                              bool* was_aliased);

// Maps an errno value to the file manager's code (-43, -120, -48, -47, -54, -34, ...).
int16_t tb_errno_code(int error_number);
