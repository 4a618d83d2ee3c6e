// QuickTime output finishing.
#include "engine/quicktime/qt_finish.h"

#include "base/error_hook.h"
#include "engine/engine_hooks.h"
#include "engine/export/qtx.h"
#include "base/link_text.h"
#include "base/path.h"
#include "base/text_res.h"
#include "platform/toolbox/tb_byte_order.h"
#include "platform/toolbox/tb_resources.h"
#include "engine/media_time.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_acompress.h"
#include "engine/quicktime/qt_multi_seq.h"
#include "engine/quicktime/qt_output.h"
#include "engine/quicktime/qt_output_env.h"
#include "engine/quicktime/qtfx.h"
#include "engine/source/qt_input.h"
#include "engine/source/qv_sam_adapter.h"
#include "events/eventstream.h"
#include "events/eventstream_output.h"
#include "events/eventstream_qt.h"
#include "video/video_sizes.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <vector>

namespace {

constexpr int16_t err_no_final_name = 1518;
constexpr int16_t err_name_check = 1519;
constexpr int16_t err_flatten = 1529;
constexpr int16_t err_delete_work = 1513;
constexpr int16_t err_html_create = 9015;
constexpr int16_t err_html_write = 9017;
constexpr const char* plugin_page = "https://www.apple.com/quicktime/download/";

settings_record& finish_job() { return g_settings_process; }
qt_output_env& env() { return qt_output_environment(); }

bool stopped() { return env().was_stopped && env().was_stopped(); }
void set_error(int16_t e)
{
    if (e != 0 && env().set_error) env().set_error(e);
}

bool streaming_allowed() { return settings_option_is_on(1, 1, 6); }

std::string file_name_of(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name in the work file's folder: through the media layer when it is there.
int16_t out_name(int16_t kind, std::string* out)
{
    if (env().unique_out_name) return env().unique_out_name(kind, out);
    std::string work = env().work_path ? env().work_path() : std::string();
    if (work.empty()) return -37;
    std::filesystem::path p(work);
    const char* suffix = kind == 3 ? "_Unflattened" : kind == 13 ? "_Stop" : kind == 16 ? "_tmp" : "";
    std::string stem = p.stem().string();
    // The work file carries a work suffix after its final name's stem.
    size_t work_mark = stem.rfind("_work");
    if (work_mark != std::string::npos) stem.resize(work_mark);
    std::string ext = kind == 5 ? ".html" : ".mov";
    *out = (p.parent_path() / (stem + suffix + ext)).string();
    return 0;
}

bool has_poster(int32_t* time)
{
    int32_t t = 0;
    bool yes = env().poster_event_time && env().poster_event_time(&t);
    if (time) *time = t;
    return yes;
}

// A stopped job keeps what it encoded under the stop name beside the final file: the work
// movie lives in the private temporary folder, which is emptied when the job ends.
int16_t keep_stopped_movie(const std::string& name)
{
    // An interrupted job's work movie goes with the temporary folder.
    if (env().discard_stopped && env().discard_stopped()) return 0;
    std::string work = env().work_path ? env().work_path() : std::string();
    if (work.empty() || name.empty() || name == work) return 0;
    std::error_code ec;
    std::filesystem::rename(work, name, ec);
    if (ec) {
        // Across file systems: a copy, then the work file goes.
        std::filesystem::copy_file(work, name, ec);
        if (ec) {
            std::filesystem::remove(name, ec);
            error_report(-36, err_name_check);
            return -999;
        }
        std::filesystem::remove(work, ec);
    }
    if (env().set_work_path) env().set_work_path(name);
    return 0;
}

// The event stream goes into the movie as text tracks, then as the URL and events sprite
// tracks. Every result is ignored: a track that fails stays as far as it was built.
void qt_out_add_event_tracks(qt_out_movie movie)
{
    const qt_rect output = video_get_output_rect(finish_job());
    eventstream_prepare_output(video_get_crop_rect(), output);
    eventstream_qt writer(movie, output, &g_event_stream);
    qt_out_track track = nullptr;
    qt_out_media media = nullptr, handler = nullptr;
    writer.add_caption_track(&track, &media, &handler);
    writer.add_chapter_track(&track, &media, &handler);
    writer.add_url_track(&track, &media);
    writer.add_events_track(&track, &media);
}

// Display scaling of a QuickTime output: the encoded size shown at the display size. False
// when the two are the same (or the output is another format). Both come from the job as the
// frames were made: with the image-size option off the frames keep the cropped source's size
// and are shown at it.
bool display_matrix(int32_t matrix[9])
{
    if (g_settings_current.output_format != 1) return false;
    settings_record& s = finish_job();
    const video_size encoded = video_get_output_size(s);
    const video_size shown = video_get_scaled_output_size(s);
    const int32_t w = encoded.width, h = encoded.height, dw = shown.width, dh = shown.height;
    if (w <= 0 || h <= 0 || dw <= 0 || dh <= 0 || (dw == w && dh == h)) return false;
    const int32_t scaled[9] = {int32_t(int64_t(dw) * 65536 / w), 0, 0, 0, int32_t(int64_t(dh) * 65536 / h), 0, 0, 0,
                               0x40000000};
    std::copy(std::begin(scaled), std::end(scaled), matrix);
    return true;
}


// A free poster name beside the final movie: its name with "-postr" (then "-postr1",
// "-postr2" ...) and ".mov", at most 255 characters. False when 1000 are taken.
bool poster_name(const std::string& final_path, std::string* out)
{
    const std::filesystem::path final_file(final_path);
    const std::string movie = final_file.stem().string() + ".mov";
    for (int n = 0; n <= 1000; ++n) {
        const std::string suffix = n == 0 ? std::string("-postr") : "-postr" + std::to_string(n);
        std::vector<char> name(movie.size() + suffix.size() + 8, '\0');
        std::copy(movie.begin(), movie.end(), name.begin());
        file_name_fit(name.data(), suffix.c_str(), ".mov", 255);
        const std::filesystem::path candidate = final_file.parent_path() / name.data();
        std::error_code ec;
        if (!std::filesystem::exists(candidate, ec)) {
            *out = candidate.string();
            return true;
        }
    }
    return false;
}

// The prepared list is in output form: the item's own events come back.
void reload_item_events()
{
    g_event_stream.clear();
    if (engine_batch().load_item_events) engine_batch().load_item_events();
}

}  // namespace

// Writes a movie of one picture (30 units of 600) at `path`. The movie is made under a work
// name and flattened into a second one, which then takes the name: a failure leaves neither
// work file nor a part of the movie behind.
int16_t qt_make_image_movie_file(const std::string& path, const std::vector<uint8_t>& data,
                            const std::vector<uint8_t>& description)
{
    if (description.size() < 86 || data.empty()) return -50;
    const std::filesystem::path target(path);
    const std::string part = (target.parent_path() / ("." + target.filename().string() + ".part")).string();
    const std::string flat = part + ".flat";
    const qt_fixed width = qt_fixed(get_be16(&description[32])) << 16;
    const qt_fixed height = qt_fixed(get_be16(&description[34])) << 16;
    qt_out_movie movie = nullptr;
    int16_t rc = qt_create_out_movie(part.c_str(), 600, &movie);
    qt_out_track track = rc == 0 ? qt_new_out_track(movie, width, height, 0) : nullptr;
    if (rc == 0 && !track) rc = qt_get_movies_error() ? qt_get_movies_error() : int16_t(-1);
    if (rc == 0) rc = qt_new_out_track_media(track, qt_video_type, 600);
    if (rc == 0) rc = qt_begin_out_media_edits(track);
    if (rc == 0) rc = qt_add_out_media_sample(track, data.data(), int32_t(data.size()), 30, description, 1, 0, nullptr);
    if (rc == 0) rc = qt_insert_out_media(track, -1, 0, 30);
    if (rc == 0) rc = qt_end_out_media_edits(track);
    int32_t matrix[9];
    if (rc == 0 && display_matrix(matrix)) qt_set_out_movie_matrix(movie, matrix);
    if (rc == 0) rc = qt_add_out_movie_resource(movie);
    if (movie) qt_dispose_out_movie(movie);
    if (rc == 0) rc = qt_flatten_movie_file(part.c_str(), flat.c_str());
    std::remove(part.c_str());
    if (rc == 0 && std::rename(flat.c_str(), path.c_str()) != 0) rc = errno == ENOSPC ? int16_t(-34) : int16_t(-36);
    if (rc != 0) std::remove(flat.c_str());
    return rc;
}

int16_t qt_out_copy_tracks()
{
    qt_movie source = qt_input_state.movie;
    qt_out_movie movie = qt_output_state.movie;
    if (!source || !movie) return 0;
    // The item's range, from the source's time scale into the movie's; else the whole movie.
    int32_t start = 0, duration = qt_movie_duration(source);
    int32_t range_start = 0, range_end = 0;
    if (media_cur_source && media_cur_source->get_range(&range_start, &range_end) && range_end > range_start) {
        const int32_t scale = qt_movie_time_scale(source);
        start = scale_time(range_start, g_time.src_scale, scale);
        duration = std::min(scale_time(range_end, g_time.src_scale, scale), qt_movie_duration(source)) - start;
    }
    if (duration < 1) return 0;
    std::vector<qt_out_track> copied;
    const int16_t rc = qt_out_copy_movie_tracks(movie, source, start, duration, qt_track_kind_is_copied, &copied);
    const settings_record& s = finish_job();
    const bool processed = settings_option_is_on(1, 2, 2) && (s.tracks_video_tracks_action & 2);
    for (qt_out_track track : copied) {
        if (processed) {
            // Where the processed picture shows: the crop rectangle mapped onto the output's.
            const qt_rect crop = video_get_crop_rect();
            const qt_rect out = video_get_output_rect(s);
            const int32_t cw = std::max(1, crop.right - crop.left), ch = std::max(1, crop.bottom - crop.top);
            const int64_t sx = (int64_t(out.right - out.left) << 16) / cw;
            const int64_t sy = (int64_t(out.bottom - out.top) << 16) / ch;
            const int32_t matrix[9] = {int32_t(sx), 0, 0, 0, int32_t(sy), 0,
                                       int32_t((int64_t(out.left) << 16) - crop.left * sx),
                                       int32_t((int64_t(out.top) << 16) - crop.top * sy), 0x40000000};
            qt_set_out_track_matrix(track, matrix);
        }
        qt_track_apply_load_settings(track, qt_video_type);
    }
    return rc;
}

bool qt_track_kind_is_copied(tb_ostype media_type)
{
    const settings_record& s = finish_job();
    const struct {
        tb_ostype type;
        uint8_t item;
        uint8_t action;
    } kinds[] = {
        {qt_video_type, 2, s.tracks_video_tracks_action},  {qt_sound_type, 3, s.tracks_audio_tracks_action},
        {qt_text_type, 4, s.tracks_text_tracks_action},    {tb_fourcc("sprt"), 5, s.tracks_sprite_action},
        {tb_fourcc("qd3d"), 6, s.tracks_threed_action},    {tb_fourcc("musi"), 7, s.tracks_music_action},
        {tb_fourcc("MPEG"), 8, s.tracks_mpeg_action},      {tb_fourcc("tmcd"), 9, s.tracks_timecode_tracks_action},
        {s.tracks_other_tracks_1_type, 10, s.tracks_other_tracks_1_action},
        {s.tracks_other_tracks_2_type, 11, s.tracks_other_tracks_2_action},
    };
    for (const auto& k : kinds) {
        if (k.type == media_type) return settings_option_is_on(1, 2, k.item) && (k.action & 1);
    }
    return false;
}

void qt_out_write_user_data()
{
    qt_out_movie m = qt_output_state.movie;
    if (!m) return;
    // The program signature: the code written last character first, then the version.
    const char code[] = "QVVO";
    char signature[64];
    int n = snprintf(signature, sizeof signature, "%c%c%c%c-%s-%ld.%ld.%ld", code[3], code[2], code[1], code[0],
                     "for Windows", 5L, 0L, 1L);
    qt_add_out_user_data(m, tb_fourcc("QVRS"), std::vector<uint8_t>(signature, signature + n));
    const settings_record& s = finish_job();
    if (settings_option_is_on(1, 1, 20)) {
        if (s.output_quicktime_autoplay_mode == 1) {
            qt_add_out_user_data(m, tb_fourcc("play"), {0x01, 0x00, 0x00, 0x00, 0x0C, 0x57, 0x4C, 0x4F});
        } else {
            uint8_t xx = s.output_quicktime_autoplay_mode == 2 ? 0x03 : 0x04;
            qt_add_out_user_data(m, tb_fourcc("ptv "), {0x00, xx, 0x02, 0x58, 0x00, 0x00, 0x00, 0x01});
        }
    }
    if (settings_option_is_on(1, 1, 14)) {
        auto text = [](const char* t) { return std::vector<uint8_t>(t, t + strlen(t)); };
        if (!s.output_create_html_add_controller) qt_add_out_user_data(m, tb_fourcc("plug"), text("CONTROLLER=\"False\""));
        if (s.output_create_html_loop) qt_add_out_user_data(m, tb_fourcc("plug"), text("LOOP=\"True\""));
    }
}

void qt_out_set_no_save()
{
    if (!streaming_allowed() && settings_option_is_on(1, 1, 19) && qt_output_state.movie) {
        qt_set_out_user_data(qt_output_state.movie, tb_fourcc("nsav"), {0, 0, 0, 1});
    }
}

void qt_out_set_poster_time()
{
    int32_t t = 0;
    if (qt_output_state.movie && has_poster(&t)) {
        qt_set_out_movie_poster_time(qt_output_state.movie, scale_time(t, 600, qt_out_movie_time_scale(qt_output_state.movie)));
    }
}

int16_t qt_media_out_finish()
{
    qt_out_movie m = qt_output_state.movie;
    if (!m) return -1;
    // A movie of the extra sequences that cannot be finished fails the job.
    if (qt_multi_seq_active()) set_error(qt_multi_movies_close());
    if (!stopped()) qt_out_add_hiq_frames();
    qt_restore_track_enabled();
    if (!stopped() && qt_output_job_error() == 0) set_error(qt_out_copy_tracks());
    if (!stopped() && g_settings_current.output_format == 1) qt_out_add_event_tracks(m);
    if (!stopped()) set_error(qtfx_add_job_effect_tracks(m));
    int32_t matrix[9];
    if (display_matrix(matrix)) qt_set_out_movie_matrix(m, matrix);
    qt_output_state.box = qt_out_movie_natural_bounds(m);
    if (!stopped()) {
        qt_out_write_user_data();
        qt_out_set_poster_time();
    }
    qt_out_set_no_save();
    int16_t rc = qt_add_out_movie_resource(m);
    set_error(rc);
    std::string work = qt_out_movie_path(m);
    qt_dispose_out_movie(m);
    qt_output_state.movie = nullptr;
    qt_output_state.video_track = nullptr;
    qt_output_state.video_media = nullptr;
    qt_acompress_out_forget();
    // The poster's time is the prepared list's, before the item's own events come back.
    int32_t poster = 0;
    const bool poster_wanted = has_poster(&poster);
    reload_item_events();
    int16_t recorded = qt_output_job_error() ? qt_output_job_error() : rc;
    if (recorded == -34 || recorded == -36) {
        // A movie whose data could not all be written is no result: nothing of it stays.
        std::remove(work.c_str());
        return 0;
    }
    bool will_flatten = settings_option_is_on(1, 1, 5) || settings_option_is_on(1, 1, 7) ||
                        g_settings_current.output_format == 8;
    int16_t flatten = qt_out_rename_and_flatten(will_flatten);
    if (!stopped() && flatten == 0 && settings_option_is_on(0, 1, 6) && qtx_quicktime_version() >= 0x0400) {
        qt_hint_export(g_settings_current.handles[settings_h_hint]);
        if ((!env().item_group || env().item_group() == 0) && settings_option_is_on(1, 1, 14))
            qt_write_qt4_required_movie();
    }
    qt_output_state.poster_path.clear();
    // A movie that waits for its MP3 sound is not in its place yet: no poster beside it.
    if (!stopped() && flatten == 0 && poster_wanted && !process_needs_mp3_pass()) set_error(qt_out_write_poster_movie(poster));
    if (!stopped() && qt_output_job_error() == 0 && (!env().item_group || env().item_group() == 0)) {
        std::string path = env().work_path ? env().work_path() : work;
        qt_write_embed_page(path, nullptr, nullptr);
    }
    return flatten;
}

int16_t qt_out_rename_and_flatten(bool will_flatten)
{
    uint8_t format = g_settings_current.output_format;
    if (format == 9 || format == 8) return 0;
    // The movie waits in its work file for its MP3 sound, and is flattened with it.
    if (process_needs_mp3_pass() && !stopped()) return 0;
    std::string name;
    int16_t kind = stopped() ? 13 : will_flatten ? 3 : 4;
    int16_t rc = out_name(kind, &name);
    if (rc != 0) {
        set_error(rc);
        error_report(rc, err_name_check);
        return rc;
    }
    if (stopped()) return keep_stopped_movie(name);
    if (qt_output_job_error() != 0) return 0;
    rc = comp_flatten();
    set_error(rc);
    return rc;
}

int16_t comp_flatten()
{
    std::string work = env().work_path ? env().work_path() : std::string();
    if (work.empty()) return -1;
    if (env().set_item_status) env().set_item_status(12);
    std::string final_name;
    if (int16_t rc = out_name(4, &final_name)) error_report(rc, err_no_final_name);
    if (final_name.empty() || final_name == work) final_name = work + ".flat";
    if (env().set_pass_kind) env().set_pass_kind(6);
    // The work file is reopened through the flattener, which checks it as it copies. A file
    // put at the final name since the job began (another copy of the program that chose the
    // same free name) is kept: the movie takes the next free name.
    const bool replace = !env().final_existed || env().final_existed() || final_name == work + ".flat";
    int16_t rc = replace ? qt_flatten_movie(work, final_name, settings_option_is_on(1, 1, 7))
                         : qt_flatten_movie_file_new(work.c_str(), final_name.c_str());
    for (int tries = 0; rc == tb_err_dupfn && tries < 100 && env().next_free_name; ++tries) {
        if (env().next_free_name(&final_name) != 0) break;
        rc = qt_flatten_movie_file_new(work.c_str(), final_name.c_str());
    }
    if (rc == 0 && env().set_final_name) env().set_final_name(final_name);
    if (rc != 0) {
        error_report(rc, err_flatten);
        return -999;
    }
    if (std::remove(work.c_str()) != 0) {
        error_report(-47, err_delete_work);
        return -999;
    }
    if (final_name == work + ".flat") {
        // No final name was free: the flattened movie takes the work file's place.
        if (std::rename(final_name.c_str(), work.c_str()) == 0) final_name = work;
    }
    if (env().set_work_path) env().set_work_path(final_name);
    if (env().set_item_status) env().set_item_status(13);
    return 0;
}

int16_t qt_flatten_movie(const std::string& source, const std::string& dest, bool compress)
{
    (void)compress;
    return qt_flatten_movie_file(source.c_str(), dest.c_str());
}

int16_t qt_write_qt4_required_movie()
{
    // The movie comes from the application's resource file; without it there is nothing to write.
    std::vector<uint8_t> bytes;
    const int16_t saved = tb_res_current();
    if (app_res_file() > 0) {
        tb_res_use(app_res_file());
        if (tb_handle h = tb_get1_resource(tb_fourcc("HIND"), 128)) {
            if (*h) bytes.assign(reinterpret_cast<const uint8_t*>(*h), reinterpret_cast<const uint8_t*>(*h) + tb_get_handle_size(h));
            tb_release_resource(h);
        }
    }
    tb_res_use(saved);
    const std::string work = env().work_path ? env().work_path() : std::string();
    if (bytes.empty() || work.empty()) return 0;
    const std::filesystem::path folder = std::filesystem::path(work).parent_path();
    const std::filesystem::path target = folder / "QuickTime4_Required.mov";
    std::error_code ec;
    if (std::filesystem::exists(target, ec)) return 0;
    // Written whole under a work name first, so no half-written movie ever has the name.
    const std::filesystem::path part = folder / ".QuickTime4_Required.mov.part";
    FILE* f = std::fopen(part.c_str(), "wb");
    bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0) written = false;
    if (written && std::rename(part.c_str(), target.c_str()) == 0) return 0;
    const int16_t code = errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? int16_t(-34) : int16_t(-36);
    std::remove(part.c_str());
    error_report_text(code, "The movie QuickTime4_Required.mov could not be written beside the output.");
    return code;
}

