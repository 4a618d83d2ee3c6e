/*
 * Opens a QuickTime source movie, sorts its enabled tracks into a video table and a sound table,
 * and sums up what it found in the shared input fields. The whole module works on one movie slot
 * in qt_input_state, so an open is refused while another source is held. Initialisation comes
 * first, because it resets that state and fills the service table through which the framework
 * calls back in here. Opening then leads to the analysis, and disposing of the source movie
 * empties the tables with it. Calls out to the rest of the engine go through optional hooks, each
 * tested before use.
 */
#include "engine/source/qt_input.h"

#include "base/error_hook.h"
#include "base/tenk.h"
#include "base/trace.h"
#include "engine/media_time.h"
#include "engine/source/qt_input_read.h"
#include "framework/qt_engine_input.h"
#include "platform/quicktime/qt_component.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include "platform/toolbox/tb_byte_order.h"

// The track and media handles in these tables belong to the open movie, so they are good until
// dispose_movie empties the slot.
qt_input_state_rec qt_input_state;

namespace {

media_in_qt_fields g_in_fields;
// Hooks are empty before they are installed and again after they are removed at shut-down, so new
// calls through this record need a null test too.
qt_input_env g_env;

constexpr int16_t err_movie_open = 1501;

// The name is a length-prefixed string: name[0] holds the count and the text starts at name[1],
// with no terminator to rely on. A count of 5 takes bytes 1 to 5.
std::string path_of(const tb_fsspec* file)
{
    return std::string(reinterpret_cast<const char*>(file->name + 1), file->name[0]);
}

// The scale entries are 1.0 in 16.16 fixed point, but the bottom right one is 2.30, so its 1.0 is
// 0x40000000.
qt_matrix identity_matrix()
{
    qt_matrix m{};
    m.m[0][0] = 0x10000;
    m.m[1][1] = 0x10000;
    m.m[2][2] = 0x40000000;
    return m;
}

// Adds one half before dropping the fraction: 320.5 is 0x01408000, becomes 0x01410000 and gives
// 321. The sum is made in 64 bits so that a value near the top of the 32-bit range does not
// overflow.
int16_t round_fixed(qt_fixed value) { return int16_t((uint64_t(value) + 0x8000) >> 16); }

// Seconds of a track (rounded) and its data rate over its whole duration.
void measure_track(qt_track track, qt_track_info* entry, double* s_out)
{
    // Track durations are counted in the movie's time scale, so qtm_in_analyze has to set
    // src_scale before any track is measured.
    int32_t scale = g_time.src_scale > 0 ? g_time.src_scale : 600;
    double s = double(qt_track_duration(track)) / scale;
    entry->seconds = int32_t(s + 0.5);
    entry->data_rate = 0;
    // A track of no length keeps a rate of 0 instead of dividing by zero. Otherwise 1500 units at
    // scale 600 make 2.5 seconds, and 3,000,000 bytes over them give a rate of 1,200,000 bytes a
    // second.
    if (s > 0) {
        int64_t size = qt_track_data_size(track, 0, int32_t(scale * s));
        entry->data_rate = int32_t(double(size) / s);
    }
    *s_out = s;
}

// The counts double as the position of the next free entry, so they must go back to 0 together
// with the entries.
void clear_tables()
{
    for (qt_track_info& e : qt_input_state.video) e = qt_track_info{};
    for (qt_track_info& e : qt_input_state.sound) e = qt_track_info{};
    qt_input_state.video_count = 0;
    qt_input_state.sound_count = 0;
    g_in_fields.in_has_video = false;
    g_in_fields.in_has_audio = false;
    g_in_fields.in_has_decoded_video = false;
    g_in_fields.in_has_sound_track = false;
}

// The next free entry of a table, or null when all eight are taken (further tracks of
// the kind are then not analysed).
qt_track_info* next_entry(qt_track_info* table, int16_t count)
{
    return count < qt_track_table_size ? &table[count] : nullptr;
}

// Gives a visual track that is not decoded video a place in the video table, with its size and
// offset but no frame rate, format or sample description. Code that walks the table therefore
// cannot take each entry for a real video track.
void analyze_visual_geometry(qt_track track, bool* has_kind)
{
    qt_track_info* entry = next_entry(qt_input_state.video, qt_input_state.video_count);
    // The count moves on success alone, so an entry whose analysis failed is reused by the next
    // track.
    if (entry && mov_analyze_video(track, entry, true) == 0) {
        ++qt_input_state.video_count;
        if (has_kind) *has_kind = true;
        g_in_fields.in_has_video = true;
    }
}

// Sorts one track by its media type. Types not named here, such as timecode, leave no entry and
// set no flag.
void analyze_track(qt_track track)
{
    tb_ostype type = qt_media_handler_type(qt_track_media(track));
    if (type == qt_video_type) {
        // The high-quality track only holds the first and last pictures again.
        qt_track_info* entry = next_entry(qt_input_state.video, qt_input_state.video_count);
        if (entry && !qt_is_hiq_track(track) && mov_analyze_video(track, entry, false) == 0) {
            ++qt_input_state.video_count;
            g_in_fields.in_has_video = true;
            // Set for plain video tracks alone. Text, sprite, 3D and MPEG tracks raise
            // in_has_video without it, which keeps the two cases apart.
            g_in_fields.in_has_decoded_video = true;
        }
    } else if (type == qt_sound_type) {
        qt_track_info* entry = next_entry(qt_input_state.sound, qt_input_state.sound_count);
        if (entry && mov_analyze_audio(track, entry) == 0) {
            ++qt_input_state.sound_count;
            g_in_fields.in_has_audio = true;
            g_in_fields.in_has_sound_track = true;
        }
    } else if (type == tb_fourcc("MPEG")) {
        // One such track counts as both sound and picture but gets no table entry, so in_has_video
        // can be true while video_count is still 0.
        g_in_fields.in_has_audio = g_in_fields.in_has_mpeg_audio = true;
        g_in_fields.in_has_video = g_in_fields.in_has_mpeg_video = true;
    } else if (type == tb_fourcc("m1v ")) {
        qt_track_info* entry = next_entry(qt_input_state.video, qt_input_state.video_count);
        if (entry && mov_analyze_video(track, entry, true) == 0) {
            ++qt_input_state.video_count;
            g_in_fields.in_has_video = g_in_fields.in_has_m1v = g_in_fields.in_has_mpeg_video = true;
        }
    } else if (type == tb_fourcc("m1a ")) {
        g_in_fields.in_has_mpeg_audio = g_in_fields.in_has_audio = true;
    } else if (type == tb_fourcc("musi")) {
        g_in_fields.in_has_music = g_in_fields.in_has_audio = true;
    } else if (type == qt_text_type) {
        g_in_fields.in_has_text = g_in_fields.in_has_video = true;
        // The flags are already set above, so a full table costs this track its geometry entry but
        // not its mention in the summary.
        analyze_visual_geometry(track, nullptr);
    } else if (type == tb_fourcc("sprt")) {
        g_in_fields.in_has_sprite = g_in_fields.in_has_video = true;
        analyze_visual_geometry(track, nullptr);
    } else if (type == tb_fourcc("qd3d")) {
        g_in_fields.in_has_3d = g_in_fields.in_has_video = true;
        analyze_visual_geometry(track, nullptr);
    }
}

// Only the name is lowered, so the ending must be passed in lower case. The minimum of five
// characters asks for something before a four-letter ending: "a.mov" passes and ".mov" alone does
// not.
bool ends_with_nocase(const std::string& name, const char* ending)
{
    size_t n = strlen(ending);
    if (name.size() < 5 || name.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        // tolower is undefined for negative values, which a plain char above 127 may be, hence the
        // cast.
        if (tolower(static_cast<unsigned char>(name[name.size() - n + i])) != ending[i]) return false;
    }
    return true;
}

// Services the framework's QuickTime readers reach through their hook table.
qt_engine_track engine_track(const qt_track_info& e)
{
    qt_engine_track t;
    t.track = e.track;
    t.media = e.media;
    t.format = e.format;
    // Points into the table entry itself, not to a copy, so the framework must not keep it past
    // the next analysis or the disposal of the movie.
    t.description = e.has_description ? &e.description : nullptr;
    t.sample_size = e.sample_size;
    t.stereo = e.stereo;
    t.sample_rate = e.sample_rate;
    return t;
}

void install_framework_services()
{
    qt_engine_input& s = qt_engine_input_services();
    s.open_movie = qt_media_open_movie;
    s.collect_visual_tracks = qt_collect_visual_tracks;
    s.analyze = qtm_in_analyze;
    // The rates go straight into the shared input state. The key-frame flag is stored even when
    // the analysis returns an error, so the return code has to be checked as well.
    s.analysis_dr = [](qt_movie movie, qt_media media) {
        const int16_t rc = qt_analysis_dr(movie, media, &qt_input_state.rates, &qt_input_state.rate_stats);
        qt_input_state.all_key_frames = qt_analysis_no_sync_table();
        return rc;
    };
    s.dispose_movie = dispose_movie;
    // Hands out the address of the slot, not the movie. dispose_movie compares that address to
    // know that the tables must be cleared too.
    s.input_movie = [] { return &qt_input_state.movie; };
    s.video_count = [] { return qt_input_state.video_count; };
    s.sound_count = [] { return qt_input_state.sound_count; };
    // Without a movie or an entry the framework gets a default track. The first entry may also be
    // a text, sprite or 3D track, which then comes without a description.
    s.first_video = [] {
        return qt_input_state.movie && qt_input_state.video_count > 0 ? engine_track(qt_input_state.video[0]) : qt_engine_track{};
    };
    s.first_sound = [] {
        return qt_input_state.movie && qt_input_state.sound_count > 0 ? engine_track(qt_input_state.sound[0]) : qt_engine_track{};
    };
    s.movie_width = [] { return g_in_fields.in_width; };
    s.movie_height = [] { return g_in_fields.in_height; };
    s.audio_in_setup = qt_audio_in_setup;
    s.audio_in_read_chunk = qt_audio_in_read_chunk;
    s.audio_in_close = qt_audio_in_close;
    s.audio_in_frame_count = qt_audio_in_frame_count;
    s.duration = qtm_get_duration;
    s.time_scale = qtm_get_time_scale;
}

}  // namespace

