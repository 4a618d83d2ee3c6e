// The engine's handle on one media source of the class framework: it opens the item's file
// (or a host-application bridge) through the file mapper, drives the source through its
// states, keeps pointers to its current video, audio and annotation tracks, publishes plain
// flags and rates the engine and the windows read, and answers the queries about the source.
// Reference counted: the batch item that made it holds one reference.
#pragma once

#include "base/hook.h"
#include "framework/kx_rect.h"
#include "framework/kx_source.h"
#include "platform/toolbox/tb_files.h"
#include "platform/toolbox/tb_memory.h"

#include <cstdint>

class ano_track;
class file_mapper;
class space_frame;
class space_video;
class time_audio;

class qv_sam_adapter {
public:
    qv_sam_adapter();
    qv_sam_adapter(const qv_sam_adapter&) = delete;
    qv_sam_adapter& operator=(const qv_sam_adapter&) = delete;
    // Winds the source back (uninit, unanalyze) and deletes it.
    virtual ~qv_sam_adapter();

    virtual void set_crop(const kx_rect& rect);
    virtual void set_range(int32_t start, int32_t end);
    virtual void set_video_chain_value(int32_t value);
    virtual void set_interlaced(bool interlaced);
    virtual bool get_interlaced(uint8_t* out);
    virtual bool get_range(int32_t* start, int32_t* end);
    // Opens a file, or a bridge by its pseudo name.
    virtual int16_t open(const tb_fsspec& file_spec);
    // Opens a file; -1 for a bridge pseudo name.
    virtual int16_t open_file(const tb_fsspec& file_spec, uint8_t report);
    virtual int16_t analyze();
    virtual kx_source* get_source() { return source; }
    // The source's poster frame as a picture for the batch list: 0 none (or the no-picture
    // stock picture), 1 fitted to the preview rectangle, 3 the sound-only stock picture.
    virtual uint8_t get_preview_picture(tb_handle* picture);
    virtual int16_t init();
    virtual int16_t uninit();
    virtual void no_op() {}
    virtual void setup_process_timing();
    virtual file_mapper* get_file_mapper();
    virtual void setup_after_analyze();
    virtual void analyze_tracks();
    virtual void analyze_media_in(const kx_source::source_config* config);
    virtual void analyze_audio_in(const kx_source::source_config* config);
    virtual void analyze_annotation_in(const kx_source::source_config* config);
    virtual void analyze_source_special_tracks(const kx_source::source_config* config);
    // The frame as a picture: kind 0 drawn into the rectangle (answers 1), kind 1 at its own
    // size (answers 4); 0 when no picture could be made.
    virtual uint8_t frame_to_picture(int16_t kind, tb_handle* picture, space_frame& frame, const kx_rect& rect);

    int32_t add_ref() { return ++ref_count; }
    // Destroys the adapter when the count reaches 0; the new count.
    int32_t release();
    space_video* find_track_as();
    void analyze_source_special_track(const kx_source::track_entry& entry);

    // Queries.
    int16_t get_source_kind();
    const char* get_reader_name();
    int16_t get_input_kind();
    bool is_read_only() { return false; }
    void get_source_name(char* out);
    const char* get_video_compression_name();
    const char* get_audio_compression_name();
    int32_t get_duration();
    int32_t get_timescale();
    int32_t get_audio_rate();
    bool is_audio_stereo();
    int16_t get_audio_sample_size();
    bool is_widescreen();
    void get_bounds(kx_rect* out);

    bool has_audio = false;
    bool has_video = false;
    bool has_audio_track = false;
    bool has_video_track = false;
    bool has_mpeg = false;
    bool has_mpeg_video = false;
    bool has_mpeg_audio = false;
    bool has_music = false;
    bool has_sprite = false;
    bool has_3d = false;
    bool has_text = false;
    bool uses_avi_reader = false;
    float video_data_rate = -1.0f;
    float frame_rate = -1.0f;
    int32_t audio_data_rate = -1;
    int32_t frame_duration = -1;
    int32_t ref_count = 1;
    tb_fsspec file_spec{};
    int16_t natural_height = 0;
    int16_t natural_width = 0;
    kx_rect crop_rect{};
    kx_source* source = nullptr;
    space_video* video_track = nullptr;
    time_audio* audio_track = nullptr;
    ano_track* annotation_track = nullptr;
};

// Whether the specification names one of the two host-application bridges.
bool qv_sam_is_bridge_fsspec(const tb_fsspec& file_spec);

// The adapter of the item shown in the input window or being encoded; it borrows the item's
// reference.
extern qv_sam_adapter* media_cur_source;
// The setting choice the editing application's export plug-in sends when its bridge opens.
extern uint8_t nle_preset_group;
extern uint8_t nle_preset_item;
// The rectangle in which the batch window shows an item's picture.
extern kx_rect win_process_picture_rect;

// The batch window's preview maker, filled at start-up: a frame's pixels (red, green and blue
// a pixel, row after row) made into an item's picture fitted into `bound_width` x
// `bound_height`, or into the window's preview area when both are 0. Empty: the frame is kept
// as it is.
struct qv_sam_preview_services {
    hook<bool(const uint8_t* rgb, int32_t width, int32_t height, int32_t bound_width, int32_t bound_height,
              tb_handle* picture)>
        make_preview;
};
qv_sam_preview_services& qv_sam_preview();

// What the source classes that live above the engine tell of themselves: the source kind
// (1 QuickTime, 2 still image, 3 editing-application bridge, -1 other) and the number of the
// reading method's text (0 when none applies). Each installs itself.
struct qv_sam_source_class {
    int16_t (*source_kind)(kx_source* source) = nullptr;
    int16_t (*reader_text)(kx_source* source) = nullptr;
};
void qv_sam_install_source_class(const qv_sam_source_class& source_class);
int32_t qv_sam_source_class_count();

// The two bridge sources, installed by the bridge module: each creates and analyses its
// source (the preset bytes are set by the plug-in bridge) or throws kx_exception.
struct qv_sam_bridges {
    kx_source* (*open_nle)() = nullptr;
    kx_source* (*open_ipc)() = nullptr;
};
void qv_sam_install_bridges(const qv_sam_bridges& bridges);
const qv_sam_bridges& qv_sam_installed_bridges();
