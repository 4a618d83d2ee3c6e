/*
 * Keeps a frame's memory block and its time. take_block sets no field, so release() returns the
 * block correctly only if allocator holds the pointer take_block was given, or null for a heap
 * block.
 */
#include "framework/base_frame.h"

#include "framework/kx_alloc.h"

#include <cstddef>
#include <new>

base_frame::base_frame() : time(-1, -1, 0, 0)
{
}

// release() is called by name: a destructor reaches no override.
base_frame::~base_frame()
{
    base_frame::release();
}

void base_frame::set_time(int32_t value)
{
    time.set_time(value);
}

frame_time& base_frame::set_frame_time(const frame_time& other)
{
    time = other;
    return time;
}

void base_frame::to_prev_time()
{
    set_time(time.get_prev_time());
}

void base_frame::to_end_time()
{
    set_time(time.get_end_time());
}

char* base_frame::take_block(kx_alloc* from, int32_t size)
{
    if (from)
        return from->allocate(size, this, 0);
    return static_cast<char*>(::operator new(static_cast<size_t>(size)));
}

void base_frame::release()
{
    if (!allocated)
        return;
    if (allocator)
        allocator->free(buffer);
    else
        ::operator delete(buffer);
    // Clearing the flag makes a second release(), such as the destructor's, do nothing.
    allocator = nullptr;
    buffer = nullptr;
    allocated = false;
}
