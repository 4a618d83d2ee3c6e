/*
 * Turns an annotation into three display strings: the timecode formatter gives the time, the kind
 * number picks a string list item, and the annotation describes itself.
 */
#include "events/event_list_row.h"

#include "annotations/media_ano.h"
#include "base/format.h"
#include "base/text_res.h"

#include <cstring>

namespace {

constexpr int16_t kind_names = 129;
constexpr int32_t kind_metadata = 13;
// The display flag of an annotation listed as one of a hotspot's actions.
constexpr int32_t flag_action = 2;

void copy_cut(char* out, const char* text)
{
    // strncpy writes no NUL when the text fills the room, so the last byte is set by hand.
    std::strncpy(out, text, text_res_buffer_size - 1);
    out[text_res_buffer_size - 1] = '\0';
}

}  // namespace

int16_t event_list_row_texts(const media_ano* annotation, char* time_text, char* kind_text, char* description)
{
    if (!annotation || !time_text || !kind_text || !description)
        return -1;
    time_text[0] = kind_text[0] = description[0] = '\0';
    const media_ano& a = *annotation;
    if (a.get_kind() != kind_metadata && a.get_flag() != flag_action) {
        char text[format_text_max];
        format_timecode_secs(a.get_time().value, a.get_time().scale, text, 1);
        copy_cut(time_text, text);
    }
    // The item number is the kind plus one: metadata, kind 13, takes item 14.
    text_res_list_item(kind_names, int16_t(a.get_kind() + 1), kind_text);
    copy_cut(description, a.describe().c_str());
    return 0;
}
