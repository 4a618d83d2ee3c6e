// The sound of a movie while its controller plays. The sound converter decodes the movie's first
// enabled sound track at its own rate (one or two channels, signed 16-bit, interleaved) and the
// player hands the samples, a little ahead of the movie's time, to the system's audio output.
// Everything runs on the caller's thread: the owner feeds the player on each turn of its loop.
//
// Where the samples go: the file named by ZENTREL_SOUND_OUT when it is set (raw 16-bit
// little-endian samples, each play appended: how a machine without a sound card lets what was
// played be read back); otherwise the default audio output device; with neither, nowhere (the
// picture plays on in silence).
#pragma once

#include "platform/quicktime/qt_movie.h"

#include <cstdint>

struct qt_sound_player_rec;
using qt_sound_player = qt_sound_player_rec*;

// A player for the movie's sound: -2055 when the movie has no enabled sound track or its sound
// has no rate or channels, -8961 when its compression has no decoder, -108 out of memory.
int16_t qt_sound_player_open(qt_movie movie, qt_sound_player* out);
void qt_sound_player_close(qt_sound_player player);

// Starts the sound at movie time `time` (the movie's scale); a play already running stops first.
int16_t qt_sound_player_start(qt_sound_player player, int32_t time);
// Converts and hands on the sound up to a quarter of a second past movie time `time`, the
// movie's time now. 0, or the converter's error (the play then stops).
int16_t qt_sound_player_feed(qt_sound_player player, int32_t time);
// Stops at once: what the output holds and has not played is dropped.
void qt_sound_player_stop(qt_sound_player player);
bool qt_sound_player_playing(qt_sound_player player);

// The sound's rate in hertz and its channels as played.
int32_t qt_sound_player_rate(qt_sound_player player);
int16_t qt_sound_player_channels(qt_sound_player player);
