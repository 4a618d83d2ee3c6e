// A named counting semaphore that another process of this user shares: one side creates it,
// the other opens it by name. Holds one semaphore; closed after construction and again after
// destruction.
#pragma once

#include "platform/win/w32_named.h"

#include <cstdint>

class kx_semaphore {
public:
    kx_semaphore() = default;
    kx_semaphore(const kx_semaphore&) = delete;
    kx_semaphore& operator=(const kx_semaphore&) = delete;
    virtual ~kx_semaphore();

    // Creates the semaphore `name` with its counts. False when the name is already in use (the
    // other object is left alone), the platform refuses, or this object already holds one.
    virtual bool create(const char* name, int32_t initial_count, int32_t maximum_count);
    // Opens the existing semaphore `name`; never creates one.
    virtual bool open(const char* name);
    // Closes the semaphore; any number of times.
    virtual void close();
    // Takes one count, waiting at most `limit_ms` milliseconds (negative: until one comes); false
    // when the time ran out, the process was asked to end, or nothing is open.
    virtual bool wait(int32_t limit_ms = -1);
    // Adds one count; false when nothing is open or the maximum is reached.
    virtual bool release();
    // The counts that nobody has taken yet (0 when closed).
    virtual int32_t pending() const;
    virtual void set_spare_words(int32_t first, int32_t second);
    virtual int32_t get_spare_word() const;

    bool is_open() const { return semaphore != nullptr; }

private:
    int32_t spare_1 = 0;
    int32_t spare_2 = 0;
    w32_named_semaphore* semaphore = nullptr;
    int32_t spare_3 = 0;
};
