// The RealMedia build engine: what the RealMedia output describes to it (clip, target
// audiences, input pins and their formats) and the samples it hands it. One interface with
// the engine's operations; results are the engine's codes (0 success). The engine of this
// build writes .rm files through FFmpeg (rm_ffmpeg_engine); tests use the recording fake
// (rm_fake_engine). No FFmpeg type appears here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Result codes.
inline constexpr int32_t rm_ok = 0;
inline constexpr int32_t rm_no_more = 0x00040012;                // the end of an enumeration
inline constexpr int32_t rm_no_interface = int32_t(0x80004002);  // an object the engine lacks
inline constexpr int32_t rm_fail = int32_t(0x80004005);
inline constexpr int32_t rm_out_of_memory = int32_t(0x8007000E);
// Prepare's refusals: a codec the engine cannot encode, a size it refuses, a target it
// cannot build (more than one audience), an output it cannot open.
inline constexpr int32_t rm_bad_codec = int32_t(0x80040240);
inline constexpr int32_t rm_bad_size = int32_t(0x80040241);
inline constexpr int32_t rm_bad_target = int32_t(0x80040242);
inline constexpr int32_t rm_cannot_open = int32_t(0x80040243);
// A write into the output file failed (a full disk); answered until the pass ends.
inline constexpr int32_t rm_write_failed = int32_t(0x80070070);

// The mime types of the input pins.
inline constexpr const char* rm_mime_audio = "audio/x-pn-realaudio";
inline constexpr const char* rm_mime_video = "video/x-pn-realvideo";
inline constexpr const char* rm_mime_events = "application/x-pn-realevent";
inline constexpr const char* rm_mime_image_map = "application/x-pn-imagemap";

// Sample flags.
inline constexpr uint32_t rm_flag_key_frame = 1;  // video
inline constexpr uint32_t rm_flag_last = 2;       // the pass's last sample

