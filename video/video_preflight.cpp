/*
 * Settles a job's video settings before its pass runs: whether it has video to encode, which crop
 * applies, how many bytes the pass is estimated to need and whether a palette is to be built
 * first. video_preflight drives the rest and calls video_update_cropping early, so the crop is set
 * even for a job that turns out to have no video. Both work on the process-wide job settings, and
 * video_preflight also changes them, forcing depth, codec, palette size and fade durations. A
 * result of 0 therefore doesn't mean there is video; the caller must read video_on.
 */
#include "video/video_preflight.h"

#include "base/error_hook.h"
#include "base/trace.h"
#include "platform/toolbox/tb_types.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"
#include "video/video_sizes.h"

#include <algorithm>

namespace {

// Values of the job's output_format that get special handling below; any other value takes the
// common path.
constexpr uint8_t out_quicktime = 1;
constexpr uint8_t out_real = 2;
constexpr uint8_t out_qt_export = 6;
constexpr uint8_t out_avi = 9;
constexpr uint8_t out_windows_media = 10;
constexpr uint8_t out_mpeg1 = 51;
constexpr uint8_t out_mpeg2 = 52;
constexpr uint8_t out_jpeg = 101;
constexpr uint8_t out_aiff = 201;

bool job_on(uint8_t group, uint8_t item)
{
    return settings_option_is_on(1, group, item);
}

// A track kind's action asks for its tracks to be re-encoded.
bool processed_action(uint8_t action)
{
    // Tests the bit, not the whole value, so 3 counts as well as 2.
    return (action & 2) != 0;
}

qt_rect whole_source(const video_preflight_input& in)
{
    return {0, 0, in.source_height, in.source_width};
}

void trace_crop(const char* label, const qt_rect& r)
{
    trace_printf("CAE (video_update_cropping)%s:  size %ldx%ld  offset %ldx%ld.", label, long(r.bottom - r.top),
                 long(r.right - r.left), long(r.top), long(r.left));
}

// The numeric crop of the job setting lies inside the source.
int16_t check_numeric_crop(const video_preflight_input& in)
{
    // Unlike video_update_cropping, which falls back to the whole picture, a bad numeric crop here
    // stops the job with -999.
    const settings_record& job = g_settings_process;
    if (job.video_process_crop_type != 2 || !job_on(3, 2))
        return 0;
    // The bottom and right settings are distances from the far edges: a height of 480 with top 8
    // and bottom 8 gives rows 8 to 472.
    const qt_rect r = {job.video_process_crop_coordinates_top, job.video_process_crop_coordinates_left,
                       static_cast<int16_t>(in.source_height - job.video_process_crop_coordinates_bottom),
                       static_cast<int16_t>(in.source_width - job.video_process_crop_coordinates_right)};
    trace_printf("CAE (video_preflight):  size %ldx%ld  offset %ldx%ld.\r", long(r.bottom - r.top),
                 long(r.right - r.left), long(r.top), long(r.left));
    // Insets that overlap fail here: height 100 with top 60 and bottom 60 puts the bottom edge at
    // 40, above the top.
    const bool inside = r.left >= 0 && r.left <= r.right && r.right > 0 && r.right <= in.source_width && r.top >= 0 &&
                        r.top <= r.bottom && r.bottom > 0 && r.bottom <= in.source_height;
    if (inside)
        return 0;
    error_report(-1, 2224);
    return -999;
}

// Sums in 64 bits the bytes the pass's options call for, from the source and output areas in
// pixels.
int32_t estimate_need(const video_preflight_input& in, video_size source, video_size output)
{
    const settings_record& job = g_settings_process;
    const int64_t s = int64_t(source.height) * source.width;
    const int64_t o = int64_t(output.height) * output.width;
    // Two pictures at 4 bytes a pixel, each large enough for source or output. A 720x576 source
    // with 640x480 output gives 8 * 720 * 576 = 3317760, and an unthrottled job adds 4 * 307200 =
    // 1228800.
    int64_t need = 2 * 4 * int64_t(std::max(output.width, source.width)) * std::max(output.height, source.height);
    if (job.video_encode_depth_value <= 8) {
        need += o;
        if (job.video_encode_dither_mode == 4)
            need += 3 * o;
    }
    if (job_on(3, 9) && job.handles[settings_h_static_mask])
        need += 5 * s;
    if (!in.throttle)
        need += 4 * o;
    // Equal sizes still count as resized when option 3, 3 is on.
    const bool resized = job_on(3, 3) || source.height != output.height || source.width != output.width;
    if (job.video_encode_image_size_scale_quality == 2 && resized)
        need += 4 * int64_t(source.width) * output.height + 400 * int64_t(output.width) + 400 * int64_t(output.height);
    if (job_on(4, 8)) {
        // Several matching effects add the cost once, since one flag covers all four slots.
        bool effect = false;
        for (int i = 0; i < 4; ++i)
            effect = effect || (job.video_process_quicktime_effects_enabled[i] && job.video_process_quicktime_effects_type[i] == 1);
        if (effect)
            need += 8 * s;
    }
    // Clamped because the result field is narrower than the sum; a plain cast could turn a huge
    // need negative.
    return static_cast<int32_t>(std::min<int64_t>(need, INT32_MAX));
}

// Durations of switched-off fades do not reach the job.
void clear_unused_fades(settings_record& job)
{
    if (!job.begin_end_video_fade_in)
        job.begin_end_video_fade_in_duration = 0;
    if (!job.begin_end_video_fade_out)
        job.begin_end_video_fade_out_duration = 0;
    if (!job.begin_end_audio_fade_in)
        job.begin_end_audio_fade_in_duration = 0;
    if (!job.begin_end_audio_fade_out)
        job.begin_end_audio_fade_out_duration = 0;
}

}  // namespace

