// Building the markup field maps of the annotation kinds. A converter is bound to its member
// by the member's distance from the annotation's base, so one map serves every annotation of
// the kind. Keys are "name<" for an attribute of the annotation's element and "&" for its text.
#pragma once

#include "annotations/media_ano.h"
#include "xml/xom_field.h"
#include "xml/xom_parser.h"

#include <memory>

void maml_field_add(xom_field_map& map, const char* key, const media_ano* owner, const kx_string* member);
void maml_field_add(xom_field_map& map, const char* key, const media_ano* owner, const media_ano::rtn_time* member);
void maml_field_add(xom_field_map& map, const char* key, const media_ano* owner, const int16_t* member);

// Deletes the converters of a map that no parser has taken over.
void maml_field_discard(xom_field_map& map);

// A new parser of class P over the fields that `fill` adds for the markup format; any other
// format gives a parser with no fields. Converters made before a failure are not leaked.
template <class P, class F>
xom_parser* maml_field_parser(uint32_t format, F fill)
{
    xom_field_map map;
    try {
        if (format == maml_format)
            fill(map);
        return new P(map);
    } catch (...) {
        maml_field_discard(map);
        throw;
    }
}
