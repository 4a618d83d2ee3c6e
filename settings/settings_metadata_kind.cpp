/*
 * Translates between annotation kind numbers and their names, and looks up a kind's text in
 * g_settings_process. The number decides where the text comes from: kinds 21 to 25 read fixed
 * fields of the record, kinds 1 to 20 are searched by name among the free entries. Names are
 * lowered before they are compared, so the name table must stay in lower case.
 */
#include "settings/settings_metadata_kind.h"

#include <cstring>

#include "settings/settings_defaults.h"
#include "settings/settings_record.h"

namespace {

// Indexed by kind - 1, so the order is fixed: "artist" is kind 1, "title" 21 and "software" 25.
constexpr const char* kind_names[settings_annotation_kind_count] = {
    "artist",     "comment",     "creation date", "description",   "director",
    "disclaimer", "edit date",   "host",          "information",   "keywords",
    "make",       "model",       "original format", "original source", "performers",
    "producer",   "product",     "special playback reqs", "warning", "writer",
    "title",      "author",      "copyright",     "album",         "software",
};

constexpr std::size_t text_limit = 127;
constexpr uint8_t metadata_group = 11;

// ASCII letters lowered, cut to 127 characters.
void lowered(const char* text, char* out)
{
    // A null text gives an empty result, which matches no kind name.
    std::size_t i = 0;
    for (; text && text[i] && i < text_limit; ++i) {
        const char c = text[i];
        out[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    out[i] = '\0';
}

const char* fixed_text(const settings_record& r, int16_t kind)
{
    switch (kind) {
    case 21: return r.metadata_title_value;
    case 22: return r.metadata_author_value;
    case 23: return r.metadata_copyright_value;
    case 24: return r.metadata_album_value;
    default: return r.metadata_software_value;
    }
}

}  // namespace

const char* settings_annotation_kind_name(int16_t kind)
{
    return kind >= 1 && kind <= settings_annotation_kind_count ? kind_names[kind - 1] : "";
}

int16_t settings_annotation_kind_from_name(const char* name)
{
    char wanted[text_limit + 1];
    lowered(name, wanted);
    // The fixed texts are compared first.
    for (int16_t kind = 21; kind <= 25; ++kind) {
        if (std::strcmp(wanted, kind_names[kind - 1]) == 0)
            return kind;
    }
    for (int16_t kind = 1; kind <= 20; ++kind) {
        if (std::strcmp(wanted, kind_names[kind - 1]) == 0)
            return kind;
    }
    return 0;
}

bool settings_get_metadata_text(int16_t kind, char* out)
{
    const settings_record& r = g_settings_process;
    if (kind >= 21 && kind <= 25) {
        // Options 1 to 5 of the group switch the fixed texts: kind 21 asks for option 1, kind 25
        // for option 5.
        if (!r.option_is_on(metadata_group, static_cast<uint8_t>(kind - 20)))
            return false;
        settings_set_text(out, text_limit + 1, fixed_text(r, kind));
        return true;
    }
    if (kind < 1 || kind > 20)
        return false;
    for (int entry = 1; entry <= 20; ++entry) {
        const settings_metadata_entry& e = r.metadata_other[entry - 1];
        // The free entries follow at options 6 to 25: entry 1 is option 6, entry 20 option 25. An
        // entry that is off or has no type is passed over, so a later one of the same type can
        // still answer.
        if (!r.option_is_on(metadata_group, static_cast<uint8_t>(5 + entry)) || !e.type[0])
            continue;
        char type[text_limit + 1];
        lowered(e.type, type);
        if (std::strcmp(type, kind_names[kind - 1]) == 0) {
            settings_set_text(out, text_limit + 1, e.value);
            return true;
        }
    }
    return false;
}