media_in_qt_fields& media_in_fields() { return g_in_fields; }
qt_input_env& qt_input_environment() { return g_env; }

// Call this while no movie is open: the state record is overwritten whole, and a movie still in
// the slot would be lost without being disposed of.
int16_t qt_media_init()
{
    trace_label("> qt_media_init ");
    qt_input_state = qt_input_state_rec{};
    qt_input_state.omf_import_available =
        qt_find_component(qt_movie_import_type, tb_fourcc("OMF "), tb_fourcc("vide"));
    install_framework_services();
    trace_label("< qt_media_init");
    return 0;
}

int16_t qt_media_shutdown() { return 0; }

// Takes the slot's address so that it can empty it, which makes a second call, or one on a null
// slot, do nothing. Movies held in other slots are disposed of without touching the source's
// tables.
void dispose_movie(qt_movie* slot)
{
    if (slot && *slot) {
        qt_dispose_movie(*slot);
        *slot = nullptr;
        // The track tables point into the source movie: they go with it.
        if (slot == &qt_input_state.movie) {
            clear_tables();
            qt_input_state.saved_enabled.clear();
            qt_input_state.enabled_saved = false;
        }
    }
}

// The slot is emptied first and filled on success alone, so it is null after any failure. File
// errors come back as they are; any other error becomes -999, and the original code goes to the
// error report if one is asked for.
int16_t qt_media_open_movie(const tb_fsspec* file, qt_movie* slot, bool report)
{
    trace_label("> qt_media_open_movie ");
    *slot = nullptr;
    std::string path = path_of(file);
    qt_movie movie = nullptr;
    int16_t err = qt_open_movie(path.c_str(), &movie);
    if (err == tb_err_fnf || err == tb_err_perm || err == tb_err_io || err == tb_err_memfull) {
        // Errors of opening the file itself go back unreported.
        trace_label("~qt_media_open_movie");
        return err;
    }
    if (err != 0) {
        trace_printf("qt_media_open_movie: %s: %s", path.c_str(), qt_get_movies_error_text());
        if (report) error_report(err, err_movie_open);
        trace_label("~qt_media_open_movie");
        return -999;
    }
    *slot = movie;
    trace_label("< qt_media_open_movie");
    return 0;
}

