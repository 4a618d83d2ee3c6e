// Paths and file names: extensions, shortened names, separators, the last path component and
// the names of resource companions. Paths use "/" between folders.
#pragma once

#include <cstdint>

// Cuts the name at a "." among its last five characters (an extension of up to four letters
// and the dot go); names shorter than 4 characters and names without such a dot stay as they
// are. Returns the new length.
int path_strip_extension(char* name);

// Puts `suffix` before the extension `extension` (4 characters, such as ".mov") and keeps the
// result within `max_length` by cutting the stem and marking the cut with "..". A name that
// does not end with the extension gets the suffix at its end and no extension. Names shorter
// than 5 characters become name + suffix + extension whatever their length. The buffer must
// hold the result and its terminator.
void file_name_fit(char* name, const char* suffix, const char* extension, int max_length);

// Appends the folder separator "/" unless the path ends with one; an empty path stays empty.
void path_add_backslash(char* path);
// The same for addresses, which use "/" too.
void path_add_slash(char* path);

// Every blank and every "#" becomes "_".
void text_sanitize_file_name(char* name);

// Keeps the folder part of a length-prefixed path, up to and including its last "/"; returns
// the new length (0 when there is no "/").
int path_strip_file_name(unsigned char* path);
// The characters after the last "/" of a length-prefixed path (all of it without one; empty
// when it ends with "/"), length-prefixed.
void path_get_file_name(const unsigned char* path, unsigned char* name);

// True when the length-prefixed name is a resource companion: longer than 4 characters and
// ending with "#res" in any letter case (companions are named "<file>.#res").
bool name_is_res_sidecar(const unsigned char* name);

// 0 when the two character runs are identical (letter case counts), 1 otherwise.
int16_t text_identical(const void* a, const void* b, int16_t a_length, int16_t b_length);
