/*
 * Repairs the current settings record in place, replacing outdated, missing or out-of-range values
 * with usable ones. The checks run one after another on g_settings_current, and the setting is
 * marked modified only if one of them changed something. A second run finds nothing left to
 * change. Small accessors read and write the export component codes held as bytes in the record.
 */
#include "settings/settings_fixup.h"

#include "platform/toolbox/tb_byte_order.h"
#include "platform/toolbox/tb_types.h"
#include "settings/settings_current.h"
#include "settings/settings_formats.h"

namespace {

// Makers of the video codecs whose settings may lack one.
uint32_t maker_of(uint32_t codec)
{
    static constexpr tb_ostype apple_codecs[] = {
        tb_fourcc("cvid"), tb_fourcc("h261"), tb_fourcc("h263"), tb_fourcc("jpeg"),
        tb_fourcc("mjpa"), tb_fourcc("mjpb"), tb_fourcc("raw "), tb_fourcc("rle "),
        tb_fourcc("rpza"), tb_fourcc("smc "), tb_fourcc("yuv2"),
    };
    for (tb_ostype c : apple_codecs) {
        if (c == codec)
            return tb_fourcc("appl");
    }
    // 0 means that no maker is known for the codec.
    return codec == tb_fourcc("SVQ1") ? tb_fourcc("SVis") : 0u;
}

bool fix_effect_types(settings_record& r)
{
    bool changed = false;
    uint8_t* type = r.video_process_quicktime_effects_type;
    // Expected values are 1, 1, 1, 2, so {0, 0, 0, 0} becomes {1, 1, 1, 2}. Reports a change only
    // if a byte differed.
    if (type[0] != 1 || type[1] != 1 || type[2] != 1) {
        type[0] = type[1] = type[2] = 1;
        changed = true;
    }
    if (type[3] != 2) {
        type[3] = 2;
        changed = true;
    }
    return changed;
}

bool fix_mpeg1_aspect(settings_record& r)
{
    // Only an unset (zero) ratio is filled in; other values are kept.
    if (r.video_encode_mpeg_mpeg1_aspect_ratio != 0)
        return false;
    if (r.output_format == settings_fmt::quicktime_export && settings_export_subtype(r) == tb_fourcc("dvc!"))
        r.video_encode_mpeg_mpeg1_aspect_ratio = r.video_encode_ntsc_or_pal_format == 2 ? 9375 : 11250;
    else
        r.video_encode_mpeg_mpeg1_aspect_ratio = 10000;
    return true;
}

}  // namespace

uint32_t settings_export_subtype(const settings_record& record)
{
    // Stored low byte first whatever the machine's byte order, so go through these accessors.
    return get_le32(record.output_subformat_value);
}

void settings_set_export_component(settings_record& record, uint32_t subtype, uint32_t maker)
{
    put_le32(record.output_subformat_value, subtype);
    // The subtype takes bytes 0 to 3, the maker bytes 4 to 7.
    put_le32(record.output_subformat_value + 4, maker);
}

void settings_fixup()
{
    settings_record& r = g_settings_current;
    bool changed = false;
    // Only the format changes; the subtype bytes stay as they are.
    if (r.output_format == settings_fmt::quicktime_export && settings_export_subtype(r) == tb_fourcc("PICT")) {
        r.output_format = settings_fmt::pict;
        changed = true;
    }
    if (r.audio_encode_quicktime_codec == tb_fourcc("raw ") || r.audio_encode_quicktime_codec == tb_fourcc("twos")) {
        r.audio_encode_quicktime_codec = tb_fourcc("NONE");
        changed = true;
    }
    if (r.video_process_still_source_count == 0) {
        r.video_process_still_source_count = 1;
        changed = true;
    }
    if (r.video_encode_quicktime_codec_manufacturer == 0) {
        r.video_encode_quicktime_codec_manufacturer = maker_of(r.video_encode_quicktime_codec_type);
        // A codec without a known maker stays at 0 and does not mark the setting modified.
        if (r.video_encode_quicktime_codec_manufacturer != 0)
            settings_mark_modified();
    }
    if (r.output_quicktime_alternate_quality_value < 1) {
        r.output_quicktime_alternate_quality_value = 1;
        changed = true;
    }
    // Only the upper end is limited: 7.5 becomes 5.0.
    if (r.video_process_sharpen_radius > 5.0f) {
        r.video_process_sharpen_radius = 5.0f;
        changed = true;
    }
    // The call must stand left of ||; the other way round, an earlier change would skip the
    // repair.
    changed = fix_effect_types(r) || changed;
    changed = fix_mpeg1_aspect(r) || changed;
    if (changed)
        settings_mark_modified();
}
