// The RealMedia codec tables (filled from the build engine at start-up), their lookups and
// pop-up lists, the SureStream stream options, and the RealMedia preflight and audio format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class rm_build_engine;
class settings_record;

struct real_codec_id {
    uint32_t code = 0;  // four characters, the first in the high byte
    uint32_t flavor = 0;
};

inline bool real_codec_id_equal(const real_codec_id& a, const real_codec_id& b)
{
    return a.code == b.code && a.flavor == b.flavor;
}

struct real_audio_codec_entry {
    uint32_t bit_rate = 0;  // bits per second
    int32_t channels = 0;
    int32_t sample_rate = 0;
    uint32_t min_compatibility = 0;
    char name[32] = {};
    real_codec_id id;
};

struct real_video_codec_entry {
    char name[32] = {};
    real_codec_id id;
    int32_t size_multiple = 1;
};

inline constexpr int real_audio_table_capacity = 50;
inline constexpr int real_video_table_capacity = 8;

struct real_codec_tables {
    std::vector<real_audio_codec_entry> audio;
    std::vector<real_video_codec_entry> video;
    std::vector<std::string> video_names;  // the pop-up's entries, in table order
};

extern real_codec_tables g_real_tables;

// Fills both tables from the engine's lists; a list longer than a table ends at its capacity.
int16_t real_fill_codec_tables(rm_build_engine& engine);
void real_free_codec_tables();

// Positions in the tables; 0 when nothing matches or RealMedia is unavailable.
int16_t real_find_audio_codec(uint32_t code, uint32_t flavor);
int16_t real_codec_list_index(uint32_t code, uint32_t flavor);
// Whether the id is in the table (the lookups above stand the first entry in for a miss).
bool real_audio_codec_listed(uint32_t code, uint32_t flavor);
bool real_video_codec_listed(uint32_t code, uint32_t flavor);
// Names into `out` (32 characters with its NUL); -1 with an empty name when not listed.
int16_t real_lookup_audio_codec_name(uint32_t code, uint32_t flavor, char* out);
int16_t real_lookup_video_codec_name(uint32_t code, uint32_t flavor, char* out);
int16_t real_codec_id_by_name(const char* name, real_codec_id* out);
int16_t real_audio_codec_format(uint32_t code, uint32_t flavor, int16_t* bits, uint8_t* stereo, int16_t* rate);
// The audio codecs that fit a compatibility and a bit-rate limit (-1: no limit), in order.
std::vector<std::string> real_list_codecs(int32_t compatibility_limit, int32_t bit_rate_limit);
// The video codec pop-up's entries (empty when RealMedia is unavailable).
std::vector<std::string> real_fill_video_codec_popup();
// The number of entries of that pop-up.
int16_t real_codec_list_count();

// The stream options of stream index 0-7 (other indexes: stream 2's), and the default video
// kbps of a connection number 1-8 (others: 20).
int16_t real_audience_item_a(int16_t index);
int16_t real_audience_item_b(int16_t index);
int32_t real_connection_video_kbps(int16_t number);
int16_t real_first_audience(const settings_record& setting);
// Selector 0 current, 1 job, 2 batch item.
bool real_is_multi_rate(uint8_t selector);

// The name a refused codec is reported by ("RealVideo 3.0 (RV30)").
std::string real_codec_display_name(bool video, uint32_t code, uint32_t flavor);

int16_t real_calc_datarate(int32_t* rate);
int16_t real_video_datarate(int32_t* rate);
int16_t comp_RM_audio_format(int32_t* rate);
// The job's audio bytes per second: the chosen audience's audio codec rate.
int32_t real_audio_bytes_per_second(const settings_record& setting);
