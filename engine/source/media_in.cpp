/*
 * Opens, describes and closes the job's input, routing each request by source kind to the
 * QuickTime or the still-image code, and keeps the media layer's format flags and colour depth
 * list. media_init resets the shared g_media_out, starts the back ends and installs the hooks
 * through which the audio checks reach the source; media_shutdown undoes this. media_in_open gives
 * the item its default aspect, interlacing and crop before the file itself is opened, and
 * media_in_dispose clears the input state again. Source and batch functions are reached through
 * hooks, many of which are tested before use because they may be unset.
 */
#include "engine/source/media_in.h"

#include "base/error_hook.h"
#include "base/text_res.h"
#include "base/trace.h"
#include "engine/source/audio_checks.h"
#include "engine/engine_hooks.h"
#include "engine/engine_options.h"
#include "engine/export/qtx.h"
#include "engine/media_out.h"
#include "engine/media_time.h"
#include "engine/process_state.h"
#include "engine/quicktime/qtfx.h"
#include "engine/source/qt_input.h"
#include "engine/source/qt_input_read.h"
#include "engine/still/still.h"
#include "engine/wm/wm_tables.h"
#include "events/eventstream.h"
#include "mpeg/mpeg_dmp.h"
#include "mpeg/mpeg_hooks.h"
#include "platform/toolbox/tb_resources.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

int16_t source_kind()
{
    return engine_source().kind ? engine_source().kind() : 0;
}

// Tests a bit, so actions 2 and 3 both count as processed; the sound tests in
// media_update_format_info ask for exactly 2 instead.
bool processed(uint8_t action)
{
    return (action & 2) != 0;
}

// The pass the loudness scan interrupts.
std::pair<int16_t, int16_t> g_scan_saved_pass;

// The audio settings check reads the adapter and the media layer's sound flags.
void install_audio_check_hooks()
{
    audio_check_env& env = audio_check_environment();
    env.adapter_present = engine_source_present;
    env.adapter_has_audio = [] { return engine_source().has_audio && engine_source().has_audio(); };
    env.adapter_sample_rate = [] { return engine_source().get_audio_rate ? engine_source().get_audio_rate() : 0; };
    env.format_audio_capable = [] { return g_media_out.format_audio; };
    env.set_audio_on = [](bool on) { g_media_out.audio_on = on; };
    env.audio_on = [] { return g_media_out.audio_on; };
    // The loudness scan before normalising is the job's pass 1 while it reads the source.
    env.scan_status = [] { process_set_status_text(1920); };
    // There is one slot for the interrupted pass, so each enter needs its leave before the next
    // enter; a nested scan would overwrite the saved values.
    env.enter_scan_pass = [] {
        g_scan_saved_pass = {g_process.pass_kind, g_process.pass_index};
        g_process.pass_kind = pass_loudness;
        g_process.pass_index = 0;
    };
    env.scan_progress = [](int64_t done, int64_t total) {
        // The progress figures are 32-bit: a long source's sample counts are scaled down.
        const int64_t step = total / INT32_MAX + 1;
        // With a total of 5292000001 the step is 3 and the scaled total 1764000000. The finished
        // flag compares the unscaled figures, because a count one sample short of that total
        // already scales to the same number.
        process_update_pass_percent(int32_t(total / step), int32_t(done / step), done >= total);
    };
    env.leave_scan_pass = [] {
        g_process.pass_kind = g_scan_saved_pass.first;
        g_process.pass_index = g_scan_saved_pass.second;
    };
}

}  // namespace

int16_t media_init()
{
    // Freed before the reset below, which would wipe the pointer and leak the list. The reset in
    // turn comes before the back ends start, so it cannot erase anything they store in
    // g_media_out.
    std::free(g_media_out.depth_names);
    g_media_out = {};
    g_media_out.depth_names = static_cast<char*>(std::calloc(1, media_depth_names_size));
    if (!g_media_out.depth_names)
        return 0;
    // Back ends register themselves at start-up; a format without one answers "not
    // available" when a job asks for it.
    qt_media_init();
    qtfx_init();
    still_init();
    wm_codec_table_init();
    qtx_list_build();
    mpeg_media_init();
    media_install_input_hooks();
    install_audio_check_hooks();
    media_update_format_info(0);
    g_media_out.work_spec = {};
    return 0;
}

