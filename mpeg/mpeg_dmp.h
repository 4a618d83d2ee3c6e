// The hardware MPEG encoder bridge: the outside library is looked for at start-up, reported
// in the system information and sent its close command at exit, but never encodes: every
// question whether it can encode answers no. The library's path is the registry value
// "Library" of "Software\Zentrel\HardwareMPEG" (none by default).
#pragma once

#include <cstddef>
#include <cstdint>

int16_t mpeg_dmp_init();
bool mpeg_dmp_can_encode(uint8_t selector);
// Appends the hardware encoder's line to the text.
void mpeg_dmp_system_info(char* text, size_t capacity);
int32_t mpeg_dmp_shutdown();
// Tests: the library is forgotten (released, not attempted).
void mpeg_dmp_reset();
