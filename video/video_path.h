// The video layer's process-wide state and the per-pass entry points the engine calls:
// video_init at program start; per pass video_source_start, video_start (chains and frames),
// video_filter_one_frame per output frame and video_close.
#pragma once

#include "base/hook.h"

#include "framework/cae_chain.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/quicktime/qt_picture.h"

#include <cstdint>
#include <vector>

class kx_source;
class kx_track;
class space_frame;
class space_video;

// What the video layer asks of the engine: the current source (the source adapter's), the
// output's frame format, the process time scale and times. The engine installs them; without
// a source the entry points answer as the engine's steps expect when no adapter exists.
struct video_engine_hooks {
    hook<kx_source*()> get_source;
    hook<uint32_t()> out_frame_format;  // 'RGB ', 'YUV0', 'YUV2', 'yuvs'
    // The frames of this pass feed the palette and are not reduced to the output depth (a
    // palette pass, or the batch's palette-first run). Null: never.
    hook<bool()> palette_pass;
    // Ends the running phase of the encoding time statistics and starts another; the
    // performance tap books the time spent reading the source with it. Null: nothing booked.
    hook<void(int16_t phase)> time_phase_begin;
    // Shows a numbered status text in the process window; 0 clears it. Null: nothing shown.
    hook<void(int16_t id)> show_status_text;
};
// The engine's status-text hook, for the video layer's slow set-ups.
void video_show_status_text(int16_t id);
// Replaces every hook, the source's among them.
void video_set_engine_hooks(const video_engine_hooks& hooks);
// The source adapter gives the current source (null: none).
void video_install_source(kx_source* (*get_source)());
// The hooks installed so far.
const video_engine_hooks& video_installed_engine_hooks();

// The engine's process timing values the per-frame path reads and writes.
struct video_process_timing {
    int32_t time_scale = 600;
    int32_t current_time = 0;
    int32_t frame_duration = 0;
};
extern video_process_timing g_video_timing;

struct video_filters {
    space_video* p_video_source;
    kx_track* p_grol_source;
    space_frame* p_video_frame;
    space_frame* p_grol_frame;
    space_frame* p_display_frame;
    space_frame* p_dummy_frame;
    space_frame* p_preview_frame;
    uint32_t initial_format;
    uint32_t final_format;
    uint32_t display_format;
    uint32_t chain_format;
    cae_chain video_chain;
    cae_chain grol_chain;
    cae_chain display_chain;
    cae_chain preview_chain;
    uint8_t grol_mode;
    int32_t use_display_chain;
    int32_t frame_count;
    int16_t input_size[2];    // height, width
    int16_t output_size[2];   // height, width
    int16_t current_size[2];  // height, width
};
extern video_filters g_video_filters;

struct video_state_record {
    int16_t started;
    qt_gworld source_buffer;
    qt_gworld second_source_buffer;
    qt_gworld src_buffer;
    qt_gworld src2_buffer;
    qt_gworld grol_buffer;
    qt_gworld final_buffer;
    qt_gworld dither_buffer;  // the output depth, for outputs below 24 bits
    uint8_t* plane_starts[3];
    int16_t plane_sizes[6];
    int32_t plane_row_bytes[3];
    uint8_t* video_yuvu_buffer;
    // The packed display picture of the current frame; filled by video_display_yuvu.
    uint8_t* display_yuvu_buffer;
    uint8_t display_due;   // the current frame's display picture is not made yet
    int32_t display_time;  // the current frame's time, for making it
    int32_t yuvu_row_bytes;
    int32_t yuvu_layer_row_bytes;
    // The image description (86 bytes, big-endian) the packed frame is drawn and compressed
    // through; empty when no frame of the pass is packed YUV.
    std::vector<uint8_t> yuvu_description;
    uint8_t dynamic_preview;
    uint8_t frame_shown;  // the current frame may be drawn by the windows
    uint8_t* work_block;
};
extern video_state_record video_state;

void video_init();
int16_t video_source_start();
int16_t video_start();
int16_t video_filter_one_frame();
int16_t video_seek_source(int32_t time);
int16_t video_close(int16_t dispose);
// The image description of packed 'yuvu' pictures of the size.
std::vector<uint8_t> yuvu_image_description(int32_t width, int32_t height);
// Special source times: the position the input window shows, and the end of the track.
inline constexpr int32_t video_input_window_time = -9001;
inline constexpr int32_t video_end_of_track = -9002;
// Dynamic preview only: reads the source picture at `time` (the process time scale, as
// video_filter_one_frame reads) into the buffer, unfiltered. -1 when the layer is not started for a preview, -108 when the
// frame cannot be made.
int16_t video_read_source_frame(qt_gworld buffer, int32_t time);
void vid_free_work_buffer();
// What an export's video procedure counts while it reads the source: the pictures handed
// over so far. Cleared when a job closes and before a second reading of the source.
struct video_export_record {
    int32_t frames = 0;
};
extern video_export_record g_video_export;
void vid_reset_export_state();
// Disposes of the offscreen buffers of the pass (the preview buffers too unless kept).
void vid_disp_buff(bool keep_preview);
void video_mark_shown();
// The current frame as a packed 'yuvu' picture for the windows (display_yuvu_buffer), made
// through the display chain on the first call after each frame; null when the pass has no
// display chain to 'yuvs'.
const uint8_t* video_display_yuvu();

// The finished picture of this frame as planes, when the chain ends in planar 4:2:0 or 4:2:2
// ('YUV0', 'YUV2'): false (and `planes` cleared) for any other final format or before a frame.
bool video_final_planes(qt_yuv_planes* planes, qt_yuv_layout* layout);

// Copies the finished picture into the output-depth buffer: through the palette with error
// diffusion when the setting maps to it, else by a plain or dithering copy. -1 for a null
// buffer, else the copy's result.
int16_t video_copy_final_frame(qt_gworld source, qt_gworld dest);
// The end of a palette pass: builds the palette from the examined frames and makes the
// output-depth buffer again with it. 0, or the quantiser's or the buffer's error.
int16_t video_palette_finish();
// The palette built for the job (null until one is built); dropped at program end.
const qt_color_table* video_palette();
void video_palette_forget();

// The name of a data format in traces, and the frame type that carries it (0 when unknown).
const char* video_depth_name(uint32_t format, char* buffer);
uint32_t video_format_frame_type(uint32_t format);
// The name of a pixel depth in traces ("256 colors", "16 grays").
const char* video_bit_depth_name(int16_t depth, char* buffer);
