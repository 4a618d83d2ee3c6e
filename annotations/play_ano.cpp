/*
 * Implements a kind that has no data beyond its base: the markup carries the inherited label and
 * time, and load_hook passes the annotation to the sink under the play event type.
 */
#include "annotations/play_ano.h"

#include "annotations/ano_table_sink.h"
#include "annotations/maml_field.h"
#include "annotations/maml_parser.h"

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

xom_parser* play_ano::get_parser(uint32_t format)
{
    return maml_field_parser<maml_parser>(format, [this](xom_field_map& map) {
        maml_field_add(map, "label<", this, &label);
        maml_field_add(map, "time<", this, &time);
    });
}

int32_t play_ano::load_hook(ano_table_sink& sink)
{
    return sink.add(event_type_play, *this);
}
