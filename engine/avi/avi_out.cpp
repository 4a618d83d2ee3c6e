/*
 * Drives the support library through an AVI job, or through the intermediate files of an ASF job,
 * from preflight to finished output. Up to five video streams run side by side: AVI uses stream 0
 * alone, while ASF uses those switched on, each with a temporary file. Every frame is converted
 * into one shared picture buffer, compressed for the enabled streams and, if wanted, decoded back
 * for the after-image. Sound is compressed a second at a time. g_avi_out carries buffers, paths
 * and sizes between the calls, so create and start come before writing. Finishing may merge tracks
 * copied from the source movie into a new file.
 */
#include "engine/avi/avi_out.h"

#include "base/error_hook.h"
#include "base/text_res.h"
#include "engine/avi/avi_codecs.h"
#include "engine/engine_hooks.h"
#include "engine/media_names.h"
#include "engine/media_out.h"
#include "engine/media_time.h"
#include "engine/process_state.h"
#include "engine/quicktime/qt_acompress.h"
#include "engine/source/qt_input.h"
#include "engine/quicktime/qt_vcompress.h"
#include "engine/time_stats.h"
#include "events/event_timing.h"
#include "output/avi/avi_convert.h"
#include "platform/support/support_avi.h"
#include "platform/toolbox/tb_byte_order.h"
#include "settings/settings_option.h"
#include "settings/settings_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

avi_out_state g_avi_out;

namespace {

bool current_is_asf() { return g_settings_current.output_format == format_asf; }
bool job_option(uint8_t group, uint8_t item) { return settings_option_is_on(1, group, item); }

// Hands the message to error_report and returns the silent code, so a caller can pass the result
// on without reporting it again.
int16_t report(int16_t message)
{
    error_report(-1, message);
    return error_code_silent;
}

// Closes and finishes every enabled stream after a failed start.
void close_and_finish_enabled()
{
    for (int16_t n = 0; n < 5; ++n) {
        if (!media_stream_enabled(1, n))
            continue;
        AVI_video_out_close(n);
        AVI_media_out_finish(n);
    }
}

bool any_wm_stream_on()
{
    for (uint8_t n = 0; n < 5; ++n)
        if (job_option(5, uint8_t(33 + n)))
            return true;
    return false;
}

// The setting holds the rate times 10000, so 299700 gives 29.97. Zero means that the source's rate
// is wanted, which avi_vcompress_start resolves.
float job_frames_per_second() { return float(g_settings_process.video_encode_frame_rate_value / 10000.0); }

// The video path's 32-bit ARGB (or 16-bit big-endian 5-5-5) top-down picture into the
// library's bottom-up BGRx (or little-endian 5-5-5) rows.
void copy_to_compression_picture()
{
    qt_gworld src = g_avi_out.source;
    if (!src)
        return;
    const qt_rect b = qt_gworld_bounds(src);
    // Only the area common to both pictures is copied, so a source whose size changed after
    // avi_vcompress_start can't run past either buffer.
    const int32_t w = std::min<int32_t>(g_avi_out.width, b.right - b.left);
    const int32_t h = std::min<int32_t>(g_avi_out.height, b.bottom - b.top);
    const uint8_t* base = qt_gworld_base(src);
    const int32_t src_row = qt_gworld_row_bytes(src);  // the top bit marks a pixel map
    const int16_t depth = avi_out_depth();
    const int32_t out_row = g_avi_out.width * (depth / 8);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* in = base + int64_t(y) * src_row;
        // Rows are written from the end of the buffer: with a height of 480, source row 0 lands in
        // row 479.
        uint8_t* out = g_avi_out.pixels.data() + int64_t(g_avi_out.height - 1 - y) * out_row;
        if (depth == 32) {
            for (int32_t x = 0; x < w; ++x) {
                // Reverses the colour bytes: FF 10 20 30 (alpha, red, green, blue) becomes 30 20
                // 10 00.
                out[4 * x] = in[4 * x + 3];
                out[4 * x + 1] = in[4 * x + 2];
                out[4 * x + 2] = in[4 * x + 1];
                out[4 * x + 3] = 0;
            }
        } else if (depth == 16) {
            for (int32_t x = 0; x < w; ++x) {
                out[2 * x] = in[2 * x + 1];
                out[2 * x + 1] = in[2 * x];
            }
        }
    }
}

