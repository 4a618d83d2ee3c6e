#include "framework/qt_space_video.h"

#include "framework/frame_format.h"
#include "framework/kx_alloc.h"
#include "framework/kx_row_strips.h"
#include "base/error_hook.h"
#include "base/kx_exception.h"
#include "framework/media_view.h"
#include "framework/qt_engine_input.h"
#include "framework/qt_file_source.h"
#include "framework/qt_image_util.h"
#include "framework/space_frame.h"
#include "framework/vid_rdr_cfg.h"
#include "framework/video_gworld.h"
#include "platform/quicktime/qt_picture.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include "platform/toolbox/tb_byte_order.h"

namespace {

constexpr uint32_t rgba_type = tb_fourcc("RGBA");
constexpr uint32_t play_hint_high_quality = 0x100;

qt_engine_input& video_engine() { return qt_engine_input_services(); }

qt_movie input_movie()
{
    qt_movie* slot = video_engine().input_movie ? video_engine().input_movie() : nullptr;
    return slot ? *slot : nullptr;
}

qt_engine_track first_video()
{
    if (!video_engine().first_video || !video_engine().video_count || video_engine().video_count() < 1) return qt_engine_track{};
    return video_engine().first_video();
}

void set_job_decode_method(int16_t method)
{
    if (video_engine().set_decode_method) video_engine().set_decode_method(method);
}
int16_t decode_preference() { return video_engine().decode_preference ? video_engine().decode_preference() : 2; }
qt_decode_job decode_job() { return video_engine().decode_job ? video_engine().decode_job() : qt_decode_job{}; }
bool video_enabled() { return video_engine().video_enabled ? video_engine().video_enabled() : true; }
bool job_takes_pictures() { return video_engine().job_takes_pictures ? video_engine().job_takes_pictures() : true; }
bool fast_method(int16_t method) { return method == 3 || method == 4; }

// Frame types by read mode: the picture path's RGBA, then the fast paths' YUV layouts.
constexpr uint32_t read_mode_types[4] = {tb_fourcc("RGBA"), tb_fourcc("Y21 "), tb_fourcc("Y41 "), tb_fourcc("Y22 ")};
constexpr qt_yuv_layout read_mode_layouts[4] = {qt_yuv_422, qt_yuv_422, qt_yuv_411, qt_yuv_420};

constexpr const char* read_failure = "Unable to read video frame.  Suggest you change Decode Method to 'safest' in Preferences.";
constexpr const char* dv_failure = "Unable to decode DV frame.  Suggest you change Decode Method to 'safest' in Preferences.";
constexpr const char* decode_failure =
    "Unable to decode video frame.  Suggest you change Decode Method to 'safest' in Preferences.";

// The codecs whose samples the fast paths decode alone; DV of the movie toolbox's own vendor
// is left to the picture path.
bool fast_codec(tb_ostype codec, tb_ostype vendor)
{
    static constexpr tb_ostype codes[] = {
        tb_fourcc("601N"), tb_fourcc("AVRn"), tb_fourcc("IV32"), tb_fourcc("IV41"), tb_fourcc("SVQ1"), tb_fourcc("TM2A"),
        tb_fourcc("TM2X"), tb_fourcc("YVU9"), tb_fourcc("cvid"), tb_fourcc("dtNT"), tb_fourcc("dtPA"), tb_fourcc("dtnt"),
        tb_fourcc("dvca"), tb_fourcc("dvl "), tb_fourcc("dvlp"), tb_fourcc("dvr1"), tb_fourcc("h261"), tb_fourcc("h263"),
        tb_fourcc("jpeg"), tb_fourcc("mjpa"), tb_fourcc("mjpb")};
    for (tb_ostype code : codes)
        if (codec == code) return true;
    return (codec == tb_fourcc("dvc ") || codec == tb_fourcc("dvcp")) && vendor != tb_fourcc("appl");
}

// 'dvc ' also stands with its blank moved to the front.
bool codec_is(tb_ostype type, const char (&c)[5])
{
    tb_ostype code = tb_fourcc(c);
    if (type == code || type == byte_swapped32(code)) return true;
    if (c[3] == ' ') {
        tb_ostype moved = (tb_ostype(' ') << 24) | (code >> 8);
        return type == moved || type == byte_swapped32(moved);
    }
    return false;
}


// ZENTREL_DECODE_TRACE=1 adds each choice of the decode path, a line each, to the trace file
// the windows write (ZENTREL_WIN_TRACE).
void trace_decode_path(const std::string& line)
{
    static const bool on = std::getenv("ZENTREL_DECODE_TRACE") != nullptr;
    const char* path = on ? std::getenv("ZENTREL_WIN_TRACE") : nullptr;
    if (!path || !*path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "decode path %s\n", line.c_str());
        std::fclose(f);
    }
}

}  // namespace

