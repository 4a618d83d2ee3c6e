// The event stream of a RealMedia output: the image map of its hotspots and its timed URL
// events, handed to the build engine while the file is being encoded, and a SMIL
// presentation with a RealText caption file written beside the output when the stream holds
// display texts.
#pragma once

#include "platform/quicktime/qt_types.h"

#include <cstdint>
#include <functional>
#include <string>

class rm_build_engine;

// What the output hands the writers (names come from the caller: the engine names outputs).
struct eventstream_rm_target {
    rm_build_engine* engine = nullptr;
    bool image_map_enabled = false;
    bool events_enabled = false;
    bool video_on = false;
    int16_t width = 0;
    int16_t height = 0;
    qt_rect crop{};               // the source's crop rectangle, for the preparation
    bool source_present = false;  // without a source the image map stops after its frame
    uint32_t last_sent_ms = 0;    // the end of the media handed to the engine
    int32_t duration = 0;         // of the encoded material, milliseconds
    std::string rt_path;          // the RealText file; empty: no free name
    std::string smil_path;        // the SMIL file; empty: no free name
    std::string video_name;       // the finished RealMedia file's name, without its folder
    std::function<void()> reload;  // reads the item's own events back into the list
};

// Tests of the list as it stands.
bool eventstream_has_hotspot_events(bool video_on);
bool eventstream_has_url_events();
bool eventstream_has_text_events();

// Prepares the list for the output, writes the image map, the URL events and the SMIL and
// RealText files, then empties the list and has the item's events read back.
void eventstream_write_smil(const eventstream_rm_target& target);
void eventstream_write_rm_image_map(const eventstream_rm_target& target);
void eventstream_write_rm_url_events(const eventstream_rm_target& target);
void eventstream_write_smil_realtext(const eventstream_rm_target& target);

// The path of the last SMIL file written (kept until the next one).
const std::string& eventstream_smil_spec();
// The SMIL and RealText texts (lines ended by a carriage return alone).
std::string eventstream_smil_text(int16_t width, int16_t height, int16_t text_height, const std::string& rt_name,
                                  const std::string& video_name);
std::string eventstream_realtext_text(int32_t duration_ms, int16_t text_height, int16_t width, int16_t font_size);
int16_t eventstream_text_area_height(int16_t font, int16_t size, int16_t width);
const char* eventstream_realtext_face(int16_t font);
int16_t eventstream_realtext_font_size(int16_t points);
// A time in milliseconds as seconds in six significant digits ("1.5", "3").
std::string eventstream_rm_seconds(int32_t ms);
