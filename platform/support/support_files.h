// The support library's file and folder services: moving a file without ever replacing
// another, removing an empty folder, the user's documents folder, the private temporary folder
// and the processors this process may use.
#pragma once

#include <cstdint>

// Moves (renames) `source` to `target`. Never replaces an existing target, whatever `option`
// asks (a move that would replace fails and leaves both files as they were): within one file
// system the existence check and the move are one step (renameat2 with RENAME_NOREPLACE, or a
// hard link then removing the source); across file systems a regular file is copied into a
// newly created target and the source removed only once the copy is complete. True when moved.
// `option` is the caller's and only kept for its shape.
bool WINAPI_MoveFile(const char* source, const char* target, int32_t option);

// Removes the empty folder `path`: 0, or -1 when it is not empty, missing, not a folder, or a
// symbolic link (the link is never followed, neither it nor its target is removed).
int32_t WINAPI_rmdir(const char* path);

// The user's documents folder (the desktop's documents location, else the home folder) into
// `out` (`size` bytes), without a trailing "/". False, with `out` empty, when it does not fit.
bool WINAPI_GetPersonalFolderPath(char* out, int32_t size);

// The private temporary folder $TMPDIR/zentrel-<uid> (default /tmp), made with mode 0700 when
// missing. A folder of that name that is a link, belongs to someone else or is open to others
// is refused (-54), never written into. -36 when it cannot be made, -37 when `out` (`size`
// bytes) is too small; 0 with the path (no trailing "/") in `out`.
int16_t support_private_temp_folder(char* out, int32_t size);

// The processors this process may run on (its affinity), at least 1.
int32_t support_processor_count();
