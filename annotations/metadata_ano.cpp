/*
 * Implements a kind that carries a type word, a value text and a duration besides the base's
 * members. Its markup spreads these over the element's text and four attributes. It keeps the
 * base's load_hook, so it adds no record to the event table.
 */
#include "annotations/metadata_ano.h"

#include "annotations/maml_field.h"
#include "annotations/maml_parser.h"

metadata_ano::metadata_ano(int32_t time_value, int32_t time_scale, const kx_string& type,
                           const kx_string& text, const kx_string& label, int32_t duration_value,
                           int32_t duration_scale)
    : media_ano(time_value, time_scale, label), text(text), duration(duration_value, duration_scale),
      type(type)
{
}

kx_string metadata_ano::get_type_name() const
{
    return "metadata";
}

int32_t metadata_ano::get_kind() const
{
    return 13;
}

media_ano* metadata_ano::clone() const
{
    return new metadata_ano(*this);
}

void metadata_ano::rescale(int32_t new_scale)
{
    // The base converts its own two times; the duration is known only here and must follow to the
    // same scale. A duration of 300 at 600 becomes 500 at 1000.
    media_ano::rescale(new_scale);
    duration = rtn_time(rtn_time::rescale_value(duration.value, duration.scale, new_scale), new_scale);
}

void metadata_ano::set_text(const kx_string& new_text)
{
    if (&new_text != &text)
        text = new_text;
}

xom_parser* metadata_ano::get_parser(uint32_t format)
{
    return maml_field_parser<maml_parser>(format, [this](xom_field_map& map) {
        maml_field_add(map, "&", this, &text);
        maml_field_add(map, "type<", this, &type);
        maml_field_add(map, "time<", this, &time);
        maml_field_add(map, "duration<", this, &duration);
        maml_field_add(map, "label<", this, &label);
    });
}
