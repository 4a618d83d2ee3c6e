// A build engine that encodes nothing and records every call, for tests of the RealMedia
// output: its codecs, pins, buffer size and answers are set by the test.
#pragma once

#include "platform/realmedia/rm_engine.h"

#include <string>
#include <vector>

// Plays the engine and both of its sample objects in one class, so settings, samples, event
// actions and map areas land in a single calls list in the order they came. A test fills the
// answers first, runs the output against the object, then reads calls and the captured fields.
// Simple queries such as audio_codec, pin_mime_type and after_frame leave no line. Preparing or
// ending a pass clears nothing, so records of several passes pile up in one object.
class rm_fake_engine final : public rm_build_engine, public rm_event_sample, public rm_image_map_sample {
public:
    rm_fake_engine();

    // Set by the test.
    std::vector<rm_codec_info> audio_codecs;
    // Empty unless the test fills it, in which case the first query already answers rm_no_more.
    std::vector<rm_codec_info> video_codecs;
    // Taking an entry out also makes has_pin false for it, even if it was enabled.
    std::vector<std::string> pins;  // mime types, in order
    int32_t buffer_bytes = 8192;
    // Returned by prepare, which is recorded either way.
    int32_t prepare_result = rm_ok;
    int32_t after_frame_result = rm_ok;
    int32_t end_result = rm_ok;
    int32_t bitrate = 0;                  // the statistic's answer
    std::vector<bool> frame_time_answers;  // answers of check_frame_time, in turn; then true
    // Set to 0 to have create_map answer that there is no map.
    uint32_t map_handle = 1;

    // What the engine saw.
    std::vector<std::string> calls;
    rm_clip_properties clip;
    // Written by the output through the pointers audience() hands out.
    rm_audience audiences[rm_audience_count];
    rm_target_settings target;
    std::vector<std::string> enabled;  // mime types switched on
    // Copies of the structures alone: their data pointers may dangle after the call, so compare
    // sound through audio_data, which has the bytes at the same index.
    std::vector<rm_sample> audio_samples;
    std::vector<std::vector<uint8_t>> audio_data;
    // No copy of the picture bytes is kept, so only sizes, times and flags are sound to read
    // later.
    std::vector<rm_sample> video_samples;
    // Borrowed from whoever registered it; encode_video calls it, so it must live until it is
    // unregistered.
    rm_preview_sink* sink = nullptr;
    // Stays at the last registered stream after the sink has gone; -1 means none was registered.
    int32_t sink_stream = -1;

    // The calls whose text starts with `prefix`.
    std::vector<std::string> calls_starting(const std::string& prefix) const;

    int32_t audio_codec(int32_t index, rm_codec_info* out) override;
    int32_t video_codec(int32_t index, rm_codec_info* out) override;
    int32_t set_generated_by(const std::string& text) override;
    int32_t set_clip_properties(const rm_clip_properties& clip) override;
    int32_t pin_mime_type(int32_t index, std::string* mime) override;
    int32_t enable_mime_type(const char* mime, bool on) override;
    int32_t set_output_folder(const std::string& folder) override;
    int32_t set_multi_rate(bool on) override;
    rm_audience* audience(int32_t index) override;
    rm_target_settings* target_settings() override { return &target; }
    int32_t apply_target_settings() override;
    int32_t set_audio_format(int32_t sample_rate, int32_t bits, int32_t channels) override;
    int32_t set_video_format(int32_t width, int32_t height, float max_fps) override;
    int32_t audio_buffer_size(int32_t* bytes) override;
    int32_t set_two_pass_mode(int32_t mode) override;
    int32_t prepare() override;
    int32_t encode_audio(const rm_sample& sample) override;
    int32_t encode_video(const rm_sample& sample) override;
    int32_t after_frame() override;
    int32_t check_frame_time(uint32_t ms, bool* accepted) override;
    int32_t statistic(const std::string& name, int32_t* value) override;
    int32_t statistic_number(const std::string& name) override;
    int32_t register_preview(rm_preview_sink* sink, int32_t stream) override;
    int32_t unregister_preview(rm_preview_sink* sink) override;
    rm_event_sample* event_sample() override;
    rm_image_map_sample* image_map_sample() override;
    int32_t encode_event() override;
    int32_t encode_image_map() override;
    int32_t end_encoding() override;
    int32_t cancel_encoding() override;

    // The event sample.
    int32_t set_action(int32_t code, const std::string& text) override;
    // Same name as the map's method but two arguments; both bases' methods are overridden side by
    // side.
    int32_t set_time_range(uint32_t start_ms, uint32_t end_ms) override;
    // The image map sample.
    uint32_t create_map() override;
    int32_t set_time_range(uint32_t map, uint32_t start_ms, uint32_t end_ms) override;
    int32_t set_map_rect(uint32_t map, int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    int32_t begin_area(uint32_t map) override;
    int32_t set_shape_type(uint32_t map, int32_t type) override;
    int32_t add_coordinate(uint32_t map, int32_t value) override;
    int32_t set_area_time_range(uint32_t map, uint32_t start_ms, uint32_t end_ms) override;
    int32_t add_seek_action(uint32_t map, uint32_t ms) override;
    int32_t add_url_action(uint32_t map, const std::string& url) override;
    int32_t add_play_clip_action(uint32_t map, const std::string& url) override;
    int32_t set_status_text(uint32_t map, const std::string& text) override;
    int32_t commit_area(uint32_t map) override;

private:
    bool has_pin(const char* mime) const;
    // Position in frame_time_answers of the next answer; it moves on by one per check until the
    // list is used up.
    size_t frame_answer_ = 0;
};
