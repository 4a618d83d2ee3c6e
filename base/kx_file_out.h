// An output text file stream opened from a file specification. It replaces an existing file;
// a failed open leaves the stream in its failure state, and writes to it then do nothing.
#pragma once

#include "platform/toolbox/tb_files.h"

#include <fstream>

class kx_file_out : public std::ofstream {
public:
    explicit kx_file_out(const tb_fsspec& file_spec);
};
