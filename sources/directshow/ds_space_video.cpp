#include "sources/directshow/ds_space_video.h"

#include "base/error_hook.h"
#include "base/video_exception.h"
#include "framework/frame_format.h"
#include "framework/frame_insets.h"
#include "framework/kx_alloc.h"
#include "framework/kx_source.h"
#include "framework/space_frame.h"
#include "framework/vid_rdr_cfg.h"
#include "platform/toolbox/tb_types.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int64_t stream_units = 10000000;
constexpr uint32_t rgba_type = tb_fourcc("RGBA");
// A backward seek that lands late starts earlier by one picture each time; past this lead
// (ten seconds) it goes to the start of the stream instead, so the lead stays bounded.
constexpr int64_t max_seek_lead = 10 * stream_units;
// The least a late landing adds to the lead (a millisecond), so that pictures without length
// still move it.
constexpr int64_t least_lead_step = 10000;
// Byte of each layer (red, green, blue, alpha) within a surface pixel.
constexpr int32_t layer_byte[4] = {2, 1, 0, 3};

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// t x scale / 10,000,000 rounded down after adding `bias`, from quotient and remainder so that
// nothing overflows.
int64_t stream_to_units(int64_t t, int64_t scale, int64_t bias)
{
    const int64_t whole = floor_div(t, stream_units), part = t - whole * stream_units;
    return whole * scale + floor_div(part * scale + bias, stream_units);
}

int32_t clamp32(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

}  // namespace

ds_space_video::ds_space_video(const kx_string& path) : file_name(path) {}

ds_space_video::~ds_space_video() { release_streams(); }

int32_t ds_space_video::scale_of_time_per_frame(int64_t tpf)
{
    if (tpf <= 0) return 600;
    return clamp32(std::max<int64_t>((1000000000 + tpf / 2) / tpf, 1));
}

int32_t ds_space_video::to_track_units(int64_t stream_time, int32_t scale)
{
    return clamp32(stream_to_units(stream_time, scale, stream_units / 2));
}

video_config* ds_space_video::get_config() { return new vid_rdr_cfg(0, 0); }

bool ds_space_video::open_streams()
{
    int32_t width = 0, height = 0;
    int64_t tpf = 0;
    if (ds_mms_create(ds_primary_video, &multimedia_stream) != ds_ok ||
        ds_mms_open_file(multimedia_stream, file_name.c_str()) != ds_ok) {
        ds_mms_release(multimedia_stream);
        multimedia_stream = nullptr;
        return false;
    }
    char code[5];
    ds_video_compression(multimedia_stream, code);
    compression_name = code[0] ? code : "Unknown";
    if (stream_duration <= 0) ds_mms_get_duration(multimedia_stream, &stream_duration);
    // Frames must fit the 16-bit frame geometry.
    if (ds_video_get_time_per_frame(multimedia_stream, &tpf) != ds_ok ||
        ds_video_get_format(multimedia_stream, &width, &height) != ds_ok || width > INT16_MAX || height > INT16_MAX) {
        ds_mms_release(multimedia_stream);
        multimedia_stream = nullptr;
        return false;
    }
    time_scale = scale_of_time_per_frame(tpf);
    if (frame_duration == 0) {
        if (tpf > 0)
            frame_duration = to_track_units(tpf, time_scale);
        else
            measure_frame_duration();
    }
    if (stream_duration > 0) {
        total_duration = to_track_units(stream_duration, time_scale);
        range_length = total_duration;
        range_start = 0;
    }
    out_info = frame_format::get_info(rgba_type, int16_t(width), int16_t(height), frame_insets(0));
    return true;
}

// The average length of the first ten pictures, for a stream that gives no time per frame.
void ds_space_video::measure_frame_duration()
{
    ds_video_sample probe_sample = nullptr;
    frame_duration = 0;
    if (ds_video_allocate_sample(multimedia_stream, &probe_sample) != ds_ok) return;
    int64_t n = 0;
    while (n < 10 && ds_video_update(probe_sample) >= 0) ++n;
    int64_t start = 0, end = 0;
    if (n > 0 && ds_video_get_sample_times(probe_sample, &start, &end) == ds_ok)
        frame_duration = clamp32(stream_to_units(end / n, time_scale, 7500000));
    ds_video_release_sample(probe_sample);
    ds_mms_seek(multimedia_stream, 0);
}

bool ds_space_video::probe()
{
    release_streams();
    const bool ok = open_streams();
    release_streams();
    return ok;
}

