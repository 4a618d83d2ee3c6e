/*
 * Holds the state and default behaviour the annotation kinds share: a time, a label, a flag and an
 * effective duration. The defaults add nothing to the event table and offer no markup fields, so a
 * kind overrides the hooks it needs. A kind with further times must also extend rescale, which
 * converts just the two held here.
 */
#include "annotations/media_ano.h"

#include "annotations/maml_parser.h"
#include "base/kx_require.h"

media_ano::media_ano() = default;

media_ano::media_ano(int32_t time_value, int32_t time_scale, const kx_string& label)
    : time(time_value, time_scale), label(label)
{
}

media_ano::media_ano(const media_ano& other)
    : time(other.time), label(other.label), display_flag(other.display_flag),
      effective_duration(other.effective_duration)
{
}

media_ano::~media_ano() = default;

int32_t media_ano::load_hook(ano_table_sink&)
{
    return 0;
}

// The label between double quotes, unchanged.
kx_string media_ano::describe() const
{
    kx_string text("\"");
    text.insert(label, text.length());
    text += "\"";
    return text;
}

// Both times go to the new scale by the rounding rule, even when they already have it.
void media_ano::rescale(int32_t new_scale)
{
    KX_REQUIRE(new_scale, "media_ano");
    // The value is converted while the old scale is still stored; setting the scale first would
    // lose the divisor. One tick at 600 taken to 1000 gives (1000 * 1 + 300) / 600 = 2.
    time.value = rtn_time::rescale_value(time.value, time.scale, new_scale);
    time.scale = new_scale;
    effective_duration.value =
        rtn_time::rescale_value(effective_duration.value, effective_duration.scale, new_scale);
    effective_duration.scale = new_scale;
}

media_ano::rtn_time& media_ano::get_time()
{
    return time;
}

void media_ano::set_time(int32_t value, int32_t scale)
{
    // Value and scale are replaced together without conversion, unlike rescale, which keeps the
    // moment.
    time = rtn_time(value, scale);
}

kx_string& media_ano::get_label()
{
    return label;
}

kx_string& media_ano::set_label(const kx_string& new_label)
{
    if (&new_label != &label)
        label = new_label;
    return label;
}

int32_t& media_ano::get_flag()
{
    return display_flag;
}

void media_ano::set_flag(int32_t value)
{
    display_flag = value;
}

media_ano::rtn_time& media_ano::get_effective_duration()
{
    return effective_duration;
}

void media_ano::set_effective_duration(int32_t value, int32_t scale)
{
    effective_duration = rtn_time(value, scale);
}

xom_parser* media_ano::get_parser(uint32_t format)
{
    if (format == maml_format)
        kx_require_failed("0", "media_ano", __LINE__);
    return new maml_parser(xom_field_map());
}
