#include "annotations/keyframe_ano.h"

kx_string keyframe_ano::get_type_name() const
{
    return "keyframe";
}

int32_t keyframe_ano::get_kind() const
{
    return 4;
}

media_ano* keyframe_ano::clone() const
{
    return new keyframe_ano(*this);
}
