/*
 * Runs a RealMedia encode from set-up to finished file and registers its steps in the table of
 * output back ends. comp_RM_init_with stores the engine and fills the codec tables; until that
 * succeeds comp_RM_start answers -1. comp_RM_start copies the job's settings into the engine and
 * ends in begin_encoding, and comp_RM_close ends or cancels the encode, then keeps or removes the
 * file. The steps share g_real, whose set_up flag marks an open pass. In a two-pass job a good
 * analysis pass leaves that state standing, and the final pass goes straight to begin_encoding.
 */
#include "engine/real/real_out.h"

#include "base/error_hook.h"
#include "base/text_res.h"
#include "engine/engine_hooks.h"
#include "engine/media_names.h"
#include "engine/media_out.h"
#include "engine/media_time.h"
#include "engine/output_backends.h"
#include "engine/process_state.h"
#include "engine/real/real_feed.h"
#include "engine/real/real_preview_sink.h"
#include "engine/real/real_refs.h"
#include "engine/real/real_state.h"
#include "engine/real/real_tables.h"
#include "events/eventstream_rm.h"
#include "settings/settings_record.h"
#include "video/video_sizes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// comp_RM_shutdown puts the whole state back to its defaults; release_pass, between passes, drops
// only the sink and the set_up flag.
real_module_state g_real;