int32_t qt_space_video::rescale(int32_t t, int32_t a, int32_t b)
{
    if (a <= 0) return t;
    int64_t r = ((int64_t(t) % a) * b + a / 2) / a + (int64_t(t) / a) * b;
    return int32_t(uint32_t(uint64_t(r)));
}

qt_space_video::qt_space_video(kx_source* source)
{
    set_owner(source);
    owner_source = dynamic_cast<qt_file_source*>(source);
}

qt_space_video::~qt_space_video() { release(); }

video_config* qt_space_video::get_config()
{
    if (auto* stored = dynamic_cast<const vid_rdr_cfg*>(config)) return stored->clone();
    return new vid_rdr_cfg(0, 0);
}

void qt_space_video::prepare_frame(space_frame& frame) { frame.allocate(kx_alloc::get_current(), nullptr); }

void qt_space_video::set_description(int16_t width, int16_t height)
{
    out_info = frame_format::get_info(read_mode < 4 ? read_type() : rgba_type, width, height, frame_insets(0));
}

// A 4:2:0 source read through the general fast path stays 4:2:0 when the job allows it: no
// chroma rows are made up before scaling and none averaged away after.
uint32_t qt_space_video::read_type() const
{
    return read_mode == 1 && keeps_420 ? tb_fourcc("Y22 ") : read_mode_types[read_mode];
}

qt_yuv_layout qt_space_video::read_layout() const
{
    return read_mode == 1 && keeps_420 ? qt_yuv_420 : read_mode_layouts[read_mode];
}

// The half-size decision follows the job's decode method as it stands, which the analysis
// stores only after the trial read.
void qt_space_video::set_read_mode(int16_t method)
{
    half_size = false;
    read_mode = 0;
    if (!fast_method(method)) return;
    if (!is_dv) {
        read_mode = 1;
        return;
    }
    read_mode = dv_pal ? 3 : 2;
    half_size = qt_engine_decode_method() == 4;
}

int16_t qt_space_video::choose_decode_method(int16_t width, int16_t height, tb_ostype codec, tb_ostype vendor)
{
    if (decode_job().overlay) return 2;
    int16_t method = decode_preference();
    if (method == 1) method = auto_decode_method(width, height, codec, vendor);
    if (!fast_method(method)) return 2;
    set_read_mode(method);
    // A job whose output takes no pictures (a sound-only setting) reads none: the first picture is
    // not decoded to learn whether the fast path works. The job's start analyses again with the
    // job known, so a job that takes pictures makes the trial read there. (A picture asked for
    // on the untried path all the same is read by it; one it cannot decode is reported with the
    // advice to choose the safest method, as any picture the fast path fails on.)
    if (!job_takes_pictures()) {
        untried_method = method;
        trace_decode_path("method " + std::to_string(method) + " untried: the job takes no pictures");
        return method;
    }
    const int16_t chosen = try_fast_read(method) != 0 ? 2 : method;
    trace_decode_path("method " + std::to_string(chosen) + " after a trial read");
    return chosen;
}

bool qt_space_video::every_frame_is_key()
{
    qt_engine_track video = first_video();
    if (!video.media) return false;
    const int32_t count = qt_media_sample_count(video.media);
    for (int32_t n = 1; n <= count; ++n)
        if (!qt_media_sample_is_key(video.media, n)) return false;
    return true;
}

