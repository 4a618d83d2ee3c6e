// Factories of the value converters for the field maps: the field's address only chooses
// the converter's type; the offset locates the field. xom_conv_fd, xom_conv_str and
// xom_conv_bs64 are built directly with new.
#pragma once

#include "xml/xom_conv_bool.h"
#include "xml/xom_conv_enum.h"
#include "xml/xom_conv_generic.h"

template <class T>
xom_conv_generic<T>* xom_make_conv(T*, int32_t offset)
{
    return new xom_conv_generic<T>(offset);
}

template <class T>
xom_conv_enum<T>* xom_make_conv(T*, int32_t offset, const xom_name_table<T>& names)
{
    return new xom_conv_enum<T>(offset, names);
}

inline xom_conv_bool<unsigned char>* xom_make_conv(unsigned char*, int32_t offset, const kx_string& true_text,
                                                   const kx_string& false_text)
{
    return new xom_conv_bool<unsigned char>(offset, true_text, false_text);
}
