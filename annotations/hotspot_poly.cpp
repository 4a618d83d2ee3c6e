/*
 * Kind 2 makes the hotspot parser write the shape as point pairs.
 */
#include "annotations/hotspot_poly.h"

int32_t hotspot_ano::hotspot_poly::get_kind() const
{
    return 2;
}

hotspot_ano::hotspot_shape* hotspot_ano::hotspot_poly::clone() const
{
    return new hotspot_poly(*this);
}
