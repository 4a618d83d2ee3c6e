// What the program's start-up installs of the DirectShow sources: the file mapper's maker for
// the DirectShow source kind and the reading method's name for the source adapter.
#pragma once

#include "platform/toolbox/tb_files.h"

#include <cstdint>
#include <vector>

class kx_source;

// A new ds_file_source for the file (the file mapper's maker for source kind 0).
kx_source* ds_make_file_source(const tb_fsspec& file_spec, std::vector<kx_source*>& children);
// The number of the reading method's name (26003) for a ds_file_source, 0 for other sources.
int16_t ds_reader_text(kx_source* source);
