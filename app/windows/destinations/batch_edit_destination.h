// The Destination command: the custom destination dialog over the first selected batch row,
// its answer given to every selected row. The Batch menu's Set Custom Destination, the input
// window's destination button and a double click on a row's destination reach it.
#pragma once

#include <cstdint>

// -1 with no batch file open or no row selected; else 0 (a cancelled dialog changes nothing).
int16_t batch_edit_destination();
// A double click in the batch list's destination column (row in `a`): the row becomes the
// selection when it is not part of it, then the Destination command runs.
void batch_edit_destination_at_row(intptr_t a, intptr_t b, intptr_t c);
// Joins the command to the input window's destination button and the batch list's double
// click on a destination.
void batch_edit_destination_install();
