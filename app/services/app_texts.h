// Numbered texts of the application's resource file, as the shell's reports use them.
#pragma once

#include <cstdint>
#include <string>

// Text `id` into the caller's 256-byte buffer (empty when missing); returns the buffer.
char* app_text_into(char* buffer, int16_t id);

// The bytes of resource `type` `id` of the application's resource file, read without changing
// the current resource file; false when there is none.
bool app_resource_bytes(uint32_t type, int16_t id, std::string* bytes);
// The same resource as text: up to its zero byte.
bool app_resource_text(uint32_t type, int16_t id, std::string* text);
