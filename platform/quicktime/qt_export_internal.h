// The record behind a component instance, and the exporter state it may carry. Only the
// QuickTime layer's own sources include this.
#pragma once

#include "platform/quicktime/qt_export.h"

struct qt_exporter;

struct qt_component_rec {
    tb_ostype type;
    tb_ostype subtype;
    tb_ostype manufacturer;
    qt_exporter* exporter = nullptr;  // movie exporters only
};

// The first registered exporter of the subtype and maker (maker 0: any); 0 when none.
qt_component_id qt_exporter_find(tb_ostype subtype, tb_ostype manufacturer);
void qt_exporter_release(qt_exporter* exporter);