// The decoded bottom-up picture into the after-image buffer (ARGB or 5-5-5 top-down).
void copy_to_after_image(int32_t bits)
{
    qt_gworld dst = g_avi_out.after_image;
    const qt_rect b = qt_gworld_bounds(dst);
    const int32_t w = std::min<int32_t>(g_avi_out.width, b.right - b.left);
    const int32_t h = std::min<int32_t>(g_avi_out.height, b.bottom - b.top);
    uint8_t* base = qt_gworld_base(dst);
    const int32_t row = qt_gworld_row_bytes(dst);
    const int32_t in_row = g_avi_out.width * (bits / 8);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* in = g_avi_out.pixels.data() + int64_t(g_avi_out.height - 1 - y) * in_row;
        uint8_t* out = base + int64_t(y) * row;
        for (int32_t x = 0; x < w; ++x) {
            if (bits == 32 && qt_gworld_depth(dst) == 32) {
                out[4 * x] = 0xFF;
                out[4 * x + 1] = in[4 * x + 2];
                out[4 * x + 2] = in[4 * x + 1];
                out[4 * x + 3] = in[4 * x];
            } else if (bits == 16 && qt_gworld_depth(dst) == 16) {
                out[2 * x] = in[2 * x + 1];
                out[2 * x + 1] = in[2 * x];
            }
        }
    }
}

// Turns the after-image off for the rest of the job. Without the flag, the next
// avi_vcompress_set_after_image call would bring it back. avi_preflight clears the flag for a new
// job.
void drop_after_image()
{
    g_avi_out.after_image = nullptr;
    g_avi_out.after_image_off = true;
    if (engine_ui().out_invalidate)
        engine_ui().out_invalidate(0x02, true, false);
}

int16_t make_temp(const char* extension, char* out)
{
    return media_temp_file("Zentrel", extension, out, avi_path_size);
}

}  // namespace

// The one test of which streams take part; the per-stream loops rely on it. Kind 0 has no streams.
// AVI has stream 0 whatever the stream options say, and other formats use options 33 to 37 of
// group 5 for streams 0 to 4.
bool media_stream_enabled(int16_t kind, int16_t n)
{
    if (kind == 0 || n < 0 || n > 4)
        return false;
    if (g_settings_current.output_format == format_avi)
        return n == 0;
    return job_option(5, uint8_t(33 + n));
}

// Returns 0 when no stream is enabled as well as when stream 0 is the first; avi_stream_count
// tells the two apart.
int16_t avi_first_stream()
{
    for (int16_t n = 0; n < 5; ++n)
        if (media_stream_enabled(1, n))
            return n;
    return 0;
}

int16_t avi_stream_count()
{
    int16_t count = 0;
    for (int16_t n = 0; n < 5; ++n)
        count += media_stream_enabled(1, n) ? 1 : 0;
    return count;
}

const char* avi_stream_path(int16_t n) { return n >= 0 && n < 5 ? g_avi_out.stream_paths[n] : ""; }
// Despite the name, this is the temporary sound file made by avi_acompress_start, not the AVI
// file.
const char* avi_out_path() { return g_avi_out.sound_path; }

// The picture buffers have no 24-bit layout, so 24-bit jobs are handled as 32-bit pictures. Buffer
// sizes and row lengths must use this value, not the setting.
int16_t avi_out_depth()
{
    const int16_t depth = g_settings_process.video_encode_depth_value;
    return depth == 24 ? 32 : depth;
}

void avi_vcompress_set_source(qt_gworld source) { g_avi_out.source = source; }
void avi_vcompress_set_after_image(qt_gworld after_image)
{
    g_avi_out.after_image = g_avi_out.after_image_off ? nullptr : after_image;
}

// Stops at the first problem, so one message is reported per attempt. Codecs are checked only for
// the kinds of track the job writes: an AVI job with sound alone passes even if its video codec is
// missing. A format other than AVI or ASF needs only the codec tables.
int16_t avi_preflight()
{
    const settings_record& job = g_settings_process;
    if (!g_avi_codecs.available)
        return report(1903);
    bool video = false;
    bool audio = false;
    if (job.output_format == format_avi) {
        video = job_option(2, 12);
        audio = job_option(2, 14);
        if (!video && !audio)
            return report(1904);
    } else if (job.output_format == format_asf) {
        video = any_wm_stream_on();
        audio = job_option(2, 14);
        if (!video && !audio)
            return report(1905);
    }
    g_avi_out.after_image_off = false;
    if (video) {
        const uint32_t codec = job.video_encode_avi_codec;
        if (avi_vcodec_find(codec) < 0)
            return report(1909);
        if (!AVI_vcompress_support_this_codec(codec))
            return report(1910);
        // The frame size is checked in avi_video_preflight: with the image-size option off it
        // is the cropped source's, known only once the video path has set the crop.
        if (!AVI_vcompress_codec_check_bit_depth(codec, job.video_encode_depth_value))
            return report(1915);
    }
    if (audio && avi_acodec_find(job.audio_encode_windows_media_codec) < 0)
        return report(1911);
    return 0;
}

