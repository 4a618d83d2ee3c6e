// The QuickTime video codec table: the installed image compressors sorted by name, which
// output formats offer each, and what each can do (temporal compression, depths, quality).
#pragma once

#include "platform/quicktime/qt_types.h"

#include <cstdint>
#include <string>
#include <vector>

class settings_record;

struct qt_vcodec_record {
    tb_ostype codec_type;
    tb_ostype codec_maker;
    std::string name;
    bool temporal;
    uint32_t depths;  // bit per depth: 1 << (depth - 1)
    bool for_avi;
    bool for_asf;
    bool for_quicktime;
};

struct qt_vcodec_table_state {
    std::vector<qt_vcodec_record> records;
    std::vector<int16_t> menu_index;
    std::vector<std::string> menu_names;
    std::string reported_setting;
    // The depth list of the current codec: codes (0 a separator) and names.
    std::vector<int16_t> depth_codes;
    std::vector<std::string> depth_names;
};

extern qt_vcodec_table_state g_qt_vcodecs;

int16_t qt_codecs_init();
void qt_codecs_dispose();
int16_t qt_vcodec_build_table();
// 0 when an image compressor ('imco') of the subtype and maker (0 any) is installed, else -1.
int16_t qt_codec_exists(tb_ostype component_type, tb_ostype subtype, tb_ostype maker);
// Opens the compressor for the job (one at a time); -1 when none is installed.
int16_t qt_vcodec_open(tb_ostype component_type, tb_ostype subtype, tb_ostype maker);
void qt_vcodec_close();
int16_t qt_codecs_video_get_info(int16_t index);
int16_t qt_vcodec_find(tb_ostype type, tb_ostype maker);
// Rebuilds the menu for the current setting's output format; `wanted_position` gets the
// 0-based position of `wanted` (may be null).
int16_t qt_vcodec_build_menu(int16_t item, const char* wanted, int16_t* wanted_position);
int16_t qt_vcodec_menu_index(tb_ostype type, tb_ostype maker);
int16_t qt_vcodec_index_at(int16_t position);
tb_ostype qt_vcodec_type_at(int16_t position);
tb_ostype qt_vcodec_maker_at(int16_t position);
int16_t qt_vcodec_depth_list(tb_ostype type, tb_ostype maker, int16_t item);
bool qt_vcodec_does_temporal(tb_ostype type, tb_ostype maker);
bool qt_vcodec_rate_constrains(tb_ostype type, tb_ostype maker);
bool qt_vcodec_supports_spatial_quality(tb_ostype type);
bool qt_vcodec_supports_temporal_quality(tb_ostype type, tb_ostype maker);
bool qt_vcodec_query(tb_ostype type, tb_ostype maker, int16_t question);
bool qt_vcodec_has_settings_dialog(tb_ostype type);
// Which spatial and temporal quality the setting's compressor really uses for the ones asked,
// at the setting's depth, written back into the two quality fields: 0; -1 (fields unchanged)
// when no compressor of that type is installed. The encoders here take every quality on the
// 0..1024 scale as asked, so a found compressor leaves both as they are.
int16_t qt_vcodec_get_compression_time(settings_record& setting);
// For the QuickTime compressor menu (kind 1): a setting that names an MS-MPEG-4 compressor
// ('MP42', 'MP43', in either byte order) takes the Sorenson Video compressor when the menu
// offers it; its kept compressor options are released and its qualities asked again. True
// when the setting changed.
bool qt_vcodec_map_msmpeg4(settings_record& setting, int16_t kind);
int16_t qt_cdcs_vid_preflight(int32_t* memory);

// How a refusal names a codec: its name where the layer knows the type, and its
// four-character code ("Sorenson Video 3 ('SVQ3')", or "'XYZW'"). `kind` is 'imco' for
// video, 'scom' for sound.
std::string qt_codec_label(tb_ostype kind, tb_ostype type);
// A refusal's text with the codec named: "... not installed." becomes
// "... not installed: Motion JPEG A ('mjpa').".
std::string qt_codec_refusal(const std::string& text, tb_ostype kind, tb_ostype type);
// Reports the numbered refusal `text_id` with the codec named.
void qt_report_codec_refusal(int16_t code, int16_t text_id, tb_ostype kind, tb_ostype type);
