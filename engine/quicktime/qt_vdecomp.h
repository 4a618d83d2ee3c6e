// Whether this platform decodes a video compression: the AVI output's finished file is shown in
// the output window only when its codec decodes here.
#pragma once

#include "platform/toolbox/tb_files.h"

#include <cstdint>

// A compression type (a QuickTime type or an AVI stream's handler, any case) with a decoder.
bool qt_vdecomp_check(tb_ostype codec);
// The movie file's first video track decodes here; false for a file that does not open or has
// no video.
bool qt_vdecomp_check_file(const char* path);
