// The shell's file services: the system folders, unique temporary files, moving files and
// removing folders given as length-prefixed names, and the processor count.
#pragma once

#include <cstdint>

// The private temporary folder with a trailing "/" (the program's stand-in for the system's
// temporary folder: $TMPDIR/zentrel-<uid>, mode 0700); nothing when the buffer is none, empty
// when it cannot be made or does not fit.
void sys_get_temp_path(char* buffer, int32_t size);
// The folder that holds the program file (where its support files lie), no trailing "/".
void sys_get_system_dir(char* buffer, int32_t size);
// The user's documents folder followed by "/"; nothing when the buffer is none.
void sys_get_documents_dir(char* buffer, int32_t size);

// A new temporary file "<folder>/Zentrel<n>.<extension>" made empty (mode 0600) and closed;
// its path goes to `out` (`out_size` bytes). The extension is "tmp" when none is given (at most
// 11 characters are used). With a folder, a trailing "/" is removed from the caller's text;
// without one the file lies in the private temporary folder. <n> is a process-wide counter
// that starts at 0 and grows by one for every name tried; a name that exists already (a file
// or a link of anyone's) is passed over, never opened, so the file made is always new.
// 0, or -43 for a folder that does not exist, -37 when the path does not fit, -54 for a
// private temporary folder that is not this user's own, -48 when 1,000 names in a row are
// taken. Nothing is made when `out` is none (-50).
int16_t temp_file_name(char* folder, char* out, int32_t out_size, const char* extension);

// Moves the file of the length-prefixed path `source` to the length-prefixed path `target`;
// an existing target is never replaced (the move fails and both files stay). True when moved.
// The caller's names are left as they were.
bool file_move(const unsigned char* source, const unsigned char* target, int32_t option);
// Removes the empty folder of a length-prefixed path: 0, or -1 (not empty, missing, no folder,
// or a symbolic link, which is neither followed nor removed).
int16_t folder_delete(const unsigned char* path);

// The processors this process may use.
int32_t sys_processor_count();
