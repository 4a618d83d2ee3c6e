/*
 * Keeps a span's stop in step with its time, whether the span is moved or rescaled, and holds its
 * text. It has no load hook of its own.
 */
#include "annotations/local_insert_ano.h"

#include "annotations/maml_field.h"
#include "annotations/maml_parser.h"

local_insert_ano::local_insert_ano(int32_t time_value, int32_t time_scale, int32_t stop_value,
                                   int32_t stop_scale, const kx_string& text, const kx_string& label)
    : media_ano(time_value, time_scale, label), stop(stop_value, stop_scale), text(text)
{
}

kx_string local_insert_ano::get_type_name() const
{
    return "local_insert";
}

int32_t local_insert_ano::get_kind() const
{
    // Slot 5 of maml's element_names is null, which is why the writer falls back to the unknown
    // element name.
    return 5;
}

media_ano* local_insert_ano::clone() const
{
    return new local_insert_ano(*this);
}

void local_insert_ano::rescale(int32_t new_scale)
{
    media_ano::rescale(new_scale);
    // The base call knows nothing of the stop; without this line it would stay in the old scale.
    stop = rtn_time(rtn_time::rescale_value(stop.value, stop.scale, new_scale), new_scale);
}

// The stop moves by the same amount as the time, so the span keeps its length.
void local_insert_ano::set_time(int32_t value, int32_t scale)
{
    // Must be taken before the base call overwrites time. Moving a span of 600 to 1800 to start at
    // 1200, all at scale 600, gives a delta of 600 and a stop of 2400.
    rtn_time delta = rtn_time(value, scale) - time;
    rtn_time moved = stop + delta;
    set_stop(moved.value, moved.scale);
    media_ano::set_time(value, scale);
}

void local_insert_ano::set_text(const kx_string& new_text)
{
    if (&new_text != &text)
        text = new_text;
}

xom_parser* local_insert_ano::get_parser(uint32_t format)
{
    // Used by maml::write only; maml::read creates no object for this kind.
    return maml_field_parser<maml_parser>(format, [this](xom_field_map& map) {
        maml_field_add(map, "&", this, &text);
        maml_field_add(map, "time<", this, &time);
        maml_field_add(map, "stop<", this, &stop);
        maml_field_add(map, "label<", this, &label);
    });
}
