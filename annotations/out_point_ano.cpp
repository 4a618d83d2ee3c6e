#include "annotations/out_point_ano.h"

kx_string out_point_ano::get_type_name() const
{
    return "out_point";
}

int32_t out_point_ano::get_kind() const
{
    return 7;
}

media_ano* out_point_ano::clone() const
{
    return new out_point_ano(*this);
}
