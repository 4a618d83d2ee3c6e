// QuickTime video compression sequences and the frame queue.
#include "engine/quicktime/qt_vcompress.h"
#include "engine/quicktime/qt_multi_seq.h"

#include "base/error_hook.h"
#include "engine/media_time.h"
#include "engine/quicktime/qt_codec_settings.h"
#include "engine/quicktime/qt_output.h"
#include "engine/quicktime/qt_optimize.h"
#include "engine/quicktime/qt_output_env.h"
#include "engine/quicktime/qt_overlay.h"
#include "engine/quicktime/qt_vcodec.h"
#include "events/event_timing.h"
#include "framework/kx_thread.h"
#include "settings/settings_option.h"

#include <algorithm>
#include <cmath>

// Compresses the frames of a QuickTime output and records the size, duration and key flag of each
// in a queue, from which the data rate is estimated and the two-pass mode is planned. The caller
// sets the source, calls the set-up, then the frame function for each output frame, then the
// teardown. A frame goes through the key-frame decision, the function of the data-rate mode, the
// compressor and the update that fills its queue record and moves the index on. Mode 4 runs this
// twice, analysis (pass kind 3) and final (kind 4), and the queue lives on between them. A result
// of -999 means the error has been reported already.
qt_vcompress_rec g_qt_vcompress;

namespace {

constexpr int16_t err_sequence_start = 2245;
constexpr int16_t err_sequence_frame = 2248;
constexpr int16_t err_overlay_start = 2246;
constexpr int16_t err_overlay_frame = 2247;

// Borrowed: nothing here releases it. Without it the set-up does nothing and a frame call answers
// -1.
qt_gworld g_source = nullptr;
bool g_late_samples_allowed = false;
// A compressor thread costs a context of its own and a hand-over each picture; a thread for
// fewer pixels than this brings no picture out sooner than the chain before it makes the next
// (a 320 x 240 Photo-JPEG job took a tenth more processor time on six threads than on one, in
// the same wall time; 1280 x 720 was 7 % faster on six).
constexpr int64_t k_default_pixels_per_thread = 160000;
int64_t g_pixels_per_thread = k_default_pixels_per_thread;
// The frame's picture as planes (data[0] null: the picture is g_source's pixels).
qt_yuv_planes g_planes;
// Means something only while `g_planes.data[0]` is set.
qt_yuv_layout g_planes_layout = qt_yuv_420;

settings_record& video_job() { return g_settings_process; }

// Read from the job at each call, so a mode that `qt_init_global_vars` lowers to 1 holds for the
// rest of the pass.
int16_t mode() { return video_job().video_encode_quicktime_data_rate_mode; }

bool was_stopped()
{
    // Without the hook the job counts as not stopped.
    const auto& f = qt_output_environment().was_stopped;
    return f && f();
}

// Frames per second of the setting. A rate of 0 (or below) would divide by zero everywhere
// it is used: the source's own rate stands in, else 30.
double frames_per_second()
{
    // The setting is in ten-thousandths: 299700 is 29.97 frames a second.
    double fps = video_job().video_encode_frame_rate_value / 10000.0;
    if (fps > 0) return fps;
    if (g_time.video_scale > 0 && g_time.frame_duration > 0) return double(g_time.video_scale) / g_time.frame_duration;
    return 30.0;
}

// One frame's duration in seconds.
double frame_duration_seconds()
{
    // With long frames on, a frame lasts as long as the source's own; otherwise it lasts the
    // period of the set rate.
    if (video_job().video_encode_frame_rate_long_frames && g_time.video_scale > 0) {
        return double(g_time.frame_duration) / g_time.video_scale;
    }
    return g_qt_vcompress.frame_seconds;
}

// Bytes a frame may take at the set rate: 150000 bytes a second at 15 frames a second give 10000.
int32_t per_frame_budget() { return int32_t(g_qt_vcompress.data_rate / frames_per_second()); }

}  // namespace

void qt_vcompress_set_source(qt_gworld source)
{
    g_source = source;
    // A new source drops the planes of the old one, so `qt_vcompress_set_planes` has to come after
    // this call.
    g_planes = qt_yuv_planes{};
}

void qt_vcompress_set_late_samples(bool allowed)
{
    g_late_samples_allowed = allowed;
}

void qt_vcompress_set_pixels_per_thread(int64_t pixels)
{
    g_pixels_per_thread = pixels > 0 ? pixels : k_default_pixels_per_thread;
}

int32_t qt_vcompress_threads_for(int32_t width, int32_t height, int32_t usable)
{
    // Computed in 64 bits, with a negative side counted as 0, so large sizes cannot overflow the
    // product.
    const int64_t pixels = std::max<int64_t>(0, int64_t(width)) * std::max<int64_t>(0, int64_t(height));
    // Rounds up: 1280 x 720 is 921600 pixels, 5.76 shares of 160000, so 6 threads; 320 x 240 gives
    // 1. The usable processors then cap the number, but never below 1.
    const int64_t wanted = std::max<int64_t>(1, (pixels + g_pixels_per_thread - 1) / g_pixels_per_thread);
    return int32_t(std::clamp<int64_t>(wanted, 1, std::max<int32_t>(1, usable)));
}

void qt_vcompress_set_planes(const qt_yuv_planes* planes, qt_yuv_layout layout)
{
    // Null planes send the compressor back to the pixels of `g_source`.
    g_planes = planes ? *planes : qt_yuv_planes{};
    g_planes_layout = layout;
}

