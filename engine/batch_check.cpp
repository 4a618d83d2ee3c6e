/*
 * Checks a batch before its run in two passes over the queue, which is reached only through the
 * hooks of batch_check_env. The first pass resolves an item's source, loads its setting into
 * g_settings_current and then tests what that record asks for: codecs, server addresses and
 * picture files. The second pass, for two or more items, checks the destinations. The tests read
 * the shared record, so they depend on the load just before them. g_mode and g_colours gather the
 * palette needs of the whole batch. Where a message has been shown, error_code_silent is returned
 * in place of the real code.
 */
#include "engine/batch_check.h"

#include "base/error_hook.h"
#include "base/text_res.h"
#include "engine/engine_hooks.h"
#include "engine/media_names.h"
#include "engine/engine_options.h"
#include "engine/media_out.h"
#include "engine/output_backends.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_vcodec.h"
#include "engine/wm/wm_tables.h"
#include "platform/toolbox/tb_alias.h"
#include "platform/toolbox/tb_types.h"
#include "settings/settings_record.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Status 4 is the one the checks here set on a failed item, so an item that failed before is
// passed over by both passes.
bool skipped(int16_t status)
{
    return status == 4 || status == 13 || status == 17 || status == 19;
}

// Palette mode and colours of the run being checked.
int16_t g_mode = 0;
// Only ever raised between resets: items asking for 16 and then 256 colours leave 256, in either
// order.
int16_t g_colours = 2;

// A non-empty text replaces the engine text of text_id. The real code goes into the report, while
// the caller gets error_code_silent, which check_one_item takes as a sign not to report again.
int16_t fail_check(int16_t code, int16_t text_id, const char* path, const char* setting, const std::string& text = {})
{
    char message[800];
    batch_check_message(message, sizeof message, text.empty() ? engine_text(text_id).c_str() : text.c_str(), path, setting);
    error_report_text(code, message);
    return error_code_silent;
}

// Whether the file a setting's data block names can be found: 0, -43 or another error.
int16_t block_file_state(settings_handle_index index)
{
    tb_handle h = g_settings_current.handles[index];
    // The value is positive on purpose: callers test for -43 or for below zero, so a setting with
    // no file chosen passes.
    if (!h)
        return 1;  // no file chosen
    // The resolved target is thrown away; only the result code matters here.
    tb_fsspec target{};
    return tb_resolve_alias(nullptr, h, &target);
}

// Asks the QuickTime back end whatever the job's format is. If that back end offers no lookup the
// answer is false, so a setting that needs the codec is refused.
bool codec_exists(const char (&kind)[5], uint32_t type, uint32_t manufacturer)
{
    const engine_backend& qt = output_backend_ops(format_quicktime);
    return qt.codec_exists && qt.codec_exists(tb_fourcc(kind), type, manufacturer);
}

// Asks for the streaming server address of the format's server when the stored prefix is
// shorter than `minimum`, and keeps the answer as that server's address.
int16_t ask_server(uint8_t format, int32_t minimum, int16_t prompt, const char* initial)
{
    char prefix[1024];
    media_server_url_prefix(prefix, sizeof prefix, format);
    if (static_cast<int32_t>(std::strlen(prefix)) >= minimum)
        return 0;
    char answer[1024];
    // The box opens with the scheme already filled in.
    std::snprintf(answer, sizeof answer, "%s", initial);
    // A command-line run has nobody to ask: its address comes from the command line (or the
    // batch text file), and without one the item fails and says where to give it.
    const bool nobody_to_ask = engine_ui().command_line_mode && engine_ui().command_line_mode();
    if (nobody_to_ask) {
        const int16_t kind = media_server_kind(format);
        // Kinds 1 and 2 have options of their own; any other kind is pointed to -wmserver.
        const char* option = kind == 1 ? "-qtserver" : kind == 2 ? "-realserver" : "-wmserver";
        const std::string text = std::string("No streaming server address was given; give one with ") + option + " URL.";
        error_report_text(-1, text.c_str());
        return error_code_silent;
    }
    // A missing input box is treated like a cancelled one: the check fails with text 3004.
    if (!engine_ui().input_box || !engine_ui().input_box(engine_text(prompt).c_str(), answer, sizeof answer)) {
        error_report(-1, 3004);
        return error_code_silent;
    }
    if (engine_ui().set_server_url)
        engine_ui().set_server_url(media_server_kind(format), answer);
    return 0;
}

