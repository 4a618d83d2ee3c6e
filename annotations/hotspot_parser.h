// The hotspot's field parser: besides the mapped attributes it writes and reads, through its
// hooks, the hotspot's actions (nested annotation elements) and its start and end shapes
// (the attributes rectangle, oval or polygon and their end_ forms).
#pragma once

#include "xml/xom_parser.h"

class hotspot_parser : public xom_parser {
public:
    explicit hotspot_parser(const xom_field_map& map) : xom_parser(map) {}

    // Reads the actions (display flag 2, the hotspot 1), then both shapes.
    void read_hook(xml_tag* tag, void* record, int depth, kx_string& prefix) override;
    // Writes the actions as child elements, then the start and end shape attributes.
    void write_hook(xml_tag* tag, const void* record, int mode, int depth, kx_string& prefix) override;
};
