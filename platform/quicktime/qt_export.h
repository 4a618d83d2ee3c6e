// Movie export components (type 'spit'): the installed exporters, found through the component
// registry by {type, subtype, maker, flags under a mask}, and the movie-export calls made on
// an open one. The exporters write on FFmpeg:
//
//   'AIFF' 'soun'  AIFF / AIFF-C  s8, s16be, ima4, ulaw, alaw   pulls sound from procedures
//   'WAVE' 'soun'  WAVE           u8, s16le                      pulls sound from procedures
//   'ULAW' 'soun'  Sun audio      mu-law                         pulls sound from procedures
//   'Mp3 ' 'soun'  MPEG layer 3   libmp3lame                     pulls sound from procedures
//   'dvc!' 'appl'  DV stream      dvvideo + 48 kHz 16-bit stereo pulls frames and sound
//   'BMPf' 'appl'  BMP            bmp at 8-bit grey, 256 colours, thousands, millions
//   'PNGf' 'appl'  PNG            png (24-bit)
//
// The image exporters do not take procedures: they export a one-image movie
// (qt_make_image_movie) with qt_export_to_file. Each exporter's settings container holds
// only the atoms its encoder honours.
#pragma once

#include "platform/quicktime/qt_atoms.h"
#include "platform/quicktime/qt_component.h"
#include "platform/quicktime/qt_gworld.h"
#include "platform/quicktime/qt_picture.h"

#include <cstdint>
#include <string>

// Component flags of exporters.
enum : uint32_t {
    qt_export_can_export_to_file = 16,
    qt_export_from_procedures = 0x8000,
    qt_export_needs_resource_fork = 0x20000,
};

struct qt_component_description {
    tb_ostype type = 0;
    tb_ostype subtype = 0;      // 0: any
    tb_ostype manufacturer = 0; // 0: any
    uint32_t flags = 0;
    uint32_t flags_mask = 0;
};

// A registered component (1-based); 0 names none.
using qt_component_id = int32_t;

int32_t qt_count_components(const qt_component_description& looking_for);
// The next matching component after `after` (0: the first); 0 when none is left.
qt_component_id qt_find_next_component(qt_component_id after, const qt_component_description& looking_for);
// Its description, name and information text; -50 for an unknown id.
int16_t qt_get_component_info(qt_component_id id, qt_component_description* description, std::string* name,
                              std::string* info);
int16_t qt_open_component_id(qt_component_id id, qt_component_instance* out);

// Components registered beside the installed exporters (tests): listed and opened like the
// others, but every export call answers bad selector. Unregistering takes all of them away.
qt_component_id qt_register_component(const qt_component_description& description, const char* name);
void qt_unregister_components();

// The data a sound data source delivers: 16-bit signed, interleaved samples.
struct qt_export_sound_description {
    tb_ostype format = tb_fourcc("sowt");
    int16_t channels = 0;
    int16_t sample_size = 16;
    qt_fixed sample_rate = 0;  // 16.16
};

// A video data source's picture: 32-bit pixels (pad, red, green, blue) in rows, or, when
// `planes` is set, full-range planar YUV of `layout` (the DV exporter takes either; the data
// pointer and size then describe the luma plane only).
struct qt_export_image_description {
    int16_t width = 0;
    int16_t height = 0;
    int32_t row_bytes = 0;
    int16_t depth = 32;
    const qt_yuv_planes* planes = nullptr;
    qt_yuv_layout layout = qt_yuv_420;
};

// MovieExportGetDataParams: the exporter fills the request, the data procedure the answer.
struct qt_export_get_data_params {
    int32_t requested_time = 0;      // in the source's time scale
    int32_t source_time_scale = 0;
    int32_t requested_sample_count = 0;
    int32_t actual_time = 0;
    const void* data = nullptr;
    int32_t data_size = 0;
    tb_ostype desc_type = 0;         // 'soun' or 'vide'
    int32_t desc_seed = 0;
    const void* description = nullptr;  // qt_export_sound_description or qt_export_image_description
    int32_t actual_sample_count = 0;
    int32_t duration_per_sample = 0;
    int32_t sample_flags = 0;
};

// A data source's procedures: properties answer 0 when they supply the value, -50 otherwise;
// data answers 0, or -39 at the end of the source (or when the run is to stop).
using qt_export_property_proc = int16_t (*)(void* ref, int32_t track_id, tb_ostype property, void* value);
using qt_export_data_proc = int16_t (*)(void* ref, qt_export_get_data_params* params);
// Progress: message 0 start, 1 update, 2 done; percent as 16.16. A non-zero answer stops.
using qt_export_progress_proc = int16_t (*)(void* ref, int16_t message, qt_fixed percent);

// The property values: 'ssrt' qt_fixed, 'ssss' and 'sscc' int16_t, 'ssct' tb_ostype.

// MovieExportGetFileNameExtension: the exporter's extension code ('mp3 ').
int16_t qt_export_get_file_name_extension(qt_component_instance instance, tb_ostype* extension);
// The exporter's settings as a new atom container (the caller disposes of it).
int16_t qt_export_get_settings(qt_component_instance instance, qt_atom_container* out);
// Takes the atoms it knows from the container; sizes that differ from its own are refused.
int16_t qt_export_set_settings(qt_component_instance instance, qt_atom_container settings);
// The exporter's settings dialog, when the program has installed one (the settings window);
// 1 when cancelled, -32766 without a dialog.
using qt_export_dialog_fn = int16_t (*)(qt_component_instance instance);
void qt_export_set_dialog(qt_export_dialog_fn dialog);
int16_t qt_export_do_user_dialog(qt_component_instance instance);
void qt_export_set_progress_proc(qt_component_instance instance, qt_export_progress_proc proc, void* ref);
// A data source: track type 'soun' or 'vide', its time scale; the new track id in *track_id.
int16_t qt_export_add_data_source(qt_component_instance instance, tb_ostype track_type, int32_t scale,
                                  int32_t* track_id, qt_export_property_proc property, qt_export_data_proc data,
                                  void* ref);
// Writes the file from the data sources. A file that is not finished (a write error, a stop)
// is removed. -2 when the progress procedure stopped it.
int16_t qt_export_from_procedures_to_file(qt_component_instance instance, const char* path);

// A one-image movie held in memory: the picture at its depth's layout.
struct qt_image_movie {
    qt_export_image_description description;
    std::string pixels;
};
// Copies the buffer's picture (32-bit) into a one-image movie.
int16_t qt_make_image_movie(qt_gworld picture, qt_image_movie* out);
// MovieExportToFile for the image exporters.
int16_t qt_export_to_file(qt_component_instance instance, const char* path, const qt_image_movie& movie);

// The private, copyright and original bits of every MPEG audio frame header in a file.
int16_t qt_mp3_set_header_bits(const char* path, bool private_bit, bool copyright, bool original);