// stat follows symbolic links, so a link to a folder counts as one. A plain file of that name does
// not, and make_folder then goes on to try the creation.
bool folder_exists(const char* path)
{
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int16_t make_folder(const char* path)
{
    if (folder_exists(path))
        return 0;
    tb_fsspec file_spec{};
    // Only -37, a bad name, ends the attempt. Other results are let through, because a target that
    // does not exist yet is the normal case here.
    if (tb_make_fsspec_path(path, &file_spec) == -37)
        return -37;
    int32_t id = 0;
    return tb_dir_create(&file_spec, &id);
}

// Runs the checks in a fixed order: source, setting, default folder, format, then the contents of
// the setting. Everything from the format on reads g_settings_current, so it must stay behind
// load_setting. The setting stays loaded on return, and batch_check_items relies on that for its
// group test.
int16_t check_one_item(int32_t i, int32_t count)
{
    batch_check_env& env = batch_check_environment();
    char path[1024] = {}, setting[256] = {};
    if (env.item_path)
        env.item_path(i, path, sizeof path);
    if (env.setting_name)
        env.setting_name(i, setting, sizeof setting);
    // Marks the item with status 4 and hands the code back; it shows no message, so each caller
    // decides about reporting.
    auto fail = [&](int16_t code, int16_t detail) {
        if (env.set_status)
            env.set_status(i, 4, detail);
        return code;
    };
    // The hook does not work quietly, so its error is returned as it is, without a second report.
    if (env.resolve_source)
        if (int16_t error = env.resolve_source(i))
            return fail(error, error);
    // Without a load hook the item fails with -1, since the later checks would read some other
    // setting.
    const int16_t loaded = env.load_setting ? env.load_setting(setting) : -1;
    if (loaded != 0) {
        char pattern[256], text[1400];
        text_res_get_into(pattern, 23096, sizeof pattern);
        // The resource text is used as the format and must take a string and then an int. With an
        // empty resource, a path clip.mov and code -43 give "clip.mov: -43".
        std::snprintf(text, sizeof text, pattern[0] ? pattern : "%s: %d", path, int(loaded));
        fail(loaded, loaded);
        error_report_text(loaded, text);
        return error_code_silent;
    }
    // A command-line run has nobody to choose a folder: a batch without one (one item or
    // several) stops here saying how to give one; a folder that takes no file is named with
    // its reason when the item's output is made.
    const bool nobody_to_ask = engine_ui().command_line_mode && engine_ui().command_line_mode();
    // Kind 0 means the item names no destination of its own and needs the default folder. A single
    // item in an interactive run is not held up here.
    if ((count >= 2 || nobody_to_ask) && env.dest_kind && env.dest_kind(i) == 0) {
        char folder[1024];
        // -192 stands for "no default folder set", and a missing hook gives the same value.
        const int16_t error = env.default_dest ? env.default_dest(folder, sizeof folder, true) : -192;
        if (error == -192 && nobody_to_ask)
            return media_report_no_destination();
        // With no default set the user goes straight to choosing a folder. After any other error
        // the question 6003 comes first, and declining it cancels the run. A missing confirm hook
        // counts as agreement, a missing chooser as failure.
        if (error != 0 && !nobody_to_ask) {
            if (error != -192 && engine_ui().confirm && !engine_ui().confirm(engine_text(6003).c_str())) {
                if (env.show_status)
                    env.show_status(engine_text(1927).c_str());
                return process_location_cancelled;
            }
            if (int16_t chosen = env.choose_dest_folder ? env.choose_dest_folder() : -192)
                return chosen;
        }
    }
    // A format whose back end this build lacks stops the run here, before a job of the batch
    // starts.
    const uint8_t format = g_settings_current.output_format;
    if (!media_format_available(format)) {
        fail(-1, 0);
        return media_report_format_unavailable(format);
    }
    if (int16_t error = batch_check_item_setting(path, setting)) {
        fail(error, error);
        // fail_check and ask_server have already shown their message and return the silent code;
        // only other codes, such as one from wm_check_codec, still need a report.
        if (error != error_code_silent)
            error_report(error, 1304);
        return error_code_silent;
    }
    return 0;
}

// Kind 1 is a folder found by label and created if missing; kind 2 is an FTP entry, for which only
// the label is looked up. Anything else uses the default folder, and if none is returned the item
// passes, as check_one_item has dealt with that case.
int16_t check_destination(int32_t i)
{
    batch_check_env& env = batch_check_environment();
    const int16_t kind = env.dest_kind ? env.dest_kind(i) : 0;
    char label[260] = {};
    if (env.dest_label)
        env.dest_label(i, label, sizeof label);
    char folder[1024] = {};
    if (kind == 1) {
        if (!env.folder_by_label || env.folder_by_label(label, folder, sizeof folder) != 0) {
            error_report(-1, 1316);
            return error_code_silent;
        }
        if (make_folder(folder) != 0) {
            error_report(-1, 1318);
            return error_code_silent;
        }
    } else if (kind == 2) {
        if (!env.ftp_by_label || env.ftp_by_label(label) != 0) {
            error_report(-1, 1317);
            return error_code_silent;
        }
    } else if (env.default_dest && env.default_dest(folder, sizeof folder, true) == 0) {
        if (make_folder(folder) != 0) {
            error_report(-1, 1318);
            return error_code_silent;
        }
    }
    return 0;
}

}  // namespace

