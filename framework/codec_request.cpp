/*
 * Forwards requests 210 and 211 to a component instance and returns its result unchanged.
 */
#include "framework/codec_request.h"

int32_t codec_request_210(qt_component_instance instance, void* parameters)
{
    return qt_call_component(instance, 210, parameters);
}

int32_t codec_request_211(qt_component_instance instance, void* parameters)
{
    return qt_call_component(instance, 211, parameters);
}
