// The folder dialog's model: a folder record's path and label as typed.
#pragma once

#include "app/commands/batch_destinations.h"

#include <string>

struct folder_info_model {
    std::string path;
    std::string label;
};

// The record's path and label, as the dialog starts.
folder_info_model folder_info_load(const batch_folder_record& record);
// The path with a "/" at its end.
std::string folder_info_folder(const std::string& path);
// OK is on while the path names a folder that exists and the label is not empty (and both
// fit their fields).
bool folder_info_ok(const folder_info_model& model);
// A folder chosen with Browse: the path, and the label too (with "/" at its end) when empty.
void folder_info_browsed(folder_info_model* model, const std::string& folder);
// The record OK gives; false when OK is off.
bool folder_info_store(const folder_info_model& model, batch_folder_record* record);
