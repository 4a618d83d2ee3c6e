/*
 * Builds the two kinds of field that go through a converter, setting kind to match the union
 * member stored in target.
 */
#include "xml/xom_field.h"

xom_field::xom_field(int32_t offset, xom_conv* conv) : offset(offset), kind(xom_kind_value)
{
    target.conv = conv;
}

xom_field::xom_field(int32_t offset, int32_t count, int32_t stride, const kx_string& item_name, xom_conv* conv)
    : offset(offset), count(count), stride(stride), item_name(item_name), kind(xom_kind_value_array)
{
    target.conv = conv;
}
