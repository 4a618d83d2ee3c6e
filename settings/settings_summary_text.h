// What the describers of the settings summary share: numbered texts checked against the
// application's resource sources when the program is built, and the appending of entries to
// the caller's text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "base/text_res.h"
#include "resource_ids_TXTs.h"
#include "settings/settings_record.h"
#include "settings/settings_summary.h"

namespace summary {

consteval bool listed(int id)
{
    for (int16_t v : resource_ids_TXTs)
        if (v == id)
            return true;
    return false;
}

consteval bool all_listed(int first, int last)
{
    for (int id = first; id <= last; ++id)
        if (!listed(id))
            return false;
    return true;
}

// Numbered text `Id` filled with `args` in order. A number missing from resources/ stops the
// build: a summary missing a text would say nothing of it.
template <int Id>
std::string text(std::initializer_list<std::string> args = {})
{
    static_assert(listed(Id), "a numbered text of the settings summary is missing from resources/");
    return text_res_fill(static_cast<int16_t>(Id), args);
}

// A text whose number is worked out from a setting's value: `code` counted from `first`,
// only for the codes from 1 to `last_code` (their texts are checked by the callers' ranges).
std::string text_of_code(int first, int32_t code, int32_t last_code);

// Appending to the caller's text of settings_summary_size bytes; what does not fit is cut.
void add(char* text, const std::string& part);
// An entry: the part, then the separator rule.
void entry(char* text, const std::string& part);
inline void sep(char* text)
{
    summary_append_separator(text);
}

const settings_summary_services& services();
// The software MPEG encoder's mode; 0 when the services do not say.
inline int16_t mpeg_mode()
{
    return services().mpeg_software_mode ? services().mpeg_software_mode() : 0;
}
bool on(uint8_t selector, uint8_t group, uint8_t item);
// The output's flags for the copy; all off when they cannot be worked out.
settings_format_flags format_flags(uint8_t selector);
// The format whose codec lists the setting's output uses.
uint8_t codec_format(uint8_t format);

std::string number(int64_t value);
// A QuickTime quality (0 to 1024) as the nearest whole percentage.
std::string percent(uint32_t quality);
// A byte count or rate in the unit the preferences choose, with a base of 1000 or 1024.
std::string size_text(double bytes, int32_t base);
// Ten-thousandths as a decimal ("1.5").
std::string tenk_text(int32_t value);
// A floating-point number as short as it reads ("44.1").
std::string real_text(double value);
// A four-character code as its characters (unprintable ones as "?").
std::string code_text(uint32_t code);
// A QuickTime video codec's name as the summary shows it: the Sorenson Video compressor as
// "Sorenson", Apple Cinepak as "Cinepak"; empty when the codec is not in the table.
std::string video_codec_name(uint32_t type, uint32_t maker, bool any_sorenson);
// The QuickTime sound codec's name; empty when not in the table.
std::string sound_codec_name(uint32_t type);

}  // namespace summary