// The one shared set of hooks, built on the first call. It is returned by reference so that the
// queue can fill it in.
batch_check_env& batch_check_environment()
{
    static batch_check_env env;
    return env;
}

// Joins six parts: check text, text 6000, path, text 6001, setting name, text 6002. snprintf cuts
// the result to size and ends it with a zero.
void batch_check_message(char* out, int32_t size, const char* check_text, const char* item_path,
                         const char* setting_name)
{
    std::snprintf(out, static_cast<size_t>(size), "%s%s%s%s%s%s", check_text, engine_text(6000).c_str(), item_path,
                  engine_text(6001).c_str(), setting_name, engine_text(6002).c_str());
}

// Tests g_settings_current, not a setting looked up by name: path and setting serve only the
// messages. It can also change the record, as in the QDM2 case below.
int16_t batch_check_item_setting(const char* path, const char* setting)
{
    settings_record& cur = g_settings_current;
    if (cur.output_format == format_quicktime) {
        if (engine_option_on(0, "tracks>video>") && cur.tracks_video_tracks_action == 2 &&
            !codec_exists("imco", cur.video_encode_quicktime_codec_type, cur.video_encode_quicktime_codec_manufacturer))
            return fail_check(-1, 6013, path, setting,
                              qt_codec_refusal(engine_text(6013), tb_fourcc("imco"), cur.video_encode_quicktime_codec_type));
        if (engine_option_on(0, "tracks>audio>") && cur.tracks_audio_tracks_action == 2) {
            const uint32_t codec = cur.audio_encode_quicktime_codec;
            // "Mp3!" and "NONE" pass without a lookup in the system's sound compressors.
            if (codec != tb_fourcc("Mp3!") && codec != tb_fourcc("NONE") && !codec_exists("scom", codec, 0)) {
                if (codec == tb_fourcc("QDM2"))
                    cur.audio_encode_quicktime_codec = tb_fourcc("QDMC");
                else
                    return fail_check(-1, 6014, path, setting, qt_codec_refusal(engine_text(6014), tb_fourcc("scom"), codec));
            }
        }
        if (engine_option_on(0, "video_encode>quicktime>sorenson>watermark>") &&
            cur.video_encode_quicktime_codec_type == tb_fourcc("SVQ1") &&
            block_file_state(settings_h_sorenson_watermark) == -43)
            return fail_check(-43, 6015, path, setting);
    }
    // A Windows Media setting's codecs must be ones the writer encodes.
    if (cur.output_format == format_windows_media)
        if (int16_t error = wm_check_codec())
            return error;
    if (cur.output_format == format_aiff && cur.audio_encode_quicktime_codec == tb_fourcc("Qclp"))
        return fail_check(-1, 6016, path, setting);

    if (cur.output_format == format_quicktime &&
        (engine_option_on(0, "output>quicktime>streaming_server_path>") ||
         engine_option_on(0, "output>quicktime>prepare_for_streaming_server>")))
        if (int16_t error = ask_server(format_quicktime, 8, 23048, "rtsp://"))
            return error;
    if (cur.output_format == format_real && engine_option_on(0, "output>real>create_ram_file>"))
        if (int16_t error = ask_server(format_real, 8, 23049, "rtsp://"))
            return error;
    // Both formats share this option, so the actual format is passed on to pick the server.
    if ((cur.output_format == format_asf || cur.output_format == format_windows_media) &&
        engine_option_on(0, "output>windows_media>create_wmx_file>"))
        if (int16_t error = ask_server(cur.output_format, 7, 23050, "mms://"))
            return error;

    if (g_media_out.format_video) {
        if (engine_option_on(0, "video_process>watermark>")) {
            // A missing file and any other failure have separate messages; 0 and 1 (no file
            // chosen) pass.
            const int16_t state = block_file_state(settings_h_watermark);
            if (state == -43)
                return fail_check(-43, 6017, path, setting);
            if (state < 0)
                return fail_check(state, 6018, path, setting);
        }
        if (engine_option_on(0, "video_process>static_mask>")) {
            const int16_t state = block_file_state(settings_h_static_mask);
            if (state == -43)
                return fail_check(-43, 6019, path, setting);
            if (state < 0)
                return fail_check(state, 6020, path, setting);
        }
    }
    // Reached only when the tests above have passed, so a refused item adds nothing. One item that
    // needs palette passes sets the mode for the whole batch.
    if (engine_stages().video_needs_palette_pass && engine_stages().video_needs_palette_pass()) {
        g_mode = 1;
        g_colours = std::max<int16_t>(g_colours, cur.palette_colors);
    }
    return 0;
}