int16_t media_shutdown()
{
    // The input hooks go first, before the back ends behind them are shut down.
    media_remove_input_hooks();
    qt_media_shutdown();
    qtfx_shutdown();
    qtx_shutdown();
    still_in_dispose();
    media_temp_forget_all();
    // After the other back ends: the hardware MPEG library is sent its close command.
    mpeg_dmp_shutdown();
    std::free(g_media_out.depth_names);
    // Cleared so that a second shutdown or a later media_init frees null, which does nothing, and
    // media_depth_set skips the names.
    g_media_out.depth_names = nullptr;
    return 0;
}

// Works out whether the output format takes sound, video or a still. The selector picks the
// setting copy for the option tests alone; the field values come from g_settings_current.
int16_t media_update_format_info(uint8_t selector)
{
    // A running compression reads these flags, so they must not change under it.
    if (g_process.state == process_compressing) {
        trace_label("OOPS! media_update_format_info called while compressing!");
        return 0;
    }
    // Cleared first because the cases below set just the flags they need; a format without a case
    // ends with all three off unless the export check sets them.
    g_media_out.format_audio = false;
    g_media_out.format_video = false;
    g_media_out.format_still = false;
    const settings_record& cur = g_settings_current;
    auto on = [selector](const char* path) { return engine_option_on(selector, path); };
    const bool flatten_only = engine_option_on(1, "tracks>flatten_only>");
    switch (cur.output_format) {
    case format_quicktime:
        // One processed visual track of any of the five kinds is enough, but flattening alone
        // turns both video and sound off, since nothing is recompressed then.
        g_media_out.format_video =
            ((on("tracks>video>") && processed(cur.tracks_video_tracks_action)) ||
             (on("tracks>mpeg>") && processed(cur.tracks_mpeg_action)) ||
             (on("tracks>text>") && processed(cur.tracks_text_tracks_action)) ||
             (on("tracks>sprite>") && processed(cur.tracks_sprite_action)) ||
             (on("tracks>threeD>") && processed(cur.tracks_threed_action))) &&
            !flatten_only;
        g_media_out.format_audio = on("tracks>audio>") && cur.tracks_audio_tracks_action == 2 && !flatten_only;
        break;
    case format_avi:
        g_media_out.format_video = on("tracks>avi_video>") && processed(cur.tracks_video_tracks_action);
        g_media_out.format_audio = on("tracks>avi_audio>") && cur.tracks_audio_tracks_action == 2;
        break;
    case format_asf:
    case format_windows_media:
        g_media_out.format_video = on("tracks>video>") && processed(cur.tracks_video_tracks_action);
        g_media_out.format_audio = on("tracks>avi_audio>") && cur.tracks_audio_tracks_action == 2;
        break;
    case format_real:
        // Below compatibility version 5 the output is sound alone, whatever the track mask says.
        // From 5 on, bit 1 of the mask is sound and bit 2 video: 3 gives both, 2 gives video
        // without sound.
        g_media_out.format_video = cur.output_real_compatibility_version >= 5 && (cur.output_real_stream_media_tracks & 2);
        g_media_out.format_audio = cur.output_real_compatibility_version < 5 || (cur.output_real_stream_media_tracks & 1);
        break;
    case format_aiff:
        g_media_out.format_audio = true;
        break;
    case format_animated_gif:
    case format_bink:
        g_media_out.format_video = true;
        break;
    case format_jpeg:
    case format_png:
    case format_pict:
    case format_qtif:
    case format_ps_export:
        g_media_out.format_video = true;
        g_media_out.format_still = true;
        break;
    case format_mpeg1:
    case format_mpeg2:
        g_media_out.format_video = true;
        g_media_out.format_audio = true;
        break;
    default:
        // An export component says what it takes.
        if (cur.output_format == format_qt_export)
            qt_export_check_options();
        break;
    }
    return 0;
}

