/*
 * Builds the filter chains that turn source frames into output frames, pulls each frame through
 * them and takes everything down again. video_start runs the build in a fixed order: source and
 * formats, frames, image buffers, filters, and last a dry run that measures the memory the filters
 * need. A stage that fails throws, and video_start then releases whatever exists and returns a
 * code. After that each video_filter_one_frame pulls the picture for g_video_timing.current_time
 * and leaves it in an image or as plane pointers in video_state. The chains and frames live in
 * g_video_filters, the buffers in video_state, and video_close frees both.
 */
#include "video/video_path.h"

#include "base/error_hook.h"
#include "base/kx_exception.h"
#include "base/trace.h"
#include "filters/adapt_deint_filter.h"
#include "filters/color_converter_filter.h"
#include "filters/deint_filter.h"
#include "filters/fade_filter.h"
#include "filters/gauss1D_filter.h"
#include "filters/gauss2D_filter.h"
#include "filters/hsl_adjustment_filter.h"
#include "filters/kernel_dim.h"
#include "filters/medianizer_3d_filter.h"
#include "filters/qtfx_filter.h"
#include "filters/merge_filter.h"
#include "filters/rgb_filter.h"
#include "filters/smartpass_filter.h"
#include "filters/thead_filter.h"
#include "filters/unsharp2D_filter.h"
#include "filters/watermark_filter.h"
#include "filters/framerate_filter.h"
#include "filters/half_height_filter.h"
#include "filters/intelecine_filter.h"
#include "filters/performance_tap.h"
#include "filters/telecine_filter.h"
#include "filters/vid_cache_filter.h"
#include "filters/sine_filter.h"
#include "filters/tent_filter.h"
#include "framework/frame_format.h"
#include "framework/kx_alloc.h"
#include "framework/kx_dry_run_alloc.h"
#include "framework/kx_real_alloc.h"
#include "framework/kx_source.h"
#include "framework/qt_image_util.h"
#include "framework/source_chain.h"
#include "framework/space_frame.h"
#include "framework/still_filter.h"
#include "framework/video_gworld.h"
#include "platform/quicktime/qt_atoms.h"
#include "platform/toolbox/tb_alias.h"
#include "platform/toolbox/tb_byte_order.h"
#include "platform/toolbox/tb_types.h"
#include "settings/settings_record.h"
#include "video/quant.h"
#include "video/video_sine.h"
#include "video/video_sizes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

// Holds the chains, the frames and the formats of the open job. video_start resets it before
// building, so release_all finds null in each place that a failed build did not reach.
video_filters g_video_filters;
video_state_record video_state;
video_process_timing g_video_timing;

namespace {

// The hooks get_source, show_status_text, out_frame_format and palette_pass may be unset; each is
// tested before it is called. Without out_frame_format the output is RGB, and without palette_pass
// no pass counts as a palette pass.
video_engine_hooks engine;

constexpr uint32_t fmt_rgb = tb_fourcc("RGB ");
constexpr uint32_t fmt_yuv = tb_fourcc("YUV ");
constexpr uint32_t fmt_yuv2 = tb_fourcc("YUV2");
constexpr uint32_t fmt_yuv0 = tb_fourcc("YUV0");
constexpr uint32_t fmt_yuvs = tb_fourcc("yuvs");

// A stage's failure: traced by the stage, and ends the build with its code.
struct stage_failure {
    // Becomes video_start's return value. -999 is used where the error has already been reported,
    // so that the caller can tell it from an unreported one.
    int16_t code;
};

// Returns quietly for code 0. The text goes through "%s", so a percent sign in it would not be
// read as a format.
void require(int16_t code, const char* failure_trace)
{
    if (code != 0) {
        trace_printf("%s", failure_trace);
        throw stage_failure{code};
    }
}

// Takes the bytes from the highest down and ends them with a NUL: 0x52474220 gives "RGB ".
void chars_of(uint32_t code, char out[5])
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    out[4] = 0;
}

// The frame takes the output size, so output_size must be set first; index 0 is the height and
// index 1 the width. The caller keeps the pointer in g_video_filters, where release_all deletes
// it, and calls allocate itself when the frame needs storage of its own.
space_frame* make_frame(uint32_t format, const char* null_trace)
{
    space_frame* frame = frame_format::create_frame(video_format_frame_type(format), g_video_filters.output_size[1],
                                                    g_video_filters.output_size[0], frame_insets(0));
    if (!frame) {
        trace_printf("%s", null_trace);
        throw stage_failure{-50};
    }
    return frame;
}

// Gives the new filter its configuration and appends the pair to the chain. A filter that
// refuses it is deleted, with the configuration unless a chain already holds that (the 'GROL'
// chain shares the video chain's configurations), before the failure goes on.
void add_filter(cae_chain& chain, space_video* filter, video_config* config, const char* label,
                bool config_held = false)
{
    // init runs before ChainAppend, so a filter that refuses its configuration never becomes part
    // of the chain, and release_all cannot meet the deleted object.
    try {
        filter->init(config);
    } catch (...) {
        delete filter;
        if (!config_held)
            delete config;
        throw;
    }
    ChainAppend(&chain, filter, config, label);
}

// The point where the next filter is attached: each stage builds its filter on this track, and
// appending makes that filter the new top. Null when the chain was never created or its top is not
// a video track.
space_video* chain_top(cae_chain& chain)
{
    return dynamic_cast<space_video*>(chain.stack ? chain.stack->top_track() : nullptr);
}

// Finds the tracks and creates a chain for each. The video track is required. An overlay track is
// optional and decides grol_mode, which later stages read: 0 for none, 1 for a chain with its own
// frame and buffer, 2 for a chain that merge_stage lays over the video.
void video_start_video_config(kx_source* source)
{
    std::vector<uint32_t> none;
    g_video_filters.p_video_source = dynamic_cast<space_video*>(source->find_track(1, none, true, 0));
    if (!g_video_filters.p_video_source) {
        trace_printf("CAE-video_start_video_config:  g_video_filters.p_video_source == NULL.\r");
        throw stage_failure{-50};
    }
    int16_t code = ChainCreate(&g_video_filters.video_chain, "Video");
    if (code) {
        trace_printf("CAE-video_start_video_config:  ChainCreate (\"Video\") failed with %ld.", long(code));
        throw stage_failure{code};
    }
    ChainSetSource(&g_video_filters.video_chain, g_video_filters.p_video_source, "Video Reader");
    std::vector<uint32_t> grol = {tb_fourcc("GROL")};
    g_video_filters.p_grol_source = source->find_track(1, grol, false, 0);
    if (!g_video_filters.p_grol_source) {
        g_video_filters.grol_mode = 0;
        trace_printf("CAE-video_start_video_config:  no GROL track.\r");
        return;
    }
    if (g_settings_process.output_format == 1) {
        g_video_filters.grol_mode = 1;
        trace_printf("CAE-video_start_video_config:  Create a separate GROL chain.\r");
    } else {
        g_video_filters.grol_mode = 2;
        trace_printf("CAE-video_start_video_config:  The GROL chain will eventually merge with the Video chain.\r");
    }
    code = ChainCreate(&g_video_filters.grol_chain, "GROL");
    if (code) {
        trace_printf("CAE-video_start_video_config:  ChainCreate (\"GROL\") failed with %ld.", long(code));
        throw stage_failure{code};
    }
    ChainSetSource(&g_video_filters.grol_chain, g_video_filters.p_grol_source, "GROL Reader");
}

// Only 'RGB ' and 'RGBA' count as RGB; each other frame type is treated as YUV. chain_format
// starts at the same value and has to be updated whenever a converter joins the video chain,
// because the later stages decide by it whether they need one.
void video_start_determine_input_format()
{
    uint32_t type = g_video_filters.p_video_source->get_frame_info().type;
    g_video_filters.initial_format = (type == tb_fourcc("RGB ") || type == tb_fourcc("RGBA")) ? fmt_rgb : fmt_yuv;
    g_video_filters.chain_format = g_video_filters.initial_format;
    char t[5];
    char name[32];
    chars_of(type, t);
    trace_printf("CAE-video_start:  initial data format is '%s' ==> %s.", t,
                 video_depth_name(g_video_filters.initial_format, name));
}

// A dynamic preview is shown in RGB whatever the job's output is. Its extra chain sits directly on
// the reader, beside the video chain, so that video_read_source_frame can fetch pictures which
// passed none of the filters.
void video_start_determine_output_format()
{
    char name[32];
    if (video_state.dynamic_preview) {
        g_video_filters.final_format = fmt_rgb;
        int16_t code = ChainCreate(&g_video_filters.preview_chain, "Preview");
        if (code) {
            trace_printf("CAE-video_start:  ChainCreate (\"Preview\") failed with %ld.", long(code));
            throw stage_failure{code};
        }
        ChainSetSource(&g_video_filters.preview_chain, g_video_filters.p_video_source, "Video Reader");
    } else {
        g_video_filters.final_format = engine.out_frame_format ? engine.out_frame_format() : fmt_rgb;
    }
    trace_printf("CAE-video_start:  final data format is %s.", video_depth_name(g_video_filters.final_format, name));
}

