// The program's assembly: the one list, in order, of what start-up installs (the hooks each
// layer gives the layers beneath it) and starts (the services).
#pragma once

#include <cstdint>

// Runs the list; the first step that fails ends it with its error. `left_out` names a step
// to pass over (the wiring check's proof that it notices a missing step); null runs all.
int16_t app_assemble(const char* left_out);
// Runs the steps of the list from `first` through `last`, in its order (a test that builds the
// program's engine without its shell installs what start-up installs); -1 when either name is
// not on the list or `last` comes before `first`.
int16_t app_assemble_range(const char* first, const char* last);

// The wiring check of a start-up asked for by ZENTREL_CHECK_WIRING ("1", or "without:STEP"
// to leave one step out): null when none was asked for, else the step to leave out ("" for
// none).
const char* app_assembly_check_request();
// Prints the faults of the wiring after start-up; the exit code (0 when there are none).
int32_t app_assembly_check();
// In a debug build, names every empty hook slot the program reaches that waits for nothing.
void app_assembly_report_empty_slots();