int16_t qt_out_write_poster_movie(int32_t time)
{
    const int32_t at = g_time.video_scale > 0 ? scale_time(time, 600, g_time.video_scale) : time;
    const int32_t group = env().item_group ? env().item_group() : 0;
    if (!stopped() && qt_output_job_error() == 0 && group != 0 && qt_output_state.poster_group == group) return 0;
    const std::string final_path = env().work_path ? env().work_path() : std::string();
    std::string path;
    if (final_path.empty() || !poster_name(final_path, &path)) {
        error_report_text(-48, "No free name is left for the poster movie beside the output.");
        return -999;
    }
    settings_record& s = finish_job();
    s.begin_end_video_fade_out_duration = 0;
    std::vector<uint8_t> data, description;
    int16_t rc = qt_compress_source_frame(at, &data, &description, s.output_quicktime_poster_frame_quality,
                                          s.output_quicktime_poster_frame_codec, s.output_quicktime_poster_frame_codec_mfg);
    if (rc == 0) rc = qt_make_image_movie_file(path, data, description);
    if (rc != 0) {
        error_report_text(rc, "The poster movie could not be written beside the output.");
        return -999;
    }
    qt_output_state.poster_path = path;
    if (group != 0) qt_output_state.poster_group = group;
    return 0;
}

