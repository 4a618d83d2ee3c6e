/*
 * Drives one framework source through its states and publishes what the engine needs to know of
 * it. Opening creates the source, analysis fills the size, flags, rates and track pointers, and
 * init readies it and hands its timing to g_time. Crop, range and chain settings are changed on a
 * copy of the source's configuration and then applied, after which the video track pointer is
 * looked up again. Opening, analysis, init and uninit turn kx_exception into a returned code; the
 * setters let it through.
 */
#include "engine/source/qv_sam_adapter.h"

#include "annotations/ano_track.h"
#include "engine/media_time.h"
#include "framework/qvr_win_file_mapper.h"
#include "framework/qt_file_source.h"
#include "framework/space_video.h"
#include "framework/time_audio.h"
#include "framework/vid_trk_cfg.h"
#include "mpeg/pixeltools_rdr.h"
#include "base/kx_exception.h"
#include "base/kx_require.h"

#include <cstring>
#include <memory>
#include <new>

qv_sam_adapter* media_cur_source = nullptr;
uint8_t nle_preset_group = 0;
uint8_t nle_preset_item = 0;

namespace {

// Both openers are null until the bridge module installs them; open() then answers -36 for a
// bridge name.
qv_sam_bridges g_bridges;

constexpr const char nle_name[] = "::Zavodoro NLE Source";
constexpr const char ipc_name[] = "::QuickTime IPC Source";

// Compares a Pascal string, whose first byte is its length, with a C string; length and case must
// both match.
bool pstr_is(const unsigned char* name, const char* text)
{
    const size_t n = std::strlen(text);
    return name[0] == n && std::memcmp(name + 1, text, n) == 0;
}

// The analysis's exceptions carry their text where other exceptions name a source file.
[[noreturn]] void fail(int16_t code, const char* where)
{
    // When thrown under analyze(), only the code reaches the caller; the catch there drops the
    // text.
    throw kx_exception(code, -1, kx_string(""), kx_string(where), 0);
}

// The configuration lists track ids by media type, and the source resolves an id to its track.
// Null when the type has no entry.
kx_track* first_track(kx_source* source, uint8_t media_type)
{
    const auto& row = source->get_source_config().tracks[media_type];
    return row.empty() ? nullptr : source->get_track(row.front().id);
}

// Packs the first character into the highest byte: "MPEG" becomes 0x4D504547. The uint8_t casts
// keep characters above 127 from sign-extending into the other bytes.
uint32_t fourcc(const char* code)
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint8_t(code[3]);
}

}  // namespace

void qv_sam_install_bridges(const qv_sam_bridges& bridges)
{
    g_bridges = bridges;
}

const qv_sam_bridges& qv_sam_installed_bridges()
{
    return g_bridges;
}

bool qv_sam_is_bridge_fsspec(const tb_fsspec& file_spec)
{
    return pstr_is(file_spec.name, nle_name) || pstr_is(file_spec.name, ipc_name);
}

qv_sam_adapter::qv_sam_adapter() = default;

qv_sam_adapter::~qv_sam_adapter()
{
    if (!source)
        return;
    // The state is read once, so an initialized source passes both tests below and is wound back
    // in order: uninit, then unanalyze. A source that was never analysed goes straight to the
    // delete.
    const uint8_t state = source->get_state();
    KX_REQUIRE(state <= kx_source::initialized, "qv_sam_adapter.cpp");
    try {
        if (state == kx_source::initialized)
            source->uninit();
        if (state >= kx_source::analyzed)
            source->unanalyze();
    } catch (const kx_exception&) {
        // The source goes all the same; a destructor has nobody to tell.
    }
    delete source;
    source = nullptr;
}

int32_t qv_sam_adapter::release()
{
    // Kept in a local because `delete this` destroys ref_count before the return.
    const int32_t count = --ref_count;
    if (count == 0)
        delete this;
    return count;
}

file_mapper* qv_sam_adapter::get_file_mapper()
{
    return &file_mapper_global();
}

// Expects an adapter without a source, since `source` is assigned without releasing an earlier
// one. Bridge names are tested first because they stand for no file that the mapper could open.
int16_t qv_sam_adapter::open(const tb_fsspec& source_file)
{
    file_spec = source_file;
    try {
        if (pstr_is(source_file.name, nle_name) || pstr_is(source_file.name, ipc_name)) {
            const bool nle = pstr_is(source_file.name, nle_name);
            auto opener = nle ? g_bridges.open_nle : g_bridges.open_ipc;
            // Without the bridge module nobody answers on the other side.
            if (!opener)
                return -36;
            source = opener();
            return 0;
        }
        source = file_mapper_global().make_source(file_spec, 1);
        return 0;
    } catch (const kx_exception& e) {
        return e.code;
    }
}

