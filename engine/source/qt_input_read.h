// How sound and colour leave the current source movie: the sound converter of the source
// movie's enabled sound tracks, read one run of movie time at a time into the audio path's
// sample buffer as signed 16-bit little-endian samples; the movie's colour table; and the
// hook the video reader calls per frame.
#pragma once

#include "platform/quicktime/qt_gworld.h"
#include "platform/toolbox/tb_types.h"

#include <cstdint>
#include <optional>
#include <vector>

struct qt_audio_reader_rec {
    bool open = false;
    // The wanted output, as a 36-byte sound description: 'sowt', 16 bits, the first sound
    // track's channels (1 or 2) and rate (44100 when it reads as 0).
    std::vector<uint8_t> description;
    int16_t channels = 0;
    uint32_t rate = 0;  // 16.16
    // 0 standard, -1 extended, -2 compressed sound header of the last read.
    int8_t header_kind = 0;
    int32_t frame_count = 0;
};

extern qt_audio_reader_rec qt_audio_reader;

// Prepares the converter; -1 when there is no source movie or it has no sound track to
// convert, or the converter's error.
int16_t qt_audio_in_setup();
// Converts [start, start + duration) of movie time into the audio path's sample buffer;
// -1 without source movie, sample buffer or converter; a span ending just past the movie
// is retried one unit shorter.
int16_t qt_audio_in_read_chunk(int32_t start, int32_t duration);
void qt_audio_in_close();
int32_t qt_audio_in_frame_count();
// The interleaved samples of the last read (valid until the next read).
const int16_t* qt_audio_in_samples();
// Puts the source movie's colour table into `table` (left empty when the movie has none);
// on failure empties it and returns the error. -1 without a source movie.
int16_t qt_in_get_color_table(std::optional<qt_color_table>* table);
// Called for every frame the video reader reads; does nothing.
void qt_media_noop();
