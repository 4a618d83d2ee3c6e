// Compressed samples read as they are stored, for copying them into another container.
#pragma once

#include "platform/quicktime/qt_movie.h"

#include <cstdint>
#include <vector>

// The bytes of the sample shown at a media time, its duration in media units and its flags
// (1: not a key frame). Reading in time order costs one pass over the file in all.
// -2015 when no sample covers the time; a file error when the sample cannot be read.
int16_t qt_get_media_sample(qt_media media, int32_t time, std::vector<uint8_t>* data, int32_t* duration,
                            int16_t* flags);
