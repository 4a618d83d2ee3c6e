// The field parser that every annotation kind but the hotspot hands out for the markup: it
// reads and writes exactly the fields of its map (its hooks do nothing).
#pragma once

#include "xml/xom_parser.h"

class maml_parser : public xom_parser {
public:
    explicit maml_parser(const xom_field_map& map) : xom_parser(map) {}
};