int16_t qv_sam_adapter::open_file(const tb_fsspec& source_file, uint8_t report)
{
    // Stored before the bridge test, so file_spec changes even when the answer is -1.
    file_spec = source_file;
    if (qv_sam_is_bridge_fsspec(source_file))
        return -1;
    try {
        source = file_mapper_global().make_source(file_spec, report);
        return 0;
    } catch (const kx_exception& e) {
        return e.code;
    }
}

int16_t qv_sam_adapter::analyze()
{
    KX_REQUIRE(source != nullptr, "qv_sam_adapter.cpp");
    try {
        // A nonzero code skips both steps below, leaving the flags and rates as they were. An
        // exception from either step also ends as a returned code, but fields set before it keep
        // their new values.
        const int16_t code = source->analyze(kx_source::mixdown_mode);
        if (code == 0) {
            setup_after_analyze();
            analyze_tracks();
        }
        return code;
    } catch (const kx_exception& e) {
        return e.code;
    }
}

void qv_sam_adapter::setup_after_analyze()
{
    kx_rect bounds;
    source->get_bounds(bounds);
    natural_width = int16_t(bounds.right - bounds.left);
    natural_height = int16_t(bounds.bottom - bounds.top);
    // This is a copy, so the edits below take effect only through apply_crop. A crop already
    // enabled in the source is taken over into crop_rect; otherwise crop_rect is left alone.
    kx_source::user_config config = source->get_user_config();
    if (config.crop_enabled)
        crop_rect = config.crop_rect;
    // Starts with the whole source as an explicit range, so get_range has values to give before
    // set_range is called.
    config.range_enabled = 1;
    config.range_start = 0;
    config.range_end = source->get_duration();
    source->apply_crop(config);
    // Looked up again after apply_crop and not carried across it; set_crop and set_range do the
    // same.
    video_track = find_track_as();
}

// Null without a source, without a video track, or when the first video track is not a
// space_video.
space_video* qv_sam_adapter::find_track_as()
{
    if (!source)
        return nullptr;
    return dynamic_cast<space_video*>(first_track(source, kx_track::video));
}

// The special tracks must come last. The video and audio steps clear has_video and has_audio when
// their rows are empty, and a special track may set them again: a movie with only a sprite track
// ends with has_video true and has_video_track false.
void qv_sam_adapter::analyze_tracks()
{
    const kx_source::source_config* config = &source->get_source_config();
    analyze_media_in(config);
    analyze_audio_in(config);
    analyze_annotation_in(config);
    analyze_source_special_tracks(config);
}

void qv_sam_adapter::analyze_media_in(const kx_source::source_config* config)
{
    if (!config)
        return;
    if (config->tracks[kx_track::video].empty()) {
        has_video_track = false;
        has_video = false;
        return;
    }
    kx_track* track = source->get_track(config->tracks[kx_track::video].front().id);
    if (!track)
        fail(-2009, "qv_sam_adapter::analyze_media_in: Video track expected");
    auto* video = dynamic_cast<space_video*>(track);
    if (!video)
        fail(-2009, "qv_sam_adapter::analyze_media_in: Space video expected");
    video_track = video;
    // Worked in doubles, with duration and timescale read as unsigned, so large values neither
    // turn negative nor overflow in the sums below.
    const double a = video->get_frame_count();
    const double d = uint32_t(video->get_duration());
    const double s = uint32_t(video->get_timescale());
    if (a > 0) {
        // The frame duration is rounded up, while the rate uses the unrounded quotient. 30 frames
        // over 1000 units at 600 a second give a duration of 34, not 33.3, and a rate of 18.
        frame_duration = int32_t((d + a - 1) / a);
        frame_rate = float(a / d * s);
    } else {
        // Without a frame count the track's own frame duration decides: 20 units at 600 a second
        // give 30 frames a second.
        frame_duration = video->get_frame_duration();
        frame_rate = float(s / frame_duration);
    }
    video_data_rate = float(double(video->get_frame_info().data_size) * frame_rate);
    has_video_track = true;
    has_video = true;
}

