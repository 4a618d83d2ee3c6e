// The sound converter: the sound of a movie's first enabled sound track, decoded and
// converted to signed 16-bit samples, interleaved, one or two channels, at a chosen rate,
// read one span of movie time at a time.
#pragma once

#include "platform/quicktime/qt_movie.h"

#include <cstdint>
#include <vector>

struct qt_sound_converter_rec;
using qt_sound_converter = qt_sound_converter_rec*;

// Prepares conversion of sound to `channels` (1 or 2) at `rate` (16.16 Hz); the converter
// takes any movie's sound. -50 for a bad channel count or rate, -108 out of memory.
int16_t qt_sound_converter_open(int16_t channels, qt_fixed rate, qt_sound_converter* out);
// The same for a rate in whole hertz (any rate a file may hold, 96 kHz included).
int16_t qt_sound_converter_open_hz(int16_t channels, int32_t rate, qt_sound_converter* out);
void qt_sound_converter_close(qt_sound_converter converter);
// Prepares the converter for a movie now (a read binds it too), so that a sound it cannot
// decode shows at once: -2055 no sound track, -8961 no decoder.
int16_t qt_sound_converter_bind(qt_sound_converter converter, qt_movie movie);

// Converts the sound of the movie's first enabled sound track from `start` for `duration`
// (movie time units) into `samples` (interleaved); `frames` gets the number of sample
// frames. Span positions are rounded to the nearest sample frame. Silence stands where the
// track shows no sound (before its offset, in empty edits). One rate converter serves the
// whole read, so spans read one after another join without a seam; a span of the media
// that yields no sound at all is an error (-8969), never silence. -2055 when the movie has no
// enabled sound track, -8961 when its compression has no decoder, -2015 when the span
// starts before 0, is empty or ends after the movie's end; -8969 when the compressed sound
// is damaged.
int16_t qt_sound_converter_read(qt_sound_converter converter, qt_movie movie, int32_t start, int32_t duration,
                                std::vector<int16_t>* samples, int32_t* frames);

// Reading a movie's sound straight through: rewind goes back to the start of its first
// enabled sound track's media, and each next call decodes on and hands out the converted
// samples of one more stretch of it (interleaved; the stretches join without a seam).
// `position` gets the sample frame at which the stretch stands by the file's time stamps (-1
// when they do not say), so that a reader can tell sound the decoder skipped; `at_end` is set
// once the media is read whole. Edits are not applied: the media is read as stored. -8969
// when the compressed sound is damaged.
int16_t qt_sound_converter_rewind(qt_sound_converter converter, qt_movie movie);
int16_t qt_sound_converter_next(qt_sound_converter converter, qt_movie movie, std::vector<int16_t>* samples,
                                int64_t* position, bool* at_end);