void ds_space_video::init(const video_config* configuration)
{
    auto* settings = dynamic_cast<const vid_rdr_cfg*>(configuration);
    if (!settings || sample) return;
    if (!open_streams())
        KX_THROW(video_exception, -1, "ds_space_video", "ds_space_video::init: the video of %s cannot be opened",
                 file_name.c_str());
    // 24-bit pictures, or 32-bit ones when the stream gives none in 24 bits.
    int32_t result = ds_video_set_format(multimedia_stream, 24);
    if (result == ds_ok) result = ds_video_allocate_sample(multimedia_stream, &sample);
    if (result == ds_ok) result = ds_video_update(sample);
    if (result == ds_end_of_stream) {
        ds_video_release_sample(sample);
        sample = nullptr;
        result = ds_video_set_format(multimedia_stream, 32);
        if (result == ds_ok) result = ds_video_allocate_sample(multimedia_stream, &sample);
        if (result == ds_ok) result = ds_video_update(sample);
    }
    if (result < 0) {
        release_streams();
        KX_THROW(video_exception, result, "ds_space_video", "ds_space_video::init: the first picture of %s cannot be read",
                 file_name.c_str());
    }
    ds_mms_get_duration(multimedia_stream, &stream_duration);
    base_video::init(settings);
    out_info.set_flags(int16_t(settings->option1));
    apply_range();
}

void ds_space_video::apply_range()
{
    range_start = 0;
    range_length = total_duration;
    kx_source* source = get_owner();
    if (!source || !source->get_user_config().range_enabled) return;
    const kx_source::user_config& user = source->get_user_config();
    const uint32_t end = std::min(uint32_t(user.range_end), uint32_t(total_duration));
    range_start = std::min(std::max(user.range_start, 0), int32_t(end));
    range_length = int32_t(end) - range_start;
}

void ds_space_video::release_streams()
{
    ds_video_release_sample(sample);
    sample = nullptr;
    ds_mms_release(multimedia_stream);
    multimedia_stream = nullptr;
}

void ds_space_video::prepare_frame(space_frame& frame) { frame.allocate(kx_alloc::get_current(), nullptr); }

void ds_space_video::get_frame(space_frame& frame) { read_picture(frame, int64_t(frame.get_time_value()) + range_start); }

void ds_space_video::get_picture_at(space_frame& frame, int32_t time) { read_picture(frame, time); }

void ds_space_video::read_picture(space_frame& frame, int64_t t)
{
    if (!sample)
        KX_THROW(video_exception, -50, "ds_space_video", "ds_space_video::get_frame: the video of %s is not open",
                 file_name.c_str());
    // The first 100 ns unit at or after the time.
    const int64_t target = -floor_div(-t * stream_units, time_scale);
    prepare_frame(frame);
    seek_sample(target);
    copy_sample(frame);
}

bool ds_space_video::update_sample()
{
    const int32_t result = ds_video_update(sample);
    if (result == ds_end_of_stream) return false;
    if (result < 0) {
        int64_t start = 0, end = 0;
        ds_video_get_sample_times(sample, &start, &end);
        read_failed(result, end);
    }
    return true;
}

void ds_space_video::sample_times(int64_t* start, int64_t* end) { ds_video_get_sample_times(sample, start, end); }

// Brings the sample to the picture that covers the target: forward picture by picture when it
// is near, by a seek when it is far ahead or behind.
void ds_space_video::seek_sample(int64_t target)
{
    int64_t start = 0, end = 0;
    sample_times(&start, &end);
    const int64_t length = end - start;
    if (target > end + 5 * length + seek_lead) {
        ds_mms_seek(multimedia_stream, std::max<int64_t>(target - seek_lead, 0));
        update_sample();
        sample_times(&start, &end);
    }
    while (target < start) {
        const int64_t position = seek_lead >= max_seek_lead ? 0 : std::max<int64_t>(target - seek_lead, 0);
        ds_mms_seek(multimedia_stream, position);
        update_sample();
        sample_times(&start, &end);
        if (target >= start) break;
        if (position == 0) return;
        // The seek landed after the target: every later seek starts one picture earlier.
        seek_lead = std::min(seek_lead + std::max(end - start, least_lead_step), max_seek_lead);
    }
    if (target < end) return;
    while (end <= target) {
        if (!update_sample()) return;
        sample_times(&start, &end);
    }
}

void ds_space_video::picture_times(int64_t start, int64_t end, int32_t scale, int32_t range_start,
                                   int32_t range_length, int32_t* time, int32_t* duration)
{
    int64_t first = stream_to_units(start, scale, 7500000);
    const int64_t last = stream_to_units(end, scale, stream_units - 1);
    int64_t length = last - first;
    if (first < range_start) {
        length -= range_start - first;
        first = range_start;
    }
    if (first + length > int64_t(range_start) + range_length) length = int64_t(range_start) + range_length - first;
    *time = clamp32(first - range_start);
    *duration = clamp32(length);
}

