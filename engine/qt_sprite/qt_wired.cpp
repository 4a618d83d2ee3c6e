/*
 * Builds wired-action atoms in a caller's container from the top down: the event atom is found or
 * inserted, an action carrying its type goes under it, and numbered parameters go under the
 * action. The functions for a URL, a time and a rate run that whole chain through two local
 * helpers. The first nonzero result stops the chain and is returned; atoms inserted before it are
 * not taken out again.
 */
#include "engine/qt_sprite/qt_wired.h"

#include "platform/toolbox/tb_byte_order.h"

#include <cstring>

namespace {

constexpr qt_atom_type event_atom = tb_fourcc("evnt");
constexpr qt_atom_type action_atom = tb_fourcc("actn");
constexpr qt_atom_type which_atom = tb_fourcc("whic");
constexpr qt_atom_type param_atom = tb_fourcc("parm");

// Adds the action and its first parameter.
int16_t add_with_param(qt_atom_container c, qt_atom parent, qt_atom_type event_type, int32_t action_type,
                       int32_t size, const void* data)
{
    qt_atom action = 0;
    if (int16_t rc = qt_wired_add_event_action(c, parent, event_type, action_type, &action)) return rc;
    return qt_wired_add_param(c, action, 1, size, data, nullptr);
}

int16_t add_with_long(qt_atom_container c, qt_atom parent, qt_atom_type event_type, int32_t action_type,
                      int32_t value)
{
    // The cast keeps the bit pattern of a negative value, so -1 is stored as FF FF FF FF.
    uint8_t b[4];
    put_be32(b, uint32_t(value));
    return add_with_param(c, parent, event_type, action_type, 4, b);
}

}  // namespace

int16_t qt_wired_event_atom(qt_atom_container c, qt_atom parent, qt_atom_type event_type, qt_atom* out)
{
    if (!c || !event_type || !out) return -50;
    // The frame-loaded event is an atom type of its own with id 1. For other events the type's
    // code serves as the id of an 'evnt' atom, so a mouse click is 'evnt' with id 'clik' and a
    // parent holds one atom per event.
    const bool frame = event_type == qt_event_frame_loaded;
    const qt_atom_type type = frame ? qt_event_frame_loaded : event_atom;
    const qt_atom_id id = frame ? 1 : qt_atom_id(event_type);
    *out = qt_find_child_by_id(c, parent, type, id, nullptr);
    if (*out) return 0;
    return qt_insert_child(c, parent, type, id, 1, 0, nullptr, out);
}

int16_t qt_wired_add_action(qt_atom_container c, qt_atom event, int32_t action_type, qt_atom* out)
{
    // Cleared before the checks, so each early return leaves 0 in it.
    if (out) *out = 0;
    if (!c || !action_type) return -50;
    qt_atom action = 0;
    // No lookup comes first, unlike for events, so each call adds another action.
    if (int16_t rc = qt_insert_child(c, event, action_atom, 0, 0, 0, nullptr, &action)) return rc;
    uint8_t b[4];
    put_be32(b, uint32_t(action_type));
    if (int16_t rc = qt_insert_child(c, action, which_atom, 1, 0, 4, b, nullptr)) return rc;
    // Handed out only once 'whic' is in, so a caller does not receive an action without its type.
    if (out) *out = action;
    return 0;
}

int16_t qt_wired_add_event_action(qt_atom_container c, qt_atom parent, qt_atom_type event_type,
                                  int32_t action_type, qt_atom* out)
{
    // With event type 0 the parent itself takes the action.
    qt_atom event = parent;
    if (event_type != 0) {
        if (int16_t rc = qt_wired_event_atom(c, parent, event_type, &event)) {
            if (out) *out = 0;
            return rc;
        }
    }
    return qt_wired_add_action(c, event, action_type, out);
}

int16_t qt_wired_add_param(qt_atom_container c, qt_atom action, int16_t number, int32_t size, const void* data,
                           qt_atom* out)
{
    return qt_insert_child(c, action, param_atom, number, 0, size, data, out);
}

int16_t qt_wired_add_goto_url(qt_atom_container c, qt_atom parent, qt_atom_type event_type, const char* url)
{
    // Checked here because strlen needs a real string.
    if (!url) return -50;
    return add_with_param(c, parent, event_type, qt_action_goto_url, int32_t(std::strlen(url)), url);
}

int16_t qt_wired_add_goto_time(qt_atom_container c, qt_atom parent, qt_atom_type event_type, int32_t time)
{
    return add_with_long(c, parent, event_type, qt_action_movie_goto_time, time);
}

int16_t qt_wired_add_set_rate(qt_atom_container c, qt_atom parent, qt_atom_type event_type, int32_t rate)
{
    return add_with_long(c, parent, event_type, qt_action_movie_set_rate, rate);
}
