/*
 * Supplies the pause kind's name, kind code and copy operation.
 */
#include "annotations/pause_ano.h"

kx_string pause_ano::get_type_name() const
{
    return "pause";
}

int32_t pause_ano::get_kind() const
{
    return 8;
}

media_ano* pause_ano::clone() const
{
    return new pause_ano(*this);
}