inline constexpr uint32_t rm_fourcc(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

// An audio code between the setting's order (first character in the high byte) and the
// engine's (first character in the low byte); the same swap both ways.
inline constexpr uint32_t rm_engine_order(uint32_t code)
{
    return (code >> 24) | ((code >> 8) & 0xFF00) | ((code << 8) & 0xFF0000) | (code << 24);
}

// A codec as the engine lists it. Audio codes come in the engine's byte order: the four
// characters from the low byte up ('lpcJ' reads 'Jcpl' as a number); video codes with the
// first character in the high byte.
struct rm_codec_info {
    uint32_t code = 0;
    uint32_t flavor = 0;
    char name[32] = {};
    uint32_t min_compatibility = 0;
    int32_t size_multiple = 1;  // video: the picture's width and height are multiples of it
    // Audio only.
    uint32_t bit_rate = 0;  // bits per second
    int32_t channels = 0;
    int32_t sample_rate = 0;
};

struct rm_clip_properties {
    std::string title, author, copyright;
    bool perfect_play = false;
    bool mobile_play = false;
    bool selective_record = false;
    bool write_file = false;
    std::string path;  // the output file
};

// One target audience as the output describes it.
struct rm_audience {
    float kbps = 0.0f;
    bool vbr = false;
    uint32_t latency = 0;
    bool audio_set = false;
    bool audio_with_video = false;
    int32_t audio_content = 0;
    uint32_t audio_code = 0;  // engine byte order
    uint32_t audio_flavor = 0;
    bool video_set = false;
    uint32_t video_code = 0;
    uint32_t video_flavor = 0;
    float max_fps = 0.0f;
};

inline constexpr int32_t rm_audience_count = 8;

// The target settings: which audiences the output is built for and the general choices.
struct rm_target_settings {
    std::vector<int32_t> audiences;  // audience numbers 0-7
    int32_t quality = 0;
    int32_t favor_audio = 0;
    int32_t compatibility = 0;
    int32_t audio_content = 0;
};

// One sample handed to a pin; `data` stays the caller's.
struct rm_sample {
    const uint8_t* data = nullptr;
    int32_t bytes = 0;
    uint32_t ms = 0;
    uint32_t flags = 0;
};

// One picture as full-range planar 4:2:0 (luma, then the two chroma planes, top row first),
// the pin's width and height; `data` stays the caller's.
struct rm_planes {
    const uint8_t* data[3] = {};
    int32_t stride[3] = {};
};

// Receives the frames the engine decodes back while it encodes (rows bottom-up, packed
// blue, green, red; stride width × 3).
class rm_preview_sink {
public:
    virtual ~rm_preview_sink() = default;
    virtual int32_t preview(const uint8_t* bgr_bottom_up, int32_t width, int32_t height) = 0;
};

// The event stream's sample: one timed action at a time.
class rm_event_sample {
public:
    virtual ~rm_event_sample() = default;
    virtual int32_t set_action(int32_t code, const std::string& text) = 0;
    virtual int32_t set_time_range(uint32_t start_ms, uint32_t end_ms) = 0;
};

// The image map's sample: one map of areas with shapes, times and actions, sent once.
class rm_image_map_sample {
public:
    virtual ~rm_image_map_sample() = default;
    virtual uint32_t create_map() = 0;  // the map handle, 0 when none
    virtual int32_t set_time_range(uint32_t map, uint32_t start_ms, uint32_t end_ms) = 0;
    virtual int32_t set_map_rect(uint32_t map, int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual int32_t begin_area(uint32_t map) = 0;
    virtual int32_t set_shape_type(uint32_t map, int32_t type) = 0;  // 1 rectangle, 2 circle, 3 polygon
    virtual int32_t add_coordinate(uint32_t map, int32_t value) = 0;
    virtual int32_t set_area_time_range(uint32_t map, uint32_t start_ms, uint32_t end_ms) = 0;
    virtual int32_t add_seek_action(uint32_t map, uint32_t ms) = 0;
    virtual int32_t add_url_action(uint32_t map, const std::string& url) = 0;
    virtual int32_t add_play_clip_action(uint32_t map, const std::string& url) = 0;
    virtual int32_t set_status_text(uint32_t map, const std::string& text) = 0;
    virtual int32_t commit_area(uint32_t map) = 0;
};

class rm_build_engine {
public:
    virtual ~rm_build_engine() = default;

    // The codecs, by position; rm_no_more past the last.
    virtual int32_t audio_codec(int32_t index, rm_codec_info* out) = 0;
    virtual int32_t video_codec(int32_t index, rm_codec_info* out) = 0;

    // Clip information: the "Generated By" text.
    virtual int32_t set_generated_by(const std::string& text) = 0;
    virtual int32_t set_clip_properties(const rm_clip_properties& clip) = 0;

    // The input pins, by position; rm_no_more past the last.
    virtual int32_t pin_mime_type(int32_t index, std::string* mime) = 0;
    virtual int32_t enable_mime_type(const char* mime, bool on) = 0;
    virtual int32_t set_output_folder(const std::string& folder) = 0;
    virtual int32_t set_multi_rate(bool on) = 0;

    // The audiences (0-7) and the target settings; applying them hands them to the engine.
    virtual rm_audience* audience(int32_t index) = 0;
    virtual rm_target_settings* target_settings() = 0;
    virtual int32_t apply_target_settings() = 0;

    // Pin formats.
    virtual int32_t set_audio_format(int32_t sample_rate, int32_t bits, int32_t channels) = 0;
    virtual int32_t set_video_format(int32_t width, int32_t height, float max_fps) = 0;
    virtual int32_t audio_buffer_size(int32_t* bytes) = 0;

    // Two-pass mode: 0 none, 1 analysis (statistics only, no file), 2 final.
    virtual int32_t set_two_pass_mode(int32_t mode) = 0;
    virtual int32_t prepare() = 0;
    virtual int32_t encode_audio(const rm_sample& sample) = 0;
    virtual int32_t encode_video(const rm_sample& sample) = 0;
    // Whether encode_video_planes takes pictures: planar YUV reaches the encoder with no RGB
    // between. An engine that takes packed pictures only answers false, and its
    // encode_video_planes rm_no_interface.
    virtual bool takes_planes() const { return false; }
    virtual int32_t encode_video_planes(const rm_planes&, uint32_t /*ms*/, uint32_t /*flags*/)
    {
        return rm_no_interface;
    }
    // After each frame: the first write failure of the pass, else 0.
    virtual int32_t after_frame() = 0;
    // Whether the video pin takes a frame at this time.
    virtual int32_t check_frame_time(uint32_t ms, bool* accepted) = 0;
    // Statistics: a value by name, and the number under a name (0 when none).
    virtual int32_t statistic(const std::string& name, int32_t* value) = 0;
    virtual int32_t statistic_number(const std::string& name) = 0;
    virtual int32_t register_preview(rm_preview_sink* sink, int32_t stream) = 0;
    virtual int32_t unregister_preview(rm_preview_sink* sink) = 0;

    // The event and image-map samples and their pins; null and rm_no_interface when the
    // engine has no such pin.
    virtual rm_event_sample* event_sample() = 0;
    virtual rm_image_map_sample* image_map_sample() = 0;
    virtual int32_t encode_event() = 0;
    virtual int32_t encode_image_map() = 0;

    // Ends the pass (the file is complete, or the analysis is kept); its failure is the
    // pass's. Cancel drops the pass's output.
    virtual int32_t end_encoding() = 0;
    virtual int32_t cancel_encoding() = 0;
};

// The engine of this build; null when FFmpeg lacks the rm muxer or every encoder the engine
// needs.
rm_build_engine* rm_create_build_engine();
// The folders the engine's plug-ins come from: "name=folder" entries, each ended by a NUL,
// the list by a second NUL, within `size` bytes. This engine has no plug-ins; it keeps the
// list for its report.
int32_t rm_set_dll_access_path(const char* block, int32_t size);
const std::vector<std::string>& rm_dll_access_paths();