// The quiet variant: it reports nothing and passes errors through, except that a file holding no
// movie gives -1.
int16_t qt_open_movie_from_file(const tb_fsspec* file, qt_movie* slot)
{
    *slot = nullptr;
    std::string path = path_of(file);
    int16_t err = qt_open_movie(path.c_str(), slot);
    if (err == qt_err_no_movie_found) return -1;
    return err;
}

bool qt_media_in_is_open() { return qt_input_state.movie != nullptr; }

// Opens and analyses the source. Once the movie is in the slot, a later failure returns with it
// still there, and further opens give -1 until qt_media_in_dispose has run.
int16_t qt_media_in_open(const tb_fsspec* file, bool read_settings, bool skip_preload, bool report)
{
    trace_label("> qt_media_in_open ");
    if (qt_input_state.movie) return -1;
    g_in_fields.in_spec = *file;
    int16_t err = qt_media_open_movie(file, &qt_input_state.movie, report);
    if (err) return err;
    qt_set_movie_active(qt_input_state.movie, false);
    if (g_env.win_in_create && (err = g_env.win_in_create()) != 0) return err;
    int32_t duration = qt_movie_duration(qt_input_state.movie);
    int64_t data_size = qt_movie_data_size(qt_input_state.movie, 0, duration);
    // Preloading keeps part of the movie in memory; here the file system's cache does that,
    // so only the status text remains.
    if (g_env.prefs_preload && g_env.prefs_preload() && !skip_preload && g_env.free_memory) {
        // The status text needs more free memory than this reserve: 20,000,000 free leaves
        // 3,616,000 and shows it, while 16,000,000 does not.
        int64_t free_bytes = g_env.free_memory() - 16384000;
        if (free_bytes > 0 && g_env.preload_status) g_env.preload_status(path_of(file).c_str());
    }
    qt_input_state.progress_hook = true;
    // A movie that reports no media data falls back to the size of its file.
    g_in_fields.in_size = data_size > 0 ? uint64_t(data_size) : qt_movie_file_size(qt_input_state.movie);
    // Without a driver_idle hook the driver counts as idle and the natural-size view is not set
    // up.
    if (g_env.driver_idle && !g_env.driver_idle()) qt_collect_visual_tracks(qt_input_state.movie);
    err = qtm_in_analyze(report);
    // An analysis error ends the open only when skip_preload is set. Otherwise the open goes on,
    // so a movie with no tracks still opens, with empty tables.
    if (err && skip_preload) return err;
    if (g_env.win_in_show && (err = g_env.win_in_show()) != 0) return err;
    qt_clear_movies_sticky_error();
    // The movie's own settings are read before the copy below, so that whatever they change in the
    // current setting also reaches the job.
    if (read_settings && g_env.read_movie_settings) g_env.read_movie_settings();
    if (g_env.copy_current_setting_to_job) g_env.copy_current_setting_to_job();
    trace_label("< qt_media_in_open");
    return 0;
}