// An ASF job creates a temporary file for each enabled stream, while an AVI job writes stream 0
// straight to the work file. If one creation fails, the enabled streams are all closed and
// finished, including those already opened.
int16_t avi_out_create()
{
    const uint32_t codec = g_settings_process.video_encode_avi_codec;
    bool ok = true;
    if (current_is_asf()) {
        for (int16_t n = 0; n < 5 && ok; ++n) {
            if (!media_stream_enabled(1, n))
                continue;
            if (make_temp(".avi", g_avi_out.stream_paths[n]) != 0) {
                ok = false;
                break;
            }
            ok = AVI_media_out_create(n, codec, g_avi_out.stream_paths[n], 1) != 0;
        }
    } else {
        const std::string path = media_pstr(g_media_out.work_spec.name);
        ok = AVI_media_out_create(0, codec, path.c_str(), 1) != 0;
    }
    if (!ok) {
        close_and_finish_enabled();
        return -1;
    }
    return 0;
}

// Stops at the first stream that fails, by which time lower-numbered streams have already written
// this frame.
int16_t avi_video_out_write()
{
    for (int16_t n = 0; n < 5; ++n)
        if (media_stream_enabled(1, n) && !AVI_video_out_write_frame(n))
            return -1;
    return 0;
}

int16_t avi_video_out_close()
{
    for (int16_t n = 0; n < 5; ++n)
        if (media_stream_enabled(1, n) && !AVI_video_out_close(n))
            return -1;
    return 0;
}

int16_t avi_video_preflight()
{
    const settings_record& job = g_settings_process;
    int16_t width = 0, height = 0;
    if (engine_stages().video_output_size)
        engine_stages().video_output_size(&width, &height);
    else {
        width = job.video_encode_display_size_width;
        height = job.video_encode_display_size_height;
    }
    // Results 1, 2 and 3 become messages 1912, 1913 and 1914; other results let the job go on. The
    // size comes from the video path when it supplies one, because the setting may differ from the
    // cropped picture.
    const int32_t sizes =
        AVI_vcompress_codec_check_dimensions(job.video_encode_avi_codec, width, height, job.video_encode_depth_value);
    if (sizes >= 1 && sizes <= 3)
        return report(int16_t(1911 + sizes));
    int32_t unused = 0;
    AVI_codecs_video_preflight(&unused);
    return 0;
}