void qt_init_global_vars()
{
    if (!g_source) return;
    qt_vcompress_rec& v = g_qt_vcompress;
    settings_record& s = video_job();
    v.codec_type = s.video_encode_quicktime_codec_type;
    v.codec_maker = s.video_encode_quicktime_codec_manufacturer;
    double fps = frames_per_second();
    // 16.16 fixed point: 15 frames a second is 983040.
    v.frame_rate = uint32_t(fps * 65536.0);
    v.data_rate = s.video_encode_data_rate_bytes_per_second;
    v.frame_seconds = float(1.0 / fps + 1.0e-7);
    // Only the editions that take per-frame size targets run the data-rate modes.
    if ((v.codec_type == tb_fourcc("SVQ1") && !qt_svq1_is_pro()) ||
        (v.codec_type == tb_fourcc("SVQ3") && !qt_svq3_is_pro()) ||
        (v.codec_type == tb_fourcc("MPG4") && !qt_mpg4_is_pro())) {
        s.video_encode_quicktime_data_rate_mode = 1;
    }
    // Type 1 sets a distance so long that few outputs reach it, 2 takes the setting's distance and
    // 3 makes each frame a key frame. Another type leaves the distance as it was.
    switch (s.video_encode_keyframes_type) {
    case 1: v.key_frame_rate = 9999; break;
    case 2: v.key_frame_rate = s.video_encode_keyframes_frequency; break;
    case 3: v.key_frame_rate = 1; break;
    default: break;
    }
    // Without this option the job runs in mode 1 with no data rate. It must follow the lines that
    // read the rate and precede those that depend on the mode.
    if (!settings_option_is_on(1, 5, 15)) {
        s.video_encode_quicktime_data_rate_mode = 1;
        v.data_rate = 0;
    }
    // Modes 3 and 4 steer by size, so they start from the middle of the 0 to 1024 quality scale
    // instead of the user's values.
    if (mode() == 3 || mode() == 4) {
        s.video_encode_quicktime_spatial_quality_value = 512;
        s.video_encode_quicktime_temporal_quality_value = 512;
    }
    v.spatial_quality = s.video_encode_quicktime_spatial_quality_value;
    v.temporal_quality = s.video_encode_quicktime_temporal_quality_value;
    // The order matters: a codec without temporal compression gets a distance of 1, and a distance
    // of 1 then clears the temporal quality, which the other functions read as "every frame is a
    // key frame".
    if (!qt_vcodec_does_temporal(v.codec_type, v.codec_maker)) v.key_frame_rate = 1;
    if (v.key_frame_rate == 1) v.temporal_quality = 0;
    // Only forgets the sequence. One still running must have been ended by the teardown before
    // this.
    v.sequence = nullptr;
    v.size_source = false;
    v.size_data = 0;
    v.data_buffer.clear();
    v.image_desc.clear();
    v.surplus = 0;
    v.frame_size = 0;
    v.pending_size = 0;
    v.pending_duration = 0;
    v.pending_sync = 0;
    v.first_frame_done = false;
    v.sample_delay = 0;
    v.late_frames.clear();
    v.codec_limits_rate = false;
    v.frames_since_key = 1;
    v.frames_counted = 0;
    // The final pass of mode 4 must keep the queue, because it holds the plan made from the
    // analysis. Other passes start with an empty one.
    if (mode() != 4 || qt_output_pass_kind() == 3) {
        v.queue.clear();
        v.has_queue = false;
        v.queue_index = -1;
        v.analysed_frames = 0;
        v.analysis_quantiser = 0;
    }
    v.key_weight = 1.0f;
    int32_t k = v.key_frame_rate;
    double per_frame = v.data_rate / fps;
    // Splits the rate so that a key frame may weigh `key_weight` times a delta frame while the
    // average stays on budget. At the weight of 1 set above, the divisor is about 1 and both
    // targets are about the plain budget, such as 10000 bytes. A distance of 0 or less skips the
    // split, which would divide by it.
    v.key_target = k > 0 ? int32_t(per_frame / ((1.0 - 1.0 / k) + v.key_weight / k)) : int32_t(per_frame);
    if (v.temporal_quality != 0) v.delta_target = int32_t(v.key_target / v.key_weight);
}

void qt_set_compress_flags()
{
    qt_vcompress_rec& v = g_qt_vcompress;
    // Bit 0x80 asks for a key frame. It is cleared for each frame here and set again below when
    // one is due.
    if (v.temporal_quality != 0) v.flags &= uint16_t(~0x80);
    bool hq_last = video_job().begin_end_video_high_quality_frames_last && qt_output_last_frame();
    // Asked for every frame: the answer moves the key-frame cursor on.
    const bool event_key = event_keyframe_due(g_time.out_pos, g_time.out_video_scale);
    // A key frame restarts the count to the next one.
    if (v.frames_since_key == v.key_frame_rate || v.temporal_quality == 0 || !v.first_frame_done || hq_last ||
        event_key) {
        v.flags |= 0x80;
        // The key frame itself counts as 1 and the update after each delta frame adds 1. With a
        // distance of 10, frame 10 therefore starts with a count of 10 and becomes the next key
        // frame.
        v.frames_since_key = 1;
    }
}

bool qt_hq_frame_now()
{
    const settings_record& s = video_job();
    // Type 1 raises the quality inside the main sequence. The JPEG type is handled by a separate
    // track, so nothing is raised for it here.
    if (s.begin_end_video_high_quality_frames_type != 1 || !settings_option_is_on(1, 9, 4)) return false;
    return (s.begin_end_video_high_quality_frames_first && g_qt_vcompress.queue_index == 0) ||
           (s.begin_end_video_high_quality_frames_last && qt_output_last_frame());
}

