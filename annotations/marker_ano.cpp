#include "annotations/marker_ano.h"

kx_string marker_ano::get_type_name() const
{
    return "marker";
}

int32_t marker_ano::get_kind() const
{
    return 14;
}

media_ano* marker_ano::clone() const
{
    return new marker_ano(*this);
}
