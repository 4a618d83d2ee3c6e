/*
 * Defines an annotation with no fields of its own: only time and label are mapped to markup, and
 * the load hook adds it to the event table as a key frame.
 */
#include "annotations/keyframe_ano.h"

#include "annotations/ano_table_sink.h"
#include "annotations/maml_field.h"
#include "annotations/maml_parser.h"

kx_string keyframe_ano::get_type_name() const
{
    return "keyframe";
}

int32_t keyframe_ano::get_kind() const
{
    // Must stay the index of "keyframe" in maml's element_names.
    return 4;
}

media_ano* keyframe_ano::clone() const
{
    return new keyframe_ano(*this);
}

xom_parser* keyframe_ano::get_parser(uint32_t format)
{
    return maml_field_parser<maml_parser>(format, [this](xom_field_map& map) {
        maml_field_add(map, "time<", this, &time);
        maml_field_add(map, "label<", this, &label);
    });
}

int32_t keyframe_ano::load_hook(ano_table_sink& sink)
{
    return sink.add(event_type_key_frame, *this);
}
