/*
 * Implements a kind that adds no data to its base: cloning, the markup and the event record all
 * work on the inherited members, and the markup carries just time and label.
 */
#include "annotations/marker_ano.h"

#include "annotations/ano_table_sink.h"
#include "annotations/maml_field.h"
#include "annotations/maml_parser.h"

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

xom_parser* marker_ano::get_parser(uint32_t format)
{
    return maml_field_parser<maml_parser>(format, [this](xom_field_map& map) {
        maml_field_add(map, "time<", this, &time);
        maml_field_add(map, "label<", this, &label);
    });
}

int32_t marker_ano::load_hook(ano_table_sink& sink)
{
    return sink.add(event_type_marker, *this);
}
