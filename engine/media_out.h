// The media layer's output side: the media output state of the current job, output creation
// with the choice of the output time scale, frame and sound writing, finishing, the measure
// of the finished file and the live data rate, each forwarded to the back end the job's
// output format id names in the table of output back ends (engine/output_backends.h).
#pragma once

#include <cstdint>

#include "platform/toolbox/tb_files.h"

// Output format ids (the first byte of a setting).
enum : uint8_t {
    format_quicktime = 1,
    format_real = 2,
    format_animated_gif = 4,
    format_qt_export = 6,
    format_asf = 8,
    format_avi = 9,
    format_windows_media = 10,
    format_mpeg1 = 51,
    format_mpeg2 = 52,
    format_bink = 70,
    format_jpeg = 101,
    format_gif = 102,
    format_png = 103,
    format_pict = 104,
    format_qtif = 105,
    format_ps_export = 106,
    format_aiff = 201,
    format_wave = 203,
};

inline constexpr int media_depth_names_size = 660;
inline constexpr int media_depth_max = 20;

struct media_out_state_rec {
    tb_fsspec work_spec;
    tb_fsspec finished_spec;
    bool no_single_file;
    int16_t window_values[2];
    int16_t aiff_ref;
    unsigned char final_name[256];  // length-prefixed full path
    int16_t movie_res_file;
    int16_t movie_res_id;
    bool video_on;
    int32_t frame_size;
    bool audio_on;
    bool format_audio;
    bool format_video;
    bool format_still;
    int16_t depth_count;
    char* depth_names;  // owned block of media_depth_names_size bytes (20 names of 33)
    int16_t depth_codes[media_depth_max];
    int16_t in_sub_kind;
};

extern media_out_state_rec g_media_out;

// Reports a back end's failure with the message numbered `message` and gives -999 (0 stays 0).
int16_t media_report_code(int16_t code, int16_t message);

// The output carries video or audio (the job's flags).
bool media_out_video();
bool media_out_audio();

// Whether the format's back end is registered; the format's name; the one report of a format
// whose back end is missing ("format not available" naming it, or the format's own message).
bool media_format_available(uint8_t format);
const char* media_format_name(uint8_t format);
int16_t media_report_format_unavailable(uint8_t format);
// The same for a kind of output named by `what` ("Flatten-only QuickTime").
int16_t media_report_unavailable(const char* what);

int16_t media_preflight(int32_t* need);
int16_t media_out_create();
int16_t med_vid_out_wr_frame();
int16_t media_aud_out_wr();
int16_t media_aud_out_close();
int16_t media_video_out_close();
int16_t media_out_finish();
// Whether a file stood at the output's final name when the job created its output.
bool media_out_final_existed();
// A QuickTime output whose compressor takes 4:2:0 planes at the job's depth: its
// pictures may stay in that layout from the source on.
bool media_out_quicktime_takes_yuv420();
// An export whose exporter takes 4:2:0 planes (DV): the same.
bool media_out_export_takes_yuv420();
void media_out_frame_format(uint32_t* code);
int16_t media_out_measure_file();
int32_t media_out_data_rate();
// Refreshes the output size estimate: a back end with its own estimate rate sets the average
// rate to it; answers the average rate.
int32_t media_out_estimate_size();
int16_t media_out_join_group(int32_t first, int32_t last, uint8_t format);
// The streaming server a format's reference files name: 1 QuickTime, 2 RealMedia, 3 Windows
// Media, 0 none (the numbering of engine_ui().server_url_prefix and set_server_url).
int16_t media_server_kind(uint8_t format);
void media_server_url_prefix(char* out, int32_t capacity, uint8_t format);
// The output time scale a frame rate (ten-thousandths of a frame per second) asks for.
int32_t media_out_time_scale(int32_t frame_rate);

// The job's temporary files: made in this run's own folder inside the private temporary
// folder, removed when the job ends however it ends.
// The private folder $TMPDIR/zentrel-<uid> (mode 0700, this user's, no link).
int16_t media_temp_private_folder(char* out, int32_t size);
// This run's folder in it, made on first use and locked while the process lives.
int16_t media_temp_folder(char* out, int32_t size);
// Removes the folders of earlier runs whose process has ended (killed runs leave theirs);
// answers how many went. Folders of runs still going are left alone.
int32_t media_temp_sweep();
// At the end of the run: this run's folder goes with everything left in it.
void media_temp_end_run();
int16_t media_temp_file(const char* stem, const char* extension, char* out, int32_t size);
void media_temp_register(const char* path);
// Removes every temporary file the job made.
void media_temp_forget_all();
int32_t media_temp_count();
