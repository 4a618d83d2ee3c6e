// A geometry carrying the identity of its format; the RGB format hands one to the registry as
// its prototype at start-up.
#pragma once

#include "framework/base_frame_echo.h"
#include "framework/space_frame_info.h"

class rgb_frame_info : public space_frame_info {
public:
    rgb_frame_info(const space_frame_info& geometry, const base_frame_echo& echo)
        : space_frame_info(geometry), echo(echo)
    {
    }

    virtual const base_frame_echo& get_echo() const { return echo; }
    // Width, height and the two multiples.
    virtual base_frame_info get_base_info() const { return base_frame_info(*this); }

private:
    base_frame_echo echo;
};
