// What the program's start-up installs of the DirectShow sources: the file mapper's maker for
// the DirectShow source kind, the reading method's name for the source adapter and the view of
// a composite whose video is a DirectShow source.
#pragma once

#include "platform/toolbox/tb_files.h"

#include <cstdint>
#include <vector>

class kx_source;
class media_view;

// A new ds_file_source for the file (the file mapper's maker for source kind 0).
kx_source* ds_make_file_source(const tb_fsspec& file_spec, std::vector<kx_source*>& children);
// The number of the reading method's name (26003) for a ds_file_source, 0 for other sources.
int16_t ds_reader_text(kx_source* source);
// A new ds_media_view of the whole composite when its video child is a ds_file_source; null
// otherwise (the composite's view maker).
media_view* ds_make_composite_view(kx_source* child, kx_source* composite);
