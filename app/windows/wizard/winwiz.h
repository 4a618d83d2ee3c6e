// The settings wizard: one question a page about the material and its delivery, Back and Next
// through a page history, the answers kept while the wizard stays open, and at the end a setting
// for the selected batch entries and the batch started. This is the wizard's model: its state,
// the page flow, the controls each page has, keys and control hits. It reaches the program
// through `wizard_environment()` and its window through `wizard_view()`, both installed at
// start-up (a test installs its own), so it runs with no window shown.
#pragma once

#include "app/windows/wizard/winwiz_choices.h"
#include "base/hook.h"

#include <cstdint>
#include <string>

// Control numbers of the wizard's own controls.
enum : int16_t {
    wizard_control_quit = 1,
    wizard_control_back = 2,
    wizard_control_next = 3,
    wizard_control_open_movie = 4,
    wizard_control_save_setting = 7,
    wizard_control_quality = 8,
    wizard_control_still_count = 10,
    wizard_control_scale = 12,
};

// Text numbers the wizard shows.
enum : int16_t {
    wizard_text_quit = 401,
    wizard_text_back = 1700,
    wizard_text_next = 1701,
    wizard_text_finish = 1702,
    wizard_text_open_movie = 1703,
    wizard_text_save_setting = 1705,
    wizard_text_quality = 1706,
    wizard_text_scale = 1708,
    wizard_text_still_count = 1709,
    wizard_text_cd_choice_title = 1713,
    wizard_text_cd_choice_description = 1714,
    wizard_text_batch_status = 1969,
    wizard_text_page_one = 23011,
    // The error message when the selected entry's source cannot be opened ('ERRs').
    wizard_message_open_failed = 11099,
};

inline constexpr int16_t wizard_history_size = 20;
inline constexpr int16_t wizard_window_width = 602;
inline constexpr int16_t wizard_window_height = 420;

struct winwiz_state {
    bool window = false;  // the wizard is open; every operation returns at once while it is not
    int16_t page = 1;
    wizard_rect header{20, 20, 351, 169};
    wizard_rect page_rect{10, 184, 390, 592};
    int16_t still_count = 4;
    int16_t scale = 100;
    int16_t quality = 50;
    bool rerender = true;
    wizard_rect info_rect{};
    int16_t history_top = -1;
    int16_t history[wizard_history_size] = {};
    uint8_t page30_flag = 0;
    bool sample_table = false;  // text resource 11100 loaded
};

// One control of the current page: whether it exists, is enabled, where it is and its text.
struct wizard_control_plan {
    bool exists = false;
    bool enabled = false;
    wizard_rect rect;
    int16_t text = 0;
    int16_t minimum = 0, maximum = 0;  // sliders
};

struct wizard_controls_plan {
    wizard_control_plan quit, back, next, open_movie, save_setting, still_count, scale, quality;
};

// What the wizard asks of the program. Empty slots are parts not built yet: the wizard does
// without them (and the wiring check lists who fills them).
struct wizard_env {
    hook<bool()> idle;                      // no job runs
    hook<int16_t()> batch_count;
    hook<int16_t()> selected_row;           // the first selected batch row, -1 for none
    hook<void(int16_t row)> select_row;     // that row alone selected
    hook<bool()> source_open;               // a source is open (the input window's source)
    hook<bool(int16_t row)> source_is_row;  // the open source is that row's
    hook<void()> close_source;
    hook<int16_t(int16_t row)> open_row_source;
    hook<wizard_source()> source;
    hook<void()> close_settings_window;
    hook<void(bool enabled)> enable_other_windows;  // the batch and input windows
    hook<void(int16_t code, int16_t message)> report_error;
    hook<void()> request_stop;
    hook<void()> start_batch;
    hook<void(int16_t text)> batch_front_with_status;
    hook<bool(std::string* path)> ask_movie;        // the open dialog; false when cancelled
    hook<void(const std::string& path)> load_movie; // the batch cleared, the file added and opened
    hook<void(bool on)> set_audio_on;
    hook<bool()> music_codec;
    hook<bool()> realmedia;
    hook<bool(uint32_t type, int16_t id, std::string* bytes)> resource;
    hook<std::string(int16_t id)> text;
    // The setting the answers make: built (apply false) or built, named and given to the
    // selected entries (apply true).
    hook<void(bool apply)> build_setting;
    hook<void()> calc_data_rates;
    hook<void()> rebuild_presets;
    hook<void()> save_named;
    hook<void(bool render)> render_preview;
};
wizard_env& wizard_environment();

// The window side: made, shown in front, told to redraw, and disposed of.
struct wizard_view_ops {
    hook<bool()> open;
    hook<void()> dispose;
    hook<void()> front;
    hook<void()> refresh_controls;  // the plan of the current page applied
    hook<void()> page_changed;      // the page's choice controls made again, the page redrawn
    hook<void()> choices_changed;   // the choice controls show the selections
};
wizard_view_ops& wizard_view();

winwiz_state& winwiz_now();
wizard_answers& wizard_answers_now();
wizard_rates& g_wizard_settings();

// Start-up: the state and the answers cleared.
void win_wizard_init();
int winwiz_show();
void winwiz_restart();
void winwiz_restart_with_movie();
void winwiz_reset();
void winwiz_dispose();
void winwiz_done(bool start);
void winwiz_goto(bool push, int16_t page);
void winwiz_next();
void winwiz_back();
void winwiz_key(int32_t character);
void winwiz_control_hit(int16_t control, int32_t value);
void win_wiz_open_movie();
void winwiz_save_named();
// A click on choice i of the current page with the control's new value.
void winwiz_choice_hit(int32_t i, int32_t value);

void winwiz_history_clear();
int16_t winwiz_history_push(int16_t page);
int16_t winwiz_history_pop(int16_t* page);

bool winwiz_is_last_page();
bool winwiz_next_enabled();
// The controls of the current page.
wizard_controls_plan winwiz_controls();