// Planar output is shown through a packed 4:2:2 copy, while RGB and packed output are shown as
// they are. Only when the two formats differ is a display chain needed. A non-subsampled YUV
// output has no display format and is refused with -50.
void video_start_determine_display_format()
{
    char name[32];
    uint32_t f = g_video_filters.final_format;
    if (video_state.dynamic_preview || f == fmt_rgb) {
        g_video_filters.display_format = fmt_rgb;
    } else if (f == fmt_yuv0 || f == fmt_yuv2 || f == fmt_yuvs) {
        g_video_filters.display_format = fmt_yuvs;
    } else {
        trace_printf("CAE-video_start:  don't recognize output format %s.", video_depth_name(f, name));
        throw stage_failure{-50};
    }
    g_video_filters.use_display_chain = g_video_filters.display_format != f;
    if (g_video_filters.use_display_chain)
        trace_printf("CAE-video_start:  display format is %s.", video_depth_name(g_video_filters.display_format, name));
}

// Fixes the sizes and makes the frames, all in the final format. The output size is checked before
// the first frame is made. A separate overlay chain gets a frame of its own here; the display
// frame comes later, with its chain.
void video_start_create_frames()
{
    qt_rect crop = video_get_crop_rect();
    // Sizes are kept as height, then width: a crop of 720 by 480 gives input_size {480, 720}.
    g_video_filters.input_size[0] = static_cast<int16_t>(crop.bottom - crop.top);
    g_video_filters.input_size[1] = static_cast<int16_t>(crop.right - crop.left);
    trace_printf("CAE-video_start:  input size %ldx%ld.", long(g_video_filters.input_size[0]),
                 long(g_video_filters.input_size[1]));
    video_size out = video_get_output_size(g_settings_process);
    // An output the frames cannot hold is refused before anything is made for it.
    require(video_check_output_size(out), "CAE-video_start:  output size refused.\r");
    g_video_filters.output_size[0] = out.height;
    g_video_filters.output_size[1] = out.width;
    trace_printf("CAE-video_start:  output size %ldx%ld.", long(out.height), long(out.width));
    // Follows the picture's size through the stages: halved by half_height_stage, set to the
    // output size by rescale_stage, used for the mask pictures and compared with the output size
    // at the end of build_chains.
    g_video_filters.current_size[0] = g_video_filters.input_size[0];
    g_video_filters.current_size[1] = g_video_filters.input_size[1];
    const uint32_t f = g_video_filters.final_format;
    g_video_filters.p_video_frame = make_frame(f, "CAE-video_start:  p_video_frame == NULL.\r");
    g_video_filters.p_video_frame->allocate(nullptr, nullptr);
    // The dummy and preview frames get no storage here. They stand in for real requests when
    // video_start_alloc_memory measures the chains.
    g_video_filters.p_dummy_frame = make_frame(f, "CAE-video_start:  p_dummy_frame == NULL.\r");
    g_video_filters.p_preview_frame = make_frame(f, "CAE-video_start:  p_preview_frame == NULL.\r");
    if (g_video_filters.grol_mode == 1) {
        g_video_filters.p_grol_frame = make_frame(f, "CAE-video_start:  p_grol_frame == NULL.\r");
        g_video_filters.p_grol_frame->allocate(nullptr, nullptr);
    }
}

// Appends a converter to any of the chains. It leaves chain_format alone, so a caller that
// converts the video chain must set it, as chain_to_rgb and color_converter_stage do.
color_converter_filter* color_converter_create(cae_chain& chain, uint32_t frame_type)
{
    space_video* top = chain_top(chain);
    auto* filter = new color_converter_filter(top);
    auto* config = new color_converter_filter::color_converter_config(static_cast<int32_t>(frame_type));
    char t[5];
    char label[32];
    chars_of(frame_type, t);
    std::snprintf(label, sizeof label, "Convert to '%s'", t);
    add_filter(chain, filter, config, label);
    return filter;
}

// Feeds the finished video frame through a converter: the still filter hands out p_video_frame, so
// the display picture needs no second run of the video chain. p_video_frame must therefore exist
// before this call and outlive the display chain.
void video_start_setup_display_chain()
{
    auto* still = new still_filter(g_video_filters.p_video_frame);
    int16_t code = ChainCreate(&g_video_filters.display_chain, "Display");
    if (code) {
        // No chain holds the still filter yet, so it has to be deleted here.
        delete still;
        trace_printf("CAE-video_start:  ChainCreate (\"Display\") failed with %ld.", long(code));
        throw stage_failure{code};
    }
    ChainSetSource(&g_video_filters.display_chain, still, "Still Filter");
    color_converter_create(g_video_filters.display_chain, video_format_frame_type(g_video_filters.display_format));
    g_video_filters.p_display_frame = make_frame(g_video_filters.display_format, "CAE-video_start:  p_display_frame == NULL.\r");
    g_video_filters.p_display_frame->allocate(nullptr, nullptr);
}

}  // namespace

std::vector<uint8_t> yuvu_image_description(int32_t width, int32_t height)
{
    // Lossless, 72 dpi, two bytes a pixel, no name and no colour table.
    std::vector<uint8_t> d(86, 0);
    // The record starts with its own length, and its fields are big-endian at fixed offsets.
    // Fields that are not written below stay 0.
    put_be32(&d[0], 86);
    put_be32(&d[4], tb_fourcc("yuvu"));
    put_be32(&d[28], 0x400);
    put_be16(&d[32], uint32_t(width));
    put_be16(&d[34], uint32_t(height));
    // 72 in 16.16 fixed point, once for each direction.
    put_be32(&d[36], 72u << 16);
    put_be32(&d[40], 72u << 16);
    // The size of the picture data: 720 by 480 gives 720 * 2 * 480 = 691200 bytes.
    put_be32(&d[44], uint32_t(width) * 2u * uint32_t(height));
    put_be16(&d[82], 16);
    put_be16(&d[84], 0xFFFF);
    return d;
}

