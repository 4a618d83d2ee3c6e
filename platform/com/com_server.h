// The automation server's transport: one object on the D-Bus session bus under a well-known
// name, answering the methods of one interface (text and 32-bit arguments in, an optional
// 32-bit result out) on the user-interface thread, between turns of the main loop. A method
// whose result code is not 0 answers the caller with a D-Bus error that says what was wrong
// and carries the code; a method the interface does not have is answered as unknown. The
// clients that have called and are still on the bus hold the server; once the last one has
// gone, the shutdown monitor (a thread of its own) asks the user-interface thread to quit
// after a quiet spell. The service file lets the bus start the program on demand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct com_method {
    const char* name;
    const char* in_signature;  // made of "s" (text) and "i" (32-bit); "" for none
    const char* in_names;      // the arguments' names, separated by ","
    const char* out_signature; // "" or "i"
};

// Results: 0 (S_OK), or one of these, answered as a D-Bus error.
enum : int32_t {
    com_e_fail = static_cast<int32_t>(0x80004005),
    com_e_invalidarg = static_cast<int32_t>(0x80070057),
};

// A method call: its slot in the table, its text and number arguments in order; `out` takes
// the result of a method with one, `message` what was wrong when the result is not 0 (the
// error's text; the code's own when empty).
using com_dispatch = int32_t (*)(int32_t slot, const std::vector<std::string>& texts,
                                 const std::vector<int32_t>& numbers, int32_t* out, std::string* message);

enum : int16_t { com_started = 0, com_no_bus = -1, com_name_taken = -2 };
// Takes the name and serves the object; nothing is served unless com_started.
int16_t com_bus_start(const char* bus_name, const char* object_path, const char* interface_name,
                      const com_method* methods, int32_t count, com_dispatch dispatch);
// Gives the name up and ends the monitor.
void com_bus_stop();
bool com_bus_serving();

// The shutdown monitor: once the lock count has dropped to 0 and nothing has happened for
// `quiet_ms`, `on_quit` runs once on the user-interface thread.
bool com_monitor_start(void (*on_quit)(), uint32_t quiet_ms);
void com_monitor_stop();
// Signals the monitor's event: the quiet spell starts again.
void com_monitor_poke();
int32_t com_module_lock();
int32_t com_module_unlock();

// The service file of `bus_name` in $XDG_DATA_HOME/dbus-1/services (~/.local/share when unset).
std::string com_service_file_path(const char* bus_name);
// Writes it (through a work file renamed over it) so that the bus runs `program` with `args`;
// 0 or an errno value.
int32_t com_service_file_write(const char* bus_name, const char* program, const char* args);
// 0 also when there was none.
int32_t com_service_file_remove(const char* bus_name);
