/*
 * Keeps one platform semaphore handle: create and open fill it only while it is null, close
 * empties it, and waiting, releasing and counting answer false or 0 without a platform call while
 * it is null.
 */
#include "sources/bridges/kx_semaphore.h"

kx_semaphore::~kx_semaphore()
{
    close();
}

bool kx_semaphore::create(const char* name, int32_t initial_count, int32_t maximum_count)
{
    // Overwriting a held handle would leave nothing to close it with.
    if (semaphore)
        return false;
    semaphore = w32_create_semaphore(name, initial_count, maximum_count, nullptr);
    return semaphore != nullptr;
}

bool kx_semaphore::open(const char* name)
{
    if (semaphore || !name)
        return false;
    semaphore = w32_open_semaphore(name, nullptr);
    return semaphore != nullptr;
}

void kx_semaphore::close()
{
    w32_close_semaphore(semaphore);
    semaphore = nullptr;
}

bool kx_semaphore::wait(int32_t limit_ms)
{
    // Each result but taken becomes false.
    return semaphore && w32_wait_semaphore(semaphore, limit_ms) == w32_wait_result::taken;
}

bool kx_semaphore::release()
{
    return semaphore && w32_release_semaphore(semaphore) == 0;
}

int32_t kx_semaphore::pending() const
{
    return semaphore ? w32_semaphore_count(semaphore) : 0;
}

void kx_semaphore::set_spare_words(int32_t first, int32_t second)
{
    spare_1 = first;
    spare_2 = second;
}

int32_t kx_semaphore::get_spare_word() const
{
    return spare_3;
}