void qv_sam_adapter::analyze_audio_in(const kx_source::source_config* config)
{
    if (!config)
        return;
    if (config->tracks[kx_track::audio].empty()) {
        has_audio_track = false;
        has_audio = false;
        return;
    }
    kx_track* track = source->get_track(config->tracks[kx_track::audio].front().id);
    if (!track)
        fail(-2009, "qv_sam_adapter::analyze_media_in: Audio track expected");
    auto* audio = dynamic_cast<time_audio*>(track);
    if (!audio)
        fail(-2009, "qv_sam_adapter::analyze_media_in: Time audio expected");
    audio_track = audio;
    // Bytes per sample times rate times channels: 16 bits at 44100 in stereo give 176400 bytes a
    // second. The 64-bit factor keeps the product from overflowing before it is narrowed.
    audio_data_rate = int32_t(int64_t(int16_t(audio->get_sample_size()) / 8) * audio->get_rate(0) *
                              audio->get_num_channels());
    // An MPEG file's sound is compressed: its reader knows the stream's own rate (in bytes per
    // second, as this rate is counted).
    if (auto* mpeg = dynamic_cast<pixeltools_rdr*>(source->get_reader()))
        audio_data_rate = mpeg->audio_bytes_per_second();
    has_audio_track = true;
    has_audio = true;
}

void qv_sam_adapter::analyze_annotation_in(const kx_source::source_config* config)
{
    if (!config || config->tracks[kx_track::annotation].empty())
        return;
    // Annotations are optional, but a listed one must resolve: a missing track and one of another
    // class both give null here and fail the analysis.
    annotation_track = dynamic_cast<ano_track*>(source->get_track(config->tracks[kx_track::annotation].front().id));
    if (!annotation_track)
        fail(-2009, "qv_sam_adapter::analyze_media_in: Anotation track expected");
}

void qv_sam_adapter::analyze_source_special_tracks(const kx_source::source_config* config)
{
    // Only a QuickTime file source has its row 3 read as special tracks; for other sources the row
    // is ignored.
    if (!config || !dynamic_cast<qt_file_source*>(source))
        return;
    for (const kx_source::track_entry& entry : config->tracks[3])
        analyze_source_special_track(entry);
}

void qv_sam_adapter::analyze_source_special_track(const kx_source::track_entry& entry)
{
    if (entry.subtypes.empty())
        fail(-2009, "qv_sam_adapter::analyze_source_special_tracks: QT special track expected");
    // The first subtype alone decides. Flags add up over several tracks, and an unknown code
    // aborts the analysis with -2008.
    const uint32_t code = entry.subtypes.front();
    if (code == fourcc("MPEG")) {
        has_mpeg_video = has_mpeg_audio = has_mpeg = has_video = has_audio = true;
    } else if (code == fourcc("m1v ")) {
        has_mpeg_video = has_mpeg = has_video = true;
    } else if (code == fourcc("m1a ")) {
        has_mpeg_audio = has_mpeg = has_audio = true;
    } else if (code == fourcc("musi")) {
        has_music = has_audio = true;
    } else if (code == fourcc("sprt")) {
        has_sprite = has_video = true;
    } else if (code == fourcc("text")) {
        has_text = has_video = true;
    } else if (code == fourcc("qd3d")) {
        has_3d = has_video = true;
    } else {
        fail(-2008, "qv_sam_adapter::analyze_source_special_track: Unsupported special track found in source");
    }
}

int16_t qv_sam_adapter::init()
{
    // An initialized source returns at once, so its timing is not computed again.
    if (!source || source->get_state() == kx_source::initialized)
        return 0;
    KX_REQUIRE(source->get_state() == kx_source::analyzed, "qv_sam_adapter.cpp");
    int16_t result = 0;
    try {
        source->init();
        // All three pointers are fetched anew from the initialized source, before
        // setup_process_timing reads video_track.
        video_track = dynamic_cast<space_video*>(first_track(source, kx_track::video));
        audio_track = dynamic_cast<time_audio*>(first_track(source, kx_track::audio));
        annotation_track = dynamic_cast<ano_track*>(first_track(source, kx_track::annotation));
    } catch (const kx_exception& e) {
        result = e.code;
    }
    // Runs even when init failed, so g_time is refreshed on either result.
    setup_process_timing();
    return result;
}

int16_t qv_sam_adapter::uninit()
{
    if (!source)
        return 0;
    KX_REQUIRE(source->get_state() <= kx_source::initialized, "qv_sam_adapter.cpp");
    try {
        // A source that is not initialized is left as it is and counts as success.
        if (source->get_state() == kx_source::initialized) {
            source->uninit();
            video_track = find_track_as();
        }
    } catch (const kx_exception& e) {
        return e.code;
    }
    return 0;
}

