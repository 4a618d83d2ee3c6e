// The program's view of the AVI codecs the support library finds at start-up: a video table
// (by FourCC, first character in the low byte) and an audio table (by wave format tag), the
// questions the settings window, the summary and the AVI output ask of them, and the fix-ups
// that keep a setting consistent with its codecs.
#pragma once

#include "platform/toolbox/tb_memory.h"

#include <cstdint>
#include <string>
#include <vector>

class settings_record;

inline constexpr int avi_codec_table_max = 30;
inline constexpr uint32_t avi_placeholder_fourcc = 0x01020304;

struct avi_vcodec_record {
    uint32_t fourcc;
    uint32_t kept[3];
    char name[66];
    char menu_text[128];
    char description[130];
    int32_t accepts24, accepts32, accepts16, accepts8;
    uint32_t kept4;
    int32_t has_state;
    int32_t supports_datarate;
    int32_t supports_quality;
    int32_t special;
    int32_t dv1, dv2;
};

struct avi_acodec_record {
    int32_t tag;
    char name[48];
    uint32_t rate_flags[5];  // flags 1 to 5
};

struct avi_codec_tables {
    avi_vcodec_record video[avi_codec_table_max];
    int32_t video_count;
    avi_acodec_record audio[avi_codec_table_max];
    int32_t audio_count;
    bool available;  // both tables hold a codec
    int32_t rates[10];
    int32_t rate_count;
};

extern avi_codec_tables g_avi_codecs;

// Fills the tables from the support library's scans (start-up).
void avi_init();
// The scans' call-backs: each reads the shared information record the library filled.
void avi_init_callbackVideo();
void avi_init_callbackAudio();
uint8_t* avi_video_info_record();
uint8_t* avi_audio_info_record();

int16_t avi_vcodec_find(uint32_t fourcc);
int16_t avi_acodec_find(int32_t tag);
// 0 when listed, -1 otherwise (the text then names the unknown code); `out` (256 bytes) may be null.
int16_t avi_vcodec_name(uint32_t fourcc, char* out);
int16_t avi_acodec_name(int32_t tag, char* out);
bool avi_vcodec_supports_datarate(uint32_t fourcc);
bool avi_vcodec_supports_quality(uint32_t fourcc);
bool avi_vcodec_has_state(uint32_t fourcc);
bool avi_vcodec_is_dv(uint32_t fourcc);
bool avi_vcodec_is_set(uint32_t fourcc);
bool avi_vcodec_usable_in_avi(uint32_t fourcc);
bool avi_acodec_usable_in_avi(int32_t tag);
bool avi_acodec_usable_in_asf(int32_t tag);
int32_t avi_acodec_supports_stereo(int32_t tag);
int32_t avi_acodec_supports_depth(int32_t tag, int32_t bits);
float avi_acodec_compression_ratio();

// Menu positions for output format 8 (ASF) or 9 (AVI); -1 when absent.
uint32_t avi_vcodec_at_menu_index(int16_t position, uint8_t format);
// The video codec menu's entries for output format 8 (ASF: every codec) or any other (the
// codecs usable in AVI), in table order: the entry at position p is avi_vcodec_at_menu_index(p).
std::vector<std::string> avi_vcodec_menu(uint8_t format);
int32_t avi_acodec_at_menu_index(int16_t position, uint8_t format);
int16_t avi_acodec_menu_index(int32_t tag, uint8_t format);
// Refills the enumerated data-rate list for the codec and the current setting's sound.
void avi_acodec_rate_list(int32_t tag);
int16_t avi_acodec_rate_index(int32_t rate);
// The depths (8, 16, 24, 32 order) the codec accepts, into `depths` (4 entries); the count.
// The current setting's depth becomes the deepest one when it is not among them.
int16_t avi_vcodec_depth_list(uint32_t fourcc, int16_t* depths);

uint32_t avi_default_vcodec();
int16_t avi_default_acodec();
int32_t avi_default_audio_rate();
int16_t avi_default_audio_bits();
bool avi_pcm_available();

void avi_vcodec_fix_dv_size(uint32_t fourcc, settings_record& setting);
void avi_audio_fix_settings(settings_record& setting);
void avi_audio_fix_format(int32_t tag, int32_t* rate);
void avi_audio_fix_stereo(int32_t tag, uint8_t* stereo);
void avi_audio_fix_depth(int32_t tag, int16_t* bits);
void avi_audio_fix_datarate(int32_t tag, int32_t* bits_per_second);
// Runs the codec's configuration dialog and keeps its state in `state`; 0.
int16_t avi_vcodec_set_state(uint32_t fourcc, tb_handle* state);
