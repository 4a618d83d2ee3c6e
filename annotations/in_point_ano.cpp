/*
 * Identifies in_point annotations by kind 3, their index in maml's element_names.
 */
#include "annotations/in_point_ano.h"

kx_string in_point_ano::get_type_name() const
{
    return "in_point";
}

int32_t in_point_ano::get_kind() const
{
    return 3;
}

media_ano* in_point_ano::clone() const
{
    return new in_point_ano(*this);
}
