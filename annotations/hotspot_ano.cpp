#include "annotations/hotspot_ano.h"

#include "annotations/ano_table_sink.h"
#include "annotations/hotspot_parser.h"
#include "annotations/hotspot_rect.h"
#include "annotations/maml_field.h"

#include <memory>

hotspot_ano::hotspot_ano() : shape(new hotspot_rect)
{
}

hotspot_ano::hotspot_ano(int32_t time_value, int32_t time_scale, int32_t stop_value,
                         int32_t stop_scale, int16_t layer, const maml& actions,
                         hotspot_shape* shape, hotspot_shape* end_shape, const kx_string& label)
    : media_ano(time_value, time_scale, label), stop(stop_value, stop_scale), layer(layer)
{
    std::unique_ptr<hotspot_shape> start_owned(shape), end_owned(end_shape);
    children.copy_from(actions);
    this->shape = start_owned.release();
    this->end_shape = end_owned.release();
}

hotspot_ano::~hotspot_ano()
{
    delete shape;
    delete end_shape;
    children.clear();
}

kx_string hotspot_ano::get_type_name() const
{
    return "hotspot";
}

int32_t hotspot_ano::get_kind() const
{
    return 2;
}

// The label in quotes, or with no label the number of actions: "3 actions:".
kx_string hotspot_ano::describe() const
{
    if (!label.empty())
        return media_ano::describe();
    kx_string text;
    text.format(64, "%d actions:", static_cast<int>(children.size()));
    return text;
}

// Built without shapes so that copy_from has nothing to overwrite: the clone starts with
// display flag 0 and effective duration {0, 600} whatever the source holds.
media_ano* hotspot_ano::clone() const
{
    maml none;
    auto copy = std::make_unique<hotspot_ano>(time.value, time.scale, 0, 600, 0, none, nullptr,
                                              nullptr, label);
    copy->copy_from(*this);
    return copy.release();
}

// The stop and every action follow the hotspot to the new scale.
void hotspot_ano::rescale(int32_t new_scale)
{
    media_ano::rescale(new_scale);
    stop.value = rtn_time::rescale_value(stop.value, stop.scale, new_scale);
    stop.scale = new_scale;
    for (uint32_t i = 0; i < children.size(); ++i)
        children[i]->rescale(new_scale);
}

// The stop moves by the same amount as the time, so the hotspot keeps its duration.
void hotspot_ano::set_time(int32_t value, int32_t scale)
{
    rtn_time delta = rtn_time(value, scale) - time;
    stop = stop + delta;
    media_ano::set_time(value, scale);
}

void hotspot_ano::set_shape(hotspot_shape* s)
{
    if (shape != s)
        delete shape;
    shape = s;
}

void hotspot_ano::set_end_shape(hotspot_shape* s)
{
    if (end_shape != s)
        delete end_shape;
    end_shape = s;
}

// Shapes go through set_shape, so a shape held before (such as the default rectangle) is
// deleted rather than leaked.
maml& hotspot_ano::copy_from(const hotspot_ano& other)
{
    stop = other.stop;
    layer = other.layer;
    set_shape(other.shape ? other.shape->clone() : nullptr);
    set_end_shape(other.end_shape ? other.end_shape->clone() : nullptr);
    if (&other.children != &children) {
        children.clear();
        children.copy_from(other.children);
    }
    return children;
}

// The hotspot's parser also carries its actions and shapes through its hooks.
xom_parser* hotspot_ano::get_parser(uint32_t format)
{
    return maml_field_parser<hotspot_parser>(format, [this](xom_field_map& map) {
        maml_field_add(map, "time<", this, &time);
        maml_field_add(map, "stop<", this, &stop);
        maml_field_add(map, "layer<", this, &layer);
        maml_field_add(map, "label<", this, &label);
    });
}

// The hotspot's record comes first, its actions' records right after it.
int32_t hotspot_ano::load_hook(ano_table_sink& sink)
{
    if (int32_t result = sink.add(event_type_hotspot, *this))
        return result;
    ano_table_sink::action_scope actions(sink);
    for (uint32_t i = 0; i < children.size(); ++i)
        if (int32_t result = children[i]->load_hook(sink))
            return result;
    return 0;
}
