/*
 * Presents an MPEG file to the framework through one reader that the source owns and its tracks
 * share. Analysis creates the reader and opens it briefly to learn the streams and their length;
 * init opens it again for the actual reading. Going back with uninit only closes it, so init can
 * follow once more, while unanalyze destroys it along with the tracks. The preview opens and
 * closes the same reader for itself.
 */
#include "mpeg/pixeltools_file_source.h"

#include "base/fsspec.h"
#include "base/kx_exception.h"
#include "filters/color_converter_filter.h"
#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/rgb_frame.h"
#include "framework/space_frame.h"
#include "framework/still_filter.h"
#include "framework/vid_rdr_cfg.h"
#include "framework/yuv21_frame.h"
#include "framework/yuv22_frame.h"
#include "mpeg/pixeltools_media_view.h"
#include "mpeg/pixeltools_rdr.h"
#include "mpeg/pixeltools_tracks.h"

#include <memory>
#include <new>

pixeltools_file_source::pixeltools_file_source(const tb_fsspec& file) : file_spec(file) {}

pixeltools_file_source::~pixeltools_file_source() { unanalyze(); }

int16_t pixeltools_file_source::analyze(uint8_t mode)
{
    kx_source::analyze(mode);
    // A reader from an earlier analysis is kept, so it is created and prepared once until
    // unanalyze drops it.
    if (!mpeg_reader) {
        try {
            mpeg_reader = new pixeltools_rdr(this);
        } catch (const std::bad_alloc&) {
            unanalyze();
            return -108;
        }
        // A second pointer to the same object, not a second owner: unanalyze clears it and deletes
        // through mpeg_reader.
        reader = mpeg_reader;
        mpeg_reader->prep(file_spec);
    }
    // A kx_exception must not leave as 0, which means success, so one that carries 0 in both code
    // and sub-code is returned as -2008.
    try {
        mpeg_reader->open(pixeltools_rdr::open_analysis | pixeltools_rdr::open_video | pixeltools_rdr::open_audio);
        // The reader need not stay open: the end time and stream kinds used below are read from
        // its fields after the close.
        mpeg_reader->close();
        user.range_start = 0;
        user.range_end = mpeg_reader->last_time;
        // Only the mixdown mode builds tracks; any other mode stops at the file's range. Sound is
        // added before video, which is what gives it id 0.
        if (mode == mixdown_mode) {
            source.mode[kx_track::audio] = mixdown_mode;
            source.mode[kx_track::video] = mixdown_mode;
            if (mpeg_reader->info.audio_kind != 0) {
                std::unique_ptr<pixeltools_time_audio> audio = std::make_unique<pixeltools_time_audio>(this);
                add_track(audio.release());
            }
            if (mpeg_reader->info.video_kind != 0) {
                std::unique_ptr<pixeltools_space_video> video = std::make_unique<pixeltools_space_video>(this);
                add_track(video.release());
            }
        }
    } catch (const std::bad_alloc&) {
        unanalyze();
        return -108;
    } catch (const kx_exception& e) {
        // A file that cannot be opened comes with code 0 and its reason in the sub-code.
        return e.code != 0 ? e.code : e.subcode != 0 ? e.subcode : int16_t(-2008);
    }
    return 0;
}

void pixeltools_file_source::init()
{
    if (!mpeg_reader)
        throw kx_exception(-50, 0, "pixeltools_file_source::init: the source is not analysed", kx_string(__FILE__), __LINE__);
    if (!mpeg_reader->is_open)
        mpeg_reader->open(pixeltools_rdr::open_video | pixeltools_rdr::open_audio);
    // The casts let entries of another track type, or ids without a track, pass by unprepared.
    for (const track_entry& entry : source.tracks[kx_track::audio])
        if (auto* audio = dynamic_cast<pixeltools_time_audio*>(get_source_track(entry.id)))
            audio->init();
    for (const track_entry& entry : source.tracks[kx_track::video])
        if (auto* video = dynamic_cast<pixeltools_space_video*>(get_source_track(entry.id)))
            video->init(dynamic_cast<vid_rdr_cfg*>(get_source_track_config(entry.id)));
    kx_source::init();
    // Set last, so an exception from the reader or a track leaves the source marked as not
    // initialized.
    initialized_flag = true;
}

void pixeltools_file_source::uninit()
{
    set_analyzed();
    if (mpeg_reader)
        mpeg_reader->close();
    initialized_flag = false;
}

void pixeltools_file_source::unanalyze()
{
    initialized_flag = false;
    // The tracks go first: they find their reader through this source.
    kx_source::unanalyze();
    reader = nullptr;
    // The destructor also comes here for a source that was never analysed; the pointer is then
    // null and the delete does nothing.
    delete mpeg_reader;
    mpeg_reader = nullptr;
}

// Before analysis the scale is 600 and the duration 0, so callers always get a usable divisor from
// an unanalysed source.
int32_t pixeltools_file_source::get_timescale() { return mpeg_reader ? mpeg_reader->time_scale : 600; }

int32_t pixeltools_file_source::get_duration() { return mpeg_reader ? mpeg_reader->last_time : 0; }

void pixeltools_file_source::make_preview_frame()
{
    if (!mpeg_reader || mpeg_reader->info.video_kind == 0)
        return;
    mpeg_reader->open(pixeltools_rdr::open_video);
    const pt_stream_info& info = mpeg_reader->info;
    const uint32_t yuv_type = info.chroma_format == 2 ? yuv21_frame::get_type() : yuv22_frame::get_type();
    std::unique_ptr<space_frame> yuv;
    std::unique_ptr<space_frame> rgb;
    try {
        yuv.reset(frame_format::create_frame(yuv_type, info.width, info.height, frame_insets(0)));
        rgb.reset(frame_format::create_frame(rgb_frame::get_type(), info.width, info.height, frame_insets(0)));
    } catch (const std::bad_alloc&) {
        // Closed by hand before the throw, which would otherwise leave the reader open.
        mpeg_reader->close();
        throw kx_exception(-108, -1, "pixeltools_file_source::make_preview_frame: operator new failed.",
                           kx_string(__FILE__), __LINE__);
    }
    yuv->allocate(nullptr, nullptr);
    mpeg_reader->vgoto(300, true);
    mpeg_reader->fill_frame(*yuv);
    // The conversion is a short filter chain: the converter pulls its input from the still filter,
    // which serves the one decoded YUV picture, and get_frame writes the RGB result.
    still_filter still(yuv.get());
    still.init(nullptr);
    color_converter_filter converter(&still);
    color_converter_filter::color_converter_config config(int32_t(rgb_frame::get_type()));
    converter.init(&config);
    rgb->allocate(nullptr, nullptr);
    converter.get_frame(*rgb);
    mpeg_reader->close();
    // Until this point the smart pointer owns the frame, so an exception while decoding or
    // converting frees it and leaves preview_frame as it was.
    preview_frame = rgb.release();
}

media_view* pixeltools_file_source::make_media_view() { return new pixeltools_media_view(this); }

void pixeltools_file_source::get_name(char* name) { fsspec_name_to_cstr(&file_spec, name); }

kx_source* pixeltools_make_file_source(const tb_fsspec& file_spec, std::vector<kx_source*>&)
{
    return new pixeltools_file_source(file_spec);
}

int16_t pixeltools_reader_text(kx_source* source)
{
    // A null source also gives 0, since the cast of a null pointer is null.
    return dynamic_cast<pixeltools_file_source*>(source) ? 26004 : 0;
}