int16_t avi_vcompress_start()
{
    const settings_record& job = g_settings_process;
    const int16_t depth = avi_out_depth();
    int32_t width = 0, height = 0;
    // The source picture decides the size when there is one, and the setting is used only without
    // it. The buffer, the header and the row copies all depend on this size.
    if (g_avi_out.source) {
        const qt_rect b = qt_gworld_bounds(g_avi_out.source);
        width = b.right - b.left;
        height = b.bottom - b.top;
    } else {
        width = job.video_encode_display_size_width;
        height = job.video_encode_display_size_height;
    }
    if (width <= 0 || height <= 0 || (depth != 16 && depth != 32))
        return -1;
    g_avi_out.width = width;
    g_avi_out.height = height;
    g_avi_out.pixels.assign(size_t(width) * size_t(height) * size_t(depth / 8), 0);
    // Fills a standard 40-byte Windows bitmap header. The positive height declares the rows
    // bottom-up, which is why copy_to_compression_picture flips them; changing one without the
    // other turns the picture upside down.
    uint8_t* h = g_avi_out.bitmap_header;
    std::memset(h, 0, sizeof g_avi_out.bitmap_header);
    put_le32(h, 40);
    put_le32(h + 4, uint32_t(width));
    put_le32(h + 8, uint32_t(height));
    put_le16(h + 12, 1);
    put_le16(h + 14, uint16_t(depth));
    put_le32(h + 20, uint32_t(width * height * (depth / 8)));

    tb_handle state = job.handles[settings_h_avi_codec];
    const bool use_state = job_option(5, 16) && state;
    int8_t flags = 0;
    const uint8_t* state_bytes = nullptr;
    int32_t state_size = 0;
    // The codec state is locked while the setup calls hold a raw pointer into it. Its flags are
    // restored after the loop, whether or not setup worked.
    if (use_state) {
        flags = tb_hget_state(state);
        tb_hlock(state);
        state_bytes = reinterpret_cast<const uint8_t*>(*state);
        state_size = tb_get_handle_size(state);
    }
    const uint32_t codec = job.video_encode_avi_codec;
    const int16_t index = avi_vcodec_find(codec);
    const int32_t special = index >= 0 ? g_avi_codecs.video[index].special : 0;
    const int32_t quality = avi_vcodec_supports_quality(codec) ? int32_t(job.video_encode_quicktime_spatial_quality_value)
                                                               : 1024;
    const int32_t key_flag = current_is_asf() ? 1 : (job_option(5, 18) ? 1 : 0);
    // A frame rate of 0.0 means "as the source": the source's own rate stands in.
    float fps = job_frames_per_second();
    // The source rate is its time scale divided by the length of a frame: 600 / 20 gives 30. If
    // that is unknown too, 15 is used, so the divisions and the fixed-point rate below never see
    // zero.
    if (!(fps > 0.0f) && g_time.frame_duration > 0 && g_time.video_scale > 0)
        fps = float(double(g_time.video_scale) / g_time.frame_duration);
    if (!(fps > 0.0f))
        fps = 15.0f;
    int32_t ok = 1;
    for (int16_t n = 0; n < 5 && ok; ++n) {
        if (!media_stream_enabled(1, n))
            continue;
        // Both rates in bytes per second: a stream's bit rate is kept in units of 1,024 bits.
        const int32_t rate = current_is_asf() ? int32_t(std::min<uint64_t>(uint64_t(job.video_encode_windows_media_intelligent_stream_bitrate[n]) * 128, INT32_MAX))
                                              : job.video_encode_data_rate_bytes_per_second;
        // Setup receives the address of pixels and the later frame calls pass no picture, so the
        // buffer must not be resized before avi_vcompress_close. For ASF a bit rate of 300 arrives
        // here as 300 * 128 = 38400 bytes per second, worked out in 64 bits and capped so that it
        // can't overflow.
        ok = AVI_vcompress_setup(n, g_avi_out.bitmap_header, g_avi_out.pixels.data(), job.video_encode_depth_value,
                                 job.video_encode_keyframes_frequency, fps, quality, g_time.src_scale,
                                 g_time.src_duration, key_flag, rate, special, state_bytes, state_size);
    }
    if (use_state)
        tb_hset_state(state, flags);
    int16_t result = 0;
    if (!ok) {
        close_and_finish_enabled();
        result = -1;
    }
    // Stored as 16.16 fixed point: 15 frames per second is 983040.
    g_qt_vcompress.frame_rate = uint32_t(fps * 65536.0f);
    if (!g_qt_vcompress.has_queue)
        if (int16_t error = qt_create_queue(0))
            return error;
    g_avi_out.frame_seconds = 1.0f / fps;
    return result;
}

// Compresses one source picture for every enabled stream. The size returned is the largest among
// the streams, not their sum, and it also feeds the rate queue. Key-frame status is taken from the
// first enabled stream alone.
int16_t avi_vcompress_sequence_frame(int32_t* size)
{
    const int16_t depth = avi_out_depth();
    if (depth == 24)
        return -1;
    copy_to_compression_picture();
    // A key-frame event on or before this frame forces a key frame.
    const bool key = event_keyframe_due(g_time.out_pos, g_time.out_video_scale);
    *size = 0;
    int32_t r = 0;
    for (int16_t n = 0; n < 5; ++n) {
        if (!media_stream_enabled(1, n))
            continue;
        r = AVI_vcompress_sequence_frame(n, depth, key ? 1 : 0);
        if (r)
            *size = std::max(*size, AVI_vcompress_sequence_frame_size(n));
    }
    if (!r)
        return -1;
    const uint32_t codec = g_settings_process.video_encode_avi_codec;
    // These codecs show no after picture.
    if ((codec == 0x43564443 /* CDVC */ || codec == 0x4356534D /* MSVC */) && g_avi_out.after_image)
        drop_after_image();
    if (g_avi_out.after_image) {
        int32_t bits = 0;
        // Decoding writes into the same buffer that held the source picture, so it must come after
        // the last stream has been compressed. The next frame fills the buffer again.
        if (AVI_decompress_sequence_frame(avi_first_stream(), g_avi_out.pixels.data(), &bits)) {
            if (bits == 32 || bits == 16)
                copy_to_after_image(bits);
            else
                drop_after_image();
        }
    }
    int32_t key_flag = 0;
    AVI_vcompress_sequence_frame_stats(avi_first_stream(), nullptr, nullptr, &key_flag, nullptr);
    // A key frame counts as similarity 0 and other frames as 1.
    g_qt_vcompress.similarity = key_flag ? 0 : 1;
    g_time_stats.last_key_frame = key_flag != 0;
    if (int16_t error = qt_update_queue(*size, g_avi_out.frame_seconds, g_qt_vcompress.similarity))
        return error;
    ++g_qt_vcompress.queue_index;
    ++g_qt_vcompress.frames_counted;
    return 0;
}