// The order matters: the source is analysed first, because the aspect, interlace and crop defaults
// ask it for its size and flags. A bridge leaves before the file information is read, as it has no
// file to ask about.
int16_t media_in_open(const tb_fsspec* file_spec, uint8_t flag, int32_t value)
{
    if (!engine_source_present())
        return -1;
    if (engine_source().analyze)
        if (int16_t error = engine_source().analyze())
            return error;
    media_in_default_aspect();
    media_in_default_interlace();
    // Its events: the item's companion file, stored events or the source's own track; the
    // result is not an error of the opening.
    eventstream_read_source_events();
    media_in_open_crop();
    // A bridge has no file: its source's own view shows it in the input window.
    if (engine_source().is_bridge && engine_source().is_bridge())
        return qt_input_environment().win_in_create ? qt_input_environment().win_in_create() : int16_t(0);
    tb_cat_info info{};
    if (int16_t error = tb_get_cat_info(file_spec, &info))
        return error;
    if (engine_batch().set_status_line) {
        char pattern[256], text[600], name[256];
        text_res_get_into(pattern, 23094, sizeof pattern);
        // The file name is a Pascal string: its first byte is the length, the text follows without
        // a NUL, and up to 255 characters plus the added NUL fit the buffer.
        std::memcpy(name, file_spec->name + 1, file_spec->name[0]);
        name[file_spec->name[0]] = 0;
        // The resource text serves as the format itself and one argument is passed, so it may hold
        // a single %s and no other conversion. The English text stands in when the resource is
        // empty.
        std::snprintf(text, sizeof text, pattern[0] ? pattern : "Opening %s", name);
        engine_batch().set_status_line(text);
    }
    g_time.video_scale = 0;
    media_in_fields().in_kind = 2;
    if (source_kind() == 2) {
        if (int16_t error = still_in_open(file_spec, value))
            return error;
    } else {
        media_in_fields().in_kind = 1;
        qt_media_in_open(file_spec, flag != 0, value != 0, true);
    }
    if (engine_batch().set_status_line)
        engine_batch().set_status_line("");
    return 0;
}

// Acts when item_aspect returns zero; a nonzero result leaves the item's aspect alone.
void media_in_default_aspect()
{
    const engine_batch_hooks& batch = engine_batch();
    int16_t kind = 0;
    int32_t width = 0, height = 0;
    if (!batch.item_aspect || !batch.set_item_aspect || batch.item_aspect(&kind, &width, &height))
        return;
    int16_t w = 0, h = 0;
    if (engine_source().natural_size)
        engine_source().natural_size(&w, &h);
    // Starts from 1:1, then the more specific cases override it. A 1280 by 720 source stays at
    // 10000:10000, 720 by 576 becomes 40000:30000, and the same size with the wide-screen flag
    // ends at 160000:90000, so the wide-screen test has to come last.
    kind = 7;
    width = 10000;
    height = 10000;
    if (((w == 640 || w == 720) && (h == 480 || h == 486 || h == 576)) || (w == 352 && h == 240)) {
        kind = 4;
        width = 40000;
        height = 30000;
    }
    if (engine_source().wide_screen && engine_source().wide_screen()) {
        kind = 5;
        width = 160000;
        height = 90000;
    }
    batch.set_item_aspect(kind, width, height);
}

// The value 0xFF marks an item whose interlacing has not been set; any other value is kept.
void media_in_default_interlace()
{
    const engine_batch_hooks& batch = engine_batch();
    if (!batch.item_interlaced || !batch.set_item_interlaced || batch.item_interlaced() != 0xFF || !engine_source_present())
        return;
    // The interlacing preferences belong to the preferences record; until it exists the
    // default is progressive with automatic detection on.
    uint8_t value = 0;
    bool interlaced = false;
    if (engine_source().get_interlaced && engine_source().get_interlaced(&interlaced)) {
        value = interlaced ? 1 : 0;
    } else {
        int16_t w = 0, h = 0;
        if (engine_source().natural_size)
            engine_source().natural_size(&w, &h);
        // When the source cannot tell, its height decides: 480 lines count as interlaced, 240 as
        // progressive. An unknown size leaves 0 and so progressive.
        if (h > 400)
            value = 1;
    }
    batch.set_item_interlaced(value);
}

