/*
 * Supplies the type name "web_poster", kind code 10 and the copy operation.
 */
#include "annotations/poster_frame_ano.h"

kx_string poster_frame_ano::get_type_name() const
{
    return "web_poster";
}

int32_t poster_frame_ano::get_kind() const
{
    return 10;
}

media_ano* poster_frame_ano::clone() const
{
    return new poster_frame_ano(*this);
}
