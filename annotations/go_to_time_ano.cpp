/*
 * Carries a jump's destination beside the annotation's own time, through markup, cloning,
 * rescaling and the event table load.
 */
#include "annotations/go_to_time_ano.h"

#include "annotations/ano_table_sink.h"
#include "annotations/maml_field.h"
#include "annotations/maml_parser.h"
#include "base/format.h"

go_to_time_ano::go_to_time_ano(int32_t time_value, int32_t time_scale, int32_t destination_value,
                               int32_t destination_scale, const kx_string& label)
    : media_ano(time_value, time_scale, label), destination(destination_value, destination_scale)
{
}

kx_string go_to_time_ano::get_type_name() const
{
    return "go_to_time";
}

int32_t go_to_time_ano::get_kind() const
{
    return 1;
}

// The destination as a time code with placeholders for zero hours and minutes: "--:01:30.000".
kx_string go_to_time_ano::describe() const
{
    // A destination of 54000 at scale 600 is 90 seconds, the 1:30 in the example above.
    char buffer[256];
    format_timecode_secs(destination.value, destination.scale, buffer, 1);
    return buffer;
}

media_ano* go_to_time_ano::clone() const
{
    return new go_to_time_ano(*this);
}

// A hotspot rescales its actions through this override, so a jump nested in one has its
// destination converted too.
void go_to_time_ano::rescale(int32_t new_scale)
{
    media_ano::rescale(new_scale);
    // Value and scale are replaced together, the value being converted from the old scale first:
    // 900 at 600 becomes 1500 at 1000.
    destination = rtn_time(rtn_time::rescale_value(destination.value, destination.scale, new_scale), new_scale);
}

xom_parser* go_to_time_ano::get_parser(uint32_t format)
{
    return maml_field_parser<maml_parser>(format, [this](xom_field_map& map) {
        maml_field_add(map, "time<", this, &time);
        maml_field_add(map, "destination<", this, &destination);
        maml_field_add(map, "label<", this, &label);
    });
}

int32_t go_to_time_ano::load_hook(ano_table_sink& sink)
{
    // A nonzero result goes back to the caller; a hotspot loading its actions stops there.
    return sink.add(event_type_go_to_time, *this);
}
