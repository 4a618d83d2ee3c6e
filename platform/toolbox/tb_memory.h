// Movable and fixed memory blocks. A handle points at its block's master pointer, so *h is
// the block's data; the data may move when the size changes unless the handle is locked.
// Failures set the last memory error (-108 when memory cannot be had, -109 for a null
// handle) and return null or leave the block unchanged.
#pragma once

#include "platform/toolbox/tb_types.h"

using tb_handle = char**;

tb_handle tb_new_handle(int32_t size);
tb_handle tb_new_handle_clear(int32_t size);
void tb_dispose_handle(tb_handle h);
int32_t tb_get_handle_size(tb_handle h);
void tb_set_handle_size(tb_handle h, int32_t size);

// Gives the block room for `room` bytes without changing its size, so that it can later grow
// to that size without moving; -108 when memory is short or a locked block would have to move.
int16_t tb_reserve_handle(tb_handle h, int32_t room);

// Handle state bits.
enum : int8_t { tb_hstate_locked = static_cast<int8_t>(0x80), tb_hstate_purgeable = 0x40, tb_hstate_resource = 0x20 };
void tb_hlock(tb_handle h);
void tb_hunlock(tb_handle h);
int8_t tb_hget_state(tb_handle h);
void tb_hset_state(tb_handle h, int8_t state);

// Appends `size` bytes to the block; returns the memory error.
int16_t tb_ptr_and_hand(const void* bytes, tb_handle h, int32_t size);
// A new handle holding a copy of the block; null and -108 when memory is short.
tb_handle tb_hand_to_hand(tb_handle h);

char* tb_new_ptr(int32_t size);
char* tb_new_ptr_clear(int32_t size);
void tb_dispose_ptr(char* p);

// Copies `size` bytes; the ranges may overlap.
void tb_block_move(const void* from, void* to, int32_t size);

int16_t tb_mem_error();

// Free memory and the largest block that could be had, in bytes (capped at 2^31 - 1).
int32_t tb_free_mem();
int32_t tb_max_block();

// A record a module keeps beside a handle's block, such as an index of what the block holds.
// It is released with the handle, and whenever anyone sets the block's size (the caller may
// have rewritten the contents too); a module that resizes the block itself takes its record
// out first and puts it back after. `release` also tells records of different modules apart.
using tb_attachment_release = void (*)(void* attachment);
// The handle's record when `release` is the one it was attached with, else null.
void* tb_handle_attachment(tb_handle h, tb_attachment_release release);
// Replaces (and releases) any record the handle had; a null attachment only releases.
void tb_set_handle_attachment(tb_handle h, void* attachment, tb_attachment_release release);
// Takes the record out without releasing it; null when the handle has none of this kind.
void* tb_take_handle_attachment(tb_handle h, tb_attachment_release release);

// Called by tb_dispose_handle before any handle is freed, so the resource manager can forget
// its own handles; installed by the resource manager.
using tb_dispose_hook = void (*)(tb_handle h);
void tb_set_dispose_hook(tb_dispose_hook hook);
