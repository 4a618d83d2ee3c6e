// Movable and fixed memory blocks on the C heap.
#include "platform/toolbox/tb_memory.h"

#include <cstdlib>
#include <cstring>
#include <sys/sysinfo.h>

namespace {

// The master record of a handle. `data` must stay the first member: a handle is the
// address of this record, so *h reads the data pointer.
struct master_record {
    char* data;
    // Bytes in use, as callers see them; never more than `capacity`.
    int32_t size;
    // Bytes allocated at `data`, at least 1. It can exceed `size` after a shrink or a reserve, and
    // that slack is what lets a locked block grow.
    int32_t capacity;
    int8_t state;
    void* attachment;
    tb_attachment_release release;
};

// Holds the outcome of the latest call that reports one. Even successful size and state getters
// reset it, so read it before the next call. The attachment calls, tb_block_move and tb_free_mem
// do not set it themselves.
int16_t g_mem_error = tb_no_err;
tb_dispose_hook g_dispose_hook = nullptr;

master_record* record_of(tb_handle h)
{
    return reinterpret_cast<master_record*>(h);
}

void release_attachment(master_record* rec)
{
    // An attachment stored without a release function is simply forgotten here, not freed.
    if (rec->attachment && rec->release)
        rec->release(rec->attachment);
    rec->attachment = nullptr;
    rec->release = nullptr;
}

// Every block gets at least one byte so that *h is never null for a live handle.
char* allocate_bytes(int32_t size, bool clear)
{
    size_t bytes = size > 0 ? static_cast<size_t>(size) : 1;
    return static_cast<char*>(clear ? std::calloc(bytes, 1) : std::malloc(bytes));
}

// Makes the record and its data as two allocations, so the data can move later while the handle,
// which is the record's address, stays the same. A negative size is reported as memory full.
tb_handle new_handle(int32_t size, bool clear)
{
    if (size < 0) {
        g_mem_error = tb_err_memfull;
        return nullptr;
    }
    auto* rec = static_cast<master_record*>(std::malloc(sizeof(master_record)));
    if (!rec) {
        g_mem_error = tb_err_memfull;
        return nullptr;
    }
    rec->data = allocate_bytes(size, clear);
    if (!rec->data) {
        // Without its data the record is useless, and the caller gets no handle through which to
        // free it.
        std::free(rec);
        g_mem_error = tb_err_memfull;
        return nullptr;
    }
    rec->size = size;
    // Matches the one byte allocate_bytes gives an empty block, so a locked block of size 0 can
    // still grow to 1.
    rec->capacity = size > 0 ? size : 1;
    rec->state = 0;
    rec->attachment = nullptr;
    rec->release = nullptr;
    g_mem_error = tb_no_err;
    return &rec->data;
}

// Gives the block `size` bytes. A locked block never moves: it may shrink, and grow only
// inside the room it already has.
int16_t resize(master_record* rec, int32_t size)
{
    // Comes before the checks, so the attachment goes even when the size stays the same or the
    // request is refused.
    release_attachment(rec);
    if (size < 0)
        return tb_err_memfull;
    // Shrinking keeps the memory: a block of capacity 100 set to 40 and then to 90 stays where it
    // is throughout.
    if (size <= rec->capacity) {
        rec->size = size;
        return tb_no_err;
    }
    if (rec->state & tb_hstate_locked)
        return tb_err_memfull;
    // A failed realloc leaves the old block valid, so the result is kept apart until it is known
    // to be non-null.
    char* grown = static_cast<char*>(std::realloc(rec->data, static_cast<size_t>(size)));
    if (!grown)
        return tb_err_memfull;
    rec->data = grown;
    rec->size = size;
    rec->capacity = size;
    return tb_no_err;
}

// Unlike resize, leaves `size` and the attachment alone. The data may move now; after reserving
// 100 bytes, the handle can be locked and still grow to 100.
int16_t reserve(master_record* rec, int32_t room)
{
    if (room < 0)
        return tb_err_memfull;
    if (room <= rec->capacity)
        return tb_no_err;
    if (rec->state & tb_hstate_locked)
        return tb_err_memfull;
    char* grown = static_cast<char*>(std::realloc(rec->data, static_cast<size_t>(room)));
    if (!grown)
        return tb_err_memfull;
    rec->data = grown;
    rec->capacity = room;
    return tb_no_err;
}

int32_t cap_to_int32(unsigned long long bytes)
{
    return bytes > 0x7FFFFFFFull ? 0x7FFFFFFF : static_cast<int32_t>(bytes);
}

}  // namespace

tb_handle tb_new_handle(int32_t size)
{
    return new_handle(size, false);
}

tb_handle tb_new_handle_clear(int32_t size)
{
    return new_handle(size, true);
}

// The hook runs first, while data, size and state can still be read through the handle; the
// resource manager copies changed data out at that point. The record goes last because it holds
// the other pointers.
void tb_dispose_handle(tb_handle h)
{
    g_mem_error = tb_no_err;
    if (!h)
        return;
    master_record* rec = record_of(h);
    // Every handle is offered, not only those marked as resources: a caller may have
    // overwritten the state bits.
    if (g_dispose_hook)
        g_dispose_hook(h);
    release_attachment(rec);
    std::free(rec->data);
    std::free(rec);
}

