// The stock settings: the catalogue of ready-made settings written into the settings folder,
// by category folder, on a first start; and the recipes of changes that the catalogue and the
// settings wizard share. Every recipe changes the record it is given.
#pragma once

#include <cstdint>

#include "settings/settings_record.h"

// Writes the whole catalogue, then "Untitled" (the defaults) in the settings folder itself as
// the current setting, and records it as the last-used setting.
void settings_build_stock();

// Writes the current setting as the setting `name` of `category` (its folder made when
// missing) and makes it the current setting's name. 0 or the folder's or file's error.
int16_t settings_save_stock(const char* category, const char* name);

// Recipes.
void settings_stock_qt_web_base(settings_record& record, bool with_video);
void settings_stock_windows_media_base(settings_record& record, bool reset);
void settings_make_stock_windows_media(settings_record& record, bool reset);
void settings_stock_real_base(settings_record& record);
void settings_set_dv_output(settings_record& record);
void settings_set_mpeg1_vcd(settings_record& record);
void settings_set_mp3_output(settings_record& record);

// One format of the Windows Media audio codec.
struct settings_wma_format {
    int32_t bit_rate;
    int32_t sample_rate;
    int16_t channels;
};
// The Windows Media audio format list, given by the Windows Media output when it starts.
void settings_wma_formats_install(const settings_wma_format* formats, int32_t count);
int32_t settings_wma_format_count();
// Sets the record's audio to the listed format of exactly this bit rate, sample rate and
// channel count: 0; -1 and nothing changed when the list has none.
int16_t settings_set_wma_audio_format(settings_record& record, int32_t bit_rate, int32_t sample_rate, int16_t channels);

// Makes `record` the stock setting of that name: the catalogue's recipes build on each other,
// so every recipe up to the named one is applied in order. False (the record then holds the
// whole catalogue's last recipe) when no stock setting has the name.
bool settings_stock_apply(const char* name, settings_record& record);

// The stock categories in the order they are made (the audio ones lie inside the folder of
// their main category), and how many settings the catalogue holds in all.
const char* const* settings_stock_categories(int32_t* count);
int32_t settings_stock_setting_count();
// The name of the index-th stock setting (0-based, in catalogue order); null past the end.
const char* settings_stock_setting_name(int32_t index);