bool qt_vcodec_has_target_size(tb_ostype type, tb_ostype)
{
    // Tells by type only, whatever the edition; `qt_vcodec_set_target_size` checks the edition
    // itself and does nothing for one that takes no targets.
    return type == tb_fourcc("SVQ1") || type == tb_fourcc("SVQ3") || type == tb_fourcc("MPG4");
}

// The target reaches the compressor through the sequence's 'SIZE' channel; in "No Spikes" it
// is a ceiling (bit 31).
int16_t qt_vcodec_set_target_size(int32_t bytes)
{
    qt_vcompress_rec& v = g_qt_vcompress;
    const bool takes = (v.codec_type == tb_fourcc("SVQ1") && qt_svq1_is_pro()) ||
                       (v.codec_type == tb_fourcc("SVQ3") && qt_svq3_is_pro()) ||
                       (v.codec_type == tb_fourcc("MPG4") && qt_mpg4_is_pro());
    if (!takes) return 0;
    // Bit 31 is kept for the ceiling mark, so the size has 31 bits and a negative one becomes 0.
    // In mode 2 a target of 10000, 0x2710, is sent as 0x80002710.
    uint32_t value = uint32_t(std::max(bytes, 0)) & 0x7FFFFFFFu;
    if (mode() == 2) value |= 0x80000000u;
    // Until the size channel is on nothing is sent, and the result is 0 all the same.
    if (v.size_source) {
        v.size_data = value;
        qt_set_sequence_size_target(v.sequence, value);
    }
    return 0;
}