// Chooses the crop a newly opened source starts with: the item's saved one, replaced by the
// setting's when cropping is on there, and checked against the source's size before it is applied.
void media_in_open_crop()
{
    if (!engine_source_present() || !engine_source().set_crop)
        return;
    const engine_batch_hooks& batch = engine_batch();
    engine_rect saved{}, made_on{};
    const bool has_saved = batch.item_crop && batch.item_crop(&saved, &made_on);
    // Applied before get_crop is called, so that the saved rectangle is the starting point when
    // the setting gives none.
    if (has_saved)
        engine_source().set_crop(saved);
    engine_rect crop = engine_source().get_crop ? engine_source().get_crop() : engine_rect{};
    int16_t width = 0, height = 0;
    if (engine_source().natural_size)
        engine_source().natural_size(&width, &height);
    const bool named = batch.item_has_setting_name && batch.item_has_setting_name();
    if ((named || engine_option_on(2, "video_process>crop>")) && settings_crop_is_on()) {
        settings_crop_insets insets{};
        if (settings_crop_type() == 2 && settings_crop_rect(insets)) {
            // Type 2 holds distances from the edges, turned into coordinates here: insets of 8 all
            // round on 720 by 480 give left 8, top 8, right 712 and bottom 472.
            crop.top = insets.top;
            crop.left = insets.left;
            crop.bottom = static_cast<int16_t>(height - insets.bottom);
            crop.right = static_cast<int16_t>(width - insets.right);
        } else if (settings_crop_type() == 1 && has_saved) {
            crop = saved;
        }
    }
    // A rectangle that is inverted or leaves the picture is replaced by zeros as a whole, not
    // clipped. Insets of 400 left and right on a width of 720 give left 400 and right 320, which
    // fails. An unknown size of 0 by 0 also ends here.
    if (crop.left < 0 || crop.left > crop.right || crop.right <= 0 || crop.right > width || crop.top < 0 ||
        crop.top > crop.bottom || crop.bottom <= 0 || crop.bottom > height)
        crop = engine_rect{0, 0, 0, 0};
    engine_source().set_crop(crop);
}

// The later steps run even if the back end reports an error, whose code is returned at the end.
// The kind is read while the source is still there, and the events are stored before the source is
// forgotten.
int16_t media_in_dispose()
{
    if (!engine_source_present())
        return -1;
    int16_t result = 0;
    if (source_kind() != 2)
        result = qt_media_in_dispose();
    else
        result = still_in_dispose();
    media_in_fields() = {};
    g_media_out.in_sub_kind = 0;
    g_media_out.video_on = false;
    if (engine_ui().close_preview)
        engine_ui().close_preview();
    if (engine_batch().store_item_events)
        engine_batch().store_item_events();
    if (engine_source().forget)
        engine_source().forget();
    return result;
}

// 255 means there is no source, which keeps that case apart from a plain 0.
uint8_t media_in_uses_avi_reader()
{
    if (!engine_source_present())
        return 255;
    return engine_source().uses_avi_reader ? engine_source().uses_avi_reader() : 0;
}

// A QuickTime source must be open and a still can be saved at any time; for other kinds it is
// enough that a source object exists.
bool media_in_can_save()
{
    if (!engine_source_present())
        return false;
    if (source_kind() == 1)
        return qt_media_in_is_open();
    if (source_kind() == 2)
        return true;
    return engine_source().has_source_object && engine_source().has_source_object();
}

int16_t media_in_video_start()
{
    return engine_source_present() ? 0 : -1;
}

int16_t media_in_video_close()
{
    return 0;
}

int16_t media_in_video_reset()
{
    if (!engine_source_present())
        return -1;
    return source_kind() == 1 ? qt_media_in_video_reset() : 0;
}

int16_t media_in_restore_view()
{
    if (engine_source_present() && source_kind() == 1)
        return qt_media_in_restore_view();
    return 0;
}

int16_t media_in_set_ctable(std::optional<qt_color_table>* table)
{
    if (engine_source_present() && source_kind() == 1) {
        if (int16_t error = qt_in_get_color_table(table)) {
            error_report(error, 2912);
            // The error has been reported with its own message just above, so the silent code is
            // returned in place of the original one.
            return error_code_silent;
        }
        return 0;
    }
    if (g_media_out.in_sub_kind == 2)
        return 0;
    if (engine_source_present() && source_kind() == 2)
        return media_report_unavailable("Still image");
    return -1;
}

