// One mapped field of a record: a value (kind 0) or an array of values (kind 2) through a
// converter, or a sub-record (kind 1) or an array of sub-records (kind 3) through the
// parser of the sub-record. A field does not own its target; the xom_parser holding the map
// does.
#pragma once

#include "base/kx_string.h"

#include <cstdint>
#include <map>

class xom_conv;
class xom_parser;

enum : uint8_t {
    xom_kind_value = 0,
    xom_kind_object = 1,
    xom_kind_value_array = 2,
    xom_kind_object_array = 3,
};

class xom_field {
public:
    xom_field() = default;
    // A value field; the offset repeats the converter's own and does not locate the value.
    xom_field(int32_t offset, xom_conv* conv);
    // A value array: `count` elements `stride` bytes apart, each the text of one item tag.
    xom_field(int32_t offset, int32_t count, int32_t stride, const kx_string& item_name, xom_conv* conv);

    int32_t offset = 0;
    int32_t count = 0;
    int32_t stride = 0;
    kx_string item_name;
    uint8_t kind = xom_kind_value;
    union {
        xom_conv* conv;          // kinds 0 and 2
        xom_parser* sub_parser;  // kinds 1 and 3
    } target = {nullptr};
};

// Key path to field, keys ordered byte by byte as unsigned values ("A" before "a", a key
// before every longer key it begins).
using xom_field_map = std::map<kx_string, xom_field>;