namespace {

settings_record& real_job() { return g_settings_process; }
bool real_option(uint8_t group, uint8_t item) { return real_job().option_is_on(group, item); }
// Streams 1 to 8 sit at items 23 to 30 of group 5. Item 31 is the VBR option, so n must not go
// past 8.
bool real_video_stream_on(int n) { return real_option(5, uint8_t(22 + n)); }

// Stops at the array's size, since a field filled to its last byte has no closing NUL.
std::string metadata_text(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

std::string work_file() { return media_pstr(g_media_out.work_spec.name); }

int16_t report_failure(const std::string& text)
{
    error_report_text(-1, text.c_str());
    return error_code_silent;
}

// The engine's refusal at prepare, as the user reads it.
const char* prepare_refusal(int32_t result)
{
    switch (result) {
    case rm_bad_codec: return "The RealMedia engine cannot encode the codec this setting chooses.";
    case rm_bad_size: return "The RealMedia engine cannot encode pictures of this size with the chosen codec.";
    case rm_bad_target: return "The RealMedia engine cannot build the target audiences of this setting.";
    case rm_cannot_open: return "The RealMedia file could not be created.";
    default: return "The RealMedia engine could not prepare the file.";
    }
}

// Reads g_real.output_path, so comp_RM_start must set that first. A text whose option is off keeps
// the clip's default, even when the setting still holds one.
void set_clip_properties()
{
    const settings_record& s = real_job();
    rm_clip_properties clip;
    if (real_option(11, 1))
        clip.title = metadata_text(s.metadata_title_value, sizeof s.metadata_title_value);
    if (real_option(11, 2))
        clip.author = metadata_text(s.metadata_author_value, sizeof s.metadata_author_value);
    if (real_option(11, 3))
        clip.copyright = metadata_text(s.metadata_copyright_value, sizeof s.metadata_copyright_value);
    clip.perfect_play = real_option(1, 8);
    clip.mobile_play = s.output_real_compatibility_version >= 4 && real_option(1, 10);
    clip.selective_record = real_option(1, 9);
    clip.write_file = true;
    clip.path = g_real.output_path;
    g_real.engine->set_clip_properties(clip);
}

// Keeps each enabled stream whose pin the engine has. A missing event or image-map pin
// switches that stream off; a missing sound or picture pin the output needs fails the start.
int16_t find_input_pins()
{
    // found and mimes share one order: sound, pictures, events, image map. The pin list gives no
    // count, so the loop ends at the first index the engine refuses.
    bool found[4] = {};
    const char* mimes[4] = {rm_mime_audio, rm_mime_video, rm_mime_events, rm_mime_image_map};
    std::string mime;
    for (int32_t i = 0; g_real.engine->pin_mime_type(i, &mime) == rm_ok; ++i)
        for (int k = 0; k < 4; ++k)
            if (mime == mimes[k])
                found[k] = true;
    g_real.events = g_real.events && found[2];
    g_real.image_map = g_real.image_map && found[3];
    // When both needed pins are missing, the sound is the one reported.
    if ((g_real.audio && !found[0]) || (g_real.video && !found[1]))
        return report_failure(g_real.audio && !found[0] ? "The RealMedia engine has no input for the sound."
                                                        : "The RealMedia engine has no input for the pictures.");
    return 0;
}

void enable_mime_types()
{
    g_real.engine->enable_mime_type(rm_mime_audio, g_real.audio);
    g_real.engine->enable_mime_type(rm_mime_video, g_real.video);
    g_real.engine->enable_mime_type(rm_mime_events, g_real.events);
    g_real.engine->enable_mime_type(rm_mime_image_map, g_real.image_map);
}

// The audience's content kind: the first six audio codecs are kind 0, the others by channels.
int32_t content_kind(int16_t position)
{
    // Position 5 is still kind 0; from position 6 on, a one-channel codec is kind 2 and any other
    // kind 3. The position must come from a listed codec, as it indexes the table unchecked.
    if (position < 6)
        return 0;
    return g_real_tables.audio[size_t(position)].channels == 1 ? 2 : 3;
}

// Builds the audiences from the streams that are on, giving each its total rate, codecs and frame
// rate. It may lower a video bit rate in the job itself, so later readers of the job see the
// lowered value.
void set_target_settings()
{
    settings_record& s = real_job();
    rm_target_settings& t = *g_real.engine->target_settings();
    // Clears what an earlier pass left; otherwise the push_back below would add to the old
    // audience list.
    t = rm_target_settings{};
    if (g_real.video)
        t.quality = s.video_encode_real_video_prefs_quality;
    if (g_real.audio && g_real.video)
        t.favor_audio = s.video_encode_real_video_prefs_favor_audio;
    t.compatibility = s.output_real_compatibility_version;
    // Streams count from 1, audiences from 0: streams 1 and 3 on give audiences 0 and 2.
    for (int n = 1; n <= 8; ++n)
        if (real_video_stream_on(n))
            t.audiences.push_back(n - 1);
    for (int32_t a : t.audiences) {
        rm_audience* audience = g_real.engine->audience(a);
        if (!audience)
            continue;
        *audience = rm_audience{};
        audience->vbr = g_real.video && real_vbr_on();
        if (audience->vbr)
            audience->latency = s.video_encode_real_vbr_latency;
        float total = 0.0f;
        const settings_real_stream& ac = s.audio_encode_real_surestream[a];
        // Only a listed codec is read from the table (an empty table has no entry 0).
        const bool audio_listed = g_real.audio && real_audio_codec_listed(ac.codec, ac.flavor);
        const int16_t position = audio_listed ? real_find_audio_codec(ac.codec, ac.flavor) : int16_t(0);
        // Whole kilobits plus one, so the sound's share is not rounded down: 32041 bits per second
        // counts as 33.
        if (audio_listed)
            total = float(g_real_tables.audio[size_t(position)].bit_rate / 1000 + 1);
        if (g_real.video) {
            const float v = float(s.video_encode_real_surestream_bitrates[a]);
            // Sound and pictures together may take 5000 kbps. With sound at 33 and pictures at
            // 4980 the sum is 5013, so the pictures are cut to 4967 and the total becomes 5000.
            if (v + total > 5000.0f) {
                s.video_encode_real_surestream_bitrates[a] = uint32_t(5000.0f - total);
                total = 5000.0f;
            } else {
                total += v;
            }
        }
        audience->kbps = total;
        if (audio_listed) {
            audience->audio_set = true;
            audience->audio_with_video = g_real.video;
            audience->audio_content = content_kind(position);
            // The audio table keeps its codes as rm_engine_order returns them, and the setting's
            // code is matched against those, so it passes through the function again on its way to
            // the engine. Video codes go as they are.
            audience->audio_code = rm_engine_order(ac.codec);
            audience->audio_flavor = ac.flavor;
            // With several audiences, the last one with a listed sound codec decides this shared
            // value.
            t.audio_content = audience->audio_content;
        }
        if (g_real.video) {
            audience->video_set = true;
            audience->video_code = s.video_encode_real_surestream[a].codec;
            audience->video_flavor = s.video_encode_real_surestream[a].flavor;
            audience->max_fps = float(s.video_encode_real_surestream_max_fps[a]);
        }
    }
    g_real.engine->apply_target_settings();
}

// One picture format serves all audiences, so it carries the highest frame rate among the streams
// that are on.
void set_video_pin_format()
{
    settings_record& s = real_job();
    float max_fps = 0.0f;
    int highest = -1;
    for (int n = 1; n <= 8; ++n)
        if (real_video_stream_on(n)) {
            max_fps = std::max(max_fps, float(s.video_encode_real_surestream_max_fps[n - 1]));
            highest = n - 1;
        }
    // The job stores the rate times 10000: 15 frames per second becomes 150000.
    s.video_encode_frame_rate_value = int32_t(max_fps * 10000.0f);
    const video_size size = video_get_output_size(s);
    g_real.engine->set_video_format(size.width, size.height, max_fps);
    g_real.sink.reset();
    if (real_preview_wanted(s.output_real_compatibility_version, real_is_multi_rate(1))) {
        g_real.sink = std::make_unique<real_preview_sink>(size.width, size.height);
        // The engine gets a bare pointer while g_real.sink keeps ownership, so the sink must live
        // until release_pass unregisters it. The preview is tied to the highest stream that is on.
        g_real.engine->register_preview(g_real.sink.get(), std::max(highest, 0));
    }
}

// The sample rate and stereo flag are the ones comp_RM_audio_format writes into the job at
// preflight.
void set_audio_pin_format()
{
    const settings_record& s = real_job();
    g_real.engine->set_audio_format(s.audio_encode_sample_rate_hz, 16, s.audio_encode_stereo_on ? 2 : 1);
}

// Shared by the full set-up and the final pass of two. After a refused prepare set_up keeps its
// earlier value, and comp_RM_close treats a false flag as a failed pass.
int16_t begin_encoding()
{
    // False only when a VBR job with pictures is past its analysis pass; the statistics name found
    // during analysis then stays in use.
    const bool set_up_case = !real_vbr_on() || real_analysis_pass() || !g_real.video;
    int32_t mode = 0;
    // Mode 1 is the analysis and 2 the pass after it. Without pictures the mode stays 0 even when
    // the VBR option is on.
    if (real_vbr_on() && g_real.video)
        mode = real_analysis_pass() ? 1 : 2;
    g_real.engine->set_two_pass_mode(mode);
    if (int32_t r = g_real.engine->prepare(); r != rm_ok)
        return report_failure(prepare_refusal(r));
    if (set_up_case && g_real.video) {
        const int32_t n = g_real.engine->statistic_number("videostreams");
        char name[32];
        std::snprintf(name, sizeof name, "videostreams.%d.bitrate", int(n));
        g_real.statistics_name = name;
    }
    g_real.set_up = true;
    return 0;
}

// The engine knows the sink by pointer, so it is unregistered before it is destroyed. Clearing
// set_up makes the next comp_RM_start run in full.
void release_pass()
{
    if (g_real.sink && g_real.engine)
        g_real.engine->unregister_preview(g_real.sink.get());
    g_real.sink.reset();
    g_real.set_up = false;
}

// The name a sibling of the work output gets: the work file's folder, kind `kind` of its name.
std::string sibling_name(int16_t kind, bool unique)
{
    // A copy, so g_media_out keeps its own name. Only the folder comes from the work file; the
    // base name is final_name.
    tb_fsspec spec = g_media_out.work_spec;
    std::memcpy(spec.name, g_media_out.final_name, sizeof spec.name);
    if (unique) {
        // An empty string tells the caller that no name could be made.
        if (media_unique_out_name(&spec, kind) != 0)
            return {};
    } else {
        media_make_out_name(spec.name, kind, 0, false);
    }
    return media_pstr(spec.name);
}

// The event stream's three outputs for the finished file; the item's own events come back.
void write_event_files()
{
    eventstream_rm_target t;
    t.engine = g_real.engine;
    t.image_map_enabled = g_real.image_map;
    t.events_enabled = g_real.events;
    t.video_on = g_real.video;
    const video_size size = video_get_output_size(real_job());
    t.width = size.width;
    t.height = size.height;
    t.crop = video_get_crop_rect();
    t.source_present = engine_source().present && engine_source().present();
    t.last_sent_ms = g_real.last_sent_ms;
    t.duration = g_time.src_duration_out;
    t.rt_path = sibling_name(8, true);
    // Tried only when rt_path got a name; if not, both paths go on empty.
    t.smil_path = t.rt_path.empty() ? std::string() : sibling_name(9, true);
    std::string video = sibling_name(4, true);
    // A missing name is reported but does not stop the event files, which then refer to the final
    // name.
    if (video.empty()) {
        error_report(-1, 1520);
        video = media_pstr(g_media_out.final_name);
    }
    t.video_name = media_file_name(video);
    // The hook is looked up when reload is called, not here, and may be unset.
    t.reload = [] {
        if (engine_batch().load_item_events)
            engine_batch().load_item_events();
    };
    eventstream_write_smil(t);
}

void remove_work_file()
{
    std::remove(work_file().c_str());
}

}  // namespace

bool real_vbr_on() { return real_option(5, 31); }
bool real_analysis_pass() { return g_process.pass_kind == pass_analysis; }
// On a final pass g_real.video still holds what the start of the analysis pass decided.
bool real_two_pass_final() { return real_vbr_on() && g_real.video && g_process.pass_kind == pass_final; }

// Compatibility 4 carries sound alone, whatever the tracks say. Above 4, tracks value 1 asks for
// sound and 2 for pictures, so 3 gives both. A stream the source lacks stays off.
void real_output_streams(bool* audio, bool* video)
{
    const settings_record& s = real_job();
    const int8_t compatibility = s.output_real_compatibility_version;
    const int8_t tracks = s.output_real_stream_media_tracks;
    *audio = engine_source_has_audio() && (compatibility == 4 || (tracks & 1) != 0);
    *video = engine_source_has_video() && compatibility > 4 && (tracks & 2) != 0;
}

uint32_t real_last_sent_ms() { return g_real.last_sent_ms; }

// With folder "/p/" the first entry, "DT_Plugins=/p/", has 14 characters and needs a block of at
// least 16 bytes. In a block of exactly 16 the second entry no longer fits, and the answer is 1.
int32_t real_dll_paths_block(const char* folder, char* block, int32_t size)
{
    static constexpr const char* categories[] = {"DT_Plugins", "DT_Codecs", "DT_EncSDK", "DT_Common"};
    // The zero fill supplies the empty string that closes the list, as the loop writes only the
    // entries and their own NULs.
    std::memset(block, 0, size_t(size));
    int32_t at = 0, count = 0;
    for (const char* category : categories) {
        const std::string entry = std::string(category) + "=" + folder;
        // The entry, its NUL and the list's closing NUL must fit.
        if (at + int32_t(entry.size()) + 2 > size)
            break;
        std::memcpy(block + at, entry.c_str(), entry.size() + 1);
        at += int32_t(entry.size()) + 1;
        ++count;
    }
    return count;
}

int16_t comp_RM_init() { return comp_RM_init_with(rm_create_build_engine(), true); }

// Starts with a full shutdown, so it can be called again. That deletes an engine already owned
// here, which therefore must not be passed in. The new engine is stored before the tables are
// filled, so after a failure there comp_RM_shutdown still deletes it if owned.
int16_t comp_RM_init_with(rm_build_engine* engine, bool owned)
{
    comp_RM_shutdown();
    g_real.available = false;
    char block[512];
    const char* home = std::getenv("HOME");
    const std::string folder = std::string(home ? home : "") + "/Zentrel Support/";
    real_dll_paths_block(folder.c_str(), block, sizeof block);
    rm_set_dll_access_path(block, sizeof block);
    engine_show_status(1960);
    if (!engine) {
        output_backend_refuse(format_real, "the RealMedia build engine is not available");
        return -1;
    }
    g_real.engine = engine;
    g_real.owned = owned;
    engine->set_generated_by("Zentrel 5 for Linux");
    if (real_fill_codec_tables(*engine) != 0) {
        output_backend_refuse(format_real, "the RealMedia codec tables could not be made");
        return -1;
    }
    // Set last: until now the codec lookups answer as if nothing were listed.
    g_real.available = true;
    return 0;
}

// release_pass needs the live engine to unregister the sink, so the engine is deleted after it. An
// engine that is not owned is only forgotten.
void comp_RM_shutdown()
{
    release_pass();
    real_free_codec_tables();
    if (g_real.owned)
        delete g_real.engine;
    g_real = real_module_state{};
}

uint8_t real_is_available() { return g_real.available ? 1 : 0; }

void real_get_engine_text(char* out, int32_t size)
{
    if (size <= 0)
        return;
    out[0] = '\0';
    if (real_is_available())
        std::snprintf(out, size_t(size), "%s", text_res_get(23078));
}

// Output times count in milliseconds: a source of 900 units at 600 per second gets a total of
// 1500.
int16_t real_reset_rates()
{
    g_time.out_scale = 1000;
    g_time.out_video_scale = 1000;
    g_time.out_total = scale_time(g_time.src_duration, g_time.src_scale, 1000);
    return 0;
}

// The stream flags are settled first because the later steps read them. The pin check may still
// clear the events and image-map flags, so it comes before the mime types are enabled. Failures
// have been reported by the time the silent code returns.
int16_t comp_RM_start()
{
    if (!real_is_available())
        return -1;
    // The final pass of a two-pass job reuses what the analysis pass set up.
    if (real_two_pass_final() && g_real.set_up)
        return begin_encoding();
    // Also clears set_up, so an early return below leaves no pass marked as open.
    release_pass();
    g_real.output_path = work_file();
    real_output_streams(&g_real.audio, &g_real.video);
    g_real.image_map = g_real.video && eventstream_has_hotspot_events(g_real.video);
    g_real.events = eventstream_has_url_events();
    // The driver feeds what the output carries.
    g_media_out.video_on = g_real.video;
    g_media_out.audio_on = g_real.audio;
    set_clip_properties();
    if (int16_t e = find_input_pins())
        return e;
    enable_mime_types();
    // The slash stays with the folder: "/out/a.rm" gives "/out/", and a bare name gives an empty
    // folder.
    const size_t slash = g_real.output_path.find_last_of('/');
    g_real.engine->set_output_folder(slash == std::string::npos ? std::string() : g_real.output_path.substr(0, slash + 1));
    g_real.engine->set_multi_rate(real_job().output_real_compatibility_version >= 5 && real_is_multi_rate(1));
    set_target_settings();
    if (g_real.video)
        set_video_pin_format();
    if (g_real.audio)
        set_audio_pin_format();
    g_real.last_sent_ms = 0;
    return begin_encoding();
}

// A pass that was never set up counts as failed. A stop by the user still ends the encode properly
// and keeps the file, though without event files; another error cancels it, and the file is
// removed.
int16_t comp_RM_close()
{
    if (!real_is_available())
        return -1;
    engine_show_status(23282);
    const int16_t error = process_get_error();
    const bool analysis = real_vbr_on() && real_analysis_pass() && g_real.video;
    int32_t ended = rm_ok;
    if (!g_real.set_up) {
        ended = rm_fail;
    } else if (error == process_result_stopped) {
        ended = g_real.engine->end_encoding();
    } else if (error != 0) {
        g_real.engine->cancel_encoding();
    } else {
        // The event target carries the engine, so the events are written while the encode is still
        // open.
        if (!analysis)
            write_event_files();
        ended = g_real.engine->end_encoding();
    }
    if (analysis && error == 0 && ended == rm_ok)
        return 0;  // everything stays for the final pass
    release_pass();
    comp_RA_close();
    comp_RM_video_close();
    // A failed or cancelled pass leaves no file behind and no reference to one.
    if ((error != 0 && error != process_result_stopped) || ended != rm_ok) {
        remove_work_file();
        // Only a failure to end the encode is reported here; for an earlier error the silent code
        // alone goes back.
        if (error == 0 || error == process_result_stopped)
            return report_failure("The RealMedia file could not be written (the disk may be full).");
        return error_code_silent;
    }
    // The results of the two reference writers are not passed on: a link file that fails leaves
    // the pass a success.
    media_cl_rename();
    real_write_html_link();
    real_write_ram_reference();
    return 0;
}

void real_backend_install()
{
    engine_backend b;
    b.media_preflight = [](int32_t*) {
        int32_t rate = 0;
        return real_calc_datarate(&rate);
    };
    b.audio_preflight = [](int32_t*) {
        int32_t rate = 0;
        return comp_RM_audio_format(&rate);
    };
    // Answers for the settings passed in, not the job: the first stream that is on with a listed
    // picture codec decides, and 4 serves when there is none. The listed check is needed because
    // real_codec_list_index answers 0 for an unknown codec too.
    b.size_multiple = [](const settings_record& s) -> int16_t {
        for (int n = 1; n <= 8; ++n)
            if (s.option_is_on(5, uint8_t(22 + n)) &&
                real_video_codec_listed(s.video_encode_real_surestream[n - 1].codec,
                                        s.video_encode_real_surestream[n - 1].flavor))
                return int16_t(g_real_tables.video[size_t(real_codec_list_index(
                                                       s.video_encode_real_surestream[n - 1].codec,
                                                       s.video_encode_real_surestream[n - 1].flavor))]
                                   .size_multiple);
        return 4;
    };
    b.out_create = [] {
        real_reset_rates();
        return comp_RM_start();
    };
    b.audio_start = comp_RA_start;
    b.video_start = [] {
        // A two-pass job's final pass begins encoding again, with the analysis.
        if (real_two_pass_final())
            if (int16_t e = comp_RM_start())
                return e;
        return comp_RM_video_start();
    };
    b.video_frame = comp_RM_video_frame;
    b.frame_bytes = [] { return int32_t(0); };
    b.audio_1sec = comp_realaudio;
    b.video_close = [] {
        // A good analysis close leaves set_up on, which lets the final pass skip the set-up. An
        // error from comp_RM_close takes precedence over this result.
        const int16_t closed = comp_RM_video_close();
        // The analysis pass ends here: the engine keeps its statistics for the final pass.
        if (real_vbr_on() && real_analysis_pass() && g_real.video)
            if (int16_t e = comp_RM_close())
                return e;
        return closed;
    };
    b.audio_close = [](bool) { return comp_RA_close(); };
    b.finish = [](bool created) -> int16_t {
        if (!created) {
            // The start failed: whatever the engine began goes.
            if (g_real.set_up && g_real.engine)
                g_real.engine->cancel_encoding();
            release_pass();
            return 0;
        }
        return comp_RM_close();
    };
    output_backend_register(format_real, b);
}
