#include "platform/quicktime/qt_effects.h"

#include "platform/quicktime/qt_types.h"

namespace {

int16_t no_effect(uint32_t, qt_effect_description*)
{
    return qt_err_no_codec;
}

int16_t no_sequence(const qt_effect_description&, const uint8_t*, int32_t, qt_gworld, int16_t, int32_t*)
{
    return qt_err_no_codec;
}

int16_t no_source(int32_t, qt_gworld, int32_t*)
{
    return qt_err_no_codec;
}

int16_t no_frame(int32_t, int32_t, const uint8_t*, int32_t, int64_t, int32_t)
{
    return qt_err_no_codec;
}

void no_end(int32_t) {}

const qt_effects_ops own_ops = {no_effect, no_sequence, no_source, no_frame, no_end};
const qt_effects_ops* current_ops = &own_ops;

std::vector<qt_effect_component>& registered()
{
    static std::vector<qt_effect_component> list;
    return list;
}

}  // namespace

const qt_effects_ops& qt_effects()
{
    return *current_ops;
}

void qt_effects_set(const qt_effects_ops* stand_in)
{
    current_ops = stand_in ? stand_in : &own_ops;
}

const std::vector<qt_effect_component>& qt_effect_components()
{
    return registered();
}

void qt_effect_register(const qt_effect_component& component)
{
    registered().push_back(component);
}

void qt_effect_unregister_all()
{
    registered().clear();
}
