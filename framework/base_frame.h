// A frame: one picture held in a memory block, with the time at which it belongs in its track.
// The block comes from a frame-buffer allocator or, without one, from the general heap, and
// goes back to where it came from.
#pragma once

#include "framework/frame_time.h"

#include <cstdint>

class kx_alloc;

class base_frame {
public:
    base_frame();
    base_frame(const base_frame&) = delete;
    base_frame& operator=(const base_frame&) = delete;
    virtual ~base_frame();

    virtual int32_t get_frame_loc() const { return time.get_frame_loc(); }
    virtual int32_t get_time_value() const { return time.get_time(); }
    virtual frame_time& get_time() { return time; }
    virtual bool is_allocated() const { return allocated; }
    // Takes a 32-bit value and does nothing, in every frame class: a frame keeps no setting
    // that a caller could change through it.
    virtual void set_value(int32_t /*value*/) {}
    // Sets the time value; the frame location becomes unknown.
    virtual void set_time(int32_t value);
    // Copies location, time, duration and scale.
    virtual frame_time& set_frame_time(const frame_time& other);
    virtual void to_prev_time();
    virtual void to_end_time();
    // Takes a block from `allocator` (the heap when null); `external` pixel data stays the
    // caller's. Nothing happens when the frame is allocated already.
    virtual void allocate(kx_alloc* allocator, uint8_t* external) = 0;
    // Gives the block back to where it came from; an unallocated frame stays as it is.
    virtual void release();

    kx_alloc* get_allocator() const { return allocator; }

protected:
    // The block from the allocator, or from the heap when there is none.
    char* take_block(kx_alloc* from, int32_t size);

    bool allocated = false;
    char* buffer = nullptr;
    frame_time time;
    kx_alloc* allocator = nullptr;
};