int16_t qt_media_in_dispose()
{
    if (!qt_input_state.movie) return 0;
    trace_label("> qt_media_in_dispose ");
    if (g_env.set_status) g_env.set_status("");
    for (qt_track_info& e : qt_input_state.sound) {
        e.description.clear();
        e.has_description = false;
    }
    for (qt_track_info& e : qt_input_state.video) {
        e.description.clear();
        e.has_description = false;
    }
    // Passing the state's own slot is what makes dispose_movie clear the track tables as well.
    dispose_movie(&qt_input_state.movie);
    qt_input_state.saved_enabled.clear();
    qt_input_state.enabled_saved = false;
    // Runs last, so the hook already finds the slot empty and qt_media_in_is_open false.
    if (g_env.after_dispose) g_env.after_dispose();
    trace_label("< qt_media_in_dispose");
    return 0;
}

// Rates are in ten-thousandths of a frame per second. Time scales that round differently are
// pulled onto exactly 29.97 or 23.976, so later comparisons can be exact: 299705 becomes 299700,
// while 299711 and 300000 stay as they are.
int32_t qt_snap_frame_rate(int32_t rate)
{
    if (std::abs(rate - 299700) <= 10) return 299700;
    if (std::abs(rate - 239760) <= 10) return 239760;
    return rate;
}

