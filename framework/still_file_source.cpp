/*
 * Turns a picture file into a source with a single video track. In mixdown mode analyze opens the
 * file and adds the track; init then hands that track its configuration so that it can load the
 * picture, and uninit releases the picture again. The preview frame takes a separate path: it
 * opens the file itself and needs no track.
 */
#include "framework/still_file_source.h"

#include "base/fsspec.h"
#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/qt_image_util.h"
#include "framework/rgba_frame.h"
#include "framework/space_frame.h"
#include "framework/still_media_view.h"
#include "framework/still_space_video.h"
#include "framework/vid_rdr_cfg.h"
#include "platform/quicktime/qt_graphics.h"

#include <memory>
#include <string>

namespace {

std::string path_of(const tb_fsspec& spec)
{
    char path[256];
    fsspec_name_to_cstr(&spec, path);
    return path;
}

}  // namespace

still_file_source::still_file_source(const tb_fsspec& file) : file_spec(file) {}

still_file_source::~still_file_source() { kx_source::unanalyze(); }

int16_t still_file_source::analyze(uint8_t mode)
{
    kx_source::analyze(mode);
    // Cleared before anything can fail, so an early return leaves the source marked as not
    // analysed.
    analysed = false;
    // The guard closes the importer on each way out of this function, the error returns included.
    still_importer_guard picture;
    if (int16_t error = qt_image_import_open(path_of(file_spec).c_str(), &picture.importer)) return error;
    // Other modes only prove that the file can be opened: they succeed without adding a track.
    if (mode == mixdown_mode) {
        source.mode[kx_track::video] = mixdown_mode;
        std::unique_ptr<still_space_video> track;
        try {
            track = std::make_unique<still_space_video>(this, path_of(file_spec));
            track->setup_from_picture(picture.importer);
            add_track(track.release());
        } catch (...) {
            // Exceptions stop here, since callers expect an error code; whatever was added is
            // taken back first.
            unanalyze();
            return -108;
        }
    }
    analysed = true;
    return 0;
}

void still_file_source::init()
{
    initialised = true;
    for (const track_entry& entry : source.tracks[kx_track::video]) {
        auto* track = dynamic_cast<still_space_video*>(get_source_track(entry.id));
        auto* settings = dynamic_cast<vid_rdr_cfg*>(get_source_track_config(entry.id));
        // The track's init throws when the picture cannot be read or drawn, and that exception
        // passes through to the caller.
        if (track && settings) track->init(settings);
    }
    kx_source::init();
}

void still_file_source::uninit()
{
    if (!analysed) return;
    set_analyzed();
    // Only the picture buffers go; the tracks stay listed, so init can load them again.
    for (const track_entry& entry : source.tracks[kx_track::video])
        if (auto* track = dynamic_cast<still_space_video*>(get_source_track(entry.id))) track->release();
    initialised = false;
}

int32_t still_file_source::get_timescale()
{
    const auto& videos = source.tracks[kx_track::video];
    // The first video track answers for the whole source, and without one the answer is 0.
    return videos.empty() ? 0 : get_track(videos.front().id)->get_timescale();
}

int32_t still_file_source::get_duration()
{
    const auto& videos = source.tracks[kx_track::video];
    return videos.empty() ? 0 : get_track(videos.front().id)->get_duration();
}

int16_t still_file_source::make_poster_frame(space_frame& frame)
{
    kx_source::make_poster_frame(frame);
    return 1;
}

void still_file_source::make_preview_frame()
{
    // The preview is made once and kept; a failed attempt leaves it null, so the next call tries
    // again.
    if (preview_frame) return;
    still_importer_guard picture;
    if (qt_image_import_open(path_of(file_spec).c_str(), &picture.importer) != 0) return;
    const qt_rect bounds = qt_image_import_bounds(picture.importer);
    if (bounds.right <= 0 || bounds.bottom <= 0) return;
    std::unique_ptr<space_frame> frame(
        frame_format::create_frame(rgba_frame::get_type(), bounds.right, bounds.bottom, frame_insets(0)));
    frame->allocate(nullptr, nullptr);
    qt_gworld world = nullptr;
    qt_image_make_gworld(&world, frame->get_info());
    const int16_t error = qt_image_import_draw(picture.importer, world);
    if (error == 0) qt_image_copy_gworld_to_frame(*frame, world);
    qt_image_dispose_gworld(&world);
    // The frame is handed over only after a successful draw; otherwise the unique_ptr deletes it.
    if (error == 0) preview_frame = frame.release();
}

void still_file_source::get_name(char* name) { fsspec_name_to_cstr(&file_spec, name); }

media_view* still_file_source::make_media_view() { return new still_media_view(this); }
