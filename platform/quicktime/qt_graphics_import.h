// Graphics importers: whether a file is a still image that an importer reads.
#pragma once

#include <cstdint>

// 0 when an importer reads the file as a still picture, -2003 when none handles it, -43 when
// the file does not exist or cannot be read.
int16_t qt_get_graphics_importer_for_file(const char* path);
