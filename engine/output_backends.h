// The output back ends: one record per output format id, holding what the engine knows of the
// format (its name, file extensions, whether its output is one file, which streaming server it
// names) and the operations its back end registered. The compressor and media-layer
// operations look the job's format up here; a format whose back end is not registered is "not
// available", with the reason. Each back end registers itself at start-up.
#pragma once

#include <cstdint>

class settings_record;

// The operations of one back end. A null operation does nothing and succeeds.
struct engine_backend {
    // Media layer.
    int16_t (*media_preflight)(int32_t* need) = nullptr;  // before anything opens
    int16_t (*out_create)() = nullptr;                    // after the work file is named
    int16_t (*video_write)() = nullptr;
    int16_t (*audio_write)() = nullptr;
    int16_t (*video_out_close)() = nullptr;
    int16_t (*audio_out_close)() = nullptr;
    // Finishes the output (`created`: out_create succeeded); the result has been reported
    // (-999) when it is an error.
    int16_t (*finish)(bool created) = nullptr;
    // Compressor side.
    void (*prepare_job)(settings_record& job) = nullptr;  // codec fix-ups of the job's copy
    int16_t (*audio_preflight)(int32_t* need) = nullptr;  // the sound side's defaults
    int16_t (*video_preflight)(int32_t* need) = nullptr;  // the video codec's checks
    int16_t (*size_multiple)(const settings_record& setting) = nullptr;
    int16_t (*audio_start)() = nullptr;
    int16_t (*video_start)() = nullptr;
    int16_t (*video_frame)() = nullptr;  // returns 0 or an error; the frame's size via frame_bytes
    int32_t (*frame_bytes)() = nullptr;
    bool (*key_frame)() = nullptr;
    int16_t (*audio_1sec)() = nullptr;
    int16_t (*video_close)() = nullptr;
    int16_t (*audio_close)(bool job_ok) = nullptr;
    int32_t (*bytes_last_second)() = nullptr;
    // The data rate (bytes a second) the output size estimate takes, for a back end whose
    // encoder gives no running figure.
    int32_t (*estimate_rate)() = nullptr;
    bool (*after_frame_ready)() = nullptr;
    // Whether a codec component exists: kind 'imco' (image compressor) or 'scom' (sound).
    bool (*codec_exists)(uint32_t kind, uint32_t type, uint32_t manufacturer) = nullptr;
};

// Which streaming server's address a format's reference files name.
enum class output_server : int16_t { none = 0, quicktime = 1, real = 2, windows_media = 3 };

inline constexpr const char* output_backend_not_built = "its back end is not part of this build";

struct output_backend {
    uint8_t format = 0;
    const char* name = "";  // "QuickTime"
    // The file extension with its dot; empty when the format has none of its own. A format
    // whose extension depends on the setting or the source has `extension_of` instead.
    const char* extension = "";
    const char* (*extension_of)(const settings_record& setting) = nullptr;
    // The job's output: 1 one file, -1 not one file (an image sequence, MPEG's streams), 0
    // left as it was.
    int8_t single_file = 0;
    output_server server = output_server::none;
    int16_t size_multiple = 1;     // the picture size multiple without a back end's own rule
    bool rate_statistics = false;  // frames feed the peak and average data-rate figures
    bool rate_from_encoder = false;  // the live data rate is the encoder's stored average
    bool joins_groups = false;     // alternate groups join into a reference output
    // The message that says the back end is missing (0: "format not available").
    int16_t unavailable_message = 0;
    // Filled at start-up.
    bool available = false;
    const char* reason = output_backend_not_built;  // why it is not available
    engine_backend ops{};
};

// The record of a format id; null for an id that names no output format.
const output_backend* output_backend_find(uint8_t format);
// The operations of a format (none for an unknown id or an unregistered back end).
const engine_backend& output_backend_ops(uint8_t format);
// Every record, in the order of the format ids.
const output_backend* output_backends_begin();
const output_backend* output_backends_end();
// A back end makes its format available with its operations; refusing it names the reason.
void output_backend_register(uint8_t format, const engine_backend& ops);
void output_backend_refuse(uint8_t format, const char* reason);
// A back end whose extension depends on the setting (an export component names its own).
void output_backend_set_extension(uint8_t format, const char* (*extension_of)(const settings_record& setting));
// Every format back to "not available" (shut-down and tests).
void output_backends_reset();