int16_t qt_movie_merge_files(const std::string& added, const std::string& base, const std::string& result)
{
    int32_t scale = 0;
    int64_t duration = 0;
    if (int16_t rc = qt_movie_file_header(base.c_str(), &scale, &duration)) return rc;
    // The added file's tracks as a movie of the base's time scale, cut to the base's length
    // (all of it when the base has no duration): its pictures from the run's key frame on,
    // and its MP3 sound.
    const std::string added_movie = result + ".added";
    qt_out_movie movie = nullptr;
    int16_t rc = qt_create_out_movie(added_movie.c_str(), scale, &movie);
    qt_movie source = nullptr;
    if (rc == 0 && qt_open_movie(added.c_str(), &source) == 0) {
        const int64_t whole = qt_movie_duration(source);
        const int64_t source_scale = qt_movie_time_scale(source);
        const int64_t length = duration > 0 ? std::min<int64_t>(whole, (duration * source_scale + scale / 2) / scale) : whole;
        std::vector<qt_out_track> made;
        if (length > 0 && length <= INT32_MAX) rc = qt_out_copy_movie_tracks(movie, source, 0, int32_t(length), nullptr, &made);
        qt_dispose_movie(source);
    }
    int32_t copied = 0;
    if (rc == 0) rc = qt_out_copy_mp3_tracks(movie, added.c_str(), duration, &copied);
    if (rc == 0) rc = qt_add_out_movie_resource(movie);
    qt_dispose_out_movie(movie);
    if (rc == 0) rc = qt_merge_movie_files(added_movie.c_str(), base.c_str(), result.c_str());
    std::remove(added_movie.c_str());
    return rc;
}