namespace {

// Notes where the packed picture lies, if a frame holds one, and describes it. The display frame
// is preferred to the video frame. The addresses point into the frames' own rows, so they hold
// only as long as the frames do, and release_all clears them. Needs the display chain to be set up
// first.
void video_start_yuvu_setup()
{
    const uint32_t yuvu = tb_fourcc("YUVU");
    space_frame* video = g_video_filters.p_video_frame;
    space_frame* display = g_video_filters.p_display_frame;
    video_state.video_yuvu_buffer = video->get_info().type == yuvu ? video->get_rows(0)[0] : nullptr;
    video_state.display_yuvu_buffer = display && display->get_info().type == yuvu ? display->get_rows(0)[0] : nullptr;
    space_frame* chosen = video_state.display_yuvu_buffer ? display : video_state.video_yuvu_buffer ? video : nullptr;
    // Emptied first, so that a job without a packed frame ends up with no description rather than
    // the last job's.
    video_state.yuvu_description.clear();
    if (chosen) {
        const space_frame_info& info = chosen->get_info();
        const auto& layer = info.layers[0];
        video_state.yuvu_row_bytes = layer.row_bytes;
        video_state.yuvu_layer_row_bytes = layer.row_bytes;
        video_state.yuvu_description = yuvu_image_description(info.width, info.height);
    }
}

// Both source buffers at the output size; the working rectangle is the output rectangle.
void video_start_misc_setup()
{
    // A rectangle is given as top, left, bottom, right, so the height comes before the width.
    qt_rect out = {0, 0, g_video_filters.output_size[0], g_video_filters.output_size[1]};
    if (video_new_gworld(&video_state.src_buffer, out, 32, nullptr) != 0 ||
        video_new_gworld(&video_state.src2_buffer, out, 32, nullptr) != 0) {
        error_report(-1, 2225);
        // The message has been shown by error_report; -999 passes that on.
        throw stage_failure{-999};
    }
    vid_set_port_rect(video_state.src_buffer, out);
    vid_set_port_rect(video_state.src2_buffer, out);
    // A separate overlay chain draws into a buffer of its own, which the QuickTime output reads.
    if (g_video_filters.grol_mode == 1) {
        if (video_new_gworld(&video_state.grol_buffer, out, 32, nullptr) != 0) {
            error_report(-1, 2204);
            throw stage_failure{-999};
        }
        vid_set_port_rect(video_state.grol_buffer, out);
    }
    // These two are further names for the buffers made above, not images of their own.
    // vid_disp_buff frees the images once and then clears these names.
    video_state.source_buffer = video_state.src_buffer;
    video_state.second_source_buffer = video_state.src2_buffer;
    if (int16_t error = vid_sine_setup_source(video_state.src_buffer, out)) {
        error_report(error, 2228);
        throw stage_failure{-999};
    }
    // Outputs below 24 bits get their frames through a buffer of their own depth (and the
    // job's palette once one is built).
    const int16_t depth = g_settings_process.video_encode_depth_value;
    // Only RGB output passes through this buffer; YUV frames go out as planes or packed rows.
    // video_palette() is null while there is no job palette, and video_palette_finish makes the
    // buffer again once there is one.
    if (g_video_filters.final_format == fmt_rgb && depth != 24 && depth != 32) {
        if (video_new_gworld(&video_state.dither_buffer, out, depth, video_palette()) != 0) {
            error_report(-1, 2208);
            throw stage_failure{-999};
        }
        vid_set_port_rect(video_state.dither_buffer, out);
    }
}

// Stage 1: a tap on the video chain (and on the 'GROL' chain) books the time spent reading
// the source to its own phase of the encoding time statistics.
void performance_calc_stage()
{
    // Has to be the first stage: the top of the chain is still the reader, so the tap measures
    // reading alone and not the filters added after it. Both taps share one configuration, which
    // is why the second call passes true.
    trace_printf("CAE (performance_calc): performance_calc start");
    auto* config = new performance_tap::performance_config;
    add_filter(g_video_filters.video_chain,
               new performance_tap(chain_top(g_video_filters.video_chain), engine.time_phase_begin.get()), config,
               "Performance Calculator");
    if (g_video_filters.grol_mode != 0)
        add_filter(g_video_filters.grol_chain,
                   new performance_tap(chain_top(g_video_filters.grol_chain), engine.time_phase_begin.get()), config,
                   "Performance Calculator", true);
    trace_printf("CAE (performance_calc): performance_calc end");
}

// 29.97 to 30 frames a second in front of the inverse telecine, 30 to 29.97 behind the
// telecine; on the 'GROL' chain too.
void framerate_stage(bool telecine)
{
    const char* name = telecine ? "framerate-Telecine" : "framterate-Intelecine";
    // Scale over duration is the rate: 2997 / 100 = 29.97 and 600 / 20 = 30 frames a second. The
    // two directions use the same four numbers with the pairs swapped.
    auto* config = telecine ? new framerate_filter::framerate_config(2997, 600, 100, 20)
                            : new framerate_filter::framerate_config(600, 2997, 20, 100);
    trace_printf("CAE (%s):  Source:  each frame lasts %ld ticks out of %ld ticks/second.\r", name,
                 long(config->source_duration), long(config->source_scale));
    trace_printf("CAE (%s):  Target:  each frame lasts %ld ticks out of %ld ticks/second.\r", name,
                 long(config->target_duration), long(config->target_scale));
    trace_printf("CAE (%s):  %4.2f fps -> %4.2f fps.\r", name, double(config->source_scale) / config->source_duration,
                 double(config->target_scale) / config->target_duration);
    // The video chain comes first because it takes over the configuration. The overlay chain only
    // borrows it, so a failure there must not delete it.
    add_filter(g_video_filters.video_chain, new framerate_filter(chain_top(g_video_filters.video_chain)), config, name);
    if (g_video_filters.grol_mode != 0)
        add_filter(g_video_filters.grol_chain, new framerate_filter(chain_top(g_video_filters.grol_chain)), config,
                   name, true);
}

// A one-frame cache behind the inverse telecine when the output asks for more than 24 frames
// a second: the repeated requests are copies.
void vid_cache_stage()
{
    // The setting holds ten-thousandths of a frame per second: 299700 is 29.97 and gets the cache,
    // 240000 is exactly 24 and does not.
    if (g_settings_process.video_encode_frame_rate_value / 10000.0 <= 24.0)
        return;
    trace_printf("SIN (video_start): cache start");
    add_filter(g_video_filters.video_chain, new vid_cache_filter(chain_top(g_video_filters.video_chain)),
               new vid_cache_filter::vid_cache_config(1), "Cache");
    trace_printf("SIN (video_start): cache end");
}

// Adds up to three filters, whose order matters: the rate change feeds the inverse telecine at 30
// frames a second, and the cache goes behind it so that repeated requests are not worked out
// again.
void intelecine_stage()
{
    trace_printf("CAE (intelecine): start\r");
    trace_printf("CAE (intelecine): framerate should be added right now.\r");
    framerate_stage(false);
    auto* config = new intelecine_filter::intelecine_config(600, 25);
    // Every row pair and every second column measured: on the default grid (a sample in
    // twenty) a small moving object on a still background leaves the pairings within a few
    // units of each other, and the choice among them falls to noise.
    config->row_step = 2;
    config->column_step = 2;
    // The same setting value picks the fallback: 1 blends the two fields, any other value uses one
    // field.
    const bool blend = g_settings_process.video_process_deinterlace_intelecine == 1;
    config->fallback_config.method = blend ? 1 : 0;
    trace_printf(blend ? "CAE (intelecine): fallback == \"Blend 2 Fields\".\r"
                       : "CAE (intelecine): fallback == \"Use 1 Field\".\r");
    add_filter(g_video_filters.video_chain, new intelecine_filter(chain_top(g_video_filters.video_chain)), config,
               "intelecine");
    trace_printf("CAE (intelecine): end");
    vid_cache_stage();
}

// Keeps one field; the rescale stage then scales the half-height frames to the output size.
// A reader that decodes at half size (DV's fast path) gives frames of half the picture's
// height already, one row for each pair of the picture's rows: that is the one-field picture,
// and keeping every other row of it again would leave a quarter of the rows, each standing
// between the rows of both fields it came from.
void half_height_stage()
{
    trace_printf("SIN (deinterlace): half_height start");
    // Asks the chain itself for the height its frames have now. With a 480-line crop and a reader
    // giving 240 lines, 240 * 2 <= 480 holds and no filter is added.
    if (int32_t(chain_top(g_video_filters.video_chain)->get_frame_info().height) * 2 <= g_video_filters.input_size[0]) {
        // current_size was set from the crop, so it has to be halved here too, although the frames
        // already arrive at half height.
        g_video_filters.current_size[0] = static_cast<int16_t>(g_video_filters.current_size[0] / 2);
        trace_printf("SIN (deinterlace): the reader gives half-height frames already");
        return;
    }
    // A progressive 4:2:0 source (each chroma row under a row of both fields) has its chroma
    // rows averaged in pairs rather than one of them kept.
    space_video* top = chain_top(g_video_filters.video_chain);
    // Taken as progressive 4:2:0 when no flag is set, there is a second layer, and that layer has
    // one row for two picture rows. The layer count is tested before layers[1] is read.
    const space_frame_info& info = top->get_frame_info();
    const bool progressive_chroma = info.get_flags() == 0 && info.layers.size() > 1 && info.layers[1].v_sub == 2;
    add_filter(g_video_filters.video_chain, new half_height_filter(top),
               new half_height_filter::half_height_config(0, progressive_chroma), "half-height deinterlace");
    // 480 becomes 240 here. rescale_stage brings the frames back to the output height.
    g_video_filters.current_size[0] = static_cast<int16_t>(g_video_filters.current_size[0] / 2);
    trace_printf("CAE (deinterlace):  new frame size:  %lux%lu.", static_cast<unsigned long>(g_video_filters.current_size[0]),
                 static_cast<unsigned long>(g_video_filters.current_size[1]));
    trace_printf("SIN (deinterlace): half_height end");
}

// Blend (type 1) or one field: type 2 kills the odd lines, type 3 the even ones. The adaptive
// filter rebuilds the rows of the field its `field` names where the plain filter keeps them,
// so the two take opposite field values for the same lines.
void deint_stage(uint8_t type, bool adaptive)
{
    // The adaptive configuration derives from the plain one, so the method and field below can be
    // set through one pointer for both filters. A type other than 1 to 3 leaves the
    // configuration's own defaults in place.
    deint_filter::deint_config* config = adaptive ? new adapt_deint_filter::adapt_deint_config(500, 0, 0)
                                                  : new deint_filter::deint_config;
    if (type == 1) {
        config->method = 1;
        trace_printf("SIN (video_start): deint - blend chosen - deint = norm_blend");
    } else if (type == 2) {
        config->field = adaptive ? 1 : 0;
        trace_printf("SIN (video_start): deint - kill odd chosen - deint = norm_blend, field = odd");
    } else if (type == 3) {
        config->field = adaptive ? 0 : 1;
        trace_printf("SIN (video_start): deint - kill even chosen - deint = norm_blend, field = evn");
    }
    space_video* top = chain_top(g_video_filters.video_chain);
    if (adaptive)
        add_filter(g_video_filters.video_chain, new adapt_deint_filter(top), config, "adaptive deinterlace");
    else
        add_filter(g_video_filters.video_chain, new deint_filter(top), config, "deinterlace");
}

// The reverse of intelecine_stage's order: the telecine filter comes first and the change from 30
// to 29.97 frames a second follows it.
void telecine_stage()
{
    trace_printf("SIN telecine has been selected.\r");
    add_filter(g_video_filters.video_chain, new telecine_filter(chain_top(g_video_filters.video_chain)),
               new telecine_filter::telecine_config(telecine_filter::default_timescale), "Telecine");
    trace_printf("SIN telecine has been added - framerate should have been added right after it");
    framerate_stage(true);
}

// Stage 2, when deinterlacing or telecine is on: inverse telecine, half-height (when the job
// scales accurately), adaptive or plain deinterlacing; telecine only with deinterlacing off.
void deinterlace_stage()
{
    const settings_record& job = g_settings_process;
    // The stage runs when option 4 or option 5 of group 3 is on, so with option 4 off it must be
    // option 5, the telecine.
    if (!job.option_is_on(3, 4)) {
        telecine_stage();
        return;
    }
    // Type 4 goes ahead of all else. For the other types, accurate scaling replaces the chosen
    // method by the half-height filter, so the blend, field and adaptive settings count only when
    // the job does not scale that way.
    const uint8_t type = job.video_process_deinterlace_type;
    if (type == 4)
        intelecine_stage();
    else if (job.option_is_on(3, 3) && job.video_encode_image_size_scale_quality == 2)
        half_height_stage();
    else
        deint_stage(type, job.video_process_deinterlace_adaptive != 0);
}

// Brings both chains to the output size. It looks at the size the chain really delivers, and adds
// nothing when that fits already. The kernel is a windowed sinc for accurate scaling and a tent
// otherwise, and both take the same configuration.
void rescale_stage()
{
    space_video* top = chain_top(g_video_filters.video_chain);
    const space_frame_info& info = top->get_frame_info();
    if (info.width == g_video_filters.output_size[1] && info.height == g_video_filters.output_size[0])
        return;
    const bool sinc = g_settings_process.option_is_on(3, 3) && g_settings_process.video_encode_image_size_scale_quality == 2;
    trace_printf(sinc ? "CAE (rescale): Sine rescale filter chosen.\r" : "CAE (rescale): Tent rescale filter chosen.\r");
    auto* config = new rescale_filter::rescale_config(g_video_filters.output_size[1], g_video_filters.output_size[0],
                                                      false, 4);
    // The cast gives both branches of the conditional one type, since two unrelated derived
    // pointers have no common one.
    rescale_filter* filter = sinc ? static_cast<rescale_filter*>(new sine_filter(top)) : new tent_filter(top);
    add_filter(g_video_filters.video_chain, filter, config, "rescale");
    // The overlay chain takes the same size, so it can be merged or kept beside the video.
    if (g_video_filters.grol_mode != 0) {
        space_video* grol = chain_top(g_video_filters.grol_chain);
        add_filter(g_video_filters.grol_chain,
                   sinc ? static_cast<rescale_filter*>(new sine_filter(grol)) : new tent_filter(grol), config, "rescale",
                   true);
    }
    // The mask stages draw their pictures at this size, and build_chains compares it with the
    // output size at the end.
    g_video_filters.current_size[0] = g_video_filters.output_size[0];
    g_video_filters.current_size[1] = g_video_filters.output_size[1];
}

// Brings the video chain to one format, adding a converter only when the chain is not there yet.
// Called last in the build, with the final format.
void color_converter_stage(uint32_t format)
{
    char from[32];
    char to[32];
    trace_printf("CAE (color_converter): Convert %s to %s.", video_depth_name(g_video_filters.chain_format, from),
                 video_depth_name(format, to));
    if (g_video_filters.chain_format == format) {
        trace_printf("CAE (color_converter): format already correct.\r");
        return;
    }
    color_converter_create(g_video_filters.video_chain, video_format_frame_type(format));
    g_video_filters.chain_format = format;
    trace_printf("CAE (color_converter): filter to convert to %s has been added.", to);
}

// The chain carries RGB frames from here on (the stages whose pictures or arithmetic are RGB).
void chain_to_rgb()
{
    // Several stages ask for RGB. The first one that needs it adds the converter, and the later
    // ones find the format set and add nothing.
    if (g_video_filters.chain_format == fmt_rgb)
        return;
    color_converter_create(g_video_filters.video_chain, video_format_frame_type(fmt_rgb));
    g_video_filters.chain_format = fmt_rgb;
}

void trace_rect(const char* which, const qt_rect& r)
{
    // Prints top, left, right and bottom, which is not the order of the rectangle's fields.
    trace_printf("CAE (video_start): watermark - %s frame: top: %i, left: %i, right: %i, bottom: %i", which, int(r.top),
                 int(r.left), int(r.right), int(r.bottom));
}

// The picture of a setting's image file as an 'RGBA' frame of the chain's current size: drawn
// at its own size, then scaled with the windowed sinc (its alpha with its colours). A file
// that cannot be found or read ends the stage with the drawing's code.
std::shared_ptr<space_frame> mask_picture(settings_handle_index which, bool trace_rects)
{
    tb_fsspec file{};
    int16_t error = tb_resolve_alias(nullptr, g_settings_process.handles[which], &file);
    if (error) {
        trace_printf("CAE (video_start): mask picture not found (%ld).", long(error));
        throw stage_failure{error};
    }
    // The name is a Pascal string: byte 0 is its length and the text starts at byte 1 without a
    // terminator, hence the explicit length.
    const std::string path(reinterpret_cast<const char*>(file.name + 1), file.name[0]);
    const int16_t height = g_video_filters.current_size[0];
    const int16_t width = g_video_filters.current_size[1];
    qt_gworld scaled = nullptr;
    qt_gworld natural = nullptr;
    error = video_new_gworld(&scaled, qt_rect{0, 0, height, width}, 32, nullptr);
    if (!error)
        error = video_draw_file(path.c_str(), &natural);
    if (!error && trace_rects) {
        trace_rect("unscaled", vid_get_port_rect(natural));
        trace_rect("scaled", vid_get_port_rect(scaled));
    }
    if (!error)
        error = video_copy_sine_scaled(natural, scaled);
    // Shared ownership lets the filter's configuration keep the picture for as long as the chain
    // lives; nothing here frees it after a success.
    std::shared_ptr<space_frame> frame;
    if (!error) {
        frame.reset(frame_format::create_frame(tb_fourcc("RGBA"), width, height, frame_insets(0)));
        frame->allocate(nullptr, nullptr);
        qt_image_copy_gworld_to_frame(*frame, scaled);
    }
    // Both images go before the throw below, because the exception would leave no one to dispose
    // of them. The frame holds its own copy of the pixels by then.
    if (natural)
        video_dispose_gworld(&natural);
    if (scaled)
        video_dispose_gworld(&scaled);
    if (error) {
        trace_printf("CAE (video_start): mask picture \"%s\" not drawn (%ld).", path.c_str(), long(error));
        throw stage_failure{error};
    }
    return frame;
}

// Stage 4: the static mask over RGB frames.
void talking_heads_stage()
{
    // The converter has to join before chain_top is asked for, so that the mask filter is built on
    // top of it.
    chain_to_rgb();
    auto* config = new thead_filter::thead_config(mask_picture(settings_h_static_mask, false), 0);
    add_filter(g_video_filters.video_chain, new thead_filter(chain_top(g_video_filters.video_chain)), config,
               "Static Mask");
}

// The mask picture in YUV: its colours through the colour converter's own RGB to YUV tables
// (the conversion the chain makes), its alpha as it is, in a 'Y11A' frame of the same size.
std::shared_ptr<space_frame> yuv_mask_of(const space_frame& rgba)
{
    const color_converter_filter::conversion_matrix* matrix =
        color_converter_filter::find_matrix(tb_fourcc("RGB "), tb_fourcc("YUV "));
    if (!matrix)
        throw stage_failure{-50};
    // Nine tables of 256 entries, one for each pair of output and input component, plus bias and
    // limits. That is more than 9 KB, so they are put on the heap.
    struct tables {
        int32_t term[3][3][256];
        int32_t bias[3], low[3], high[3];
    };
    const auto t = std::make_unique<tables>();
    color_converter_filter::fill_tables(*matrix, t->term, t->bias, t->low, t->high);
    const space_frame_info& in = rgba.get_info();
    std::shared_ptr<space_frame> yuv(frame_format::create_frame(tb_fourcc("Y11A"), in.width, in.height, frame_insets(0)));
    yuv->allocate(nullptr, nullptr);
    const space_frame_info& out = yuv->get_info();
    // Rows are fetched layer by layer. Within a row a layer's samples lie `skip` bytes apart, so
    // interleaved and separate layouts are read and written by the same loops.
    uint8_t* const* from[4] = {rgba.get_rows(0), rgba.get_rows(1), rgba.get_rows(2), rgba.get_rows(3)};
    uint8_t* const* to[4] = {yuv->get_rows(0), yuv->get_rows(1), yuv->get_rows(2), yuv->get_rows(3)};
    for (int32_t y = 0; y < in.height; ++y)
        for (int32_t x = 0; x < in.width; ++x) {
            uint8_t c[4];
            for (int l = 0; l < 4; ++l)
                c[l] = from[l][y][x * in.layers[static_cast<size_t>(l)].skip];
            for (int k = 0; k < 3; ++k) {
                // A fixed-point sum with 10 fractional bits: the bias plus one table entry for
                // each of red, green and blue. It is clamped while still scaled and then shifted
                // down, so a sum of 131072 gives 128.
                const int32_t acc = t->bias[k] + t->term[k][0][c[0]] + t->term[k][1][c[1]] + t->term[k][2][c[2]];
                to[k][y][x * out.layers[static_cast<size_t>(k)].skip] =
                    static_cast<uint8_t>(std::clamp(acc, t->low[k], t->high[k]) >> 10);
            }
            // The alpha is no colour and is copied without conversion.
            to[3][y][x * out.layers[3].skip] = c[3];
        }
    return yuv;
}

// Stage 10: the watermark. Laid over YUV frames as they come (its picture converted once), so
// a job whose source and compressor are YUV never leaves YUV for it; over RGB frames when the
// chain carries RGB already.
void watermark_stage()
{
    std::shared_ptr<space_frame> mask = mask_picture(settings_h_watermark, true);
    // The mask must be in the chain's own colour space. Converting this one picture here spares
    // converting each video frame.
    if (g_video_filters.chain_format != fmt_rgb)
        mask = yuv_mask_of(*mask);
    auto* config = new watermark_filter::watermark_config(mask);
    add_filter(g_video_filters.video_chain, new watermark_filter(chain_top(g_video_filters.video_chain)), config,
               "Watermark");
}

// The effect type a slot's parameter atoms name (their root's 'what' atom), or 0. The atoms
// come from a stored setting: they are checked before they are read.
uint32_t effect_type_of(tb_handle params)
{
    // The cheap tests come first: no handle, then a container that does not hold together. Either
    // gives 0, which qtfx_stage takes as an empty slot.
    if (!params || qt_check_atom_container(params) != 0)
        return 0;
    const qt_atom what = qt_find_child_by_index(params, 0, tb_fourcc("what"), 1, nullptr);
    int32_t size = 0;
    uint8_t* data = nullptr;
    if (!what || qt_get_atom_data(params, what, &size, &data) != 0 || size < 4)
        return 0;
    // The atom's data is big-endian, so the four bytes are joined from the highest down, whatever
    // the machine's own order.
    return (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) | uint32_t(data[3]);
}

// Stage 9: the QuickTime effects of the four slots, on RGB frames. Each enabled slot's type
// comes from its parameter atoms.
void qtfx_stage()
{
    const settings_record& job = g_settings_process;
    // Runs before the slots are looked at, so the chain becomes RGB and the filter is added even
    // when no slot yields an effect.
    chain_to_rgb();
    auto* config = new qtfx_filter::qtfx_cfg;
    for (int i = 0; i < 4; ++i) {
        // The four slots' handles follow one another in the settings, starting at
        // settings_h_effect1.
        const tb_handle params = job.handles[settings_h_effect1 + i];
        const uint32_t type = job.video_process_quicktime_effects_enabled[i] ? effect_type_of(params) : 0;
        if (!type)
            continue;
        qtfx_filter::qtfx_cfg_group& group = config->index[size_t(i)];
        group.enabled = 1;
        group.kind = job.video_process_quicktime_effects_type[i];
        group.effect_type = type;
        char name[5];
        chars_of(type, name);
        group.fx_name = name;
        // The parameter bytes are copied out of the handle into the configuration, so the filter
        // does not depend on the handle afterwards.
        config->containers[size_t(i)].assign(*params, *params + tb_get_handle_size(params));
        trace_printf("CAE (video_start): qtfx [%ld] set to \"%s\".", long(i), name);
    }
    add_filter(g_video_filters.video_chain, new qtfx_filter(chain_top(g_video_filters.video_chain)), config,
               "QTEffects");
}

// Stage 13: the 'GROL' chain laid over the video chain.
void merge_stage()
{
    char label[64];
    std::snprintf(label, sizeof label, "Merging with the \"%s\" chain.", g_video_filters.grol_chain.name);
    // Stands on two tracks, the tops of both chains. From here on a pull on the video chain also
    // draws on the overlay chain, so video_filter_one_frame has a separate overlay step for mode 1
    // alone. rescale_stage has given both chains the same treatment before.
    auto* filter = new merge_filter(chain_top(g_video_filters.video_chain), chain_top(g_video_filters.grol_chain));
    add_filter(g_video_filters.video_chain, filter, new merge_filter::merge_config, label);
}

// Stage 5: the temporal median of custom noise reduction, its threshold in 16ths of the
// setting's percent.
void medianizer_3d_stage()
{
    auto* config = new medianizer_3d_filter::medianizer_3d_config;
    // 50 percent gives 50 * 16 * 0.01 = 8. Fractions are cut off, so 10 percent gives 1 and not
    // 1.6.
    config->threshold = static_cast<int16_t>(std::trunc(g_settings_process.video_process_noise_reduction_threshold * 16 * 0.01));
    add_filter(g_video_filters.video_chain, new medianizer_3d_filter(chain_top(g_video_filters.video_chain)), config,
               "3d medianizer");
}

// Stage 6: edge-keeping noise reduction by the setting's preset (types 0 to 4).
void noise_reduction_stage()
{
    const settings_record& job = g_settings_process;
    const uint8_t type = job.video_process_noise_reduction_type;
    // Tested before the configuration is made, so nothing is left behind by the throw, and before
    // `type` indexes the tables below.
    if (type > 4) {
        trace_printf("CAE-smartpass:  g_set.active.video.nr_style == %ld not supported.", long(type));
        throw stage_failure{-50};
    }
    auto* config = new smartpass_filter::smartpass_config;
    config->sharp_limit = 100000;
    config->sharp_amount = 0.0f;
    // Five names but only four limits: the custom type 4 takes its limit from the setting and
    // never indexes `limits`. Types 0 and 1 are the same mild preset.
    static const char* const names[] = {"NR_MILD", "NR_MILD", "NR_MODERATE", "NR_EXTREME", "NR_CUSTOM"};
    static const int32_t limits[] = {100, 100, 10000, 50000};
    if (type == 4) {
        trace_printf("  g_set.active.video.nr_blur_amount %ld  g_set.active.video.nr_blur_threshold %ld.",
                     long(job.video_process_noise_reduction_amount), long(job.video_process_noise_reduction_threshold));
        // The amount is a percentage and the threshold counts thousands: an amount of 50 gives 0.5
        // and a threshold of 20 gives a limit of 20000.
        config->blur_style = 3;
        config->blur_amount = static_cast<float>(job.video_process_noise_reduction_amount * 0.01);
        config->blur_limit = job.video_process_noise_reduction_threshold * 1000;
    } else {
        // Types 1, 2 and 3 become styles 0, 1 and 2. Type 0 also gives style 0, so it never turns
        // into -1.
        config->blur_style = static_cast<int8_t>(type == 0 ? 0 : type - 1);
        config->blur_amount = 1.0f;
        config->blur_limit = limits[type];
    }
    trace_printf("SIN (video_start): smartpass - %s.", names[type]);
    add_filter(g_video_filters.video_chain, new smartpass_filter(chain_top(g_video_filters.video_chain)), config,
               "smartpass");
}

// Stage 7: the custom blur is a separable Gaussian of the setting's radius; the other types
// are the preset kernels.
void blur_stage()
{
    const settings_record& job = g_settings_process;
    space_video* top = chain_top(g_video_filters.video_chain);
    if (job.video_process_blur_type == 4) {
        const double radius = job.video_process_blur_radius;
        // A Gaussian of radius 0 would change nothing, so the chain stays as it is and the frame
        // format and size are not affected.
        if (radius == 0.0) {
            trace_printf("CAE (blur-Custom) -- blur_radius is 0, so bypassing the filter.\r");
            return;
        }
        auto* config = new gauss1D_filter::gauss1D_config;
        config->std_dev = radius;
        // The kernel size is worked out from the radius, which itself serves as the standard
        // deviation.
        config->dim = kernel_dim_from_radius(radius);
        config->amount = static_cast<float>(job.video_process_blur_amount * 0.01);
        trace_printf("SIN (video_start): gauss1D - dim: %i, amt: %f, std_dev: %f", int(config->dim),
                     double(config->amount), config->std_dev);
        add_filter(g_video_filters.video_chain, new gauss1D_filter(top), config, "gauss1D");
        return;
    }
    auto* config = new gauss2D_filter::gauss2D_config;
    const int16_t type = job.video_process_blur_type;
    // 1 is mild and 2 moderate; any other type here is the extreme kernel.
    config->style = static_cast<int8_t>(type == 1 ? 0 : type == 2 ? 1 : 2);
    trace_printf(type == 1   ? "SIN (video_start): gauss2D - mild blur chosen.\r"
                 : type == 2 ? "SIN (video_start): gauss2D - moderate blur chosen.\r"
                             : "SIN (video_start): gauss2D - extreme blur chosen.\r");
    add_filter(g_video_filters.video_chain, new gauss2D_filter(top), config, "gauss2D");
}

// Stage 8: an unsharp mask of the setting's radius when radius and amount are above 0.
void sharpen_stage()
{
    const settings_record& job = g_settings_process;
    const double radius = job.video_process_sharpen_radius;
    const double amount = job.video_process_sharpen_amount;
    // Written as a negated test so that a value which is not a number skips the filter too.
    if (!(radius > 0.0 && amount > 0.0))
        return;
    trace_printf("SIN (video_start): unsharp2D inputs - unsharp_radius %f  unsharp_amount %f.", radius, amount);
    auto* config = new unsharp2D_filter::unsharp2D_config;
    config->std_dev = radius;
    config->dim = kernel_dim_from_radius(radius);
    config->amount = static_cast<float>(amount * 0.01);
    trace_printf("SIN (video_start): unsharp2D - dim: %i, amt: %f, std_dev: %f", int(config->dim), double(config->amount),
                 config->std_dev);
    add_filter(g_video_filters.video_chain, new unsharp2D_filter(chain_top(g_video_filters.video_chain)), config,
               "unsharp2D");
}

// Stage 11: gamma, brightness and contrast; an option that is off counts 0.
void rgb_stage()
{
    // No chain_to_rgb here: this filter is put on the chain in whatever format it carries at this
    // point, unlike the hue and saturation stage that follows.
    const settings_record& job = g_settings_process;
    const float gamma = job.option_is_on(4, 1) ? job.video_process_gamma_amount : 0;
    const float brightness = job.option_is_on(4, 2) ? job.video_process_brightness_amount : 0;
    const float contrast = job.option_is_on(4, 3) ? job.video_process_contrast_amount : 0;
    trace_printf("CAE (rgb): rgb - gamma %i  brightness %i  contrast %i.", int(gamma), int(brightness), int(contrast));
    add_filter(g_video_filters.video_chain, new rgb_filter(chain_top(g_video_filters.video_chain)),
               new rgb_filter::rgb_config(gamma, brightness, contrast), "RGB Adjust");
}

// Stage 12: black and white restore, hue and saturation on RGB frames.
void hsl_stage()
{
    const settings_record& job = g_settings_process;
    // Comes before chain_top below, so that the filter is built on the converter when one was
    // needed.
    chain_to_rgb();
    const bool black = job.option_is_on(4, 4);
    const bool white = job.option_is_on(4, 5);
    // A restore's amount and smoothness hang on the same option, so switching it off zeroes both.
    // Hue and saturation have an option each.
    auto* config = new hsl_adjustment_filter::hsl_adjustment_config(
        black ? job.video_process_black_restore_amount : 0, white ? job.video_process_white_restore_amount : 0,
        black ? job.video_process_black_restore_smoothness : 0, white ? job.video_process_white_restore_smoothness : 0,
        job.option_is_on(4, 6) ? job.video_process_hue_amount : 0,
        job.option_is_on(4, 7) ? job.video_process_saturation_amount : 0);
    add_filter(g_video_filters.video_chain, new hsl_adjustment_filter(chain_top(g_video_filters.video_chain)), config,
               "HLS Adjustment");
}

// A fade colour by the setting's choice: 1 black, 2 white, 3 grey, 4 the custom colour.
color_rgb fade_colour(int16_t choice, const settings_rgb& custom)
{
    // Custom colours have 16 bits a component and the high byte is kept: 0x80FF gives 0x80. Black
    // stands for choice 1 and for any value that is not listed.
    switch (choice) {
    case 2: return {255, 255, 255};
    case 3: return {192, 192, 192};
    case 4:
        return {static_cast<uint8_t>(custom.red >> 8), static_cast<uint8_t>(custom.green >> 8),
                static_cast<uint8_t>(custom.blue >> 8)};
    default: return {0, 0, 0};
    }
}

// Stage 14: the video fade in and out (not in dynamic preview).
void fade_stage()
{
    const settings_record& job = g_settings_process;
    auto* config = new fade_filter::fade_config;
    if (job.begin_end_video_fade_in) {
        // Durations are stored in ten-thousandths: 15000 gives 1.5. A fade that is switched off
        // leaves its part of the configuration at the defaults.
        config->in_duration = static_cast<float>(job.begin_end_video_fade_in_duration / 10000.0);
        config->from_color = fade_colour(job.begin_end_video_fade_from_color, job.begin_end_video_fade_from_color_rgb);
        trace_printf("SIN (video_start): fade - IN: duration: %f, color: r: %i, g: %i, b: %i",
                     double(config->in_duration), config->from_color.red, config->from_color.green,
                     config->from_color.blue);
    }
    if (job.begin_end_video_fade_out) {
        config->out_duration = static_cast<float>(job.begin_end_video_fade_out_duration / 10000.0);
        config->to_color = fade_colour(job.begin_end_video_fade_to_color, job.begin_end_video_fade_to_color_rgb);
        trace_printf("SIN (video_start): fade - IN: duration: %f, color: r: %i, g: %i, b: %i",
                     double(config->out_duration), config->to_color.red, config->to_color.green, config->to_color.blue);
    }
    add_filter(g_video_filters.video_chain, new fade_filter(chain_top(g_video_filters.video_chain)), config, "Fade");
}

// The order of the stages is part of the result. Deinterlacing comes before rescaling, because
// scaling would mix the rows of the two fields. Masks and watermark come after it, because they
// are drawn at current_size. The overlay is merged after the picture corrections, so they do not
// touch it, while the fade comes later and covers both.
void video_start_create_filters()
{
    const settings_record& job = g_settings_process;
    performance_calc_stage();
    if (job.option_is_on(3, 4) || job.option_is_on(3, 5))
        deinterlace_stage();
    rescale_stage();
    if (job.option_is_on(3, 9) && job.handles[settings_h_static_mask])
        talking_heads_stage();
    // The temporal median runs in front of the edge-keeping filter and only for the custom type;
    // noise_reduction_stage follows it in either case.
    if (job.option_is_on(3, 8) && job.video_process_noise_reduction_type == 4 &&
        job.video_process_noise_reduction_temporal)
        medianizer_3d_stage();
    if (job.option_is_on(3, 8))
        noise_reduction_stage();
    if (job.option_is_on(3, 6))
        blur_stage();
    if (job.option_is_on(3, 7))
        sharpen_stage();
    if (job.option_is_on(4, 8))
        qtfx_stage();
    if (job.option_is_on(3, 10) && job.handles[settings_h_watermark])
        watermark_stage();
    if (job.option_is_on(4, 1) || job.option_is_on(4, 2) || job.option_is_on(4, 3))
        rgb_stage();
    if (job.option_is_on(4, 4) || job.option_is_on(4, 5) || job.option_is_on(4, 6) || job.option_is_on(4, 7))
        hsl_stage();
    if (g_video_filters.grol_mode == 2)
        merge_stage();
    if (job.option_is_on(9, 1) && !video_state.dynamic_preview)
        fade_stage();
    // Last on the video chain, since any stage above may have turned it to RGB. The compressor's
    // format is restored here, whatever the stages needed.
    color_converter_stage(g_video_filters.final_format);
    // The preview chain has had no filter so far. Its final format is RGB, so it needs a converter
    // only when the source delivers YUV.
    if (video_state.dynamic_preview && g_video_filters.final_format != g_video_filters.initial_format)
        color_converter_create(g_video_filters.preview_chain, video_format_frame_type(g_video_filters.final_format));
}

// Rehearses one frame request on each chain with an allocator that only measures, then installs a
// real one of the size found. The filters must all be in place before this, because one added
// later would not be counted. If a rehearsal throws, the measuring allocator is still the current
// one and release_all deletes it.
void video_start_alloc_memory()
{
    auto* measure = new kx_dry_run_alloc(0);
    kx_alloc::set_current(measure);
    chain_top(g_video_filters.video_chain)->prepare_frame(*g_video_filters.p_dummy_frame);
    // Given back before the next chain is measured, so that it does not count beside the frames
    // that follow.
    g_video_filters.p_dummy_frame->release();
    if (g_video_filters.grol_mode == 1)
        chain_top(g_video_filters.grol_chain)->prepare_frame(*g_video_filters.p_grol_frame);
    if (g_video_filters.use_display_chain)
        chain_top(g_video_filters.display_chain)->prepare_frame(*g_video_filters.p_display_frame);
    if (video_state.dynamic_preview) {
        chain_top(g_video_filters.preview_chain)->prepare_frame(*g_video_filters.p_preview_frame);
        g_video_filters.p_preview_frame->release();
    }
    const int32_t peak = measure->get_size();
    // The measuring allocator must stop being the current one before it is deleted, or the pointer
    // would be left dangling.
    kx_alloc::set_current(nullptr);
    delete measure;
    // Has no other owner than the current pointer; release_all fetches it from there and deletes
    // it.
    kx_alloc::set_current(new kx_real_alloc(peak));
}

// Takes down a complete or a half-built job. Chains that were never created have no stack and are
// passed over, and deleting a null frame does nothing, so video_start can call this after a
// failure at any stage.
void release_all()
{
    // Taken out of use at once but deleted only after the chains and frames, which may still hold
    // memory that came from it.
    kx_alloc* allocator = kx_alloc::get_current();
    kx_alloc::set_current(nullptr);
    // Goes before the video chain, and with a 0 where the others pass 1: the filters of this chain
    // share the video chain's configurations, which are to be freed only once, with that chain.
    if (g_video_filters.grol_chain.stack)
        ChainDestroy(&g_video_filters.grol_chain, 0, 0, 1);
    if (g_video_filters.display_chain.stack)
        ChainDestroy(&g_video_filters.display_chain, 1, 1, 1);
    // The preview chain's own converter and its configuration go; its reader is the video
    // chain's.
    if (g_video_filters.preview_chain.stack)
        ChainDestroy(&g_video_filters.preview_chain, 0, 1, 1);
    if (g_video_filters.video_chain.stack)
        ChainDestroy(&g_video_filters.video_chain, 0, 1, 1);
    // Frames go after the chains, because the still filter of the display chain refers to
    // p_video_frame.
    for (space_frame** frame : {&g_video_filters.p_video_frame, &g_video_filters.p_grol_frame,
                                &g_video_filters.p_display_frame, &g_video_filters.p_dummy_frame,
                                &g_video_filters.p_preview_frame}) {
        delete *frame;
        *frame = nullptr;
    }
    delete allocator;
    vid_disp_buff(true);
    // The plane addresses pointed into the video frame that was just deleted. With them at 0,
    // video_final_planes answers false until a new job has filtered a frame.
    std::memset(video_state.plane_starts, 0, sizeof video_state.plane_starts);
    std::memset(video_state.plane_row_bytes, 0, sizeof video_state.plane_row_bytes);
    video_state.video_yuvu_buffer = video_state.display_yuvu_buffer = nullptr;
    video_state.display_due = 0;
    video_state.yuvu_description.clear();
}

// Each step relies on those before it: the formats need the source track, the frames need the
// final format, the display chain needs the video frame, the mask stages need the sizes, and
// measuring needs the finished chains. Any step may throw; video_start does the clean-up.
void build_chains(kx_source* source)
{
    video_start_video_config(source);
    video_start_determine_input_format();
    video_start_determine_output_format();
    video_start_determine_display_format();
    video_start_create_frames();
    if (g_video_filters.use_display_chain)
        video_start_setup_display_chain();
    video_start_yuvu_setup();
    // Frames that the job does not use are null and skipped; the others all start at time 0.
    for (space_frame* frame : {g_video_filters.p_video_frame, g_video_filters.p_dummy_frame,
                               g_video_filters.p_preview_frame, g_video_filters.p_grol_frame,
                               g_video_filters.p_display_frame})
        if (frame)
            frame->set_time(0);
    g_video_filters.frame_count = 0;
    video_start_misc_setup();
    video_start_create_filters();
    video_start_alloc_memory();
    // The stages keep current_size in step with the picture. If it does not equal the output size
    // now, the chain would deliver frames that do not fit the buffers, so the build ends with -50.
    if (g_video_filters.current_size[0] != g_video_filters.output_size[0] ||
        g_video_filters.current_size[1] != g_video_filters.output_size[1]) {
        trace_printf("CAE-video_start:  current size %lux%lu  output size %lux%lux.  Don't match, so can't encode.",
                     static_cast<unsigned long>(g_video_filters.current_size[0]),
                     static_cast<unsigned long>(g_video_filters.current_size[1]),
                     static_cast<unsigned long>(g_video_filters.output_size[0]),
                     static_cast<unsigned long>(g_video_filters.output_size[1]));
        throw stage_failure{-50};
    }
}

// Nearest-rounded change of time scale; a scale below 1 leaves the value as it is.
int32_t to_scale(int32_t value, int32_t from, int32_t to)
{
    return video_convert_time(value, from, to);
}

// The RGB picture of this frame goes into the palette in a palette pass, or down to the
// output depth in any other pass.
int16_t reduce_or_examine()
{
    if (!video_state.source_buffer)
        return 0;
    // With no dither buffer the output is not reduced, so there is nothing to examine and the
    // frame counts as done.
    if (engine.palette_pass && engine.palette_pass())
        return video_state.dither_buffer ? quant_examine(video_state.source_buffer) : 0;
    if (!video_state.dither_buffer)
        return 0;
    char name[32];
    trace_printf("CAE (video_filter_one_frame) - reducing bit depth to %s",
                 video_bit_depth_name(g_settings_process.video_encode_depth_value, name));
    // A failed copy leaves the picture as it was; the frame goes on.
    video_copy_final_frame(video_state.source_buffer, video_state.dither_buffer);
    // From here on the caller finds the picture in the reduced buffer instead of source_buffer.
    // Set whatever the copy answered.
    video_state.final_buffer = video_state.dither_buffer;
    trace_printf("CAE (video_filter_one_frame) - ending 'bit depth reduction'");
    return 0;
}

// Asks a chain for one frame. The time arrives in the process time scale and is converted to the
// chain's own: 1200 at 600 a second becomes 5994 at 2997.
void pull(cae_chain& chain, space_frame& frame, int32_t process_time)
{
    space_video* top = chain_top(chain);
    const int32_t scale = top->get_timescale();
    frame.set_time(to_scale(process_time, g_video_timing.time_scale, scale));
    // The time value above is already in the chain's scale; the scale is written beside it so that
    // both agree when a filter reads them.
    frame_time t = frame.get_time();
    t.set_scale(scale);
    frame.set_frame_time(t);
    top->get_frame(frame);
}

}  // namespace

