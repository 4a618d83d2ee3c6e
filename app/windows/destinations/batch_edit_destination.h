// The Destination command: the custom destination dialog over the first selected batch row,
// its answer given to every selected row. The Batch menu's Set Custom Destination, the input
// window's destination button and a double click on a row's destination reach it.
#pragma once

#include <cstdint>

// -1 with no batch file open or no row selected; else 0 (a cancelled dialog changes nothing).
int16_t batch_edit_destination();
// Makes the command the program's Destination service, which the Batch menu, the input
// window's destination button and the batch list's double click on a destination call.
void batch_edit_destination_install();
