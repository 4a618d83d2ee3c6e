// The input window's sound: while its movie plays, the movie's sound plays with it; stopping
// the movie (at its end, by its button or key, or by closing the window) stops the sound at
// once. A jump of the movie's time while it plays (the slider, a key) starts the sound again
// at the new time.
#pragma once

class qt_movie_controller;
struct qt_movie_rec;

// Follows the controller once a turn of the loop (null: no movie shown). True on the turn the
// movie is found stopped after playing.
bool win_in_sound_follow(qt_movie_controller* controller, qt_movie_rec* movie);
// The window closes or shows another movie: the sound stops and its player is closed.
void win_in_sound_close();