int16_t qt_space_video::auto_decode_method(int16_t width, int16_t height, tb_ostype codec, tb_ostype vendor)
{
    if (!fast_codec(codec, vendor)) return 2;
    if (width % 4 != 0 || height % 4 != 0) return 2;
    if (video_engine().video_count && video_engine().video_count() > 1) return 2;
    const qt_decode_job job = decode_job();
    // Text, sprite and 3-D tracks processed into the picture need the picture path.
    if (job.renders_text || job.renders_sprites || job.renders_3d) return 2;
    if (!every_frame_is_key()) return 2;
    if (job.out_width < 241 && job.out_height < 181) return job.inverse_telecine ? 3 : 4;
    return 3;
}

int16_t qt_space_video::try_fast_read(int16_t method)
{
    picture_rect = natural_rect;
    if (picture_rect.right < 1) picture_rect.right = 640;
    if (picture_rect.bottom < 1) picture_rect.bottom = 480;
    set_read_mode(method);
    if (int16_t r = make_buffers())
        throw kx_exception(r, 0, kx_string("Unable to allocate storage"), kx_string("qt_space_video"), __LINE__);
    const int16_t r = get_data_fast(nullptr, 0);
    video_dispose_gworld(&gworld);
    return r;
}

void qt_space_video::analyze()
{
    qt_engine_track video = first_video();
    qt_movie movie = input_movie();
    full_frame_count = frame_count = video.media ? qt_media_sample_count(video.media) : 0;
    time_scale = qt_movie_time_scale(movie);
    full_duration = duration = video.track ? qt_track_duration(video.track) : 0;
    movie_units = 1;
    if (video.media && time_scale > 0) {
        // Pictures are chosen by time: where the movie's scale cannot hold where the media's
        // pictures begin (1/1000 s and 30000/1001 fps, or 1/1000 s and 15 fps), frames are timed
        // in the least scale that holds both, so every picture begins on a whole unit and the
        // picture at a time is never its neighbour's by a rounding.
        const int64_t media_scale = qt_media_time_scale(video.media);
        if (media_scale > 0 && time_scale % media_scale != 0) {
            const int64_t both = std::lcm(int64_t(time_scale), media_scale);
            const int64_t units = both / time_scale;
            if (both <= INT32_MAX && int64_t(full_duration) * units <= INT32_MAX) {
                movie_units = int32_t(units);
                time_scale = int32_t(both);
                full_duration = duration = int32_t(int64_t(full_duration) * units);
            }
        }
    }
    // A media shorter than its track (a held last picture, edits): count by the first
    // picture's duration instead. Both durations are compared in movie units, and the count
    // covers the track's own duration, not the whole movie's.
    if (video.media) {
        int32_t media_scale = qt_media_time_scale(video.media);
        int32_t media_in_movie = rescale(qt_media_duration(video.media), media_scale, time_scale);
        int32_t t = 0, d = 0;
        if (media_in_movie < full_duration && qt_media_sample_num_to_time(video.media, 1, &t, &d) == 0) {
            int32_t movie_d = rescale(d, media_scale, time_scale);
            if (movie_d > 0) full_frame_count = frame_count = full_duration / movie_d;
        }
    }
    is_dv = dv_pal = dv_widescreen = is_jpeg = false;
    tb_ostype type = video.format;
    if (codec_is(type, "dvc ")) {
        is_dv = true;
    } else if (codec_is(type, "dvcp")) {
        is_dv = dv_pal = true;
    } else if (codec_is(type, "dvl ")) {
        is_dv = dv_widescreen = true;
    } else if (codec_is(type, "dvlp")) {
        is_dv = dv_pal = dv_widescreen = true;
    } else if (codec_is(type, "jpeg")) {
        is_jpeg = true;
    }
    if (video.description && video.description->size() >= 86) {
        const std::vector<uint8_t>& d = *video.description;
        int32_t n = std::min<int32_t>(d[50], 31);
        compression_name = kx_string(reinterpret_cast<const char*>(&d[51]), n);
        vendor = get_be32(&d[20]);
    } else {
        compression_name = "Unknown";
        vendor = tb_fourcc("????");
    }
    int16_t width = video_engine().movie_width ? video_engine().movie_width() : 0;
    int16_t height = video_engine().movie_height ? video_engine().movie_height() : 0;
    picture_rect = natural_rect = kx_rect{0, 0, height, width};
    keeps_420 = decoded_420 = false;
    untried_method = 0;
    const int16_t method = choose_decode_method(width, height, type, vendor);
    set_job_decode_method(method);
    set_read_mode(method);
    // The trial read told how the decoder gives the pictures.
    keeps_420 = read_mode == 1 && decoded_420 && decode_job().keeps_420;
    picture_rect = natural_rect;
    set_description(width, height);
}

