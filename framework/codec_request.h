// The two requests the QuickTime video reader makes of a codec component it opens for DV
// material: each passes one parameter record and returns the component's result (0 success).
#pragma once

#include "platform/quicktime/qt_component.h"

#include <cstdint>

int32_t codec_request_210(qt_component_instance instance, void* parameters);
int32_t codec_request_211(qt_component_instance instance, void* parameters);
