// Writes a small text file in one piece, replacing a file of that name: what reference files
// and link pages are written with.
#pragma once

#include <cstdint>
#include <string>

enum class file_replace_result { done, not_created, not_written };

// On failure `code` gets the platform's error code (-34 disk full, -54 no permission, -120
// no such folder, -36 otherwise); a file that could not be written whole is removed.
file_replace_result file_replace_text(const std::string& path, const std::string& text, int16_t* code);
