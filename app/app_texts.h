// Numbered texts of the application's resource file, as the shell's reports use them.
#pragma once

#include <cstdint>

// Text `id` into the caller's 256-byte buffer (empty when missing); returns the buffer.
char* app_text_into(char* buffer, int16_t id);