void video_update_cropping(const video_preflight_input& in)
{
    if (!in.source)
        return;
    trace_printf("CAE (video_update_cropping):  start.\r");
    const qt_rect whole = whole_source(in);
    // An item without its own setting name takes the whole picture unless this option is on,
    // whatever the crop settings say.
    if (!in.item_has_setting_name && !settings_option_is_on(2, 3, 2)) {
        video_set_crop_rect(whole);
        trace_crop("-batch", whole);
        return;
    }
    if (!settings_crop_is_on()) {
        video_set_crop_rect(whole);
        trace_crop("-none", whole);
        return;
    }
    qt_rect r = whole;
    settings_crop_insets insets{};
    // Type 1 takes the rectangle from the input; otherwise the insets are used, and if none are
    // given r stays the whole source.
    if (settings_crop_type() == 1) {
        trace_printf("CAE (video_update_cropping):  manual.\r");
        r = in.source_crop;
    } else if (settings_crop_rect(insets)) {
        trace_printf("CAE (video_update_cropping):  numeric.\r");
        r = {insets.top, insets.left, static_cast<int16_t>(in.source_height - insets.bottom),
             static_cast<int16_t>(in.source_width - insets.right)};
    }
    trace_crop("", r);
    if (!video_crop_is_valid(r, in.source_height, in.source_width)) {
        r = whole;
        trace_crop("-reset", r);
    }
    video_set_crop_rect(r);
}

int16_t video_preflight(const video_preflight_input& in, video_preflight_result* out)
{
    *out = {};
    // The result was cleared first, so each early return below leaves need at 0 and no palette
    // wanted.
    if (!in.source)
        return -1;
    settings_record& job = g_settings_process;
    const uint8_t format = job.output_format;
    if (!in.processed)
        return 0;
    const bool needs_video_option = format == out_mpeg1 || format == out_mpeg2 || format == out_windows_media;
    if (needs_video_option && !job_on(2, 2))
        return 0;
    bool video_on = in.has_video;
    video_update_cropping(in);
    if (format == out_aiff)
        video_on = false;
    if (!video_on)
        return 0;
    const video_size output = video_get_output_size(job);
    if (format == out_quicktime) {
        // Only the video tracks are known of the source here: MPEG, text, sprite and 3-D
        // tracks are not read by this build.
        video_on = job_on(2, 2) && processed_action(job.tracks_video_tracks_action) && in.has_video;
        if (!video_on)
            return 0;
    }
    // Stored before the AVI test, so an AVI job that leaves there still reports video on, with a
    // need of 0.
    out->video_on = video_on;
    // The action must equal 2 exactly here, and it is read from the current settings, not from the
    // job's.
    if (format == out_avi && !(job_on(2, 12) && g_settings_current.tracks_video_tracks_action == 2))
        return 0;
    if (int16_t error = check_numeric_crop(in))
        return error;
    job.palette_colors = std::max<int16_t>(job.palette_colors, 2);
    // Must come before the estimate and the palette decision, as both read the depth: at 32 the
    // 8-bit buffers aren't counted and no palette is wanted.
    if (format == out_real || (format == out_qt_export && !in.export_takes_depth))
        job.video_encode_depth_value = 32;
    const qt_rect src = vid_get_src_rect(in.source_height, in.source_width);
    const video_size source = {src.bottom, src.right};
    // An empty output picture is an error, not a job without video.
    if (int32_t(output.height) * output.width < 1) {
        error_report(-1, 2203);
        return -999;
    }
    video_auto_deinterlace(job, in.source_height, output.height, video_on);
    out->need = estimate_need(in, source, output);
    clear_unused_fades(job);
    if (format == out_jpeg) {
        job.video_encode_quicktime_codec_type = tb_fourcc("jpeg");
        job.video_encode_quicktime_codec_manufacturer = tb_fourcc("appl");
    }
    // A palette is built first only where the final frames are mapped to it: 8 bits or
    // fewer, a dithering mode and the palette method that maps through the quantiser.
    out->palette_wanted = !in.preview_render && job.video_encode_depth_value <= 8 &&
                          job.video_encode_dither_mode != 1 && job.palette_kind == 4;
    trace_printf("CAE-video_preflight: %d needed total\r", int(out->need));
    return 0;
}
