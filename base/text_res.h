// Texts by number: 'TXTs' resources of the application's resource file (the companion
// "zentrel.#res" of the program file, beside the executable), NUL-terminated, shown in the
// Windows-1252 set. A missing text is an empty text; texts are cut at 255 characters.
#pragma once

#include "platform/toolbox/tb_memory.h"

#include <cstdint>
#include <initializer_list>
#include <string>

// Reference of the application's resource file; 0 while it is not open.
int16_t app_res_file();
// Opens the application's resource file read-only (once; it becomes the current resource
// file) and returns the resource error.
int16_t app_res_open();
// Closes the application's resource file.
void app_res_close();
// The resource of `type` named `name` in the application's resource file (opened when it is
// not), or null: no such resource, a name over 255 bytes, or no resource file. The current
// resource file is left as it was; the caller releases the resource.
tb_handle app_res_get_named(uint32_t type, const char* name);

// Capacity of a text buffer: 255 characters and the terminator.
inline constexpr int32_t text_res_buffer_size = 256;

// Loads text `id` into `buffer` (which holds `size` bytes, terminator included; at most 255
// characters are loaded); the buffer is emptied first. Id 0 or a null buffer does nothing more. Only the application's resource
// file (and the files opened before it) is searched, and the current resource file is left
// as it was. Returns 0 or the resource error, with an empty text for a missing resource.
int16_t text_res_load(int16_t id, char* buffer, int32_t size = text_res_buffer_size);
// The same for a text of another type, such as the error messages ('ERRs').
int16_t text_res_load_kind(uint32_t type, int16_t id, char* buffer, int32_t size = text_res_buffer_size);
// Loads text `item` (1 for the first) of the string list `id` ('STR#': a big-endian count, then
// length-prefixed texts) into `buffer` as text_res_load does; an item the list lacks is an
// empty text. Returns 0 or the resource error.
int16_t text_res_list_item(int16_t id, int16_t item, char* buffer, int32_t size = text_res_buffer_size);
// The same into the caller's buffer; returns the buffer.
char* text_res_get_into(char* buffer, int16_t id, int32_t size = text_res_buffer_size);
// Text `id` in a shared buffer that the next call overwrites.
char* text_res_get(int16_t id);
// Text `id` as a length-prefixed string in a second shared buffer.
unsigned char* text_res_get_pstr(int16_t id);

// `pattern` with each printf-style conversion (%s, %d, %ld, %.3f, ...) replaced in order by the
// next argument, already formatted; conversions beyond the arguments stay as written, "%%"
// gives "%". Safe for any pattern: nothing is read but the arguments given.
std::string text_fill(const char* pattern, std::initializer_list<std::string> args = {});
// The same with text `id` as the pattern.
std::string text_res_fill(int16_t id, std::initializer_list<std::string> args = {});
