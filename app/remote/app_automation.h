// The automation server: the class "ZentrelLib.Zentrel" on the session bus with the twelve
// methods of IZentrel, each running an application command for another program. Everything a
// caller sends is checked first (lengths, setting names, files); a call that is refused or a
// command that fails answers with an error. "RegServer" and "UnregServer" on the command line
// install and remove the service file through which the bus starts the program on demand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* com_bus_name = "ZentrelLib.Zentrel";
inline constexpr const char* com_object_path = "/ZentrelLib/Zentrel";
inline constexpr const char* com_interface = "ZentrelLib.IZentrel";

// The word "RegServer" or "UnregServer" after "-" or "/", in any letter case, anywhere on
// the command line: 1 register, -1 unregister, 0 neither.
int32_t com_registration_word(const char* command_line);
// Registers or removes the service file: 0, or an errno value (said on standard error).
int32_t com_update_registry(bool reg);

// Starts serving (before the frame exists): 1 when the class answers on the bus, else 0
// (no session bus, or another copy serves it). `on_demand` is set when the bus started the
// program for a client: the program then ends once its last client has gone and it is idle.
int32_t com_server_start(bool on_demand);
void com_server_stop(int32_t started);

// One method call by its slot in IZentrel's order (0 SetDefaultDestination ... 11 Quit).
int32_t com_script_call(int32_t slot, const std::vector<std::string>& texts, const std::vector<int32_t>& numbers,
                        int32_t* out);

// Cuts a ";"-separated name list into 256-byte entries: an empty part between two ";" is an
// entry, a final ";" adds none. False when it has more than 16 names or a name of 256 bytes or
// more.
bool com_split_names(const std::string& text, std::vector<std::string>* names);