// Needs the natural size, so analysis must come first.
void qv_sam_adapter::set_crop(const kx_rect& rect)
{
    if (!source)
        return;
    crop_rect = rect;
    // Each axis is checked by itself, and one bad edge resets both edges of that axis. In a 720 x
    // 480 source, left 10, right 800, top 20, bottom 460 becomes 0 to 720 across, with 20 to 460
    // kept.
    if (crop_rect.left < 0 || crop_rect.right > natural_width || crop_rect.right <= crop_rect.left) {
        crop_rect.left = 0;
        crop_rect.right = natural_width;
    }
    if (crop_rect.top < 0 || crop_rect.bottom > natural_height || crop_rect.bottom <= crop_rect.top) {
        crop_rect.top = 0;
        crop_rect.bottom = natural_height;
    }
    kx_source::user_config config = source->get_user_config();
    config.crop_enabled = 1;
    config.crop_rect = crop_rect;
    source->apply_crop(config);
    video_track = find_track_as();
}

void qv_sam_adapter::set_range(int32_t start, int32_t end)
{
    // Subtracted in 64 bits so that extreme values cannot overflow. An empty or reversed range is
    // ignored and the former one stays.
    if (int64_t(end) - start <= 0 || !source)
        return;
    const int32_t d = source->get_duration();
    // An end equal to the duration is kept; only one beyond it moves, to d - 1. With a duration of
    // 1000, 1200 to 1500 becomes 998 to 999.
    if (end > d)
        end = d - 1;
    if (start > d - 1)
        start = d - 2;
    // Clamping the end can make it meet the start: 999 to 1500 in a duration of 1000 gives 999 and
    // 999, so the start moves to 998.
    if (start >= end)
        start = end - 1;
    kx_source::user_config config = source->get_user_config();
    config.range_enabled = 1;
    config.range_start = start;
    config.range_end = end;
    source->apply_crop(config);
    video_track = find_track_as();
}

bool qv_sam_adapter::get_range(int32_t* start, int32_t* end)
{
    if (!start || !end)
        return false;
    if (!source)
        return true;
    const kx_source::user_config& config = source->get_user_config();
    if (!config.range_enabled)
        return false;
    *start = config.range_start;
    *end = config.range_end;
    return true;
}

void qv_sam_adapter::set_video_chain_value(int32_t value)
{
    KX_REQUIRE(source != nullptr, "qv_sam_adapter.cpp");
    const auto& row = source->get_source_config().tracks[kx_track::video];
    if (row.empty())
        return;
    // A track whose chain configuration is of another class has no option1, so the call does
    // nothing.
    auto* config = dynamic_cast<vid_trk_cfg*>(source->get_chain_config(row.front().id));
    if (!config)
        return;
    // The edit is made on a clone and passed in through set_chain_config, so the source learns of
    // the change. The clone is freed on return.
    std::unique_ptr<vid_trk_cfg> copy(config->clone());
    copy->option1 = value;
    source->set_chain_config(row.front().id, copy.get());
    video_track = find_track_as();
}

void qv_sam_adapter::set_interlaced(bool interlaced)
{
    set_video_chain_value(interlaced ? 1 : 0);
}

void qv_sam_adapter::setup_process_timing()
{
    if (!source)
        return;
    g_time.src_scale = source->get_timescale();
    const kx_source::user_config& config = source->get_user_config();
    // With a range of 100 to 400 the source duration is 300, whatever the length of the file.
    g_time.src_duration = config.range_enabled ? config.range_end - config.range_start : source->get_duration();
    // Converts to output units: 300 units at a source scale of 600 and an output scale of 1000
    // give 500. A source scale of 0 gives 0 instead of a division by zero.
    g_time.src_duration_out =
        g_time.src_scale > 0 ? int32_t(double(g_time.src_duration) * (double(g_time.out_scale) / g_time.src_scale)) : 0;
    g_time.video_start = 0;
    g_time.video_pos = 0;
    // Both are tested because video_track may be null although analysis found a track, for
    // instance after a failed lookup in init.
    if (has_video_track && video_track) {
        g_time.video_scale = video_track->get_timescale();
        g_time.video_duration = video_track->get_duration();
    } else {
        g_time.video_scale = source->get_timescale();
        g_time.video_duration = source->get_duration();
    }
    g_time.frame_duration = frame_duration;
    // Comes after the branch above, since it converts the video duration and scale chosen there.
    g_time.out_total = scale_time(g_time.video_duration, g_time.video_scale, g_time.out_video_scale);
}
