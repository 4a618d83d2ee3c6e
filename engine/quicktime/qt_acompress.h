// QuickTime sound compression for a job: one second of 16-bit sound from the audio chain is
// converted into the setting's sound codec per step, whole packets only (the rest waits in a
// carry for the next second), and each converted block becomes one sound sample of the
// output movie. Also the table of installed sound compressors and their ratios.
#pragma once

#include "platform/quicktime/qt_compress.h"
#include "platform/quicktime/qt_out_movie.h"
#include "settings/settings_record.h"

#include <cstdint>
#include <string>
#include <vector>

struct qt_scodec_record {
    std::string name;
    tb_ostype codec_type;
    uint32_t flags;  // bits 0 and 1: 8-bit input, bit 2: 16-bit input, bit 3: stereo
    bool for_avi;
    bool for_asf;
    bool for_other;
};

struct qt_acompress_rec {
    int32_t written_duration = 0;
    int32_t media_start_time = 0;
    qt_out_track sound_track = nullptr;
    qt_out_media sound_media = nullptr;
    std::vector<qt_scodec_record> codec_table;
    tb_ostype open_codec_type = 0;
    tb_ostype settings_codec = 0;  // the format whose settings the job's settings data holds
    std::vector<int16_t> menu_index;
    std::vector<std::string> menu_names;
    bool ratio_stale = true;
    int32_t cached_ratio = 0;
    tb_ostype cached_ratio_type = 0;
    std::string reported_setting;
};

// The conversion of the running job.
struct qt_sound_conversion {
    qt_sound_compressor converter = nullptr;
    std::vector<int16_t> carry;  // interleaved frames kept for the next second
    int32_t samples_per_packet = 1;
    std::vector<uint8_t> description;
    std::vector<uint8_t> output;
    int32_t converted_frames = 0;
    int32_t channels = 1;
    int32_t rate = 0;
};

// What the audio chain delivers: one second of 16-bit interleaved sound per step and the
// count of seconds delivered before it.
struct qt_sound_input {
    std::vector<int16_t>* buffer = nullptr;
    int32_t channels = 0;
    int32_t rate = 0;
    int32_t (*seconds_delivered)() = nullptr;
};

extern qt_acompress_rec g_qt_acompress;
extern qt_sound_conversion g_qt_sound_conversion;
qt_sound_input& qt_acompress_input();

int16_t qt_acompress_setup_defaults();
int16_t qt_acompress_start();
int16_t audio_convert();
int16_t qt_acompress_carry(int32_t* frames, bool last);
int16_t qt_acompress_close(bool completed);

int16_t qt_acompress_out_create();
int16_t qt_acompress_out_write_setup();
int16_t qt_acompress_out_write();
int16_t qt_acompress_out_close();
// The output movie holding the sound track is gone: the track is forgotten, so a later close
// (a job refused before its output was made) has nothing to end.
void qt_acompress_out_forget();

int16_t qt_scodec_init();
int16_t qt_scodec_find(tb_ostype type);
int16_t qt_scodec_menu_index(tb_ostype type);
tb_ostype qt_scodec_at_menu_index(int16_t position);
int16_t qt_scodec_build_menu(int16_t item, const char* wanted, int16_t* wanted_position);
bool qt_scodec_supports_size(tb_ostype type, int16_t bits);
bool qt_scodec_supports_stereo(tb_ostype type);
int16_t qt_acomp_open(tb_ostype type);
void qt_acomp_close();
int16_t qt_scodec_compression_ratio(uint8_t selector, tb_ostype type, int32_t* ratio, const settings_record* setting);
void qt_acomp_rate_changed();
void qt_audio_format_text(std::string* out);
// Opens the compressor of a sound format and makes the job's sound settings data that
// compressor's: kept when it already is (its 'frma' atom names the format), else replaced by
// the compressor's current settings (none for the plain formats). 0, or the compressor's error.
int16_t qt_scodec_load_settings(tb_ostype type);