void video_set_engine_hooks(const video_engine_hooks& hooks)
{
    engine = hooks;
}

void video_show_status_text(int16_t id)
{
    if (engine.show_status_text)
        engine.show_status_text(id);
}

void video_install_source(kx_source* (*get_source)())
{
    // Replaces the source hook alone. A later video_set_engine_hooks overwrites it together with
    // all the others.
    engine.get_source = get_source;
}

const video_engine_hooks& video_installed_engine_hooks()
{
    return engine;
}

// The answer is the returned pointer. For the known formats it is a fixed text and `buffer` stays
// untouched; otherwise the text is written into `buffer`, which must hold 32 characters.
const char* video_depth_name(uint32_t format, char* buffer)
{
    switch (format) {
    case fmt_rgb: return "RGB";
    case fmt_yuv: return "YUV(non-subsampled)";
    case fmt_yuv2: return "YUV-4:2:2";
    case fmt_yuv0: return "YUV-4:2:0";
    case fmt_yuvs: return "YUVU";
    default: break;
    }
    char c[5];
    chars_of(format, c);
    bool printable = true;
    // The casts matter: a negative char passed to isalnum or ispunct has no defined result. One
    // unprintable character is enough to show the code as a hexadecimal number.
    for (int i = 0; i < 4; ++i)
        printable = printable && (std::isalnum(static_cast<unsigned char>(c[i])) || std::ispunct(static_cast<unsigned char>(c[i])) || c[i] == ' ');
    if (printable)
        std::snprintf(buffer, 32, "'%s'", c);
    else
        std::snprintf(buffer, 32, "0x%lx", static_cast<unsigned long>(format));
    return buffer;
}