// Replaces the depth list and its names together, so that a position means the same entry in both.
// Counts outside 0 to media_depth_max are clamped.
void media_depth_set(const int16_t* codes, int16_t count)
{
    if (count < 0)
        count = 0;
    if (count > media_depth_max)
        count = media_depth_max;
    for (int16_t i = 0; i < count; ++i)
        g_media_out.depth_codes[i] = codes[i];
    g_media_out.depth_count = count;
    if (g_media_out.depth_names)
        for (int16_t i = 0; i < count; ++i)
            media_depth_name(true, codes[i], g_media_out.depth_names + 33 * i);
}

// An unlisted code gets the last position, and an empty list gives -1. media_depth_at accepts
// both: it answers an out-of-range position with the last code and an empty list with 0.
int16_t media_depth_index(int16_t code)
{
    for (int16_t i = 0; i < g_media_out.depth_count; ++i)
        if (g_media_out.depth_codes[i] == code)
            return i;
    return static_cast<int16_t>(g_media_out.depth_count - 1);
}

int16_t media_depth_at(int16_t position)
{
    if (g_media_out.depth_count <= 0)
        return 0;
    if (position < 0 || position >= g_media_out.depth_count)
        return g_media_out.depth_codes[g_media_out.depth_count - 1];
    return g_media_out.depth_codes[position];
}

// The caller's buffer must hold 33 bytes. The long and short forms differ for codes 16, 24, 32 and
// 33; an unknown code gives an empty name.
void media_depth_name(bool long_form, int16_t code, char* out)
{
    if (!out)
        return;
    int16_t id = 0;
    switch (code) {
    case 1: id = 23207; break;
    case 2: id = 23208; break;
    case 4: id = 23209; break;
    case 8: id = 23210; break;
    case 16: id = long_form ? 23211 : 23212; break;
    case 24: id = long_form ? 23213 : 23214; break;
    case 32: id = long_form ? 23215 : 23216; break;
    case 33: id = long_form ? 23202 : 23203; break;
    case 34: id = 23204; break;
    case 36: id = 23205; break;
    case 40: id = 23206; break;
    default: out[0] = 0; return;
    }
    text_res_get_into(out, id, 33);
}

// Reads the name of the setting stored in a file's resource fork, which is the name of the first
// resource of the type below. The result is false when there is no such resource or its name is
// empty.
bool mov_rd_setting_name(const tb_fsspec* file_spec, char* name, int32_t size)
{
    if (!file_spec || !name || size <= 0)
        return false;
    name[0] = 0;
    // Remembered because the current resource file is shared by the whole program and has to be
    // put back before returning.
    const int16_t saved = tb_res_current();
    const int16_t ref = tb_res_open(file_spec, tb_perm_read);
    if (ref <= 0)
        return false;
    tb_res_use(ref);
    // 'Z®St' with the byte 0xA8 for the registered sign.
    const tb_ostype type = tb_ostype(uint32_t('Z') << 24 | uint32_t(0xA8) << 16 | uint32_t('S') << 8 | uint32_t('t'));
    bool found = false;
    // Searches the current resource file alone, which is why the file was made current first; a
    // resource of this type in another open file cannot be picked up.
    tb_handle h = tb_get1_resource(type, 1);
    if (h) {
        int16_t id = 0;
        tb_ostype got = 0;
        unsigned char pname[256] = {};
        tb_get_res_info(h, &id, &got, pname);
        // The length byte is cut to leave room for the NUL: a name of 40 characters with a size of
        // 32 yields 31. A size of 1 leaves no characters and so returns false.
        const int32_t length = pname[0] < size - 1 ? pname[0] : size - 1;
        std::memcpy(name, pname + 1, static_cast<size_t>(length));
        name[length] = 0;
        found = length > 0;
        // Released before the file is closed, because closing a resource file disposes of its
        // resources and would leave the handle stale.
        tb_release_resource(h);
    }
    tb_res_close(ref);
    tb_res_use(saved);
    return found;
}