int16_t qt_set_compressed_data_buffer()
{
    qt_rect b = qt_gworld_bounds(g_source);
    int64_t size = qt_max_compression_size(g_qt_vcompress.codec_type, qt_rect_width(b), qt_rect_height(b),
                                           video_job().video_encode_depth_value);
    try {
        // Reserves room for the largest frame the codec can give; the buffer's length stays as it
        // is.
        g_qt_vcompress.data_buffer.reserve(size_t(size));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

int16_t qt_vcompress_sequence_start(qt_image_sequence* seq, tb_ostype type, std::vector<uint8_t>* desc)
{
    qt_rect b = qt_gworld_bounds(g_source);
    const qt_color_table* table = qt_gworld_color_table(g_source);
    int16_t rc = qt_compress_sequence_begin(seq, type, qt_rect_width(b), qt_rect_height(b),
                                            video_job().video_encode_depth_value, int32_t(g_qt_vcompress.spatial_quality),
                                            int32_t(g_qt_vcompress.temporal_quality),
                                            g_qt_vcompress.key_frame_rate, table);
    if (rc != 0) {
        // Reported here with its own message, so -999 goes back and the set-up does not report it
        // again.
        error_report(rc, qt_msg_sequence_begin);
        return -999;
    }
    *desc = qt_sequence_image_description(*seq);
    // The compressor's own settings kept in the job (the Sorenson record).
    const tb_handle kept = video_job().handles[settings_h_video_codec];
    if (type == tb_fourcc("SVQ1") && settings_option_is_on(1, 5, 16) && kept && *kept)
        qt_svq_settings_apply(*seq, reinterpret_cast<const uint8_t*>(*kept), tb_get_handle_size(kept));
    return 0;
}

int16_t qt_set_SpatTempFrameKey_values()
{
    qt_vcompress_rec& v = g_qt_vcompress;
    // Needs a running sequence, which is why `start_sequence` calls it after the sequence has
    // begun.
    if (!v.sequence) return -1;
    int16_t rc = qt_set_sequence_quality(v.sequence, int32_t(v.spatial_quality), int32_t(v.temporal_quality));
    if (rc) return rc;
    // The compressors here do not constrain their data rate themselves.
    v.codec_limits_rate = qt_vcodec_rate_constrains(v.codec_type, v.codec_maker);
    return 0;
}

namespace {

// Runs the compressor on several threads, as many as the picture's size is worth and the
// process may use, where its samples are then the same bytes (the JPEG compressors). Only for
// a writer that takes late samples, and not in the two-pass mode, whose plan reads each
// frame's size as it is made.
int16_t start_threads()
{
    qt_vcompress_rec& v = g_qt_vcompress;
    v.sample_delay = 0;
    // Mode 4 is left out along with writers that cannot wait for samples.
    if (!g_late_samples_allowed || mode() < 1 || mode() > 3) return 0;
    const qt_rect b = qt_gworld_bounds(g_source);
    const int32_t threads =
        qt_vcompress_threads_for(qt_rect_width(b), qt_rect_height(b), kx_thread::get_usable_processor_count());
    if (threads < 2) return 0;
    int32_t delay = 0;
    // A codec that refuses threads is no error: the delay stays 0 and samples come out with their
    // own frames.
    if (qt_compress_sequence_set_threads(v.sequence, threads, &delay) != 0) return 0;  // stays on one thread
    // A delay above 0 is what switches the frame function, the update and the teardown to the
    // late-sample path.
    v.sample_delay = delay;
    return 0;
}

int16_t start_sequence()
{
    qt_vcompress_rec& v = g_qt_vcompress;
    // The buffer comes first, so a shortage of memory shows before a sequence exists. Threads,
    // quality and codec options follow the sequence start, because they act on the running
    // sequence.
    if (int16_t rc = qt_set_compressed_data_buffer()) return rc;
    if (v.temporal_quality != 0) v.flags = settings_option_is_on(1, 5, 14) ? 4 : 0x40;
    if (int16_t rc = qt_vcompress_sequence_start(&v.sequence, v.codec_type, &v.image_desc)) return rc;
    if (int16_t rc = start_threads()) return rc;
    if (int16_t rc = qt_set_SpatTempFrameKey_values()) return rc;
    if (int16_t rc = qt_vcomp_cust_codecs()) return rc;
    // A queue is already there in the final pass of mode 4. Creating one would wipe the plan.
    if (!v.has_queue) return qt_create_queue(0);
    return 0;
}

}  // namespace

// The four modes start alike; they part in the `qt_vcompress_do_` functions, which choose quality
// or target for each frame.
int16_t qt_vcompress_set_basic_defaults() { return start_sequence(); }
int16_t qt_vcompress_set_plus_defaults() { return start_sequence(); }
int16_t qt_vcompress_set_fixed_defaults() { return start_sequence(); }
int16_t qt_vcompress_set_super_defaults() { return start_sequence(); }

int16_t qt_vcompress_setup()
{
    if (!g_source) return 0;
    // Must run first: the codec opened below, the mode in the switch and the queue state all come
    // from it.
    qt_init_global_vars();
    if (qt_overlay_is_active()) {
        if (int16_t rc = qt_overlay_out_create()) return rc;
    }
    if (qt_vcodec_open(tb_fourcc("imco"), g_qt_vcompress.codec_type, g_qt_vcompress.codec_maker) != 0) {
        qt_report_codec_refusal(qt_err_no_codec, qt_msg_codec_open, tb_fourcc("imco"), g_qt_vcompress.codec_type);
        return -999;
    }
    int16_t rc = -1;
    switch (mode()) {
    case 1: rc = qt_vcompress_set_basic_defaults(); break;
    case 2: rc = qt_vcompress_set_plus_defaults(); break;
    case 3: rc = qt_vcompress_set_fixed_defaults(); break;
    case 4: rc = qt_vcompress_set_super_defaults(); break;
    default: return -1;
    }
    if (rc != 0) {
        // Reports only what a deeper call has not; -999 marks an error already shown.
        if (rc != -999) error_report(rc, err_sequence_start);
        return -999;
    }
    if (qt_overlay_is_active()) {
        if (int16_t overlay = qt_overlay_compress_start()) {
            if (overlay != -999) error_report(overlay, err_overlay_start);
            return -999;
        }
    }
    if (qt_multi_seq_active()) {
        // Old extra sequences are cleared in each mode, but new ones start in mode 1 only.
        qt_multi_seq_clear();
        if (mode() == 1) return qt_multi_seq_start();
    }
    return 0;
}

int16_t qt_vcompress_compress_current(qt_image_sequence seq, bool force_key, std::vector<uint8_t>* data, bool* key)
{
    // The planes win when they are set; otherwise the picture's pixels are compressed.
    return g_planes.data[0] ? qt_compress_sequence_planes(seq, g_planes, g_planes_layout, force_key, data, key)
                            : qt_compress_sequence_frame(seq, g_source, force_key, data, key);
}

namespace {

// A sample the threaded compressor handed out: it belongs to the oldest frame still waiting.
int16_t take_late_sample(const std::vector<uint8_t>& data, bool key)
{
    // Records are in frame order and samples come out in that order, so the first record without a
    // sample is the owner. A sample with no record waiting is reported as an error.
    for (qt_late_frame& f : g_qt_vcompress.late_frames) {
        if (f.has_sample) continue;
        f.sample = data;
        f.key = key;
        f.has_sample = true;
        return 0;
    }
    error_report(qt_err_codec, err_sequence_frame);
    return -999;
}

// The sizes of the late samples come into the queue (and the size reported for this frame)
// when they come out; a high-quality frame and the first frame of the basic mode count at no
// more than the budget, as when the sample comes with its frame.
int32_t count_late_samples()
{
    qt_vcompress_rec& v = g_qt_vcompress;
    const int32_t budget = per_frame_budget();
    int32_t reported = 0;
    for (qt_late_frame& f : v.late_frames) {
        if (!f.has_sample || f.counted) continue;
        const int32_t size = int32_t(f.sample.size());
        // With a budget of 10000 a first frame of 25000 is reported as 10000. The queue also gets
        // 10000 in mode 1, but the true 25000 in modes 2 and 3.
        const int32_t first_capped = f.queue_index == 0 && size > budget ? budget : size;
        reported += first_capped;
        if (v.has_queue)
            qt_queue_set_frame_size(f.queue_index, f.budget_size ? budget : mode() == 1 ? first_capped : size);
        // Marks the sample as counted, since the record may still be in the list at the next call
        // and would be added twice.
        f.counted = true;
    }
    return reported;
}

}  // namespace

int16_t qt_vcompress_drain_late()
{
    qt_vcompress_rec& v = g_qt_vcompress;
    // Nothing waits when the compressor runs on one thread, and a drain needs the sequence still
    // open.
    if (v.sample_delay == 0 || !v.sequence) return 0;
    for (;;) {
        bool key = false;
        bool done = false;
        if (int16_t rc = qt_compress_sequence_drain(v.sequence, &v.data_buffer, &key, &done)) {
            error_report(rc, err_sequence_frame);
            return -999;
        }
        // Tested before the buffer is taken: the call that says "done" brings no sample.
        if (done) break;
        if (int16_t rc = take_late_sample(v.data_buffer, key)) return rc;
    }
    // The sizes go into the queue here; the sum is not needed by this caller's caller, which
    // counts for itself.
    count_late_samples();
    return 0;
}

int16_t qt_vcompress_frame(qt_image_sequence seq)
{
    qt_vcompress_rec& v = g_qt_vcompress;
    bool key = false;
    const bool force_key = (v.flags & 0x80) != 0;
    // Only the main sequence runs threaded; another sequence passed in gets its sample at once.
    const bool late = v.sample_delay > 0 && seq == v.sequence;
    if (late) {
        // Added before the compressor is called, so that even a sample coming out in this call
        // finds a record.
        v.late_frames.emplace_back();
        v.late_frames.back().queue_index = v.queue_index;
    }
    int16_t rc = qt_vcompress_compress_current(seq, force_key, &v.data_buffer, &key);
    if (rc != 0) {
        error_report(rc, err_sequence_frame);
        return -999;
    }
    if (late) {
        // The sample that came out (if any) is an earlier frame's; this frame's size is
        // counted when its own comes out. The threaded compressors make key frames only.
        if (!v.data_buffer.empty())
            if (int16_t taken = take_late_sample(v.data_buffer, key)) return taken;
        // The size is not known yet; `count_late_samples` enters it later.
        v.frame_size = 0;
        v.similarity = force_key ? 0 : 1;
        return 0;
    }
    v.frame_size = int32_t(v.data_buffer.size());
    // Similarity 0 means a key frame. It comes from the compressor's answer, which can be a key
    // frame that was not asked for.
    v.similarity = key ? 0 : 1;
    return 0;
}

namespace {

// Compresses with the spatial quality raised for a high-quality frame.
int16_t compress_maybe_raised()
{
    qt_vcompress_rec& v = g_qt_vcompress;
    bool raised = qt_hq_frame_now();
    uint32_t saved = v.spatial_quality;
    if (raised) {
        // A quarter of the scale more, up to its top: 512 becomes 768, 900 becomes 1024.
        v.spatial_quality = std::min<uint32_t>(1024, v.spatial_quality + 256);
        qt_set_sequence_quality(v.sequence, int32_t(v.spatial_quality), int32_t(v.temporal_quality));
    }
    int16_t rc = qt_vcompress_frame(v.sequence);
    // Put back even when the frame failed, so that the raise never reaches the next frame.
    if (raised) {
        v.spatial_quality = saved;
        qt_set_sequence_quality(v.sequence, int32_t(v.spatial_quality), int32_t(v.temporal_quality));
    }
    return rc;
}

}  // namespace

int16_t qt_vcompress_do_basic() { return compress_maybe_raised(); }

int16_t qt_vcompress_do_plus()
{
    qt_vcompress_rec& v = g_qt_vcompress;
    if (qt_vcodec_has_target_size(v.codec_type, v.codec_maker)) {
        // At least 1, so a very low rate still sends a target other than 0.
        v.plus_target = std::max(1, per_frame_budget());
        qt_vcodec_set_target_size(v.plus_target);
    }
    return compress_maybe_raised();
}

int16_t qt_vcompress_do_fixed()
{
    qt_vcompress_rec& v = g_qt_vcompress;
    bool has_target = qt_vcodec_has_target_size(v.codec_type, v.codec_maker);
    int32_t target = v.delta_target;
    // The key-frame decision has been made before this, so the flag tells which of the two targets
    // applies.
    if (v.flags & 0x80) {
        if (qt_hq_frame_now() && has_target) v.key_target = int32_t(v.key_target * 1.25);
        target = v.key_target;
    }
    if (has_target) qt_vcodec_set_target_size(target);
    return qt_vcompress_frame(v.sequence);
}

int16_t qt_vcompress_do_super()
{
    qt_vcompress_rec& v = g_qt_vcompress;
    if (qt_output_pass_kind() == 3) {
        // The size-target compressors measure every frame at one fixed quality: the plan
        // scales those sizes.
        if (qt_vcodec_has_target_size(v.codec_type, v.codec_maker))
            qt_set_sequence_quality(v.sequence, 358, int32_t(v.temporal_quality));
        int16_t rc = qt_vcompress_frame(v.sequence);
        if (rc == 0 && v.has_queue) {
            qt_update_queue(v.frame_size, float(frame_duration_seconds()), v.similarity);
            // Kept apart from `size`, which the plan and then the final pass overwrite.
            if (size_t(v.queue_index) < v.queue.size()) v.queue[size_t(v.queue_index)].measured = v.frame_size;
            // One value for the whole analysis: each frame replaces the one before.
            v.analysis_quantiser = qt_sequence_last_quantiser(v.sequence);
        }
        return rc;
    }
    if (qt_output_pass_kind() != 4) return 0;
    int32_t plan = 0;
    uint8_t key = 0;
    // In the final pass the record's size holds the planned size until this frame has been
    // compressed.
    qt_read_queue(&plan, nullptr, &key);
    int32_t target = plan;
    if (v.surplus != 0) {
        // Pays back what earlier frames overspent, but at most a tenth of the plan at once. With a
        // plan of 10000, a surplus of 3000 gives 9000, not 7000, and a surplus of -500 gives
        // 10500.
        target = std::clamp(plan - v.surplus, int32_t(0.9 * plan), int32_t(1.1 * plan));
    }
    // The plan decides the key frames here and overrides the flag set for this frame earlier.
    if (key) {
        v.flags |= 0x80;
    } else {
        v.flags &= uint16_t(~0x80);
    }
    if (qt_vcodec_has_target_size(v.codec_type, v.codec_maker)) {
        // The frame's own size in the analysis tells its quantiser best: the plan scaled it.
        const int32_t measured = v.queue_index >= 0 && size_t(v.queue_index) < v.queue.size()
                                     ? v.queue[size_t(v.queue_index)].measured
                                     : 0;
        // Sent before the target, and only when the size channel is on and the analysis has
        // measured this frame.
        if (v.size_source && measured > 0)
            qt_set_sequence_size_measure(v.sequence, uint32_t(measured), v.analysis_quantiser);
        qt_vcodec_set_target_size(target);
    }
    return qt_vcompress_frame(v.sequence);
}

namespace {

int16_t super_post_compress()
{
    qt_vcompress_rec& v = g_qt_vcompress;
    if (qt_output_pass_kind() == 3) {
        ++v.analysed_frames;
        return 0;
    }
    if (qt_output_pass_kind() != 4) return -1;
    int32_t plan = 0;
    // The plan has to be read before the next line puts the real size in the same field.
    qt_read_queue(&plan, nullptr, nullptr);
    qt_queue_set_frame_size(v.queue_index, v.frame_size);
    // In mode 4 this is a running total of bytes over the plan, negative when frames came out
    // smaller.
    v.surplus += v.frame_size - plan;
    // The -1 values keep the size and duration; just the key flag follows what the compressor
    // really made.
    qt_update_queue(-1, -1.0f, v.similarity);
    return 0;
}

}  // namespace

int16_t qt_post_compress_update(int32_t* reported_size)
{
    qt_vcompress_rec& v = g_qt_vcompress;
    double d = frame_duration_seconds();
    int32_t budget = per_frame_budget();
    const bool late = v.sample_delay > 0;
    int32_t late_reported = 0;
    if (late && !v.late_frames.empty()) {
        // This frame's record takes its duration and key flag now, its size when it comes out.
        if (v.has_queue) qt_update_queue(-1, float(d), v.similarity);
        // Remembered now, because the question is about the current frame and the sample may come
        // out several frames later.
        v.late_frames.back().budget_size = qt_hq_frame_now();
        // The last frame waits for all outstanding samples, so their sizes are in the queue before
        // the final estimate.
        if (qt_output_last_frame())
            if (int16_t rc = qt_vcompress_drain_late()) return rc;
        late_reported = count_late_samples();
        v.surplus = qt_estimate_data_rate() - v.data_rate;
    } else if (mode() >= 1 && mode() <= 3) {
        if (v.has_queue) {
            int32_t s = v.frame_size;
            // A large first frame would dominate the early estimates, so basic mode enters it at
            // the budget at most.
            if (mode() == 1 && v.queue_index == 0 && v.frame_size > budget) s = budget;
            qt_update_queue(s, float(d), v.similarity);
            if (qt_hq_frame_now()) qt_queue_set_frame_size(v.queue_index, budget);
        }
        // In modes 1 to 3 this is a rate, estimated bytes a second above the wanted ones, unlike
        // the byte total of mode 4.
        v.surplus = qt_estimate_data_rate() - v.data_rate;
    } else if (int16_t rc = super_post_compress()) {
        return rc;
    }
    *reported_size = late ? late_reported : v.queue_index == 0 && v.frame_size > budget ? budget : v.frame_size;
    if (v.has_queue && g_time.out_video_scale > 0 && v.queue_index >= 0 && v.queue_index < int32_t(v.queue.size())) {
        qt_frame_record& r = v.queue[size_t(v.queue_index)];
        // Whole units of the output scale, at least one: 1/15 s at a scale of 600 is 40.
        const int32_t units = std::max(1, int32_t(std::lround(r.duration * g_time.out_video_scale)));
        const int32_t to_end = frame_duration_to_end(g_time.out_pos, units, g_time.out_total);
        // If only 25 of 40 units are left, the record takes 25/600 s, and so does the output
        // duration below, which keeps the queue and the movie's timing in step.
        if (to_end != units) r.duration = float(to_end) / float(g_time.out_video_scale);
        d = r.duration;
    }
    // Rounded: a float second of 1/15 times 600 may fall just short of 40.
    g_time.out_frame_duration = std::max(1, int32_t(std::lround(g_time.out_video_scale * d)));
    // Moved on last: the code above, and the functions it calls, take `queue_index` to be the
    // frame just compressed.
    ++v.queue_index;
    ++v.frames_counted;
    v.frames_since_key = v.similarity != 0 ? v.frames_since_key + 1 : 1;
    return 0;
}

int16_t qt_vcompress_sequence_frame(int32_t* reported_size)
{
    *reported_size = 0;
    if (!g_source || !g_qt_vcompress.sequence) return -1;
    // Comes before the mode's function, which reads the key flag.
    qt_set_compress_flags();
    int16_t rc = 0;
    switch (mode()) {
    case 1: rc = qt_vcompress_do_basic(); break;
    case 2: rc = qt_vcompress_do_plus(); break;
    case 3: rc = qt_vcompress_do_fixed(); break;
    case 4: rc = qt_vcompress_do_super(); break;
    default: rc = -1; break;
    }
    if (rc) return rc;
    // The extra sequences see the frame the main one has just compressed.
    if (qt_multi_seq_active()) {
        if (int16_t extra = qt_multi_seq_frame()) return extra;
    }
    if (int16_t post = qt_post_compress_update(reported_size)) return post;
    // Set only after success, so a failed first frame leaves the next one to be a key frame.
    g_qt_vcompress.first_frame_done = true;
    if (qt_output_pass_kind() == 4 && qt_overlay_is_active()) {
        if (int16_t overlay = qt_overlay_compress_frame()) {
            error_report(overlay, err_overlay_frame);
            return -999;
        }
    }
    return 0;
}

int16_t qt_vcompress_sequence_finish(qt_image_sequence* seq)
{
    // Takes the address of the caller's sequence so that it can be nulled, and a second teardown
    // does not end it again.
    qt_compress_sequence_end(*seq);
    *seq = nullptr;
    qt_vcodec_close();
    return 0;
}

int16_t qt_vcompress_teardown()
{
    qt_vcompress_rec& v = g_qt_vcompress;
    // Samples still in a threaded compressor are whole pictures of frames already counted: they
    // are written (a frame the writer has not reached is dropped with its sample).
    int16_t rc = qt_vcompress_drain_late();
    // Late samples have to be written after the drain and before the list is cleared, and the
    // flush must follow them. From here on the first error is kept while the remaining steps still
    // run, so everything gets closed.
    if (int16_t written = qt_video_out_write_late(); written != 0 && rc == 0) rc = written;
    v.late_frames.clear();
    if (int16_t flushed = qt_video_out_flush(); flushed != 0 && rc == 0) rc = flushed;
    v.size_source = false;
    v.size_data = 0;
    if (v.sequence) {
        if (int16_t e = qt_vcompress_sequence_finish(&v.sequence)) {
            error_report(e, qt_msg_sequence_end);
            rc = -999;
        }
    }
    // Closed whenever its sequence runs, even when the overlay picture has gone already.
    if (qt_overlay_is_active() || g_qt_overlay.sequence) {
        if (int16_t overlay = qt_overlay_compress_close(); overlay != 0 && rc == 0) rc = overlay;
    }
    if (qt_multi_seq_active()) {
        if (int16_t extra = qt_multi_seq_finish(); extra != 0 && rc == 0) rc = extra;
    }
    bool final_pass = qt_output_pass_kind() == 4;
    // The analysis pass's measured sizes become the final pass's plan.
    if (mode() == 4 && qt_output_pass_kind() == 3 && !was_stopped())
        if (int16_t e = qt_super_optimize_queue()) rc = e;
    // The one case that keeps the queue is an analysis pass of mode 4 that ran to its end.
    if (final_pass || mode() != 4 || was_stopped()) qt_dispose_queue();
    v.image_desc.clear();
    v.data_buffer.clear();
    v.pending_sample.clear();
    // After the final pass nothing may carry over to the next job. An analysis pass keeps the
    // record, with the quantiser the final pass needs.
    if (final_pass) v = qt_vcompress_rec{};
    return rc;
}

int32_t qt_estimate_data_rate()
{
    qt_vcompress_rec& v = g_qt_vcompress;
    if (!v.has_queue) return -1;
    double budget = 1.0;
    double sum = 0;
    int64_t key_sum = 0, delta_sum = 0, key_count = 0, delta_count = 0;
    // The walk goes back from the frame at `queue_index`, which the update has not moved on yet,
    // and is held to the last record.
    int32_t i = std::min<int32_t>(v.queue_index, int32_t(v.queue.size()) - 1);
    for (; i >= 0; --i) {
        const qt_frame_record& r = v.queue[size_t(i)];
        budget -= r.duration;
        if (budget >= 0) {
            sum += r.size;
        } else {
            // The oldest frame reaches beyond the second and counts only for the part inside it.
            // With frames of 0.4 s and 1000 bytes, two count whole and the third for half, giving
            // 2500.
            sum += r.duration > 0 ? r.size * ((r.duration + budget) / r.duration) : 0;
        }
        if (r.key) {
            key_sum += r.size;
            ++key_count;
        } else {
            delta_sum += r.size;
            ++delta_count;
        }
        if (budget < 0) break;
    }
    // A full second was covered, so the sum is the rate. Otherwise too little has been recorded
    // and the rate is projected from the frames so far.
    if (i >= 0 || budget < 0) return int32_t(sum);
    double fps = frames_per_second();
    // The share of key frames: a distance of 10 gives 0.1, and 1.0 means there are no delta
    // frames.
    double kf = v.key_frame_rate > 1 && v.temporal_quality != 0 ? 1.0 / v.key_frame_rate : 1.0;
    double estimate;
    if (v.queue_index == 0) {
        // One frame says too little, so the wanted rate is returned and the surplus comes out as
        // 0.
        estimate = v.data_rate;
    } else if (kf == 1.0 || delta_count == 0) {
        v.key_weight = 1.0f;
        estimate = (key_sum / v.key_weight * (1 - kf) + key_sum * kf) * fps;
    } else {
        // Mean sizes weighted by their share: deltas of 1000 and key frames of 4000 with a share
        // of 0.1 give 900 + 400, times 15 frames a second 19500.
        estimate = ((delta_sum / delta_count) * (1 - kf) + (key_count ? key_sum / key_count : 0) * kf) * fps;
    }
    if (v.codec_type == tb_fourcc("cvid")) {
        if (v.queue_index == 0) {
            estimate = v.data_rate;
        } else if (kf == 1.0 || delta_count == 0) {
            estimate = ((2 * key_sum / 3) * kf + (key_sum / 3) * (1 - kf)) * fps;
        } else {
            // For 'cvid' a key frame weighs 0.65 of its mean size, and this result replaces the
            // one above. The `max` avoids a division by zero while no key frame is in the queue.
            estimate = ((delta_sum / delta_count) * (1 - kf) + (0.65 * key_sum / std::max<int64_t>(key_count, 1)) * kf) * fps;
        }
    }
    return int32_t(estimate);
}

int16_t qt_create_queue(int32_t records)
{
    qt_vcompress_rec& v = g_qt_vcompress;
    int64_t n = records;
    if (n <= 0) {
        // Enough records for the video's length plus five: 10 s at 15 frames a second give 155.
        // Without a usable time scale one record is made and the queue grows as frames arrive.
        n = g_time.video_scale > 0 ? int64_t((g_time.video_duration / g_time.video_scale) * frames_per_second() + 5) : 1;
    }
    try {
        v.queue.assign(size_t(std::max<int64_t>(n, 1)), qt_frame_record{0, 0.0f, 0, 0});
    } catch (const std::bad_alloc&) {
        return -1;
    }
    v.has_queue = true;
    v.queue_index = 0;
    return 0;
}

int16_t qt_grow_queue()
{
    qt_vcompress_rec& v = g_qt_vcompress;
    // Ten seconds of frames at a time and at least one, so the loop in `qt_update_queue` always
    // makes progress.
    size_t more = size_t(std::max(1.0, frames_per_second() * 10));
    try {
        v.queue.resize(v.queue.size() + more, qt_frame_record{0, 0.0f, 0, 0});
    } catch (const std::bad_alloc&) {
        return -108;
    }
    return 0;
}

int16_t qt_update_queue(int32_t size, float duration, int16_t similarity)
{
    qt_vcompress_rec& v = g_qt_vcompress;
    if (!v.has_queue || v.queue_index < 0) return 0;
    // The estimate of the length can be short, so the queue grows until the index fits. Growing
    // moves the records: take references to them afterwards.
    while (size_t(v.queue_index) >= v.queue.size()) {
        if (int16_t rc = qt_grow_queue()) return rc;
    }
    qt_frame_record& r = v.queue[size_t(v.queue_index)];
    // For all three values -1 means "leave as it is", which lets callers fill a record in steps.
    if (size != -1) r.size = size;
    if (duration != -1.0f) r.duration = duration;
    if (similarity != -1) r.key = similarity == 0;
    return 0;
}

int16_t qt_read_queue(int32_t* size, float* duration, uint8_t* key)
{
    qt_vcompress_rec& v = g_qt_vcompress;
    // The outputs are untouched on failure, so callers set them beforehand. A pointer may be null
    // when its value is not wanted.
    if (!v.has_queue || v.queue_index < 0 || size_t(v.queue_index) >= v.queue.size()) return -1;
    const qt_frame_record& r = v.queue[size_t(v.queue_index)];
    if (size) *size = r.size;
    if (duration) *duration = r.duration;
    if (key) *key = r.key;
    return 0;
}

void qt_dispose_queue()
{
    g_qt_vcompress.queue.clear();
    // Clearing alone keeps the capacity; this asks for the memory back.
    g_qt_vcompress.queue.shrink_to_fit();
    // Makes the next `start_sequence` create a new queue.
    g_qt_vcompress.has_queue = false;
    g_qt_vcompress.frames_counted = 0;
}

namespace {

// The queue's record at an index, or null for an index outside the queue.
qt_frame_record* queue_record(int32_t i)
{
    // The pointer holds only until the queue is next grown, assigned or cleared.
    std::vector<qt_frame_record>& q = g_qt_vcompress.queue;
    return i >= 0 && size_t(i) < q.size() ? &q[size_t(i)] : nullptr;
}

}  // namespace

// Readers of an index outside the queue get 0; writers change nothing and answer -1.
int32_t qt_queue_frame_size(int32_t i) { return queue_record(i) ? queue_record(i)->size : 0; }
float qt_queue_frame_value(int32_t i) { return queue_record(i) ? queue_record(i)->duration : 0.0f; }
uint8_t qt_queue_frame_flag(int32_t i) { return queue_record(i) ? queue_record(i)->key : 0; }
int32_t qt_queue_frame_target(int32_t i) { return queue_record(i) ? queue_record(i)->planned : 0; }

int16_t qt_queue_set_frame_size(int32_t i, int32_t size)
{
    if (!queue_record(i)) return -1;
    queue_record(i)->size = size;
    return 0;
}

int16_t qt_queue_set_frame_value(int32_t i, float duration)
{
    if (!queue_record(i)) return -1;
    queue_record(i)->duration = duration;
    return 0;
}

int16_t qt_queue_set_frame_target(int32_t i, int32_t target)
{
    if (!queue_record(i)) return -1;
    queue_record(i)->planned = target;
    return 0;
}

int32_t qt_bytes_in_last_second()
{
    const qt_vcompress_rec& v = g_qt_vcompress;
    if (!v.has_queue || v.queue_index <= 0) return 0;
    int64_t bytes = 0;
    double seconds = 0;
    // Starts one before `queue_index`, which points past the last finished frame between frames.
    // The frame that crosses the second counts whole: frames of 0.4 s and 1000 bytes give 3000,
    // where `qt_estimate_data_rate` would say 2500.
    for (int32_t i = std::min<int32_t>(v.queue_index, int32_t(v.queue.size())) - 1; i >= 0 && seconds < 1.0; --i) {
        bytes += v.queue[size_t(i)].size;
        seconds += v.queue[size_t(i)].duration;
    }
    return int32_t(bytes);
}
