// A kx_exception of the video family; catch sites tell the family by type.
#pragma once

#include "base/kx_exception.h"

class video_exception : public kx_exception {
public:
    using kx_exception::kx_exception;
};
