/*
 * Turns one movie file into a source with sound and video tracks, using the services the engine
 * has installed. analyze opens the file in the engine's input slot, builds the tracks, takes over
 * length and time scale, and closes the movie again. init prepares the tracks' readers but does
 * nothing unless the slot holds an open movie, so the movie has to be opened again between the
 * two. uninit releases the readers and keeps the tracks, while unanalyze deletes them.
 * make_poster_frame leaves the slot alone and opens a movie of its own.
 */
#include "framework/qt_file_source.h"

#include "base/error_hook.h"
#include "framework/qt_engine_input.h"
#include "framework/qt_image_util.h"
#include "framework/qt_media_view.h"
#include "framework/qt_space_video.h"
#include "framework/qt_time_audio.h"
#include "framework/space_frame.h"
#include "framework/vid_rdr_cfg.h"
#include "framework/video_gworld.h"
#include "platform/quicktime/qt_picture.h"

#include <cstring>
#include <new>
#include <string>

namespace {

qt_engine_input& engine() { return qt_engine_input_services(); }

qt_movie* input_slot() { return engine().input_movie ? engine().input_movie() : nullptr; }

void dispose_input()
{
    qt_movie* slot = input_slot();
    if (slot && engine().dispose_movie) engine().dispose_movie(slot);
}

}  // namespace

qt_file_source::qt_file_source(const tb_fsspec& file) : file_spec(file) {}

qt_file_source::~qt_file_source()
{
    bool holds_tracks = false;
    for (const auto& list : source.tracks) holds_tracks = holds_tracks || !list.empty();
    // The qualified name picks this class's version; virtual dispatch inside a destructor could
    // not reach a derived one anyway.
    if (holds_tracks) qt_file_source::unanalyze();
}

int16_t qt_file_source::analyze(uint8_t mode)
{
    kx_source::analyze(mode);
    qt_movie* slot = input_slot();
    if (!slot || !engine().open_movie) return -1;
    // A file that holds no readable movie (damaged, cut short) is reported here: every caller
    // only learns that the source failed.
    int16_t err = engine().open_movie(&file_spec, slot, true);
    if (err != 0) return err;
    if (engine().collect_visual_tracks) engine().collect_visual_tracks(*slot);
    if (engine().analyze) engine().analyze(true);
    // Skipped when a source is analysed again, until unanalyze clears the flag.
    if (!analysed && engine().analysis_dr) {
        int16_t r = engine().analysis_dr(*slot, engine().first_video().media);
        // This result is reported but does not stop the analysis; other nonzero results do.
        if (r == -2126) {
            error_report(-2126, 2023);
            r = 0;
        }
        if (r != 0) {
            // The input movie is not left open behind a failed analysis.
            dispose_input();
            return r;
        }
        qt_clear_movies_sticky_error();
    }
    if (mode == 1) {
        try {
            source.mode[kx_track::audio] = 1;
            source.mode[kx_track::video] = 1;
            if (engine().sound_count && engine().sound_count() >= 1) {
                auto* sound = new qt_time_audio;
                sound->set_owner(this);
                // The track is added before it is analysed, so unanalyze can find and delete it if
                // the analysis throws.
                add_track(sound);
                sound->analyze();
            }
            if (engine().video_count && engine().video_count() >= 1) {
                auto* video = new qt_space_video(this);
                add_track(video);
                video->analyze();
            }
        } catch (const std::bad_alloc&) {
            // Running out of memory drops the tracks made so far and returns -108. Other
            // exceptions close the input movie and travel on, leaving the tracks to unanalyze or
            // the destructor.
            dispose_input();
            unanalyze();
            return -108;
        } catch (...) {
            dispose_input();
            throw;
        }
    }
    // Read before the input movie is closed; without these services the scale is 600 and the
    // length 0.
    time_scale = engine().time_scale ? engine().time_scale() : 600;
    duration = engine().duration ? engine().duration() : 0;
    dispose_input();
    analysed = true;
    return 0;
}

void qt_file_source::init()
{
    qt_movie* slot = input_slot();
    if (!slot || !*slot) return;
    for (const track_entry& entry : source.tracks[kx_track::audio]) {
        if (auto* sound = dynamic_cast<qt_time_audio*>(get_track(entry.id))) sound->init();
    }
    for (const track_entry& entry : source.tracks[kx_track::video]) {
        // Settings and reader share one track id. If the settings are of another type the cast
        // gives null, and the reader is started with that.
        auto* settings = dynamic_cast<vid_rdr_cfg*>(get_source_track_config(entry.id));
        auto* video = dynamic_cast<qt_space_video*>(get_source_track(entry.id));
        if (video) video->init(settings);
    }
    kx_source::init();
}

