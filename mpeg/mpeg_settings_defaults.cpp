/*
 * Picks one of two rule sets for an MPEG setting. The Video CD mark counts for MPEG-1 only, so an
 * MPEG-2 setting that carries it still gets the general rules.
 */
#include "mpeg/mpeg_settings_defaults.h"

#include "mpeg/mpeg_settings_hooks.h"
#include "settings/settings_record.h"

void mpeg_settings_defaults(settings_record& record, uint8_t format)
{
    if (format != 51 && format != 52)
        return;
    if (format == 51 && record.option_is_on(1, 22))
        mpeg_ptools_vcd_defaults(record);
    else
        mpeg_apply_frame_size(record, format);
}
