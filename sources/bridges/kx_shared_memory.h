// A named block of shared memory that another process of this user shares. The block starts
// with a 32-bit little-endian word that states the size of the user data after it; the side
// that creates the block writes it, the side that opens it reads it (and refuses a block whose
// word claims more than the block holds).
#pragma once

#include "platform/win/w32_named.h"

#include <cstdint>

class kx_shared_memory {
public:
    kx_shared_memory() = default;
    kx_shared_memory(const kx_shared_memory&) = delete;
    kx_shared_memory& operator=(const kx_shared_memory&) = delete;
    virtual ~kx_shared_memory();

    // Creates the block `name` with `size` bytes of user data (size + 4 in all). False when the
    // name is in use, the size is 0 or too large for the size word, or something is open.
    virtual bool create(const char* name, uint32_t size);
    // Opens the existing block `name`; false when it does not exist, is not this user's alone,
    // or its size word passes the block's end.
    virtual bool open(const char* name);
    // Unmaps and closes; any number of times.
    virtual void close();
    // The user data (4 bytes into the block); null when closed.
    virtual uint8_t* get_data() const;
    // The user data's size in bytes; 0 when closed.
    virtual uint32_t get_size() const;

    bool is_open() const { return file_map != nullptr; }

private:
    w32_named_mapping* file_map = nullptr;
    uint8_t* file_view = nullptr;
    uint32_t size = 0;  // the size word as checked when the block was mapped
};
