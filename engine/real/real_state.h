// The RealMedia output's module state, shared by the pass set-up and the feeding steps.
#pragma once

#include "platform/realmedia/rm_engine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class real_preview_sink;

struct real_module_state {
    bool available = false;
    rm_build_engine* engine = nullptr;
    bool owned = false;
    // Stream flags of the pass: audio, video, events, image map.
    bool audio = false, video = false, events = false, image_map = false;
    bool set_up = false;  // a pass is set up and not yet closed
    std::string output_path;
    uint32_t last_sent_ms = 0;
    std::string statistics_name = "videostreams.0.bitrate";
    std::unique_ptr<real_preview_sink> sink;
    // Feeding.
    std::vector<uint8_t> audio_buffer;
    int32_t audio_buffer_size = 0;
    int32_t audio_fill = 0;
    uint32_t audio_bytes_sent = 0;
    std::vector<uint8_t> frame_buffer;
    int32_t frame_width = 0, frame_height = 0;
    int32_t keyframe_countdown = 0;
};

extern real_module_state g_real;

// The job's VBR option and whether the pass is a two-pass job's analysis or final pass.
bool real_vbr_on();
bool real_analysis_pass();
bool real_two_pass_final();