// With geometry_only it stops after the size and offset, which is all that a track without
// decodable samples can offer here. A full pass also writes the shared codec name and rates.
int16_t mov_analyze_video(qt_track track, qt_track_info* entry, bool geometry_only)
{
    entry->track = track;
    entry->media = qt_track_media(track);
    entry->offset = qt_track_offset(track);
    qt_fixed w, h;
    qt_track_dimensions(track, &w, &h);
    entry->width = round_fixed(w);
    entry->height = round_fixed(h);
    if (geometry_only) return 0;
    int32_t sample_time = 0, sample_duration = 0;
    // The frame rate is taken from the length of a single sample, the third. A track with fewer
    // samples falls back to its first, and one where that fails too is rejected.
    int16_t err = qt_media_sample_num_to_time(entry->media, 3, &sample_time, &sample_duration);
    if (err) err = qt_media_sample_num_to_time(entry->media, 1, &sample_time, &sample_duration);
    if (err) return err;
    entry->frame_rate = 0;
    if (sample_duration > 0) {
        // A time scale of 30000 and a sample length of 1001 give 299700, or 29.97 frames a second.
        // The product needs 64 bits, as a scale of 600000 already passes the 32-bit range, and the
        // result is capped before it is narrowed.
        int64_t rate = int64_t(qt_media_time_scale(entry->media)) * 10000 / sample_duration;
        entry->frame_rate = qt_snap_frame_rate(int32_t(std::min<int64_t>(rate, INT32_MAX)));
    }
    double s = 0;
    measure_track(track, entry, &s);
    entry->description.clear();
    entry->has_description = false;
    std::vector<uint8_t> desc;
    qt_image_description image{};
    if (qt_media_sample_description(entry->media, 1, &desc) == 0 && qt_parse_image_description(desc, &image)) {
        entry->description = desc;
        entry->has_description = true;
        entry->format = image.codec_type;
    } else {
        // A track with no readable description is still accepted; this format marks it, and
        // has_description stays false.
        entry->format = tb_fourcc("????");
    }
    // Each fully analysed video track overwrites these fields, so with several of them the last
    // one counts, whereas the sound fields are taken from the first sound entry.
    g_in_fields.in_frame_rate = entry->frame_rate;
    g_in_fields.in_data_rate = float(entry->data_rate);
    // The codec name is length-prefixed too. The cap of 63 leaves room for the terminator, and
    // without a description the name is left empty.
    size_t n = entry->has_description ? std::min<size_t>(image.name[0], 63) : 0;
    memcpy(g_in_fields.in_codec_name, image.name + 1, n);
    g_in_fields.in_codec_name[n] = 0;
    return 0;
}

