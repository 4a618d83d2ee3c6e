/*
 * Keeps one fixed table of output formats and changes only its records, never its size. The
 * constant part describes each format; the rest says whether a back end has registered and with
 * which operations. Start-up code registers or refuses a format by its id, and the engine then
 * looks up the record or its operations. Lookups hand out pointers and references into the table,
 * so a later registration or refusal shows through them.
 */
#include "engine/output_backends.h"

#include "engine/engine_hooks.h"
#include "engine/media_out.h"
#include "engine/wm/wm_tables.h"
#include "settings/settings_record.h"

#include <iterator>

namespace {

const char* real_extension(const settings_record& setting)
{
    return setting.output_real_compatibility_version >= 5 ? ".rm" : ".ra";
}

// Video or sound only, by the setting's video option.
const char* windows_media_extension(const settings_record& setting)
{
    // Static so that the returned pointer outlives the call. The next call overwrites it, so a
    // caller that keeps the extension must copy it.
    static char suffix[5];
    wm_output_suffix(setting, suffix);
    return suffix;
}

using server = output_server;

// What the engine knows of every format, back end or not.
output_backend g_table[] = {
    {.format = format_quicktime, .name = "QuickTime", .extension = ".mov", .single_file = 1,
     .server = server::quicktime, .rate_statistics = true, .joins_groups = true},
    {.format = format_real, .name = "RealMedia", .extension_of = real_extension, .single_file = 1,
     .server = server::real, .size_multiple = 4, .rate_from_encoder = true, .unavailable_message = 1801},
    {.format = format_animated_gif, .name = "Animated GIF"},
    {.format = format_qt_export, .name = "QuickTime export", .single_file = 1, .unavailable_message = 2002},
    {.format = format_asf, .name = "ASF", .extension = ".asf", .single_file = 1, .server = server::windows_media,
     .rate_statistics = true},
    {.format = format_avi, .name = "AVI", .extension = ".avi", .single_file = 1, .rate_statistics = true},
    {.format = format_windows_media, .name = "Windows Media", .extension_of = windows_media_extension,
     .single_file = 1, .server = server::windows_media},
    {.format = format_mpeg1, .name = "MPEG-1", .extension = ".mpg", .single_file = -1, .rate_from_encoder = true},
    {.format = format_mpeg2, .name = "MPEG-2", .extension = ".mpg", .single_file = -1, .rate_from_encoder = true},
    {.format = format_bink, .name = "Bink", .extension = ".bnk"},
    {.format = format_jpeg, .name = "JPEG", .extension = ".jpg", .single_file = 1},
    {.format = format_gif, .name = "GIF"},
    {.format = format_png, .name = "PNG", .extension = ".png", .single_file = 1},
    {.format = format_pict, .name = "PICT", .extension = ".pct", .single_file = 1},
    {.format = format_qtif, .name = "QuickTime image", .extension = ".qtif", .single_file = 1, .joins_groups = true},
    {.format = format_ps_export, .name = "Image export"},
    {.format = format_aiff, .name = "AIFF", .extension = ".aif", .rate_from_encoder = true},
    {.format = format_wave, .name = "WAVE"},
};

// Returns null for an id outside the table; the functions that change a record then do nothing.
output_backend* find(uint8_t format)
{
    for (output_backend& r : g_table)
        if (r.format == format)
            return &r;
    return nullptr;
}

}  // namespace

const output_backend* output_backend_find(uint8_t format)
{
    return find(format);
}

const engine_backend& output_backend_ops(uint8_t format)
{
    // A static empty set lets the function return a reference in every case; all its operations
    // are null, which callers take as success.
    static const engine_backend none;
    const output_backend* r = find(format);
    return r && r->available ? r->ops : none;
}

const output_backend* output_backends_begin()
{
    return std::begin(g_table);
}

const output_backend* output_backends_end()
{
    return std::end(g_table);
}

void output_backend_register(uint8_t format, const engine_backend& ops)
{
    if (output_backend* r = find(format)) {
        r->ops = ops;
        r->available = true;
        // Clears the reason left by the initial state or an earlier refusal.
        r->reason = nullptr;
    }
}

void output_backend_set_extension(uint8_t format, const char* (*extension_of)(const settings_record& setting))
{
    // Changes only the extension rule: availability and operations stay as they are, and a refusal
    // or reset does not undo it.
    if (output_backend* r = find(format))
        r->extension_of = extension_of;
}

void output_backend_refuse(uint8_t format, const char* reason)
{
    if (output_backend* r = find(format)) {
        r->ops = {};
        r->available = false;
        // Only the pointer is kept, so the reason's text must live as long as the record may be
        // read. Null selects the standard reason.
        r->reason = reason ? reason : output_backend_not_built;
    }
}

void output_backends_reset()
{
    for (output_backend& r : g_table)
        output_backend_refuse(r.format, nullptr);
}
