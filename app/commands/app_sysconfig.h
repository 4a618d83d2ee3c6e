// The system configuration report a user sends to technical support: the date, the build,
// this machine's processor, memory and system, the versions of the libraries the program
// encodes with, and every codec and export component it found at start-up. Lines end with
// CR LF; the report is written through a work file renamed over the chosen file.
#pragma once

#include <cstdint>
#include <string>

// The menu command (40081): asks where to save it ("System Config Info.txt") and writes it.
void sys_config_save();
// The whole report.
std::string sys_config_text();
// Writes `text` to `path` through a work file beside it: 0, or the report of the failure
// (messages 1401 to 1404) has been made and its code is returned.
int16_t sys_config_write(const std::string& path, const std::string& text);

// The processor line's text for an id, MMX support and a processor count (without CR LF).
std::string sys_config_processor_line(int32_t id, bool mmx, int32_t processors);
// A component version as "major.minor" (high and low 16 bits).
std::string format_version_fixed(uint32_t version);
