// The still-picture back end of the media layer: a picture file opened as the current source
// (drawn into a 32-bit offscreen, with its image description and colour table), a still job's
// preflight and its one file, and the still job and the flatten-only job that run whole inside
// the job start.
#pragma once

#include "base/hook.h"

#include "platform/quicktime/qt_gworld.h"
#include "platform/toolbox/tb_files.h"

#include <cstdint>
#include <string>
#include <vector>

struct still_in_state {
    void* importer = nullptr;  // the open picture (the QuickTime layer's importer)
    qt_rect bounds{0, 0, 0, 0};
    qt_gworld image = nullptr;  // 32-bit, the picture drawn at its natural size
    std::vector<uint8_t> description;
    bool has_color_table = false;
    qt_color_table color_table;
};

extern still_in_state g_still_in;

// What the still job reads of the windows; each may be null.
struct still_env {
    // The input window's current time and the time scale of its view; false without one.
    hook<bool(int32_t* time, int32_t* view_scale)> input_time;
    // The display buffer the finished still is copied onto (null: none).
    hook<qt_gworld()> display_buffer;
};
still_env& still_environment();

void still_init();
int16_t still_in_open(const tb_fsspec* file_spec, int32_t ignored);
int16_t still_in_open_file(const tb_fsspec* file_spec);
int16_t still_in_dispose();
int16_t stills_copybits_scaled(qt_gworld dest);
int16_t still_get_color_table(const tb_fsspec* file_spec, qt_color_table* table, bool* has_table);
// The lines of the information panel the input window draws below a still.
void still_info_lines(std::vector<std::string>* lines);

int16_t still_preflight();
int16_t still_out_write();
// The compressed frame a still file is written from; the job's video compression fills it.
struct still_compressed_frame {
    const std::vector<uint8_t>* description = nullptr;
    const std::vector<uint8_t>* data = nullptr;
    int32_t size = 0;
};
still_compressed_frame still_current_frame();

int16_t process_run_still();
int16_t process_still_frame();
// The video path run on the source frame at `time` (the source time scale).
int16_t still_filter_frame_at(int32_t time);
int16_t process_flatten_only();
// Registers the still outputs (JPEG, PNG, PICT, QuickTime image) and installs the still job and
// the flatten-only job into the job start.
void still_backend_install();
