/*
 * Converts single colours through the same kind of term tables as the row loops. set_types must
 * succeed before convert gives meaningful results, since it fills the tables and limits that
 * convert only reads.
 */
#include "filters/color_xformer.h"

#include "base/video_exception.h"
#include "filters/color_converter_filter.h"
#include "framework/frame_format.h"

void color_xformer::set_types(uint32_t destination, uint32_t source)
{
    destination_type = destination;
    source_type = source;
    // The lookup goes from source to destination category, the reverse of this method's parameter
    // order.
    const auto* matrix =
        color_converter_filter::find_matrix(frame_format::get_category(source), frame_format::get_category(destination));
    if (!matrix)
        throw video_exception(-50, -1,
                              kx_exception_message("color_xformer::set_types: no conversion from '%s' to '%s'",
                                                   frame_format::code_text(source).c_str(),
                                                   frame_format::code_text(destination).c_str()),
                              "color_xformer", __LINE__);
    color_converter_filter::fill_tables(*matrix, term_table, channel_bias, channel_low, channel_high);
}

uint8_t color_xformer::convert(int32_t o, uint8_t a, uint8_t b, uint8_t c) const
{
    // The caller must keep o within 0 to 2; a, b and c, being bytes, always fit the 256-entry
    // tables.
    int32_t acc = channel_bias[o] + term_table[o][0][a] + term_table[o][1][b] + term_table[o][2][c];
    acc = acc < channel_low[o] ? channel_low[o] : acc > channel_high[o] ? channel_high[o] : acc;
    return static_cast<uint8_t>(acc >> 10);
}
