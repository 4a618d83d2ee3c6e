// QuickTime video compression for a job: one compression sequence, key-frame and size
// decisions by data-rate mode, and the frame queue (one record per compressed frame) that
// the data-rate estimate, the graphs and the two-pass plan read.
#pragma once

#include "platform/quicktime/qt_compress.h"

#include <cstdint>
#include <deque>
#include <vector>

// Messages of the QuickTime output's compression: the compressor does not open, its sequence
// does not begin or end, the movie refuses the time scale.
inline constexpr int16_t qt_msg_codec_open = 2003;
inline constexpr int16_t qt_msg_sequence_begin = 2004;
inline constexpr int16_t qt_msg_sequence_end = 2005;
inline constexpr int16_t qt_msg_time_scale = 2243;

// One record of the frame queue.
struct qt_frame_record {
    int32_t size;
    float duration;  // seconds
    uint8_t key;
    int32_t planned;
    int32_t measured = 0;  // the analysis pass's size, which the plan does not change
};

// A frame whose sample a threaded compressor has not handed out yet, or has handed out but
// the writer has not written.
struct qt_late_frame {
    int32_t queue_index = 0;
    int32_t duration = 0;      // output time units, once the writer has reached the frame
    bool timed = false;        // the writer has reached it (its duration is known)
    bool budget_size = false;  // the queue counts it at the per-frame budget (a high-quality frame)
    bool has_sample = false;
    bool counted = false;      // its size is in the queue
    bool key = false;
    std::vector<uint8_t> sample;
};

struct qt_vcompress_rec {
    qt_image_sequence sequence = nullptr;
    // The 'SIZE' channel: open for the professional Sorenson compressor in modes 2 to 4; its
    // data is the last per-frame size target handed over (bit 31 a ceiling).
    bool size_source = false;
    uint32_t size_data = 0;
    std::vector<uint8_t> data_buffer;   // the last compressed frame
    std::vector<uint8_t> image_desc;
    tb_ostype codec_type = 0;
    tb_ostype codec_maker = 0;
    uint32_t spatial_quality = 512;
    uint32_t temporal_quality = 512;
    uint32_t frame_rate = 0;  // 16.16
    int32_t key_frame_rate = 0;
    int32_t data_rate = 0;
    float frame_seconds = 0;
    int32_t key_target = 0;
    int32_t delta_target = 0;
    int32_t frame_size = 0;
    int32_t plus_target = 0;
    int32_t frames_since_key = 1;
    int32_t frames_counted = 0;
    int32_t analysed_frames = 0;
    double analysis_quantiser = 0;  // the quantiser the analysis pass measured at (0: none)
    std::vector<qt_frame_record> queue;
    bool has_queue = false;
    int32_t queue_index = -1;
    int32_t surplus = 0;
    uint16_t flags = 0;
    bool codec_limits_rate = false;
    uint8_t similarity = 0;
    float key_weight = 1.0f;
    // The sample the output writer holds back.
    std::vector<uint8_t> pending_sample;
    int32_t pending_duration = 0;
    int32_t pending_size = 0;
    uint8_t pending_sync = 0;
    std::vector<uint8_t> pending_desc;
    bool first_frame_done = false;
    // The main sequence runs its compressor on several threads: a sample comes out up to
    // `sample_delay` frames after its picture (0: with it). Its frames, oldest first.
    int32_t sample_delay = 0;
    std::deque<qt_late_frame> late_frames;
};

extern qt_vcompress_rec g_qt_vcompress;

// Where the video path's output picture comes from: the 32-bit output buffer of the frame
// to compress (null: no buffer; set-up then does nothing).
void qt_vcompress_set_source(qt_gworld source);
// The frame's picture as YUV planes of the layout, read instead of the source buffer's pixels
// (the buffer still gives the size); null: the buffer's pixels.
void qt_vcompress_set_planes(const qt_yuv_planes* planes, qt_yuv_layout layout);

// Whether the output writer takes samples handed out frames after their pictures (the movie
// writer; the still files take each picture's sample at once). Read by set-up.
void qt_vcompress_set_late_samples(bool allowed);
// The compressor's threads for a picture: one for each `pixels per thread` of it (160,000 unless
// set; 0 sets that again), at least one and at most the processors the process may use.
int32_t qt_vcompress_threads_for(int32_t width, int32_t height, int32_t usable);
void qt_vcompress_set_pixels_per_thread(int64_t pixels);
// Waits for every sample the threaded compressor still holds and counts their sizes.
int16_t qt_vcompress_drain_late();

int16_t qt_vcompress_setup();
int16_t qt_vcompress_sequence_frame(int32_t* reported_size);
int16_t qt_vcompress_teardown();

void qt_init_global_vars();
void qt_set_compress_flags();
int16_t qt_set_SpatTempFrameKey_values();
int16_t qt_set_compressed_data_buffer();
int16_t qt_post_compress_update(int32_t* reported_size);
int16_t qt_vcompress_set_basic_defaults();
int16_t qt_vcompress_set_plus_defaults();
int16_t qt_vcompress_set_fixed_defaults();
int16_t qt_vcompress_set_super_defaults();
int16_t qt_vcompress_do_basic();
int16_t qt_vcompress_do_plus();
int16_t qt_vcompress_do_fixed();
int16_t qt_vcompress_do_super();
int16_t qt_vcompress_sequence_start(qt_image_sequence* seq, tb_ostype type, std::vector<uint8_t>* desc);
int16_t qt_vcompress_frame(qt_image_sequence seq);
// Compresses the frame's picture (its planes or its buffer) with a sequence; unreported.
int16_t qt_vcompress_compress_current(qt_image_sequence seq, bool force_key, std::vector<uint8_t>* data, bool* key);
int16_t qt_vcompress_sequence_finish(qt_image_sequence* seq);
int32_t qt_estimate_data_rate();
bool qt_hq_frame_now();
bool qt_vcodec_has_target_size(tb_ostype type, tb_ostype maker);
int16_t qt_vcodec_set_target_size(int32_t bytes);

int16_t qt_create_queue(int32_t records);
int16_t qt_update_queue(int32_t size, float duration, int16_t similarity);
int16_t qt_read_queue(int32_t* size, float* duration, uint8_t* key);
int16_t qt_grow_queue();
void qt_dispose_queue();
int32_t qt_queue_frame_size(int32_t index);
float qt_queue_frame_value(int32_t index);
uint8_t qt_queue_frame_flag(int32_t index);
int32_t qt_queue_frame_target(int32_t index);
int16_t qt_queue_set_frame_size(int32_t index, int32_t size);
int16_t qt_queue_set_frame_value(int32_t index, float duration);
int16_t qt_queue_set_frame_target(int32_t index, int32_t target);
int32_t qt_bytes_in_last_second();
