#include "annotations/out_point_ano.h"

#include "annotations/maml_field.h"
#include "annotations/maml_parser.h"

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

// Only the time travels in the markup: the label is neither written nor read.
xom_parser* out_point_ano::get_parser(uint32_t format)
{
    return maml_field_parser<maml_parser>(format, [this](xom_field_map& map) {
        maml_field_add(map, "time<", this, &time);
    });
}
