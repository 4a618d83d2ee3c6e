// The media layer's start-up and its input side: the start of every output and input back
// end, the track flags of the output format, opening and closing the current item's source
// with its defaults (aspect, interlacing, crop), and the pixel-depth list.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/quicktime/qt_gworld.h"

#include "platform/toolbox/tb_files.h"

int16_t media_init();
// Gives the QuickTime input and the framework's readers what they read of the engine.
void media_install_input_hooks();
// Takes them away again (at shut-down).
void media_remove_input_hooks();
int16_t media_shutdown();
int16_t media_update_format_info(uint8_t selector);
int16_t media_in_open(const tb_fsspec* file_spec, uint8_t flag, int32_t value);
void media_in_open_crop();
void media_in_default_aspect();
void media_in_default_interlace();
int16_t media_in_dispose();
uint8_t media_in_uses_avi_reader();
bool media_in_can_save();
int16_t media_in_video_start();
int16_t media_in_video_close();
int16_t media_in_video_reset();
int16_t media_in_restore_view();
// The source's colour table into `table` (left empty when it has none).
int16_t media_in_set_ctable(std::optional<qt_color_table>* table);
int16_t media_depth_index(int16_t code);
int16_t media_depth_at(int16_t position);
void media_depth_name(bool long_form, int16_t code, char* out);
// Replaces the depth list (the codec table fills it for the current video codec).
void media_depth_set(const int16_t* codes, int16_t count);
// Reads the name of the setting a source file carries ('Z®St' id 1); false when none.
bool mov_rd_setting_name(const tb_fsspec* file_spec, char* name, int32_t size);