// Translates a format of this file into the frame type that create_frame and the converters take.
// An unknown format is traced and gives 0.
uint32_t video_format_frame_type(uint32_t format)
{
    switch (format) {
    case fmt_rgb: return tb_fourcc("RGBA");
    case fmt_yuv: return tb_fourcc("Y11 ");
    case fmt_yuv2: return tb_fourcc("Y21 ");
    case fmt_yuv0: return tb_fourcc("Y22 ");
    case fmt_yuvs: return tb_fourcc("YUVU");
    default: break;
    }
    char name[32];
    trace_printf("  Don't know the format \"%s\".\r", video_depth_name(format, name));
    return 0;
}

const char* video_bit_depth_name(int16_t depth, char* buffer)
{
    // Depths above 32 are grey scales, with 32 added to the bits: 34 is 32 + 2 and has 4 greys, 40
    // is 32 + 8 and has 256.
    switch (depth) {
    case 1: return "2 colors";
    case 2: return "4 colors";
    case 4: return "16 colors";
    case 8: return "256 colors";
    case 16: return "thousands of colors";
    case 24: return "millions of colors";
    case 33: return "black & white";
    case 34: return "4 grays";
    case 36: return "16 grays";
    case 40: return "256 grays";
    default: break;
    }
    // Taken as an unsigned 16-bit value first, so that -1 prints as 0xffff and not as a longer,
    // sign-extended number.
    std::snprintf(buffer, 32, "bit depth code 0x%lx.", static_cast<unsigned long>(static_cast<uint16_t>(depth)));
    return buffer;
}