// The frame's time from the picture's own start and end, within the in/out range.
void ds_space_video::stamp_frame(space_frame& frame)
{
    int64_t start = 0, end = 0;
    sample_times(&start, &end);
    int32_t first = 0, duration = 0;
    picture_times(start, end, time_scale, range_start, range_length, &first, &duration);
    frame_time time = frame.get_time();
    time.set_time(first);
    time.set_duration(duration);
    time.set_scale(get_timescale());
    frame.set_frame_time(time);
}

namespace {

// Whether every layer of the frame takes one surface byte per pixel, one row per row: the
// 'RGB ' and 'RGBA' frames this track hands out.
bool plain_layers(const space_frame_info& info, const space_frame_info& own)
{
    for (size_t layer = 0; layer < info.layers.size(); ++layer) {
        if (info.layers[layer].skip != 1 || layer >= own.layers.size()) return false;
        const auto& g = own.layers[layer];
        if (g.h_sub != 1 || g.v_sub != 1 || g.skip != 1) return false;
    }
    return true;
}

// One row of pixels into the frame's layers in one pass (the surface row holds `width` pixels).
template <int pixel, int layers>
void split_row(const uint8_t* src, uint8_t* const* dst, int32_t width)
{
    uint8_t *r = dst[0], *g = dst[1], *b = dst[2], *a = layers == 4 ? dst[3] : nullptr;
    for (int32_t x = 0; x < width; ++x, src += pixel) {
        r[x] = src[2];
        g[x] = src[1];
        b[x] = src[0];
        if constexpr (layers == 4) a[x] = pixel == 4 ? src[3] : uint8_t(255);
    }
}

}  // namespace

void ds_space_video::copy_sample(space_frame& frame)
{
    stamp_frame(frame);
    ds_surface_desc surface;
    if (ds_video_lock(sample, &surface) != ds_ok) return;
    const int32_t pixel = surface.bit_count == 32 ? 4 : surface.bit_count == 24 ? 3 : 0;
    if (pixel == 0) return;
    const space_frame_info& info = frame.get_info();
    const int32_t count = int32_t(info.layers.size());
    if ((count == 3 || count == 4) && plain_layers(info, out_info)) {
        const int32_t rows = std::min<int32_t>(info.height, surface.height), width = std::min<int32_t>(info.width, surface.width);
        for (int32_t r = 0; r < rows; ++r) {
            uint8_t* dst[4] = {frame.get_rows(0)[r], frame.get_rows(1)[r], frame.get_rows(2)[r], count == 4 ? frame.get_rows(3)[r] : nullptr};
            const uint8_t* src = surface.bits + size_t(r) * size_t(surface.pitch);
            if (pixel == 3)
                count == 4 ? split_row<3, 4>(src, dst, width) : split_row<3, 3>(src, dst, width);
            else
                count == 4 ? split_row<4, 4>(src, dst, width) : split_row<4, 3>(src, dst, width);
        }
        return;
    }
    const int32_t layers = std::min<int32_t>(int32_t(info.layers.size()), 4);
    for (int32_t layer = 0; layer < layers && layer < int32_t(out_info.layers.size()); ++layer) {
        const auto& own = out_info.layers[size_t(layer)];
        const int32_t step = info.layers[size_t(layer)].skip;
        const int32_t rows = std::min(space_frame::get_adj_height(info.height, own), surface.height);
        const int32_t row_bytes = std::min(space_frame::get_skip_adj_width(info.width, own), surface.width * step);
        uint8_t** dst = frame.get_rows(layer);
        if (layer == 3 && pixel == 3) {
            // A 24-bit picture has no alpha: it is opaque.
            for (int32_t r = 0; r < rows; ++r) space_frame_fill_row(dst[r], 255, row_bytes, step);
            continue;
        }
        for (int32_t r = 0; r < rows; ++r) {
            const uint8_t* src = surface.bits + size_t(r) * size_t(surface.pitch) + layer_byte[layer];
            uint8_t* out = dst[r];
            for (int32_t j = 0; j < row_bytes; j += step, src += pixel) out[j] = *src;
        }
    }
}

// A picture that cannot be read is reported once, naming the file and the place, and ends the
// job: the picture before it in its place would leave a wrong output reported done.
void ds_space_video::read_failed(int32_t result, int64_t at)
{
    char text[600];
    std::snprintf(text, sizeof text, "The video of \"%s\" cannot be read at %.2f seconds: the file is damaged.",
                  file_name.c_str(), double(at) / stream_units);
    error_report_text(int16_t(result), text);
    KX_THROW(video_exception, -999, "ds_space_video", "ds_space_video::get_frame: %s", text);
}