void qt_space_video::init(const video_config* settings)
{
    auto* reader_settings = dynamic_cast<const vid_rdr_cfg*>(settings);
    if (!reader_settings) return;
    release();
    if (video_engine().collect_visual_tracks) video_engine().collect_visual_tracks(input_movie());
    analyze();
    kx_source* source = get_owner();
    if (source) {
        kx_source::user_config user = source->get_user_config();
        if (user.crop_enabled) {
            const kx_rect& c = user.crop_rect;
            if (qt_engine_decode_method() == 2 && c.right - c.left > 0 && c.bottom - c.top > 0) {
                picture_rect = kx_rect{0, 0, int16_t(c.bottom - c.top), int16_t(c.right - c.left)};
                set_description(picture_rect.right, picture_rect.bottom);
            }
            if (half_size) {
                // The frames are half size: so is the crop, until release gives the user's back.
                user_crop = c;
                user.crop_rect = kx_rect{int16_t(c.top / 2), int16_t(c.left / 2), int16_t(c.bottom / 2), int16_t(c.right / 2)};
                crop_halved = true;
            }
        }
        source->apply_crop(user);
    }
    if (half_size) {
        picture_rect = kx_rect{int16_t(picture_rect.top / 2), int16_t(picture_rect.left / 2), int16_t(picture_rect.bottom / 2),
                               int16_t(picture_rect.right / 2)};
        set_description(int16_t(picture_rect.right - picture_rect.left), int16_t(picture_rect.bottom - picture_rect.top));
    }
    base_video::init(reader_settings);
    int16_t r = make_buffers();
    if (r != 0) throw kx_exception(r, 0, kx_string("Unable to allocate storage"), kx_string("qt_space_video"), __LINE__);
    apply_range();
    out_info.set_flags(int16_t(reader_settings->option1));
}

void qt_space_video::apply_range()
{
    duration = full_duration;
    frame_count = full_frame_count;
    kx_source* source = get_owner();
    if (!source || !source->get_user_config().range_enabled) return;
    const kx_source::user_config& user = source->get_user_config();
    int32_t u = source->get_timescale();
    int32_t s = time_scale;
    int32_t in = rescale(user.range_start, u, s);
    int32_t out = rescale(user.range_end, u, s);
    qt_engine_track video = first_video();
    int32_t m = video.media ? qt_media_time_scale(video.media) : s;
    if (video.media && s != m && s > 0) {
        // An in point that lies just before a sample boundary, but rounds onto it in the
        // media's time scale, moves one unit earlier, so that rounding cannot land it on the
        // next sample. One that lies exactly on the boundary stays: that sample is the one
        // shown there.
        int32_t t0 = qt_track_time_to_media_time(video.track, 0);
        if (t0 < 0) {
            t0 = 0;
            qt_clear_movies_sticky_error();
        }
        int32_t st = 0, d1 = 0;
        qt_media_sample_num_to_time(video.media, 1, &st, &d1);
        int64_t media_in = int64_t(double(in) * m / s + 0.5) + t0;
        bool exact = (int64_t(in) * m) % s == 0;
        if (d1 > 0 && !exact && media_in % d1 == 0) {
            int32_t moved = in - 1;
            if (moved < 0) moved = 0;
            if (moved > full_duration) moved = full_duration;
            kx_source::user_config copy = user;
            copy.range_start = moved;
            source->apply_crop(copy);
            in = moved;
        }
    }
    uint32_t a = std::min(uint32_t(in), uint32_t(full_duration));
    uint32_t b = std::min(uint32_t(out), uint32_t(full_duration));
    if (int64_t(b) - int64_t(a) < full_duration) duration = int32_t(b - a);
    int32_t sa = time_to_sample(int32_t(a));
    int32_t sb = time_to_sample(int32_t(b));
    if (sa != -1 && sb != -1 && sb - sa < full_frame_count) frame_count = sb - sa;
}

