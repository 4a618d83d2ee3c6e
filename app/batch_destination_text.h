// The destination text and folder records in the plain terms the batch's entries use, for the
// modules that hold a batch entry (whose destination block has its own layout).
#pragma once

#include <cstdint>

// Reads a destination text: its kind, the record label (256 bytes), whether it names the
// output and that name (256 bytes). Any record it names is written as it is read.
int16_t batch_destination_text_fields(const char* text, int16_t* kind, char* label, bool* custom_name, char* name);
// The folder path a folder record names (ending in "/"): 0, or the error of reading it.
int16_t batch_destination_folder_path(const char* label, char* path, int32_t size);
