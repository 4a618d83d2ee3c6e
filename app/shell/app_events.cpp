/*
 * Maps small event ids to routines through one fixed table per window kind. The setters store a
 * routine in their table through install, and the matching win_event functions find the id again
 * through raise and call the routine at once, passing the three arguments unchanged. Registration
 * has to come before the first event: one raised earlier finds a null routine and is dropped
 * without a sign to the caller. The tables are static data with no lock of their own.
 */
#include "app/shell/app_events.h"

#include <array>
#include <cstddef>

namespace {

struct event_entry {
    int16_t id;
    win_event_routine routine;
};

// Fixed id lists, in stored order, each ending with -1; only the routines change. The batch
// table holds 10 before 9, and a lookup takes the first match.
event_entry g_batch_window[] = {{23, nullptr}, {1, nullptr}, {2, nullptr}, {3, nullptr}, {4, nullptr}, {5, nullptr},
                                {6, nullptr},  {7, nullptr}, {8, nullptr}, {10, nullptr}, {9, nullptr}, {11, nullptr},
                                {12, nullptr}, {13, nullptr}, {14, nullptr}, {15, nullptr}, {16, nullptr}, {17, nullptr},
                                {18, nullptr}, {19, nullptr}, {20, nullptr}, {21, nullptr}, {22, nullptr}, {-1, nullptr}};
event_entry g_events[] = {{1, nullptr}, {2, nullptr}, {3, nullptr}, {-1, nullptr}};
event_entry g_input[] = {{1, nullptr}, {2, nullptr}, {-1, nullptr}};
event_entry g_output[] = {{1, nullptr}, {2, nullptr}, {-1, nullptr}};
event_entry g_wizard[] = {{1, nullptr}, {2, nullptr}, {-1, nullptr}};
event_entry g_settings[] = {{1, nullptr}, {2, nullptr}, {3, nullptr}, {4, nullptr}, {5, nullptr}, {-1, nullptr}};

// Replaces the routine of a listed id; an unknown id changes nothing and answers false. A null
// routine is accepted and switches the event off. For example, id 3 on g_input passes 1 and 2,
// meets -1 and answers false.
bool install(event_entry* table, int16_t id, win_event_routine routine)
{
    // The end marker is the loop's only bound, so a table without it would be read past its end.
    for (event_entry* e = table; e->id != -1; ++e) {
        if (e->id == id) {
            e->routine = routine;
            return true;
        }
    }
    return false;
}

// Making the window's drawing port current before the call belongs to the window layer's
// ports, which are not built yet; the routine is called with the current port.
void raise(const event_entry* table, int16_t id, intptr_t a, intptr_t b, intptr_t c)
{
    for (const event_entry* e = table; e->id != -1; ++e) {
        if (e->id == id) {
            // Entries start without a routine, so a listed id with nothing to call is a normal
            // case and not an error.
            if (e->routine)
                e->routine(a, b, c);
            return;
        }
    }
}

}  // namespace

bool win_set_button_proc(int16_t id, win_event_routine routine) { return install(g_batch_window, id, routine); }
bool win_set_button_proc_events(int16_t id, win_event_routine routine) { return install(g_events, id, routine); }
bool win_set_button_proc_input(int16_t id, win_event_routine routine) { return install(g_input, id, routine); }
bool win_set_button_proc_output(int16_t id, win_event_routine routine) { return install(g_output, id, routine); }
bool win_set_button_proc_wizard(int16_t id, win_event_routine routine) { return install(g_wizard, id, routine); }
bool win_set_button_proc_settings(int16_t id, win_event_routine routine) { return install(g_settings, id, routine); }

// The routine has finished when this returns, so a text whose address is passed has to live only
// as long as the call, unless the routine keeps the address.
void win_event_process(int16_t id, intptr_t a, intptr_t b, intptr_t c) { raise(g_batch_window, id, a, b, c); }
void win_event_events(int16_t id, intptr_t a, intptr_t b, intptr_t c) { raise(g_events, id, a, b, c); }
void win_event_input(int16_t id, intptr_t a, intptr_t b, intptr_t c) { raise(g_input, id, a, b, c); }
void win_event_output(int16_t id, intptr_t a, intptr_t b, intptr_t c) { raise(g_output, id, a, b, c); }
void win_event_wizard(int16_t id, intptr_t a, intptr_t b, intptr_t c) { raise(g_wizard, id, a, b, c); }
void win_event_settings(int16_t id, intptr_t a, intptr_t b, intptr_t c) { raise(g_settings, id, a, b, c); }
