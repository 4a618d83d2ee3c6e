#include "engine/asf/asf_wiring.h"

#include "annotations/ano_table_sink.h"
#include "base/error_hook.h"
#include "base/text_res.h"
#include "engine/avi/avi_out.h"
#include "engine/engine_hooks.h"
#include "engine/media_names.h"
#include "engine/media_out.h"
#include "engine/output_backends.h"
#include "engine/process_state.h"
#include "engine/time_stats.h"
#include "events/event_table.h"
#include "events/event_timing.h"
#include "events/eventstream_sami.h"
#include "output/asf_real/asf.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"
#include "video/video_sizes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The texts of the job's setting copy the output reads and writes, by key path.
struct text_field {
    const char* key;
    char* text;
    size_t size;
};

text_field find_text(const char* key)
{
    settings_record& job = g_settings_process;
    const text_field fields[] = {
        {"metadata>title>value<", job.metadata_title_value, sizeof job.metadata_title_value},
        {"metadata>author>value<", job.metadata_author_value, sizeof job.metadata_author_value},
        {"metadata>copyright>value<", job.metadata_copyright_value, sizeof job.metadata_copyright_value},
        {"output>create_html>label_text<", job.output_create_html_label_text,
         sizeof job.output_create_html_label_text},
    };
    for (const text_field& f : fields)
        if (key && std::strcmp(key, f.key) == 0)
            return f;
    return {key, nullptr, 0};
}

std::string bounded(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// The target beside the final output with the setting's suffix, made unique; it becomes the
// work output, which the reference files are named after.
int16_t unique_out_path(std::string* path)
{
    tb_fsspec target = g_media_out.work_spec;
    std::memcpy(target.name, g_media_out.final_name, sizeof target.name);
    if (int16_t error = media_unique_out_name(&target, 4))
        return error;
    g_media_out.work_spec = target;
    *path = media_pstr(target.name);
    return 0;
}

// The event table's links and movie replacements (types 3 and 4) in the item's in/out range
// become the file's script commands, in table order, timed in milliseconds from the in point.
std::vector<q2a_url_event> url_events()
{
    const int16_t kinds[] = {event_type_open_url, event_type_replace_movie};
    std::vector<q2a_url_event> events;
    int16_t cursor = 0;
    while (std::unique_ptr<event_table_record> record = event_find_next(&cursor, kinds, 2)) {
        event_to_movie_time_at(record.get(), 1000);
        // The payload: duration, address length, target length (0: none), address, target.
        const int32_t address_length = record->payload_i32(4);
        const bool has_target = record->payload_i32(8) > 0;
        events.push_back({std::max(record->time(), 0), record->payload_text(12),
                          has_target ? record->payload_text(12 + address_length) : ""});
        if (cursor == INT16_MAX)
            break;
        ++cursor;
    }
    return events;
}

// The captions' page and SAMI file beside the output, named after it; the page replaces the
// plain reference page when there is a caption to show.
void write_sami_page()
{
    tb_fsspec page = g_media_out.work_spec, captions = g_media_out.work_spec;
    media_make_out_name(page.name, 5, 0, false);
    media_make_out_name(captions.name, 14, 0, false);
    const std::string output = media_pstr(g_media_out.work_spec.name);
    const video_size size = video_get_output_size(g_settings_process);
    eventstream_sami_target target;
    target.title = output.substr(output.find_last_of('/') + 1);
    target.page_path = media_pstr(page.name);
    target.caption_path = media_pstr(captions.name);
    target.width = size.width;
    target.height = size.height;
    eventstream_write_sami(target);
}

void remove_intermediates()
{
    for (int16_t slot = 0; slot < 5; ++slot)
        if (media_stream_enabled(1, slot) && avi_stream_path(slot)[0])
            std::remove(avi_stream_path(slot));
    if (avi_out_path()[0])
        std::remove(avi_out_path());
}

}  // namespace

void asf_backend_install()
{
    // The AVI output writes the intermediate files; without it there is no "asf" output.
    if (!media_format_available(format_avi)) {
        output_backend_refuse(format_asf, "it is made from AVI files, and the AVI output is not available");
        return;
    }
    engine_backend b;
    // The AVI codecs that write the intermediate files are checked before the job turns into
    // an AVI job, so a missing one is refused before anything opens.
    b.media_preflight = [](int32_t* need) {
        const engine_backend& avi = output_backend_ops(format_avi);
        if (int16_t error = avi.media_preflight ? avi.media_preflight(need) : 0)
            return error;
        return asf_preflight();
    };
    output_backend_register(format_asf, b);

    asf_env& env = asf_environment();
    env.source_open = [] { return engine_source().present && engine_source().present(); };
    env.source_has_sound = [] { return engine_source().has_audio && engine_source().has_audio(); };
    env.set_job_format_avi = [] { g_settings_process.output_format = format_avi; };
    env.option_on = [](int16_t group, int16_t item) {
        return group >= 0 && group < 256 && item >= 0 && item < 256 &&
               settings_option_is_on(1, uint8_t(group), uint8_t(item));
    };
    env.slot_bitrate = [](int16_t slot) {
        return slot >= 0 && slot < 5 ? uint32_t(g_settings_process.video_encode_windows_media_intelligent_stream_bitrate[slot])
                                     : uint32_t(0);
    };
    env.slot_path = [](int16_t slot) { return std::string(avi_stream_path(slot)); };
    env.sound_path = [] { return std::string(avi_out_path()); };
    env.setting_text = [](const char* key) {
        const text_field f = find_text(key);
        return f.text ? bounded(f.text, f.size) : std::string();
    };
    env.set_setting_text = [](const char* key, const std::string& value) {
        const text_field f = find_text(key);
        if (f.text)
            std::snprintf(f.text, f.size, "%s", value.c_str());
    };
    env.server_prefix = [] {
        char prefix[1024];
        media_server_url_prefix(prefix, sizeof prefix, g_settings_current.output_format);
        return std::string(prefix);
    };
    env.work_out_path = [] { return media_pstr(g_media_out.work_spec.name); };
    env.final_out_path = [] { return media_pstr(g_media_out.final_name); };
    // The "windows_media" output shares the reference files: its video is the writer's.
    env.output_has_video = [] {
        return g_settings_process.output_format == format_windows_media ? g_media_out.video_on
                                                                        : avi_stream_count() > 0;
    };
    env.current_format_is_asf = [] { return g_settings_current.output_format == format_asf; };
    env.unique_out_path = unique_out_path;
    env.pass_percent = process_update_pass_percent;
    env.set_converting = [](bool on) {
        time_phase_begin(on ? 5 : 10);
        g_avi_out.converting = on;
    };
    env.url_events = url_events;
    env.write_web_page = write_sami_page;
    env.dispose_output_movie = [] {
        if (engine_ui().out_dispose_movie)
            engine_ui().out_dispose_movie();
    };
}

bool asf_job_pending()
{
    return g_settings_process.output_format == format_avi && g_settings_current.output_format == format_asf;
}

int16_t asf_job_finish(int16_t avi_result)
{
    int16_t result = avi_result;
    const int16_t error = process_get_error();
    if (result == 0 && error == 0) {
        engine_show_status(1932);
        // The transcoding is the job's last pass.
        g_process.pass_index = int16_t(g_process.pass_count > 0 ? g_process.pass_count - 1 : 0);
        if (int16_t asf_result = asf_media_out_finish()) {
            if (asf_result != error_code_silent)
                error_report(asf_result, 1908);
            result = error_code_silent;
        }
    }
    remove_intermediates();
    return result;
}
