/*
 * Saves the two reader options as text and reads them back in the same order.
 */
#include "framework/vid_rdr_cfg.h"

int32_t vid_rdr_cfg::write(std::ostream& stream) const
{
    stream << ' ' << option1 << ' ' << option2 << ' ';
    return 16;
}

int32_t vid_rdr_cfg::read(std::istream& stream)
{
    kx_config_read(stream, option1);
    kx_config_read(stream, option2);
    return 16;
}