// Puts the module's records back to their defaults and forgets the quantiser. An open job has to
// be closed first: the resets drop the pointers to its chains, frames and buffers without freeing
// them.
void video_init()
{
    trace_label("video_init");
    trace_printf("CAE-video_init ().\r");
    // The one block freed here, because the reset on the next line would lose its address.
    delete[] video_state.work_block;
    video_state = video_state_record{};
    g_video_filters = video_filters{};
    // The empty parentheses make the 256 bytes start at zero.
    video_state.work_block = new uint8_t[256]();
    video_clear_bitmap_state();
    quant_reset();
}

video_export_record g_video_export;

void vid_reset_export_state()
{
    g_video_export = video_export_record();
}

void vid_free_work_buffer()
{
    delete[] video_state.work_block;
    // Null afterwards, so that a second call and the delete in video_init both do nothing.
    video_state.work_block = nullptr;
}

// Hands the crop rectangle to the source. The source's present configuration is read, changed in
// two fields and given back, so its other settings stay as they are. -1 when no source is
// installed or it answers null.
int16_t video_source_start()
{
    kx_source* source = engine.get_source ? engine.get_source() : nullptr;
    if (!source)
        return -1;
    trace_printf("CAE-video_source_start.\r");
    qt_rect crop = video_get_crop_rect();
    kx_source::user_config user = source->get_user_config();
    user.crop_enabled = 1;
    user.crop_rect = {crop.top, crop.left, crop.bottom, crop.right};
    source->apply_crop(user);
    trace_printf("CAE (crop):  size %ldx%ld  offset %ldx%ld.\r", long(crop.bottom - crop.top),
                 long(crop.right - crop.left), long(crop.top), long(crop.left));
    return 0;
}

