/*
 * Turns the length-prefixed path into a string and opens it for writing.
 */
#include "base/kx_file_out.h"

#include <string>

kx_file_out::kx_file_out(const tb_fsspec& file_spec)
{
    std::string path(reinterpret_cast<const char*>(file_spec.name + 1), file_spec.name[0]);
    open(path, std::ios::out | std::ios::trunc);
}
