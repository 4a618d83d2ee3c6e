// The build engine of this build: RealVideo 2 or 1 and RealAudio 14.4 or AC-3 through
// libavcodec, written by libavformat's rm muxer. One target audience (the muxer writes no
// SureStream), no event or image-map pins (the muxer has no such streams).
#pragma once

#include "platform/realmedia/rm_engine.h"

#include <memory>

class rm_ffmpeg_engine final : public rm_build_engine {
public:
    rm_ffmpeg_engine();
    ~rm_ffmpeg_engine() override;
    rm_ffmpeg_engine(const rm_ffmpeg_engine&) = delete;
    rm_ffmpeg_engine& operator=(const rm_ffmpeg_engine&) = delete;

    // Whether FFmpeg has the muxer and at least one audio or video encoder of the list.
    static bool usable();

    int32_t audio_codec(int32_t index, rm_codec_info* out) override;
    int32_t video_codec(int32_t index, rm_codec_info* out) override;
    int32_t set_generated_by(const std::string& text) override;
    int32_t set_clip_properties(const rm_clip_properties& clip) override;
    int32_t pin_mime_type(int32_t index, std::string* mime) override;
    int32_t enable_mime_type(const char* mime, bool on) override;
    int32_t set_output_folder(const std::string& folder) override;
    int32_t set_multi_rate(bool on) override;
    rm_audience* audience(int32_t index) override;
    rm_target_settings* target_settings() override;
    int32_t apply_target_settings() override;
    int32_t set_audio_format(int32_t sample_rate, int32_t bits, int32_t channels) override;
    int32_t set_video_format(int32_t width, int32_t height, float max_fps) override;
    int32_t audio_buffer_size(int32_t* bytes) override;
    int32_t set_two_pass_mode(int32_t mode) override;
    int32_t prepare() override;
    int32_t encode_audio(const rm_sample& sample) override;
    int32_t encode_video(const rm_sample& sample) override;
    bool takes_planes() const override { return true; }
    int32_t encode_video_planes(const rm_planes& planes, uint32_t ms, uint32_t flags) override;
    int32_t after_frame() override;
    int32_t check_frame_time(uint32_t ms, bool* accepted) override;
    int32_t statistic(const std::string& name, int32_t* value) override;
    int32_t statistic_number(const std::string& name) override;
    int32_t register_preview(rm_preview_sink* sink, int32_t stream) override;
    int32_t unregister_preview(rm_preview_sink* sink) override;
    rm_event_sample* event_sample() override { return nullptr; }
    rm_image_map_sample* image_map_sample() override { return nullptr; }
    int32_t encode_event() override { return rm_no_interface; }
    int32_t encode_image_map() override { return rm_no_interface; }
    int32_t end_encoding() override;
    int32_t cancel_encoding() override;

    // The input pin's buffer: 8,192 bytes of 16-bit samples.
    static constexpr int32_t input_buffer_bytes = 8192;

private:
    struct pass;
    // The frame's slot, `fill` (which writes the pass's frame), then the encoder.
    template <typename Fill>
    int32_t send_picture(uint32_t ms, uint32_t flags, Fill fill);
    std::unique_ptr<pass> pass_;
    rm_clip_properties clip_;
    rm_audience audiences_[rm_audience_count];
    rm_target_settings target_;
    rm_target_settings applied_;
    bool audio_enabled_ = false;
    bool video_enabled_ = false;
    bool multi_rate_ = false;
    int32_t audio_rate_ = 0;
    int32_t audio_channels_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    float max_fps_ = 0.0f;
    int32_t two_pass_mode_ = 0;
    std::string stats_;  // the analysis pass's rate-control statistics
    rm_preview_sink* sink_ = nullptr;
};
