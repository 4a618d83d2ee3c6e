/*
 * Implements a timed caption on top of media_ano: get_parser ties the text, time, duration and
 * label to their markup fields, and load_hook passes the object to a sink as a caption event.
 */
#include "annotations/text_ano.h"

#include "annotations/ano_table_sink.h"
#include "annotations/maml_field.h"
#include "annotations/maml_parser.h"

text_ano::text_ano(int32_t time_value, int32_t time_scale, const kx_string& text, const kx_string& label)
    : media_ano(time_value, time_scale, label), text(text)
{
}

kx_string text_ano::get_type_name() const
{
    return "display text";
}

int32_t text_ano::get_kind() const
{
    return 12;
}

// The caption alone: no label, no quotes.
kx_string text_ano::describe() const
{
    return text;
}

media_ano* text_ano::clone() const
{
    return new text_ano(*this);
}

// The duration follows the time to the new scale, so both stay in the same units.
void text_ano::rescale(int32_t new_scale)
{
    media_ano::rescale(new_scale);
    // The old scale is read from the duration itself, since set_duration can give it one that
    // differs from the time's.
    duration = rtn_time(rtn_time::rescale_value(duration.value, duration.scale, new_scale), new_scale);
}

void text_ano::set_text(const kx_string& new_text)
{
    if (&new_text != &text)
        text = new_text;
}

xom_parser* text_ano::get_parser(uint32_t format)
{
    // The lambda captures this and passes member addresses, so the object must outlive any run of
    // it.
    return maml_field_parser<maml_parser>(format, [this](xom_field_map& map) {
        maml_field_add(map, "&", this, &text);
        maml_field_add(map, "time<", this, &time);
        maml_field_add(map, "duration<", this, &duration);
        maml_field_add(map, "label<", this, &label);
    });
}

int32_t text_ano::load_hook(ano_table_sink& sink)
{
    return sink.add(event_type_caption, *this);
}