int16_t avi_vcompress_close()
{
    // Teardown comes before the buffer is freed, because the compressor was set up with its
    // address.
    const int16_t result = AVI_vcompress_teardown() ? 0 : -1;
    g_avi_out.pixels.clear();
    g_avi_out.pixels.shrink_to_fit();
    // The queue outlives this pass only in data-rate mode 4, when the pass kind is not 4 and the
    // job was not stopped. Otherwise it is disposed of here.
    const bool keep_queue = g_process.pass_kind != 4 && g_settings_process.video_encode_quicktime_data_rate_mode == 4 &&
                            !process_was_stopped();
    if (g_qt_vcompress.has_queue && !keep_queue)
        qt_dispose_queue();
    return result;
}

int16_t avi_acompress_start()
{
    const settings_record& job = g_settings_process;
    // Whole seconds, rounded down: 1500 / 600 gives 2. The exact duration and scale are passed as
    // well.
    const int32_t seconds = g_time.src_scale > 0 ? g_time.src_duration / g_time.src_scale : 0;
    if (make_temp(".wav", g_avi_out.sound_path) != 0)
        return -1;
    const int32_t channels = job.audio_encode_stereo_on ? 2 : 1;
    const int32_t ok = AVI_acompress_setup(0, job.audio_encode_sample_depth_bits, job.audio_encode_sample_rate_hz,
                                           seconds, channels, job.audio_encode_windows_media_codec,
                                           job.audio_encode_data_rate_bits_per_second / 8, job_frames_per_second(),
                                           g_time.src_scale, g_time.src_duration, 1, 0, g_avi_out.sound_path);
    if (!ok) {
        for (int16_t n = 0; n < 5; ++n) {
            AVI_video_out_close(n);
            AVI_media_out_finish(n);
        }
        return -1;
    }
    return 0;
}

// Compresses second number g_audio_seconds_done and has it written through media_aud_out_wr. A
// call with flush set supplies no new sound and only lets the compressor hand over what it still
// holds.
int16_t avi_acompress_1sec(bool flush)
{
    const settings_record& job = g_settings_process;
    const int32_t n = g_audio_seconds_done;
    const int32_t channels = job.audio_encode_stereo_on ? 2 : 1;
    const int32_t full = job.audio_encode_sample_rate_hz * channels * 2;
    int32_t bytes = full;
    const int64_t scale = g_time.src_scale;
    // The last second is the one that would run past the source's end. With scale 600 and duration
    // 1500, second 2 has 300 units left, so half of a full second is sent: 44100 of 88200 bytes
    // for 22050 Hz stereo.
    const bool last = scale > 0 && int64_t(n + 1) * scale > g_time.src_duration;
    if (last)
        bytes = int32_t(double(g_time.src_duration - int64_t(n) * scale) / double(scale) * full);
    if (flush)
        bytes = 0;
    const std::vector<int16_t>* block = qt_acompress_input().buffer;
    // The block holds what the audio chain delivered for this second; never read past it.
    if (block && bytes > int32_t(block->size() * 2))
        bytes = int32_t(block->size() * 2) & ~(2 * channels - 1);
    int32_t more = 0;
    if (!AVI_acompress_compress(0, block ? block->data() : nullptr, n, block ? bytes : 0, &more))
        return -1;
    const int16_t result = media_aud_out_wr();
    // After the last second the compressor may still hold output, so one more call is made with no
    // input. That call has flush set, which stops it from calling itself again.
    if (result == 0 && more && last && !flush)
        return avi_acompress_1sec(true);
    return result;
}