int32_t qt_space_video::media_time_at(int32_t time)
{
    qt_engine_track video = first_video();
    if (!video.track || !video.media || time < 0) return -1;
    if (movie_units == 1) return qt_track_time_to_media_time(video.track, time);
    // Through the track's edits in reader units, exactly: the media time at `time` rounded
    // down, which in a scale the media's divides is the start of the picture shown then.
    const int64_t media_scale = qt_media_time_scale(video.media);
    int64_t start = 0;
    for (const qt_edit& e : qt_track_edits(video.track)) {
        const int64_t length = int64_t(e.movie_duration) * movie_units;
        if (time < start + length) {
            if (e.media_time < 0) break;
            return int32_t(e.media_time + (time - start) * media_scale / time_scale);
        }
        start += length;
    }
    qt_clear_movies_sticky_error();
    return -1;
}

// The first reader time at which the media time `media_time` shows, or -1.
int32_t qt_space_video::time_of_media(int32_t media_time)
{
    qt_engine_track video = first_video();
    if (!video.track || !video.media) return -1;
    const int64_t media_scale = qt_media_time_scale(video.media);
    int64_t start = 0;
    for (const qt_edit& e : qt_track_edits(video.track)) {
        const int64_t length = int64_t(e.movie_duration) * movie_units;
        const int64_t media_length = length * media_scale / time_scale;
        if (e.media_time >= 0 && media_time >= e.media_time && media_time < e.media_time + media_length)
            return int32_t(start + ((int64_t(media_time) - e.media_time) * time_scale + media_scale - 1) / media_scale);
        start += length;
    }
    return -1;
}

int32_t qt_space_video::movie_time_at(int32_t time)
{
    if (movie_units == 1 || time < 0) return time;
    const int32_t before = time / movie_units;
    const int32_t sample = time_to_sample(time);
    // The movie unit that starts at or before the time shows the same picture unless a picture
    // begins inside that unit: then the next unit, where the wanted picture already shows.
    if (sample > 0 && time_to_sample(before * movie_units) != sample) return before + 1;
    return before;
}

int32_t qt_space_video::time_to_sample(int32_t time)
{
    if (time == project_window_time) return project_window_time;
    if (time == full_duration) return end_of_track;
    qt_engine_track video = first_video();
    int32_t media_time = video.track ? media_time_at(time) : -1;
    int32_t sample = media_time >= 0 ? qt_media_time_to_sample_num(video.media, media_time, nullptr, nullptr) : 0;
    if (sample <= 0) {
        qt_clear_movies_sticky_error();
        return -1;
    }
    return sample;
}

int32_t qt_space_video::sample_to_time(int32_t sample)
{
    if (sample == project_window_time) return project_window_time;
    if (sample == end_of_track) return full_duration;
    qt_engine_track video = first_video();
    int32_t t = 0, d = 0;
    if (!video.media || qt_media_sample_num_to_time(video.media, sample, &t, &d) != 0) {
        qt_clear_movies_sticky_error();
        return -1;
    }
    // The movie time at which the sample first shows, through the track's edits: a frame's
    // time is its place in the movie, whatever the track's offset.
    int32_t movie_time = video.track ? qt_media_time_to_track_time(video.track, t, d) : -1;
    if (movie_time < 0) {
        qt_clear_movies_sticky_error();
        return rescale(t, qt_media_time_scale(video.media), time_scale);
    }
    if (movie_units == 1) return movie_time;
    const int32_t exact = time_of_media(t);
    return exact >= 0 ? exact : int32_t(int64_t(movie_time) * movie_units);
}