int32_t tb_get_handle_size(tb_handle h)
{
    if (!h) {
        g_mem_error = tb_err_nil_handle;
        return 0;
    }
    g_mem_error = tb_no_err;
    return record_of(h)->size;
}

void tb_set_handle_size(tb_handle h, int32_t size)
{
    g_mem_error = h ? resize(record_of(h), size) : int16_t{tb_err_nil_handle};
}

int16_t tb_reserve_handle(tb_handle h, int32_t room)
{
    return g_mem_error = h ? reserve(record_of(h), room) : int16_t{tb_err_nil_handle};
}

void tb_hlock(tb_handle h)
{
    // The locked bit is the sign bit of int8_t, so the result is cast back to its low eight bits:
    // state 0x20 becomes 0xA0, and unlocking gives 0x20 again.
    tb_hset_state(h, static_cast<int8_t>(tb_hget_state(h) | tb_hstate_locked));
}

void tb_hunlock(tb_handle h)
{
    tb_hset_state(h, static_cast<int8_t>(tb_hget_state(h) & ~tb_hstate_locked));
}

int8_t tb_hget_state(tb_handle h)
{
    if (!h) {
        g_mem_error = tb_err_nil_handle;
        return 0;
    }
    g_mem_error = tb_no_err;
    return record_of(h)->state;
}

void tb_hset_state(tb_handle h, int8_t state)
{
    if (!h) {
        g_mem_error = tb_err_nil_handle;
        return;
    }
    record_of(h)->state = state;
    g_mem_error = tb_no_err;
}

int16_t tb_ptr_and_hand(const void* bytes, tb_handle h, int32_t size)
{
    if (!h)
        return g_mem_error = tb_err_nil_handle;
    master_record* rec = record_of(h);
    // Added in 64 bits, since 2147483647 + 1 would overflow int32_t before the limit could be
    // checked.
    int64_t total = static_cast<int64_t>(rec->size) + size;
    if (size < 0 || total > 0x7FFFFFFF)
        return g_mem_error = tb_err_memfull;
    if (size > 0 && !bytes)
        return g_mem_error = tb_err_param;
    // Saved first because resize overwrites rec->size. Appending 3 bytes to a block of 5 resizes
    // it to 8 and copies to offset 5.
    int32_t old_size = rec->size;
    g_mem_error = resize(rec, static_cast<int32_t>(total));
    // rec->data is read again after resize, which may have moved it.
    if (g_mem_error == tb_no_err && size > 0)
        std::memcpy(rec->data + old_size, bytes, static_cast<size_t>(size));
    return g_mem_error;
}

// Copies only the bytes in use: the new handle starts unlocked, with no state bits, attachment or
// spare capacity.
tb_handle tb_hand_to_hand(tb_handle h)
{
    if (!h) {
        g_mem_error = tb_err_nil_handle;
        return nullptr;
    }
    int32_t size = record_of(h)->size;
    tb_handle copy = new_handle(size, false);
    if (copy && size > 0)
        std::memcpy(*copy, *h, static_cast<size_t>(size));
    return copy;
}

char* tb_new_ptr(int32_t size)
{
    char* p = size < 0 ? nullptr : allocate_bytes(size, false);
    g_mem_error = p ? tb_no_err : tb_err_memfull;
    return p;
}

char* tb_new_ptr_clear(int32_t size)
{
    char* p = size < 0 ? nullptr : allocate_bytes(size, true);
    g_mem_error = p ? tb_no_err : tb_err_memfull;
    return p;
}

void tb_dispose_ptr(char* p)
{
    std::free(p);
    g_mem_error = tb_no_err;
}

void tb_block_move(const void* from, void* to, int32_t size)
{
    if (size > 0 && from && to)
        std::memmove(to, from, static_cast<size_t>(size));
}

int16_t tb_mem_error()
{
    return g_mem_error;
}

int32_t tb_free_mem()
{
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return 0;
    // freeram counts units of mem_unit bytes; it is widened before the multiplication so that the
    // product is not cut to a 32-bit long.
    return cap_to_int32(static_cast<unsigned long long>(info.freeram) * info.mem_unit);
}

// The free memory is the best estimate of the largest block: the heap grows into it.
int32_t tb_max_block()
{
    return tb_free_mem();
}

void tb_set_dispose_hook(tb_dispose_hook hook)
{
    g_dispose_hook = hook;
}

void* tb_handle_attachment(tb_handle h, tb_attachment_release release)
{
    if (!h)
        return nullptr;
    master_record* rec = record_of(h);
    // The release function serves as the record's type tag, so a module never gets another
    // module's pointer.
    return rec->release == release ? rec->attachment : nullptr;
}

void tb_set_handle_attachment(tb_handle h, void* attachment, tb_attachment_release release)
{
    if (!h)
        return;
    master_record* rec = record_of(h);
    release_attachment(rec);
    rec->attachment = attachment;
    rec->release = attachment ? release : nullptr;
}

void* tb_take_handle_attachment(tb_handle h, tb_attachment_release release)
{
    if (!h)
        return nullptr;
    master_record* rec = record_of(h);
    if (rec->release != release)
        return nullptr;
    void* taken = rec->attachment;
    // Cleared so that a later resize or dispose does not release what the caller now owns.
    rec->attachment = nullptr;
    rec->release = nullptr;
    return taken;
}
