/*
 * Overrides clone as well as the kind, since the inherited clone would return a plain rectangle.
 */
#include "annotations/hotspot_oval.h"

int32_t hotspot_ano::hotspot_oval::get_kind() const
{
    return 1;
}

hotspot_ano::hotspot_shape* hotspot_ano::hotspot_oval::clone() const
{
    return new hotspot_oval(*this);
}