// Checks the statuses of all items first, then their sources and settings, then the destinations.
// An empty queue passes and returns 0.
int16_t batch_check_items()
{
    batch_check_env& env = batch_check_environment();
    g_mode = 0;
    g_colours = 2;
    // Called on every way out of the item loop, so after a failure the queue still gets the
    // palette needs found up to that item.
    auto store_mode = [&] {
        if (env.set_palette_mode)
            env.set_palette_mode(g_mode, g_colours);
    };
    const int32_t count = env.item_count ? env.item_count() : 0;
    // The records are restored only if all items share one non-zero group: groups 3, 3, 3 qualify,
    // while 3, 3, 0 do not.
    if (count >= 2 && env.group_id) {
        const int16_t group = env.group_id(0);
        bool same = group != 0;
        for (int32_t i = 1; i < count && same; ++i)
            same = env.group_id(i) == group;
        if (same && env.restore_group_records)
            env.restore_group_records();
    }
    if (env.show_status)
        env.show_status(engine_text(1926).c_str());
    int32_t runnable = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int16_t status = env.status ? env.status(i) : 0;
        // A single item with status 0 stops the batch before any item is touched. A missing status
        // hook reads as 0 too, so a queue with items must supply it.
        if (status == 0) {
            error_report(-1, 1303);
            return error_code_silent;
        }
        if (status != 13 && status != 17 && status != 19)
            ++runnable;
    }
    // A lone item that is not to run does not stop here; the loop below skips it and the result is
    // 0.
    if (count >= 2 && runnable == 0) {
        if (env.show_note)
            env.show_note(2004);
        return error_code_silent;
    }
    for (int32_t i = 0; i < count; ++i) {
        // Set before the skip test and left in place on failure, so the current index then points
        // at the failing item.
        if (env.set_current_index)
            env.set_current_index(i);
        if (skipped(env.status ? env.status(i) : 0))
            continue;
        if (int16_t error = check_one_item(i, count)) {
            store_mode();
            return error;
        }
        // Grouped items need QuickTime or QTIF output. The format is known only after
        // check_one_item has loaded the item's setting.
        if (env.group_id && env.group_id(i) != 0 && g_settings_current.output_format != format_quicktime &&
            g_settings_current.output_format != format_qtif) {
            char path[1024] = {}, setting[256] = {};
            if (env.item_path)
                env.item_path(i, path, sizeof path);
            if (env.setting_name)
                env.setting_name(i, setting, sizeof setting);
            if (env.set_status)
                env.set_status(i, 4, -1);
            store_mode();
            return fail_check(-1, 6021, path, setting);
        }
    }
    store_mode();
    if (env.set_current_index)
        env.set_current_index(0);
    // Runs only after all items have passed, so the folders of labelled destinations are not
    // created for a batch that is refused.
    if (count >= 2) {
        for (int32_t i = 0; i < count; ++i) {
            if (skipped(env.status ? env.status(i) : 0))
                continue;
            if (int16_t error = check_destination(i))
                return error;
        }
    }
    if (env.redraw_summary)
        env.redraw_summary();
    return 0;
}
