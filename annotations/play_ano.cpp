#include "annotations/play_ano.h"

kx_string play_ano::get_type_name() const
{
    return "play";
}

int32_t play_ano::get_kind() const
{
    return 9;
}

media_ano* play_ano::clone() const
{
    return new play_ano(*this);
}
