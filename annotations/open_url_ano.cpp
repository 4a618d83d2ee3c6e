/*
 * Implements a kind that holds an address, a target and a duration of its own. The markup reads
 * and writes these with the time and label, while the event table receives the whole annotation
 * through the sink.
 */
#include "annotations/open_url_ano.h"

#include "annotations/ano_table_sink.h"
#include "annotations/maml_field.h"
#include "annotations/maml_parser.h"

// The duration is not a parameter and starts as 0 at scale 600 until set_duration or the markup
// fills it.
open_url_ano::open_url_ano(int32_t time_value, int32_t time_scale, const kx_string& href,
                           const kx_string& target, const kx_string& label)
    : media_ano(time_value, time_scale, label), href(href), target(target)
{
}

kx_string open_url_ano::get_type_name() const
{
    return "open url";
}

int32_t open_url_ano::get_kind() const
{
    return 6;
}

// The address alone, "target= " and the target alone, or both joined by ", ".
kx_string open_url_ano::describe() const
{
    if (!href.empty() && target.empty())
        return href;
    kx_string text;
    // Skipped only when the target stands alone. An address "a.html" with target "top" gives
    // "a.html, target= top"; with both empty the separator is still written, giving ", target= ".
    if (!(href.empty() && !target.empty())) {
        text = href;
        text += ", ";
    }
    text += "target= ";
    text += target;
    return text;
}

media_ano* open_url_ano::clone() const
{
    return new open_url_ano(*this);
}

void open_url_ano::rescale(int32_t new_scale)
{
    media_ano::rescale(new_scale);
    // The old value and scale are read before the new pair is assigned, so both sides of the
    // conversion agree.
    duration = rtn_time(rtn_time::rescale_value(duration.value, duration.scale, new_scale), new_scale);
}

void open_url_ano::set_href(const kx_string& text)
{
    if (&text != &href)
        href = text;
}

void open_url_ano::set_target(const kx_string& text)
{
    if (&text != &target)
        target = text;
}

xom_parser* open_url_ano::get_parser(uint32_t format)
{
    return maml_field_parser<maml_parser>(format, [this](xom_field_map& map) {
        maml_field_add(map, "time<", this, &time);
        maml_field_add(map, "label<", this, &label);
        maml_field_add(map, "href<", this, &href);
        maml_field_add(map, "duration<", this, &duration);
        maml_field_add(map, "target<", this, &target);
    });
}

int32_t open_url_ano::load_hook(ano_table_sink& sink)
{
    return sink.add(event_type_open_url, *this);
}