// Opens the job. Returns 0 without building anything when video is off or the job is already open,
// and -1 without a source. Every failure of the build ends here as a code, after release_all has
// undone what was made, and `started` then stays 0.
int16_t video_start()
{
    if (!video_is_on())
        return 0;
    trace_label("video_start");
    trace_printf("CAE-video_start.\r");
    kx_source* source = engine.get_source ? engine.get_source() : nullptr;
    if (!source)
        return -1;
    if (video_state.started == 1)
        return 0;
    // Reset only now, past the test for an open job, whose chains would otherwise be lost.
    g_video_filters = video_filters{};
    trace_printf(video_state.dynamic_preview ? "CAE-video_start:  Dynamic Preview setup.\r"
                                             : "CAE-video_start:  Prepare for final movie.\r");
    int16_t code = 0;
    try {
        build_chains(source);
    } catch (const stage_failure& failure) {
        code = failure.code;
    } catch (const kx_exception& e) {
        // A filter that refuses its settings ends the job with its own message; only a lack
        // of memory is reported as such. Nothing here stops the program, whatever the
        // sub-code asks.
        if (e.code == -108) {
            code = -108;
        } else {
            // The exception's own text goes to the user here, and the code changes to -999 so that
            // it is not reported a second time.
            error_report_text(e.code, e.message.c_str());
            code = -999;  // reported
        }
    } catch (const std::bad_alloc&) {
        code = -108;
    }
    if (code) {
        release_all();
        return code;
    }
    trace_printf("CAE-video_start:  Initialization finished of the %ld-layer \"%s\" Filter Chain.",
                 long(g_video_filters.video_chain.layer_count), g_video_filters.video_chain.name);
    // Set only after a complete build. video_close tests it, so a failed start needs no closing.
    video_state.started = 1;
    return 0;
}

// Moves the job to a time given in the source's scale, or in 600ths when no source is there. The
// position is kept twice, in the top filter's scale on the video frame and in the process scale
// for the next pull. Answers -1 before a chain and its frame exist.
int16_t video_seek_source(int32_t time)
{
    space_video* top = chain_top(g_video_filters.video_chain);
    if (!top || !g_video_filters.p_video_frame)
        return -1;
    kx_source* source = engine.get_source ? engine.get_source() : nullptr;
    const int32_t source_scale = source ? source->get_timescale() : 600;
    g_video_filters.p_video_frame->set_time(to_scale(time, source_scale, top->get_timescale()));
    g_video_timing.current_time = to_scale(time, source_scale, g_video_timing.time_scale);
    return 0;
}