void qt_space_video::set_frame_time(space_frame& frame)
{
    frame_time ft;
    ft.set_scale(time_scale);
    int32_t loc = time_to_sample(frame.get_time_value());
    int32_t time = frame.get_time_value();
    if (loc != -1) time = sample_to_time(loc);
    ft.set(loc, time);
    int32_t sample_duration = 0;
    qt_engine_track video = first_video();
    int32_t t = 0, d = 0;
    if (loc > 0 && video.media && qt_media_sample_num_to_time(video.media, loc, &t, &d) == 0) {
        sample_duration = rescale(d, qt_media_time_scale(video.media), time_scale);
    }
    ft.set_duration(sample_duration);
    frame.set_frame_time(ft);
}

void qt_space_video::get_frame(space_frame& frame)
{
    int32_t t = frame.get_time_value();
    kx_source* source = get_owner();
    if (t == project_window_time) {
        media_view* view = video_engine().project_view ? video_engine().project_view() : nullptr;
        if (!view) return;
        t = rescale(view->get_current_time(), view->get_time_scale(), time_scale);
    } else if (source && source->get_user_config().range_enabled) {
        const kx_source::user_config& user = source->get_user_config();
        int32_t start = rescale(user.range_start, source->get_timescale(), time_scale);
        int32_t end = rescale(user.range_end, source->get_timescale(), time_scale);
        t = std::min(t, end - start) + start;
    }
    set_frame_time(frame);
    frame.allocate(kx_alloc::get_current(), nullptr);
    int16_t r = fast_method(qt_engine_decode_method()) ? get_data_fast(&frame, t) : get_data_std(&frame, t);
    if (r != 0) throw kx_exception(r, 0, kx_string("Unable to read frame"), kx_string("qt_space_video"), __LINE__);
}

int16_t qt_space_video::get_data_std(space_frame* frame, int32_t time)
{
    if (!video_enabled()) return 0;
    qt_movie movie = input_movie();
    if (!movie || !frame || !gworld) return -1;
    qt_set_movie_play_hints(movie, play_hint_high_quality, play_hint_high_quality);
    qt_picture picture = qt_get_movie_pict(movie, movie_time_at(time));
    int16_t err = qt_get_movies_error();
    if (err != 0) return err;
    if (!picture) return -1;
    qt_set_movie_play_hints(movie, 0, play_hint_high_quality);
    qt_rect r = qt_picture_frame(picture);
    qt_rect crop = video_engine().crop_rect ? video_engine().crop_rect() : qt_rect{0, 0, 0, 0};
    int16_t h = int16_t(r.bottom - r.top), w = int16_t(r.right - r.left);
    r = qt_rect{int16_t(-crop.top), int16_t(-crop.left), int16_t(h - crop.top), int16_t(w - crop.left)};
    qt_gworld saved = qt_get_gworld();
    qt_set_gworld(gworld);
    // A picture that covers the whole buffer overwrites every pixel: no erasing first.
    qt_rect bounds = qt_gworld_bounds(gworld);
    bool covers = qt_picture_covers(picture) && r.top <= bounds.top && r.left <= bounds.left &&
                  r.bottom >= bounds.bottom && r.right >= bounds.right;
    if (!covers) qt_erase_rect(bounds);
    qt_draw_picture(picture, r);
    qt_set_gworld(saved);
    qt_kill_picture(picture);
    qt_image_copy_gworld_to_frame(*frame, gworld);
    return 0;
}

bool qt_space_video::get_interlaced(bool* interlaced)
{
    if (is_jpeg && interlaced) {
        *interlaced = false;
        return true;
    }
    return false;
}

void qt_space_video::release()
{
    video_dispose_gworld(&gworld);
    if (crop_halved && get_owner()) {
        // The crop the user set, not the halved one doubled: odd coordinates stay as they were.
        kx_source::user_config copy = get_owner()->get_user_config();
        copy.crop_rect = user_crop;
        get_owner()->apply_crop(copy);
        crop_halved = false;
    }
}

