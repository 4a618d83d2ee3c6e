// Still pictures: the graphics importer (any single picture libavformat reads, and QuickTime
// image files), decompression of one compressed picture by its image description, and the
// PNG exporter.
#pragma once

#include "platform/quicktime/qt_gworld.h"
#include "platform/quicktime/qt_types.h"

#include <cstdint>
#include <string>
#include <vector>

struct qt_image_importer_rec;
using qt_image_importer = qt_image_importer_rec*;

// The largest picture side the importer accepts; larger sizes are refused before anything
// is allocated for them.
inline constexpr int32_t qt_image_max_side = 16384;

// Opens the picture in the file. -2003 (qt_err_cant_find_handler) when no importer reads the
// file (also for a damaged picture that decodes to nothing), -43 for a missing file, -50 for a
// picture larger than qt_image_max_side either way.
int16_t qt_image_import_open(const char* path, qt_image_importer* out);
void qt_image_import_close(qt_image_importer importer);
// The picture's natural bounds, at the origin.
qt_rect qt_image_import_bounds(qt_image_importer importer);
// The importer's name ("JFIF", "PNG", "QuickTime Image", ...).
std::string qt_image_import_name(qt_image_importer importer);
// The image description of the picture: its codec type, size, name and depth (1..32, or 40
// for grey), and for an indexed picture its colour table.
const std::vector<uint8_t>& qt_image_import_description(qt_image_importer importer);
// The picture's colour table; false when the picture is not indexed.
bool qt_image_import_color_table(qt_image_importer importer, qt_color_table* out);
// Draws the picture into the whole bounds of the buffer, scaled to it.
int16_t qt_image_import_draw(qt_image_importer importer, qt_gworld dest);

// Decompresses one picture of the image description's compression into the rectangle of the
// buffer. -8961 when no decoder reads the type, -8969 for data that does not decode, -50 for
// a damaged description.
int16_t qt_decompress_image(const std::vector<uint8_t>& description, const uint8_t* data, int32_t size,
                            qt_gworld dest, const qt_rect& dest_rect);

// Encodes the buffer's pixels as a PNG file's bytes at a depth: 32 (opaque RGBA), 24 and 16
// (RGB), 1 to 8 (indexed through the buffer's colour table when it is indexed, else grey),
// 34 to 40 (grey). -50 for another depth or an empty buffer.
int16_t qt_export_png(qt_gworld source, int16_t depth, std::vector<uint8_t>* out);
