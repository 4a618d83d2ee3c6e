/*
 * Keeps a sound player in step with the movie controller, which win_in_sound_follow polls on each
 * call. A static state remembers the movie, the last time and whether it was playing; a start or a
 * jump restarts the sound at the controller's time, and each playing turn feeds an open player. A
 * change of movie closes the old player first.
 */
#include "app/windows/input/win_in_sound.h"

#include "platform/quicktime/qt_movie_controller.h"
#include "platform/quicktime/qt_sound_player.h"
#include "platform/win/w32_menus.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct sound_state {
    qt_sound_player player = nullptr;
    qt_movie_rec* movie = nullptr;  // the movie the player reads
    bool playing = false;           // the controller played last turn
    bool no_sound = false;          // the movie has none: not asked again
    int32_t last_time = 0;
};

sound_state& state()
{
    static sound_state s;
    return s;
}

// A jump: the time went back, or on by more than half a second in one turn.
bool jumped(int32_t from, int32_t to, int32_t scale)
{
    // Scale is time units per second: at 600, going on by 300 is normal play and by 301 is a jump.
    return to < from || int64_t(to) - from > int64_t(scale) / 2;
}

void start_at(sound_state& s, int32_t time)
{
    if (s.no_sound)
        return;
    // The player is opened at the first start, not when the movie changes. A failure is remembered
    // until win_in_sound_close resets the state, so a silent movie isn't tried at each jump.
    if (!s.player && qt_sound_player_open(s.movie, &s.player) != 0) {
        s.no_sound = true;
        return;
    }
    if (qt_sound_player_start(s.player, time) == 0)
        w32_trace_line("input sound started");
}

}  // namespace

bool win_in_sound_follow(qt_movie_controller* controller, qt_movie_rec* movie)
{
    sound_state& s = state();
    if (movie != s.movie) {
        win_in_sound_close();
        s.movie = movie;
    }
    const bool playing = controller && movie && controller->play_rate() != 0;
    if (!playing) {
        // True is returned only on the turn that finds playing has ended; later idle turns return
        // false.
        const bool stopped = s.playing;
        s.playing = false;
        if (s.player && qt_sound_player_playing(s.player))
            qt_sound_player_stop(s.player);
        return stopped;
    }
    int32_t scale = 0;
    const int32_t time = controller->get_current_time(&scale);
    if (!s.playing || jumped(s.last_time, time, scale))
        start_at(s, time);
    s.playing = true;
    s.last_time = time;
    if (s.player)
        qt_sound_player_feed(s.player, time);
    return false;
}

void win_in_sound_close()
{
    sound_state& s = state();
    if (s.player)
        qt_sound_player_close(s.player);
    // The movie is forgotten as well, so the next call with a movie starts from a new state.
    s = sound_state{};
}