int16_t mov_analyze_audio(qt_track track, qt_track_info* entry)
{
    entry->track = track;
    entry->media = qt_track_media(track);
    entry->offset = qt_track_offset(track);
    double s = 0;
    measure_track(track, entry, &s);
    entry->description.clear();
    entry->has_description = false;
    // A sound track of no length is accepted and takes a table entry, but without description or
    // format, so readers must check has_description.
    if (s == 0) {
        entry->data_rate = 0;
        return 0;
    }
    std::vector<uint8_t> desc;
    int16_t err = qt_media_sample_description(entry->media, 1, &desc);
    if (err) return err;
    qt_sound_description sound{};
    if (!qt_parse_sound_description(desc, &sound)) return -1;
    entry->description = desc;
    entry->has_description = true;
    // Stored in the opposite byte order from the parsed description, unlike the video format, so
    // it must be compared with codes swapped in the same way.
    entry->format = byte_swapped32(sound.data_format);
    entry->sample_size = sound.sample_size;
    entry->stereo = sound.channels == 2;
    entry->sample_rate = sound.sample_rate;
    // Rates of 65536 Hz and more do not fit the 16.16 rate the audio path carries: the sound
    // is read at the rate halved until it fits (96 kHz at 48 kHz, 176.4 kHz at 44.1 kHz),
    // through the converter's one resampler.
    if (entry->sample_rate == 0 && sound.rate_hz >= 65536.0) {
        double rate = sound.rate_hz;
        while (rate >= 65536.0) rate /= 2;
        // Puts the whole rate into the upper half of the 16.16 value: 192000 is halved twice to
        // 48000 and stored as 0xBB800000. The unsigned type matters, since that exceeds a signed
        // 32-bit value.
        entry->sample_rate = uint32_t(std::lround(rate)) << 16;
    }
    return 0;
}

// Rebuilds the tables from the movie in the slot, so it can be run again on the same movie. The
// framework calls it through its service table as well.
int16_t qtm_in_analyze(bool report)
{
    trace_label("> qtm_in_analyze ");
    qt_movie movie = qt_input_state.movie;
    if (!movie) return -1;
    int32_t scale = qt_movie_time_scale(movie);
    g_time.src_scale = scale != 0 ? scale : 600;
    g_time.src_duration = qt_movie_duration(movie);
    qt_input_state.box = qt_movie_box(movie);
    qt_input_state.matrix = identity_matrix();
    g_in_fields.in_kind = 1;
    g_in_fields.in_width = int16_t(qt_rect_width(qt_input_state.box));
    g_in_fields.in_height = int16_t(qt_rect_height(qt_input_state.box));
    int32_t count = qt_movie_track_count(movie);
    if (count == 0) {
        clear_tables();
        if (report) trace_printf("qtm_in_analyze: the movie has no tracks");
        return -1;
    }
    clear_tables();
    // QuickTime numbers tracks from 1, so the loop includes the count itself.
    for (int32_t i = 1; i <= count; ++i) {
        qt_track track = qt_movie_ind_track(movie, i);
        if (!track) return qt_get_movies_error();
        // Tracks switched off by qt_media_preflight are skipped as well, so an analysis made after
        // it covers just the tracks the job keeps.
        if (!qt_track_enabled(track)) continue;
        analyze_track(track);
    }
    // With no sound entry these fields keep their earlier values; in_has_sound_track tells whether
    // they belong to this movie.
    if (qt_input_state.sound_count > 0) {
        const qt_track_info& first = qt_input_state.sound[0];
        g_in_fields.in_sample_rate = fixed_to_rate_hz(first.sample_rate);
        g_in_fields.in_stereo = first.stereo;
        g_in_fields.in_sample_size = first.sample_size;
        g_in_fields.in_sound_format = first.format;
    }
    trace_label("< qtm_in_analyze");
    return 0;
}

// The natural-size view: visual tracks keep their translation and lose their scaling, the
// movie matrix becomes the identity. The reader models no track matrices (decoded pictures
// are always at their natural size), so only the saved state is kept.
void qt_collect_visual_tracks(qt_movie movie)
{
    if (!movie) return;
    int32_t count = qt_movie_track_count(movie);
    // The list is sized once and kept until qt_restore_visual_tracks clears it. The loop below
    // therefore checks the list's size as well as the track count.
    if (!qt_input_state.matrices_saved) {
        qt_input_state.saved_matrices.assign(size_t(std::max(count, 0)), qt_matrix{});
        qt_input_state.matrices_saved = true;
    }
    for (int32_t i = 1; i <= count && size_t(i) <= qt_input_state.saved_matrices.size(); ++i) {
        qt_track track = qt_movie_ind_track(movie, i);
        tb_ostype type = qt_media_handler_type(qt_track_media(track));
        if (type == qt_video_type || type == qt_text_type) qt_input_state.saved_matrices[size_t(i) - 1] = identity_matrix();
    }
    // The matrix has to be saved before the next line resets it, as qt_restore_visual_tracks puts
    // this copy back.
    qt_input_state.saved_movie_matrix = qt_input_state.matrix;
    qt_input_state.matrix = identity_matrix();
}

