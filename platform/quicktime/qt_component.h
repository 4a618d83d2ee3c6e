// Components: the image decompressors (type 'imdc', one per compression type FFmpeg can
// decode), the sound movie exporter (type 'spit', subtype 'snd '), and the dispatcher that
// passes numbered requests to an open component.
#pragma once

#include "platform/quicktime/qt_types.h"

#include <cstdint>

struct qt_component_rec;
using qt_component_instance = qt_component_rec*;

inline constexpr tb_ostype qt_decompressor_type = tb_fourcc("imdc");
inline constexpr tb_ostype qt_movie_export_type = tb_fourcc("spit");
inline constexpr tb_ostype qt_movie_import_type = tb_fourcc("eat ");

// Whether a component of the type, subtype and maker (0: any) is installed.
bool qt_find_component(tb_ostype type, tb_ostype subtype, tb_ostype manufacturer);
// Opens one; -2003 when none is installed.
int16_t qt_open_component(tb_ostype type, tb_ostype subtype, tb_ostype manufacturer, qt_component_instance* out);
void qt_close_component(qt_component_instance instance);
tb_ostype qt_component_subtype(qt_component_instance instance);

// One request with a single four-byte parameter; the component's 32-bit result. Requests
// a component does not answer give -32766 (bad selector); a null instance gives -50.
int32_t qt_call_component(qt_component_instance instance, int16_t request, void* parameter);
