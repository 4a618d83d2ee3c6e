// The "asf" output: its preflight, the finishing step that turns the job's intermediate
// movies and sound into one ASF file, and the reference files that point at it (an ASX
// redirector and an HTML page), which the "windows_media" output shares.
#pragma once

#include "output/asf_real/qt2asf.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the output asks of the engine; the engine fills it when it starts.
struct asf_env {
    std::function<bool()> source_open;
    std::function<bool()> source_has_sound;
    // Runs the job as an AVI job from here on.
    std::function<void()> set_job_format_avi;
    // An option of the job's setting copy (group, item).
    std::function<bool(int16_t group, int16_t item)> option_on;
    // Target bit rate of a slot (kilobits per second).
    std::function<uint32_t(int16_t slot)> slot_bitrate;
    // The intermediate files.
    std::function<std::string(int16_t slot)> slot_path;
    std::function<std::string()> sound_path;
    // A text of the job's setting copy by key path, and setting one.
    std::function<std::string(const char* key)> setting_text;
    std::function<void(const char* key, const std::string& value)> set_setting_text;
    // The streaming server address prefix of the current setting's format.
    std::function<std::string()> server_prefix;
    std::function<std::string()> work_out_path;
    std::function<std::string()> final_out_path;
    std::function<bool()> output_has_video;
    std::function<bool()> current_format_is_asf;
    // The work output path made unique with the setting's suffix; 0 or an error.
    std::function<int16_t(std::string* path)> unique_out_path;
    std::function<void(int32_t done, int32_t total, bool forced)> pass_percent;
    std::function<void(bool on)> set_converting;
    std::function<void()> dispose_output_movie;
    std::function<std::vector<q2a_url_event>()> url_events;
    std::function<void()> write_web_page;
};

asf_env& asf_environment();

void asf_init();
void asf_clear_error();
int16_t asf_preflight();
int16_t asf_stream_option_item(int16_t slot);
bool asf_stream_enabled(int16_t slot);
// The highest enabled target rate in bytes per second, counting 1,024 bits to a kilobit.
int32_t asf_max_stream_bitrate();
int16_t asf_media_out_finish();
int16_t asf_pobrik_converter();
int16_t asf_server();
int16_t asf_write_html_page();

// The ASX redirector's text and the HTML page's text.
std::string asf_asx_text(const std::string& prefix, const std::string& media_name);
std::string asf_html_text(const std::string& target, const std::string& label);