void qt_file_source::uninit()
{
    if (!analysed) return;
    set_analyzed();
    for (const track_entry& entry : source.tracks[kx_track::audio]) {
        if (auto* sound = dynamic_cast<qt_time_audio*>(get_track(entry.id))) sound->release();
    }
    for (const track_entry& entry : source.tracks[kx_track::video]) {
        if (auto* video = dynamic_cast<qt_space_video*>(get_source_track(entry.id))) video->release();
    }
}

void qt_file_source::unanalyze()
{
    for (auto& list : source.tracks) {
        // The ids are copied first because remove_track changes the list being walked. It hands
        // the track back, and deleting it is left to this loop.
        std::vector<int32_t> ids;
        for (const track_entry& entry : list) ids.push_back(entry.id);
        for (int32_t id : ids) delete remove_track(id);
    }
    analysed = false;
    duration = -1;
    time_scale = -1;
    kx_source::unanalyze();
}

void qt_file_source::get_bounds(kx_rect& bounds)
{
    bounds = kx_rect{};
    const auto& videos = source.tracks[kx_track::video];
    if (videos.empty()) return;
    // Only the first video track counts; a source without video leaves the rectangle empty.
    if (auto* video = dynamic_cast<qt_space_video*>(get_source_track(videos.front().id))) bounds = video->get_natural_rect();
}

void qt_file_source::get_name(char* name)
{
    // The name is a Pascal string with its length in byte 0, so "/clips/a.mov" is stored behind a
    // 12 and comes out as "a.mov". The caller's buffer needs room for the text and its closing
    // null.
    std::string path(reinterpret_cast<const char*>(file_spec.name + 1), file_spec.name[0]);
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.size() > 255) base.resize(255);
    std::memcpy(name, base.c_str(), base.size() + 1);
}

bool qt_file_source::crops_natively(uint8_t media_type)
{
    // Method 2 is also the answer when the engine installs no decode method, so video then counts
    // as natively cropped.
    return media_type == kx_track::video && qt_engine_decode_method() == 2;
}

// Returns 0 when the frame was filled, 2 when the poster failed or the pictures were empty, and 3
// when the movie, the picture at time 0 or the drawing buffer could not be had.
int16_t qt_file_source::make_poster_frame(space_frame& frame)
{
    std::string path(reinterpret_cast<const char*>(file_spec.name + 1), file_spec.name[0]);
    qt_movie movie = nullptr;
    if (qt_open_movie(path.c_str(), &movie) != 0 || !movie) return 3;
    int16_t result = 3;
    qt_picture picture = qt_get_movie_poster_pict(movie);
    if (!picture || qt_get_movies_error() != 0) {
        result = 2;
    } else if (!qt_empty_rect(qt_picture_frame(picture))) {
        result = 0;
    } else {
        // An empty poster gives way to the picture at time 0; it is freed first because the
        // pointer is reused.
        qt_kill_picture(picture);
        picture = qt_get_movie_pict(movie, 0);
        if (!picture || qt_get_movies_error() != 0) {
            result = 3;
        } else if (qt_empty_rect(qt_picture_frame(picture))) {
            result = 2;
        } else {
            result = 0;
        }
    }
    // The picture stands on its own, so the movie can be closed before it is drawn.
    qt_dispose_movie(movie);
    if (result != 0) {
        qt_kill_picture(picture);
        return result;
    }
    const space_frame_info& info = frame.get_info();
    qt_rect rect{0, 0, info.height, info.width};
    qt_gworld world = nullptr;
    if (video_new_gworld(&world, rect, 32, nullptr) != 0) {
        video_dispose_gworld(&world);
        qt_kill_picture(picture);
        return 3;
    }
    // Drawing goes to the current port, so the previous one is saved and put back afterwards.
    qt_gworld saved = qt_get_gworld();
    qt_set_gworld(world);
    qt_draw_picture(picture, rect);
    qt_kill_picture(picture);
    qt_set_gworld(saved);
    if (!frame.is_allocated()) frame.allocate(nullptr, nullptr);
    qt_image_copy_gworld_to_frame(frame, world);
    video_dispose_gworld(&world);
    return 0;
}

// Each call creates a new view, and this source keeps no pointer to it.
media_view* qt_file_source::make_media_view() { return new qt_media_view(this, file_spec); }
