/*
 * Translates between the preferences record's raw bytes and the typed values of the dialog, with
 * no window involved. Filling and storing go through the same offsets in opposite directions, and
 * a table drives the three server addresses so that filling, checking and storing treat them
 * alike. The check has to come before the store, because the store does not report an address that
 * is too long.
 */
#include "app/windows/prefs/win_prefs.h"

#include <cstring>

namespace {

// A server field's text: the record may come from a file whose field has no terminator.
std::string server_text(const prefs_rec& record, size_t at)
{
    const char* text = record.text(at);
    return std::string(text, strnlen(text, prefs_server_size));
}

struct server_field {
    std::string win_prefs_values::*member;
    size_t at;
    int32_t dialog_item;
};

constexpr server_field server_fields[] = {
    {&win_prefs_values::qt_server, prefs_at_qt_server, 1025},
    {&win_prefs_values::real_server, prefs_at_real_server, 1026},
    {&win_prefs_values::wm_server, prefs_at_wm_server, 1027},
};

}  // namespace

std::string win_prefs_with_slash(const std::string& url)
{
    // The empty test comes first because back() needs at least one character; an empty address
    // therefore becomes "/".
    return url.empty() || url.back() != '/' ? url + '/' : url;
}

win_prefs_values win_prefs_fill(const prefs_rec& record)
{
    win_prefs_values v;
    v.rate_units = record.u8(prefs_at_rate_units);
    v.chime = record.u8(prefs_at_chime) != 0;
    v.append_setting = record.u8(prefs_at_append_setting) != 0;
    v.auto_connect = record.u8(prefs_at_auto_connect) != 0;
    const uint8_t format = record.u8(prefs_at_source_format);
    v.source_format = format >= 1 && format <= 4 ? format : 0;
    v.auto_detect = record.u8(prefs_at_auto_detect) != 0;
    // A stored 1 becomes 2 here and win_prefs_store takes the 1 off again; the byte arithmetic
    // wraps, so a stored 255 becomes 0 and goes back as 255.
    v.decode_method_plus_1 = uint8_t(record.u8(prefs_at_decode_method) + 1);
    for (const server_field& f : server_fields)
        v.*f.member = server_text(record, f.at);
    return v;
}

int32_t win_prefs_check(const win_prefs_values& values)
{
    // The field keeps its terminator: a longer address would be cut into another one.
    for (const server_field& f : server_fields)
        if (win_prefs_with_slash(values.*f.member).size() >= prefs_server_size)
            return f.dialog_item;
    return 0;
}

void win_prefs_store(const win_prefs_values& v, prefs_rec* record)
{
    record->set_u8(prefs_at_rate_units, v.rate_units);
    record->set_u8(prefs_at_chime, v.chime ? 1 : 0);
    record->set_u8(prefs_at_append_setting, v.append_setting ? 1 : 0);
    record->set_u8(prefs_at_auto_connect, v.auto_connect ? 1 : 0);
    // A 0 from win_prefs_fill, which marks an unknown stored format, is written as 1 if nothing
    // else was chosen.
    record->set_u8(prefs_at_source_format, v.source_format >= 1 && v.source_format <= 4 ? v.source_format : 1);
    record->set_u8(prefs_at_auto_detect, v.auto_detect ? 1 : 0);
    record->set_u8(prefs_at_decode_method, uint8_t(v.decode_method_plus_1 - 1));
    // The multi-rate options the dialog always leaves at these values.
    record->set_i16(prefs_at_multirate_682, 0);
    record->set_i16(prefs_at_multirate_text_size, 12);
    for (const server_field& f : server_fields)
        record->set_text(f.at, prefs_server_size, win_prefs_with_slash(v.*f.member).c_str());
}