int16_t qt_space_video::make_buffers()
{
    qt_rect r{picture_rect.top, picture_rect.left, picture_rect.bottom, picture_rect.right};
    int16_t err;
    switch (read_mode) {
    case 0:
        err = video_new_gworld(&gworld, r, 32, nullptr);
        break;
    case 1:
    case 2:
    case 3:
        // The fast paths decode straight into the frame: they need no buffer of their own.
        return 0;
    default:
        return -1;
    }
    if (err == 0 && !gworld) err = -1;
    if (err != 0) gworld = nullptr;
    return err;
}

int16_t qt_space_video::get_data_fast(space_frame* frame, int32_t time)
{
    // The trial read (no frame) reads whatever the engine's video flag says.
    if (frame && !video_enabled()) return 0;
    qt_engine_track video = first_video();
    if (!input_movie() || !video.track || !video.media) return -1;
    if (time == project_window_time) {
        media_view* view = video_engine().project_view ? video_engine().project_view() : nullptr;
        if (!view) return -1;
        time = rescale(view->get_current_time(), view->get_time_scale(), time_scale);
    }
    const int32_t media_time = media_time_at(time);
    const int32_t sample = media_time >= 0 ? qt_media_time_to_sample_num(video.media, media_time, nullptr, nullptr) : 0;
    if (sample <= 0) {
        const int16_t error = qt_get_movies_error() ? qt_get_movies_error() : int16_t(-1);
        qt_clear_movies_sticky_error();
        if (!frame) return error;
        error_report_text(error, read_failure);
        return -999;
    }
    const int16_t error = decode_sample(frame, sample);
    if (error == 0 || !frame) return error;
    error_report_text(error, is_dv ? dv_failure : decode_failure);
    return -999;
}

// Decodes the sample in the read mode's layout and copies its planes into the frame's three
// layers, each row as long as the frame's layer (the picture fills the frame's size).
int16_t qt_space_video::decode_sample(space_frame* frame, int32_t sample)
{
    if (read_mode < 1 || read_mode > 3) return -1;
    qt_yuv_planes planes;
    if (int16_t error = qt_decode_sample_yuv(first_video().media, sample, half_size, read_layout(), &planes))
        return error;
    decoded_420 = planes.decoded_420;
    if (!frame) return 0;
    const space_frame_info& info = frame->get_info();
    struct layer_copy {
        uint8_t** dst = nullptr;
        const uint8_t* from = nullptr;
        size_t stride = 0;
        int32_t rows = 0;
        int32_t bytes = 0;
    };
    std::array<layer_copy, 3> layers{};
    int64_t total = 0;
    const int32_t count = std::min<int32_t>(3, int32_t(info.layers.size()));
    for (int32_t layer = 0; layer < count; ++layer) {
        const auto& geometry = info.layers[size_t(layer)];
        layer_copy& c = layers[size_t(layer)];
        c.rows = std::min(space_frame::get_adj_height(info.height, geometry),
                          layer == 0 ? planes.height : space_frame::get_adj_height(planes.height, geometry));
        c.bytes = std::min(space_frame::get_skip_adj_width(info.width, geometry),
                           layer == 0 ? planes.width : space_frame::get_skip_adj_width(planes.width, geometry));
        c.dst = frame->get_rows(layer);
        c.from = planes.data[layer];
        c.stride = size_t(planes.stride[layer]);
        total += int64_t(std::max(c.rows, 0)) * std::max(c.bytes, 0);
    }
    // A large picture's copy is shared by the worker threads (on one thread it is a good part
    // of the serial work each frame waits for): strips of the first layer's rows, each with the
    // same share of the other layers' rows. A byte copied weighs half a filtered sample.
    const int32_t rows = std::max(layers[0].rows, 1);
    kx_row_strips::run(rows, int32_t(total / rows / 2), [&](int32_t first, int32_t end) {
        for (int32_t layer = 0; layer < count; ++layer) {
            const layer_copy& c = layers[size_t(layer)];
            if (c.bytes <= 0) continue;
            const int32_t from_row = int32_t(int64_t(first) * c.rows / rows);
            const int32_t to_row = int32_t(int64_t(end) * c.rows / rows);
            for (int32_t y = from_row; y < to_row; ++y)
                std::memcpy(c.dst[y], c.from + size_t(y) * c.stride, size_t(c.bytes));
        }
    });
    return 0;
}
