// The preferences: one fixed 4,540-byte record kept in memory for the whole run and stored raw
// (numbers little-endian) in "Zentrel 5 VO Prefs" in the data folder, followed by two attached
// blocks. The file's resource side stays open from the load to the close; the batch
// destinations keep their folder and FTP records there.
#pragma once

#include "platform/toolbox/tb_files.h"
#include "platform/toolbox/tb_memory.h"

#include <cstddef>
#include <cstdint>

inline constexpr size_t prefs_size = 4540;
inline constexpr uint32_t prefs_magic = 0x50726566;  // 'Pref'
inline constexpr uint16_t prefs_version = 50100;
inline constexpr const char* prefs_file_name = "Zentrel 5 VO Prefs";

// Field offsets in the record.
enum prefs_offset : size_t {
    prefs_at_magic = 0,
    prefs_at_version = 4,
    prefs_at_input_pos = 540,
    prefs_at_output_pos = 544,
    prefs_at_spare_pos = 548,
    prefs_at_wizard_pos = 552,
    prefs_at_settings_pos = 556,
    prefs_at_batch_pos = 560,
    prefs_at_preview_pos = 564,
    prefs_at_movie_pane = 570,
    prefs_at_minimize_preview = 574,
    prefs_at_output_layout = 576,
    prefs_at_info_panel = 578,
    prefs_at_setting_name = 579,  // 32 bytes, zero-terminated
    prefs_at_append_setting = 611,
    prefs_at_preview_first_use = 612,
    prefs_at_news_check = 620,
    prefs_at_theme = 621,
    prefs_at_list_pos_1 = 622,
    prefs_at_list_pos_2 = 624,
    prefs_at_626 = 626,
    prefs_at_play_selection = 663,
    prefs_at_edit_method = 664,
    prefs_at_list_mode = 666,
    prefs_at_list_column = 668,
    prefs_at_list_column_value = 670,
    prefs_at_block1_length = 672,
    prefs_at_wizard_name_counter = 676,  // the last number of the wizard's setting names
    prefs_at_rate_units = 677,
    prefs_at_fallback_choice = 680,
    prefs_at_multirate_682 = 682,
    prefs_at_multirate_684 = 684,
    prefs_at_multirate_686 = 686,
    prefs_at_multirate_text_size = 688,
    prefs_at_multirate_width = 690,
    prefs_at_multirate_height = 692,
    prefs_at_fallback_text = 694,  // 256 bytes, length-prefixed
    prefs_at_block2_length = 952,
    prefs_at_preview_hint = 957,
    prefs_at_settings_height = 958,
    prefs_at_settings_width = 960,
    prefs_at_advanced_effects = 962,
    prefs_at_load_into_memory = 963,
    prefs_at_alternate_folder = 964,
    prefs_at_frame_show = 974,
    prefs_at_column_widths = 976,  // five 16-bit values
    prefs_at_chime = 986,
    prefs_at_open_folder = 988,    // 180 bytes, zero-terminated
    prefs_at_1168 = 1168,
    prefs_at_suspend_on_mouse = 1169,
    prefs_at_preset_group = 1170,
    prefs_at_preset_item = 1171,
    prefs_at_sorenson = 1172,
    prefs_at_qt_server = 1173,     // 1,024 bytes each, zero-terminated
    prefs_at_real_server = 2197,
    prefs_at_wm_server = 3221,
    prefs_at_spare_pos_2 = 4246,
    prefs_at_input_panels = 4266,
    prefs_at_source_format = 4270,
    prefs_at_auto_connect = 4271,
    prefs_at_decode_method = 4288,
    prefs_at_auto_detect = 4289,
    prefs_at_event_pos = 4290,
};
inline constexpr size_t prefs_server_size = 1024;
inline constexpr size_t prefs_setting_name_size = 32;
inline constexpr size_t prefs_open_folder_size = 180;

// The record and its two attached blocks (block 1: the alias of the batch file opened at start;
// block 2: the alias of the multi-rate fallback movie).
struct prefs_rec {
    uint8_t bytes[prefs_size];

    uint8_t u8(size_t at) const { return bytes[at]; }
    void set_u8(size_t at, uint8_t v) { bytes[at] = v; }
    int16_t i16(size_t at) const;
    void set_i16(size_t at, int32_t v);
    uint32_t u32(size_t at) const;
    void set_u32(size_t at, uint32_t v);
    // Two 16-bit values (vertical, horizontal).
    void set_pos(size_t at, int16_t v, int16_t h);
    // A zero-terminated text field of `size` bytes; a longer text is cut to fit.
    const char* text(size_t at) const { return reinterpret_cast<const char*>(bytes + at); }
    void set_text(size_t at, size_t size, const char* text);
};
extern prefs_rec g_prefs;
extern tb_handle g_prefs_block1;
extern tb_handle g_prefs_block2;
// The resource side of the preferences file while it is open, else -1.
extern int16_t g_prefs_res_ref;

// Why the start-up could not go on: which message to report with the error.
struct prefs_failure {
    int16_t error = 0;
    int16_t message = 0;  // 3001 (not written), 3002 (not read back)
};

// Start-up: loads the current file, else the defaults with an older file's values, writes them
// and loads them back. A file from a newer version, or one that is no preferences file, is
// kept aside under "<name>.unreadable" and replaced by the defaults (the user is told through
// `notify`). 0, or an error with `failure` saying which step failed.
int16_t prefs_init(prefs_failure* failure, void (*notify)(const char* text) = nullptr);
// Reads the current file: 0; -1 not a preferences file (or no resource side); -2 a newer
// version; or a file error.
int16_t prefs_load();
// Reads the first `size` bytes of an older file and its attached blocks.
int16_t prefs_read_old(const char* name, int32_t size);
// The record's defaults; deletes the preferences file.
void prefs_default();
// Writes the record and the blocks: 0 or the error of creating, opening or writing the file.
int16_t prefs_update();
// At exit: stores the setting in use and the batch window's preset choice, writes the record
// and closes the resource side.
void prefs_close(const char* setting_name, uint8_t preset_group, uint8_t preset_item);

// The file specification of the preferences file (valid after prefs_init).
const tb_fsspec* prefs_file();
// Set by prefs_default: read by the About command, cleared by the batch window.
extern bool g_prefs_first_run;

// The three streaming-server base URLs: 1 RealServer, 2 Windows Media, 3 QuickTime.
size_t prefs_server_offset(int32_t which);
