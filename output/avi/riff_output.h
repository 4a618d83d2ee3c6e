// Writes one RIFF file front to back: a stack of open chunks whose size fields are reserved on
// descend and patched on ascend, every chunk starting on an even offset. The form type after
// "RIFF" is the caller's. Failures throw riff_util::riff_error. A writer destroyed before a
// successful close removes its unfinished file, so a partial file is never taken for output.
#pragma once

#include "output/avi/riff_error.h"
#include "platform/toolbox/tb_files.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Files are limited to 32-bit signed positions.
inline constexpr int32_t riff_max_file_size = INT32_MAX;

class riff_output {
public:
    riff_output(const tb_fsspec& file_spec, tb_ostype form_type);
    virtual ~riff_output();
    riff_output(const riff_output&) = delete;
    riff_output& operator=(const riff_output&) = delete;

    virtual void create();
    virtual void close();
    virtual void descend(tb_ostype id);
    virtual void ascend(tb_ostype id);
    virtual void descend_list(tb_ostype type);
    virtual void ascend_list();
    virtual void write_junk(int32_t total);
    virtual void write_fourcc(tb_ostype code);
    virtual void write_long(uint32_t value);
    virtual void write_bytes(int32_t count, const void* data);
    virtual void write_string(const char* text);
    virtual bool is_open() const { return open; }
    virtual void begin_form();
    virtual void end_form();
    virtual void skip(int32_t count);
    virtual void skip_size_field() { skip(4); }
    virtual void pad_byte() { skip(1); }

    // How many chunks are open (the "RIFF" form counts).
    size_t open_chunks() const { return chunk_stack.size(); }

protected:
    struct riff_chunk_mark {
        tb_ostype id;
        int32_t size_field;
    };

    // One write of `count` bytes after the 2 GiB check; `message` names the failure.
    void put(const void* data, int32_t count, const char* message);
    // The platform write; *count receives the bytes written.
    virtual int16_t file_write(int32_t* count, const void* data);
    int32_t position(const char* message);
    void seek(int32_t where, const char* message);

    tb_fsspec file_spec;
    int16_t file_ref = 0;
    tb_ostype file_type;
    tb_ostype creator;
    bool open = false;
    bool finished = false;
    tb_ostype form_type;
    std::vector<riff_chunk_mark> chunk_stack;
    // The file mark and end of file as last known (-1: ask the file system).
    int32_t mark = -1;
    int32_t end_of_file = -1;
};
