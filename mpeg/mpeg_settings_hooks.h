// What the settings window's MPEG panes ask: the MPEG popups' entries and choices, the
// translation between popup items (from 1) and setting values, and the rules that bring a
// setting into the shape the software encoder takes. Hooks without a record act on the
// current setting.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class settings_record;

int16_t mpeg_framerate_to_menu_item7(int32_t rate);
int32_t mpeg_menu_item_to_framerate7(int16_t item);
int32_t mpeg_menu_item_to_value14(int16_t item);
int16_t mpeg_samplerate_to_menu_item(int32_t rate);
int32_t mpeg_menu_item_to_samplerate(int16_t item);
int16_t mpeg_audio_format_to_menu_item(int32_t format);
int32_t mpeg_menu_item_to_value3(int16_t item);
int32_t mpeg1_aspect_from_menu_item(int16_t item);
int16_t mpeg_frame_mode_to_item(bool frame_mode);
bool mpeg_item_to_frame_mode(int16_t item);
int16_t mpeg_chroma_to_item(int32_t chroma);
int32_t mpeg_item_to_chroma(int16_t item);
int16_t mpeg_keyframe_interval_to_item(int32_t interval);
int32_t mpeg_item_to_keyframe_interval(int16_t item);
int16_t mpeg_speed_quality_to_item(int16_t mode);
int16_t mpeg_multiplexed_flag_to_item(bool flag);
bool mpeg_item_to_multiplexed_flag(int16_t item);
int16_t mpeg_hardware_flag_to_item(bool flag);
bool mpeg_item_to_hardware_flag(int16_t item);
int16_t mpeg_data_rate_mode_item(int32_t mode);
int32_t mpeg_valid_menu_item(int16_t item);

// A popup's entries (at most 32 characters each) and its selected item (0: none).
struct mpeg_popup {
    std::vector<std::string> entries;
    int16_t selected = 0;
};

// The aspect popup of the current setting: 14 pel aspect ratios for MPEG-1, four picture
// shapes for MPEG-2, nothing else.
mpeg_popup mpeg_fill_aspect_menu();
int32_t mpeg_set_aspect_from_menu(int16_t item);
// The audio bit-rate popup; `kbits_unit` false shows the rates in kilobytes.
mpeg_popup mpeg_fill_audio_bitrate_menu(bool kbits_unit);
int16_t mpeg_audio_bitrate_index();
mpeg_popup mpeg_fill_audio_format_menu();

int16_t mpeg_apply_frame_size(settings_record& record, uint8_t format);
int16_t mpeg_apply_tv_standard(settings_record& record, uint8_t standard);
int16_t mpeg_ptools_frame_size_rule(settings_record& record, uint8_t format);
int16_t mpeg_ptools_tv_standard_rule(settings_record& record, uint8_t standard);
void mpeg_ptools_vcd_defaults(settings_record& record);
