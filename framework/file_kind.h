// One kind of file the file mapper knows: an extension (dot included, compared without regard
// to letter case), the kind's name and the source kind that reads it.
#pragma once

#include "base/kx_string.h"

#include <cstdint>

// Source kinds: which source class make_source creates.
enum : uint8_t {
    source_kind_directshow = 0,
    source_kind_mpeg = 1,
    source_kind_quicktime = 2,
    source_kind_composite = 5,
    source_kind_still = 6,
};

struct file_kind {
    kx_string extension;
    kx_string kind_name;
    uint8_t source_kind = source_kind_quicktime;
    // 1 for the plain AVI and WAVE kinds; it only takes part in add_kind's duplicate test.
    uint8_t flag = 0;
};
