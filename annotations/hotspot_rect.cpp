/*
 * Kind 0 makes the hotspot parser name the shape's attribute "rectangle".
 */
#include "annotations/hotspot_rect.h"

int32_t hotspot_ano::hotspot_rect::get_kind() const
{
    return 0;
}

hotspot_ano::hotspot_shape* hotspot_ano::hotspot_rect::clone() const
{
    return new hotspot_rect(*this);
}