int16_t avi_audio_out_write()
{
    if (!AVI_acompress_out_write(0))
        return -1;
    g_time_stats.audio_bytes += AVI_acompress_out_write_size(0);
    return 0;
}

int16_t avi_acompress_close()
{
    const int16_t result = AVI_acompress_close(0) ? 0 : -1;
    // ASF output reads the sound back from this file when the job ends; the media layer's
    // temporary files go then.
    if (!current_is_asf())
        std::remove(g_avi_out.sound_path);
    return result;
}

int16_t avi_video_in_read_frame() { return 0; }

void avi_video_in_close() { AVI_read_close(nullptr); }

// Builds the final file from the given movies, either of which may be null. work_spec changes to
// the new file only after success, so on an error it still names the earlier work file.
int16_t avi_convert_finish(qt_movie audio_movie, qt_movie video_movie)
{
    g_process.pass_index = int16_t(g_process.pass_count - 1);
    process_update_pass_percent(1000, 0, true);
    tb_fsspec target = g_media_out.work_spec;
    std::memcpy(target.name, g_media_out.final_name, sizeof target.name);
    // The name must be made unique before conversion starts, since the converter is given this
    // target.
    if (int16_t error = media_unique_out_name(&target, 4))
        return error;
    time_phase_begin(5);
    g_avi_out.converting = true;
    avi_convert_set_progress(process_update_pass_percent);
    const int16_t error = avi_convert_movie(audio_movie, video_movie, &target,
                                            int16_t(g_settings_process.output_avi_interleave_type), false);
    time_phase_begin(10);
    g_avi_out.converting = false;
    if (error)
        return error;
    process_update_pass_percent(1000, 1000, true);
    g_media_out.work_spec = target;
    return 0;
}

// Closes the streams' files, then decides whether the library's output is already the result. In
// each track setting bit 0 asks for a copy from the source and bit 1 for processing. A copied
// track needs a conversion pass; with none, an AVI is simply renamed and an ASF job's files stay
// where they are.
int16_t avi_media_out_finish()
{
    if (!engine_source().present || !engine_source().present())
        return -1;
    for (int16_t n = 0; n < 5; ++n)
        if (media_stream_enabled(1, n) && !AVI_media_out_finish(n))
            break;
    engine_show_status(1924);
    const settings_record& job = g_settings_process;
    const bool audio_candidate = job_option(2, 14) && engine_source().has_audio && engine_source().has_audio();
    const bool video_wanted = current_is_asf() ? any_wm_stream_on() : job_option(2, 12);
    const bool video_candidate = video_wanted && engine_source().has_video && engine_source().has_video();
    const bool audio_copy = job.tracks_audio_tracks_action & 1;
    const bool video_copy = job.tracks_video_tracks_action & 1;
    bool needed = (audio_candidate && audio_copy) || (video_candidate && video_copy);
    if (current_is_asf() && audio_copy && video_copy)
        needed = false;
    if (!needed) {
        // The library's file is the output: it moves to its final name.
        if (!current_is_asf())
            media_cl_rename();
        return 0;
    }
    const bool processed = (audio_candidate && (job.tracks_audio_tracks_action & 2)) ||
                           (video_candidate && (job.tracks_video_tracks_action & 2));
    qt_movie work = nullptr;
    // A local copy is needed because avi_convert_finish points g_media_out.work_spec at the new
    // file, while the deletion below must still hit the old one.
    tb_fsspec work_spec = g_media_out.work_spec;
    // The work file is opened only if it holds a processed track. When the tracks are copied
    // without processing, nothing in it is wanted and it is deleted at once.
    if (processed) {
        if (int16_t error = qt_media_open_movie(&work_spec, &work, false))
            return error;
    } else {
        tb_delete(&work_spec);
    }
    int16_t result = -1;
    if (audio_candidate || video_candidate) {
        qt_movie source = qt_input_state.movie;
        // Copying wins over processing for a track. With audio action 1 and video action 2, sound
        // comes from the source movie and video from the work file; a track that isn't wanted is
        // passed as null.
        qt_movie audio = audio_candidate ? (audio_copy ? source : work) : nullptr;
        qt_movie video = video_candidate ? (video_copy ? source : work) : nullptr;
        result = avi_convert_finish(audio, video);
    }
    // The movie is disposed of before its file is deleted, and only after conversion, which reads
    // from it. Both happen even if conversion failed.
    if (work) {
        qt_dispose_movie(work);
        tb_delete(&work_spec);
    }
    return result;
}
