// The state of one QuickTime-to-ASF transcode: the sound stream held whole in memory, one
// record per video stream read sample by sample, and what the packetizer carries from one
// packet to the next. One transcode runs at a time.
#pragma once

#include "platform/quicktime/qt_movie.h"
#include "platform/support/support_avi.h"

#include <cstdint>
#include <vector>

// Fixed cost of a payload in the packet-room arithmetic (the packet's own fields included).
inline constexpr uint32_t q2a_payload_overhead = 24;

struct q2a_index_entry {
    uint32_t packet_number = 0;
    uint8_t packet_count = 0;
};

struct q2a_audio_stream {
    uint16_t stream_number = 1;
    uint32_t bit_rate = 0;
    uint32_t bytes_written = 0;
    AVI_wave_format wave;
    uint32_t format_identifier = 0;
    uint32_t audio_payload_bytes = 0;
    double payload_duration = 0.0;
    uint32_t extras[4] = {};
    uint32_t media_object_number = 1;
    double next_payload_time = 0.0;
    uint32_t block_align = 0;
    std::vector<uint8_t> sound;
    uint32_t read_offset = 0;
};

struct q2a_video_stream {
    uint16_t stream_number = 0;
    qt_media media = nullptr;
    uint32_t bytes_written = 0;
    int32_t sample_number = 1;
    bool key_frame = false;
    double presentation_time = 0.0;
    double last_key_frame_time = -1.0;
    int32_t media_time = 0;
    int32_t time_scale = 0;
    bool has_frame = false;
    std::vector<uint8_t> frame;
    uint32_t frame_offset = 0;
    uint32_t frame_size = 0;
    uint32_t data_size = 0;
    int32_t sample_count = 0;
    std::vector<q2a_index_entry> index;
};

struct q2a_state {
    uint8_t error_correction[2] = {0, 0};
    int32_t preroll = 0;
    int32_t send_end_time = 0;
    int16_t audio_count = 0;
    q2a_audio_stream audio;
    int16_t video_count = 0;
    std::vector<q2a_video_stream> video;
    // Packetizer: send time of the packet being built, the video stream whose frame runs on
    // into the next packet (-1: none), and frames finished in this packet, kept until the
    // packet that borrows their bytes is written.
    double packet_time = 0.0;
    int16_t carried = -1;
    std::vector<std::vector<uint8_t>> finished_frames;
};

q2a_state& q2a_current_state();