// Makes the output of one moment: overlay picture first, when it is separate, then the video
// frame, then what the final format asks for, and last the display copy. RGB ends up in
// final_buffer, planar YUV as pointers into the frame, and packed YUV needs no step of its own.
// Needs a started job, since it uses the chains and the frame without testing them.
int16_t video_filter_one_frame()
{
    char name[32];
    trace_printf("CAE-video_filter_one_frame (#%ld @ %ld).", long(g_video_filters.frame_count),
                 long(g_video_timing.current_time));
    // Only the separate overlay is pulled by itself; a merged one arrives with the video chain
    // below.
    if (g_video_filters.grol_mode == 1 && video_state.grol_buffer) {
        pull(g_video_filters.grol_chain, *g_video_filters.p_grol_frame, g_video_timing.current_time);
        const space_frame_info& info = g_video_filters.p_grol_frame->get_info();
        vid_set_port_rect(video_state.grol_buffer, {0, 0, info.height, info.width});
        qt_image_copy_frame_to_gworld(video_state.grol_buffer, *g_video_filters.p_grol_frame);
    }
    // A first choice that later steps change: the depth reduction points it at the dither buffer,
    // and a packed display sets it to null.
    video_state.final_buffer = video_state.source_buffer;
    space_frame& frame = *g_video_filters.p_video_frame;
    pull(g_video_filters.video_chain, frame, g_video_timing.current_time);
    const space_frame_info& info = frame.get_info();
    if (video_state.final_buffer)
        vid_set_port_rect(video_state.final_buffer, {0, 0, info.height, info.width});
    const uint32_t f = g_video_filters.final_format;
    if (f == fmt_rgb) {
        if (g_video_filters.frame_count == 0 && video_state.final_buffer) {
            const qt_rect b = qt_gworld_bounds(video_state.final_buffer);
            trace_printf("CAE (video_filter_one_frame):  gWorld %ldx%ld vs. frame %ldx%ld.", long(b.bottom),
                         long(b.right), long(info.height), long(info.width));
        }
        if (video_state.final_buffer)
            qt_image_copy_frame_to_gworld(video_state.final_buffer, frame);
        // Runs for each RGB frame and decides by itself whether the frame is examined, reduced or
        // left alone.
        if (int16_t error = reduce_or_examine())
            return error;
    } else if (f == fmt_yuv2 || f == fmt_yuv0) {
        // Nothing is copied: the planes are described where they lie in the video frame, so they
        // hold only until the next pull or the closing of the job.
        for (int l = 0; l < 3; ++l) {
            const auto& layer = info.layers[static_cast<size_t>(l)];
            video_state.plane_starts[l] = frame.get_rows(l)[0];
            video_state.plane_row_bytes[l] = layer.row_bytes;
            // Width and height alternate, divided by each layer's subsampling: a 720 by 480 frame
            // in 4:2:0 gives 720, 480, 360, 240, 360, 240.
            video_state.plane_sizes[2 * l] = static_cast<int16_t>(info.width / layer.h_sub);
            video_state.plane_sizes[2 * l + 1] = static_cast<int16_t>(info.height / layer.v_sub);
        }
    } else if (f != fmt_yuvs) {
        // A packed frame does not come here and needs no work, because video_start_yuvu_setup has
        // already noted where its rows lie.
        trace_printf("CAE (video_filter_one_frame) - %s is an unsupported output format.", video_depth_name(f, name));
        return -50;
    }
    // A request left over from the last frame lapses, because the display chain would now read the
    // new picture.
    video_state.display_due = 0;
    if (g_video_filters.use_display_chain) {
        trace_printf("CAE (video_filter_one_frame) - display frame #%ld as \"%s\".", long(g_video_filters.frame_count),
                     video_depth_name(g_video_filters.display_format, name));
        if (g_video_filters.display_format == fmt_rgb) {
            pull(g_video_filters.display_chain, *g_video_filters.p_display_frame, g_video_timing.current_time);
            if (video_state.final_buffer)
                qt_image_copy_frame_to_gworld(video_state.final_buffer, *g_video_filters.p_display_frame);
        } else if (g_video_filters.display_format == fmt_yuvs) {
            // The packed picture is made when a window asks for it (video_display_yuvu): the
            // compressors read the planes, and a frame nobody looks at costs no conversion.
            video_state.display_due = 1;
            // Kept apart from current_time, which may have moved on by the time a window asks for
            // the picture.
            video_state.display_time = g_video_timing.current_time;
            // There is no RGB picture to show for this frame, so readers of final_buffer must be
            // ready for null.
            video_state.final_buffer = nullptr;
        } else {
            trace_printf("CAE (video_filter_one_frame) - %s is an unsupported display format.",
                         video_depth_name(g_video_filters.display_format, name));
            return -50;
        }
    }
    const frame_time& t = frame.get_time();
    // Converted from the frame's own scale to the process scale, so that it can be added to
    // current_time.
    g_video_timing.frame_duration = to_scale(t.get_duration(), t.get_scale(), g_video_timing.time_scale);
    trace_printf("CAE-video_filter_one_frame () complete (#%ld).", long(g_video_filters.frame_count));
    // Counted only at the end, so a frame that failed above keeps its number.
    ++g_video_filters.frame_count;
    return 0;
}

// Reads a picture through the preview chain, which bypasses the filters, into the caller's image.
// It uses a frame of its own at the output size, so the job's video frame and current time stay as
// they are. The end-of-track value is replaced by the chain's duration, and other times are
// converted from the process scale. -1 outside a dynamic preview or without an image.
int16_t video_read_source_frame(qt_gworld buffer, int32_t time)
{
    space_video* top = chain_top(g_video_filters.preview_chain);
    if (!g_video_filters.p_video_source || !g_video_filters.p_video_frame || !video_state.dynamic_preview || !top ||
        !buffer)
        return -1;
    trace_printf("video_read_source_frame @ time %ld\r", long(time));
    std::unique_ptr<space_frame> frame;
    try {
        // Both an exception and a null answer are returned as -108.
        frame.reset(frame_format::create_frame(video_format_frame_type(g_video_filters.final_format),
                                               g_video_filters.output_size[1], g_video_filters.output_size[0],
                                               frame_insets(0)));
    } catch (...) {
        return -108;
    }
    if (!frame)
        return -108;
    // The input window's position (-9001) is read by the source itself when it asks the view.
    if (time == video_end_of_track)
        frame->set_time(top->get_duration());
    else
        frame->set_time(time == video_input_window_time ? time
                                                        : to_scale(time, g_video_timing.time_scale, top->get_timescale()));
    const qt_rect b = qt_gworld_bounds(buffer);
    const space_frame_info& info = frame->get_info();
    trace_printf("CAE (video_read_source_frame):  gWorld %ldx%ld vs. frame %ldx%ld.", long(b.bottom), long(b.right),
                 long(info.height), long(info.width));
    top->get_frame(*frame);
    trace_printf("CAE (video_read_source_frame):  frame read successfully.\r");
    qt_image_copy_frame_to_gworld(buffer, *frame);
    frame.reset();
    trace_printf("~video_read_source_frame");
    return 0;
}

// Closes an open job and does nothing, with 0, when none is open, so it may be called twice.
// `started` is cleared after the release, which lets the next video_start build anew.
int16_t video_close(int16_t /*dispose*/)
{
    if (!video_state.started)
        return 0;
    trace_label("video_close");
    trace_printf("CAE-video_close.\r");
    release_all();
    trace_printf("CAE-video_close() complete.\r");
    video_state.started = 0;
    return 0;
}

void vid_disp_buff(bool keep_preview)
{
    (void)keep_preview;  // no preview buffers are made by this build
    // Disposes of the four images this module made, skipping those the job never needed.
    for (qt_gworld* world :
         {&video_state.src_buffer, &video_state.src2_buffer, &video_state.grol_buffer, &video_state.dither_buffer})
        if (*world)
            video_dispose_gworld(world);
    // These were only further names for images disposed of above and would point at freed memory
    // if they were kept.
    video_state.source_buffer = video_state.second_source_buffer = video_state.final_buffer = nullptr;
}

// Describes the last filtered frame's planes without copying them. The planes are cleared before
// the tests, so a false answer leaves them empty and the layout unwritten. False for formats that
// are not planar and until the first frame of the job has been filtered.
bool video_final_planes(qt_yuv_planes* planes, qt_yuv_layout* layout)
{
    *planes = qt_yuv_planes{};
    const uint32_t f = g_video_filters.final_format;
    if ((f != fmt_yuv0 && f != fmt_yuv2) || !video_state.plane_starts[0] || !g_video_filters.p_video_frame)
        return false;
    for (int l = 0; l < 3; ++l) {
        planes->data[l] = video_state.plane_starts[l];
        planes->stride[l] = video_state.plane_row_bytes[l];
    }
    // The picture's size is that of the first plane, which is not subsampled; the other two sizes
    // follow from the layout.
    planes->width = video_state.plane_sizes[0];
    planes->height = video_state.plane_sizes[1];
    *layout = f == fmt_yuv0 ? qt_yuv_420 : qt_yuv_422;
    return true;
}

// Makes the packed display picture on demand. The first call after a frame pulls it through the
// display chain and clears the mark, so further calls return the same buffer without converting
// again. Null when the job has no packed display frame, which includes packed output, where no
// display chain is made.
const uint8_t* video_display_yuvu()
{
    if (video_state.display_due && g_video_filters.p_display_frame) {
        // The still filter under this chain serves p_video_frame, so the call must come before the
        // next frame is filtered to show this one.
        pull(g_video_filters.display_chain, *g_video_filters.p_display_frame, video_state.display_time);
        video_state.display_due = 0;
    }
    return video_state.display_yuvu_buffer;
}

void video_mark_shown()
{
    video_state.frame_shown = 1;
}
