// Picks the source class that reads a file and creates that source. The base keeps the table
// of file kinds; the operations that read and change it are its subclasses'.
#pragma once

#include "framework/file_kind.h"
#include "platform/toolbox/tb_files.h"

#include <vector>

class kx_source;

class file_mapper {
public:
    file_mapper() = default;
    file_mapper(const file_mapper&) = delete;
    file_mapper& operator=(const file_mapper&) = delete;
    virtual ~file_mapper() = default;

    // The first kind whose extension equals `extension` ignoring case, or null. The record
    // stays the mapper's.
    virtual const file_kind* find_kind(const kx_string& extension) = 0;
    const file_kind* find_kind_for_spec(const tb_fsspec& file_spec);
    // Appends a copy unless an equal record (extension ignoring case) is there already.
    virtual void add_kind(const file_kind& kind) = 0;
    virtual void remove_kind(const kx_string& extension) = 0;
    // A new, unanalysed source for the file, owned by the caller; null for a kind without a
    // source class. `report` lets the still-image probe report unexpected errors.
    virtual kx_source* make_source(const tb_fsspec& file_spec, uint8_t report) = 0;
    virtual bool is_source_kind_supported(uint8_t source_kind) = 0;
    // The file name from its last dot (not its first character) on; the whole name (the
    // full path) without one.
    virtual kx_string get_extension(const tb_fsspec& file_spec) = 0;

protected:
    std::vector<file_kind> kinds;
};