int16_t qt_flatten_file_in_place(const std::string& file, bool plain_temporary_name)
{
    return qt_flatten_file_through(file, file + (plain_temporary_name ? ".tmp" : ".flat"));
}

int16_t qt_flatten_file_through(const std::string& file, const std::string& temporary)
{
    if (int16_t rc = qt_flatten_movie_file(file.c_str(), temporary.c_str())) return rc;
    // The flattened copy replaces the movie in one step: the movie is never removed first, so
    // a rename that fails leaves it as it was.
    if (std::rename(temporary.c_str(), file.c_str()) != 0) {
        std::remove(temporary.c_str());
        return -47;
    }
    return 0;
}

std::string qt_embed_page_text(const std::string& movie_name, const qt_rect* box)
{
    const settings_record& s = finish_job();
    bool poster = has_poster(nullptr);
    qt_rect b = box ? *box : qt_output_state.box;
    int32_t width = b.right;
    int32_t height = b.bottom;
    if (width == 0) width = 240;
    bool streaming = streaming_allowed() && !box;
    std::string prefix = env().streaming_prefix ? env().streaming_prefix() : std::string();
    if (prefix.size() > 1024) prefix.resize(1024);
    std::string name = file_name_of(movie_name);
    std::string shown = poster && !qt_output_state.poster_path.empty() ? file_name_of(qt_output_state.poster_path) : name;
    std::string text = "<EMBED SRC=\"" + (streaming ? std::string("QuickTime4_Required.mov") : link_url_attribute("", shown)) + "\" ";
    if (streaming) {
        text += poster ? "QTSRC=\"" + link_url_attribute("", shown) + "\" " : "QTSRC=\"" + link_url_attribute(prefix, name) + "\" ";
    }
    bool controller = s.output_create_html_add_controller;
    bool video = !env().video_on || env().video_on();
    int32_t w = width, h = height;
    if (controller) {
        if (video || box) {
            h += 16;
        } else {
            w = 320, h = 16;
        }
    } else if (!video && !box) {
        w = 0, h = 0;
    }
    text += "WIDTH=" + std::to_string(w) + " HEIGHT=" + std::to_string(h) + " ";
    text += std::string("AUTOPLAY=") + (s.output_create_html_autoplay && !poster ? "true" : "false") + " ";
    text += std::string("CONTROLLER=") + (controller && !poster ? "true" : "false") + " ";
    text += std::string("LOOP=") + (s.output_create_html_loop && !poster ? "true" : "false") + " ";
    if (poster) text += "HREF=\"" + link_url_attribute(streaming ? prefix : "", name) + "\" TARGET=\"myself\" ";
    text += std::string("PLUGINSPAGE=\"") + plugin_page + "\">";
    return text;
}

int16_t qt_write_embed_page(const std::string& movie_name, const qt_rect* box, std::string* file_out)
{
    if (!settings_option_is_on(1, 1, 14)) return 0;
    std::string page;
    if (int16_t rc = out_name(5, &page)) return rc;
    std::string text = qt_embed_page_text(movie_name, box);
    std::remove(page.c_str());
    FILE* f = std::fopen(page.c_str(), "wb");
    if (!f) {
        error_report(-36, err_html_create);
        return -999;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0) ok = false;
    if (!ok) {
        std::remove(page.c_str());
        error_report(-36, err_html_write);
        return -999;
    }
    if (file_out) *file_out = page;
    return 0;
}