void qt_restore_visual_tracks()
{
    if (qt_input_state.matrices_saved) {
        qt_input_state.saved_matrices.clear();
        qt_input_state.matrices_saved = false;
    }
    // With a crop from the item, the box becomes the rectangle that the crop was made on, so the
    // crop and the reported size refer to the same frame.
    qt_rect crop;
    if (g_env.item_crop_source && g_env.item_crop_source(&crop)) {
        qt_input_state.box = crop;
    } else {
        qt_input_state.matrix = qt_input_state.saved_movie_matrix;
        qt_rect box = qt_input_state.box;
        // Moves the box to the origin and keeps its size: top 10, left 20, bottom 250, right 340
        // becomes 0, 0, 240, 320.
        qt_input_state.box = qt_rect{0, 0, int16_t(box.bottom - box.top), int16_t(box.right - box.left)};
    }
    // Bottom and right stand for height and width, which holds only for a box whose top left
    // corner is 0, 0. The crop hook has to supply such a rectangle.
    g_in_fields.in_height = qt_input_state.box.bottom;
    g_in_fields.in_width = qt_input_state.box.right;
}

int16_t qt_media_in_restore_view()
{
    if (g_in_fields.in_kind == 1 && qt_input_state.movie) qt_restore_visual_tracks();
    return 0;
}

// Replaces any list saved before. The handles in it belong to the open movie, which is why
// dispose_movie empties the list.
void qt_save_track_enabled()
{
    qt_input_state.saved_enabled.clear();
    qt_movie movie = qt_input_state.movie;
    for (int32_t i = 1; i <= qt_movie_track_count(movie); ++i) {
        qt_track track = qt_movie_ind_track(movie, i);
        qt_input_state.saved_enabled.emplace_back(track, qt_track_enabled(track));
    }
    qt_input_state.enabled_saved = true;
}

void qt_restore_track_enabled()
{
    for (auto& [track, enabled] : qt_input_state.saved_enabled) qt_set_track_enabled(track, enabled);
    qt_input_state.saved_enabled.clear();
    qt_input_state.enabled_saved = false;
}

// Switches off the tracks the job will not use, after saving how they were. It enables none, so a
// track disabled in the source stays so. Call qt_restore_track_enabled before a second run, or the
// reduced set is saved as the original.
int16_t qt_media_preflight()
{
    if (!qt_input_state.movie) return 0;
    qt_save_track_enabled();
    qt_movie movie = qt_input_state.movie;
    for (int32_t i = 1; i <= qt_movie_track_count(movie); ++i) {
        qt_track track = qt_movie_ind_track(movie, i);
        // Bit value 2 is QuickTime's flag for use in the movie itself, as opposed to its preview
        // or poster. Without the hook below, this test alone decides.
        bool keep = (qt_track_usage(track) & 2) != 0;
        if (keep && g_env.track_kind_processed) {
            keep = g_env.track_kind_processed(qt_media_handler_type(qt_track_media(track)));
        }
        if (!keep) qt_set_track_enabled(track, false);
    }
    return 0;
}

int16_t qt_media_in_video_reset() { return 0; }

// Goes by the file's ending, not its content: 0 for "clip.MOV", -1 for another ending. The
// error-code form of exists does not throw, and a path that cannot be checked counts as not found.
int16_t qt_is_movie_file(const tb_fsspec* file)
{
    std::string path = path_of(file);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return tb_err_fnf;
    return ends_with_nocase(path, ".mov") ? 0 : -1;
}

// Gives the same three answers as qt_is_movie_file, so 0 means a match and must not be read as
// false.
int16_t media_is_omf_file(const tb_fsspec* file)
{
    std::string path = path_of(file);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return tb_err_fnf;
    return ends_with_nocase(path, ".omf") ? 0 : -1;
}
