// Helpers shared by the file manager's sources; not part of the layer's interface.
#pragma once

#include "platform/toolbox/tb_files.h"

#include <string>

namespace tb_files_detail {

// The full path held in the file specification's name field.
std::string spec_path(const tb_fsspec* file_spec);

// The companion that holds the resources of the file at `path`.
std::string companion_path(const std::string& path);

// The companion of the file at `path` as it exists on disk: "<path>.#res", or a name that
// differs from it only in the letter case of ".#res" (companions made elsewhere). Empty when
// the file has none.
std::string existing_companion(const std::string& path);

// Fills the name field with `path`; -37 when it is empty or longer than 255 bytes.
int16_t set_spec_path(tb_fsspec* file_spec, const std::string& path);

// Whether something (a file, folder or link) exists at `path`; `code` receives 0, -43 when
// the parent folder exists but the entry does not, -120 when the parent is missing.
bool path_exists(const std::string& path, int16_t* code);

// A template for mkstemp of a temporary file in the folder of `path`: the folder and a short
// hidden name, so that a long file name cannot push the temporary name past the name limit.
std::string temp_template_beside(const std::string& path);

// Makes a temporary file from the template above and locks it for as long as the returned
// descriptor is open, so that tb_sweep_temps leaves it alone; -1 with errno on failure.
int make_locked_temp_beside(const std::string& path, std::string* temp);

}  // namespace tb_files_detail
