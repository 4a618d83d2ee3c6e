// Named objects that processes of one user share: counting semaphores and blocks of shared
// memory, found by a name both sides agree on (CreateSemaphore, OpenSemaphore,
// CreateFileMapping, OpenFileMapping and their views).
//
// A name N becomes the POSIX shared-memory object "/zentrel.<uid>.N", so only one user's
// processes meet ("/zentrel.<uid>.<tag>.N" with ZENTREL_BRIDGE_TAG set, so that pairs of
// processes can run side by side). A block is the object itself; a semaphore is a process-shared POSIX semaphore
// inside a small object of its own, so that an opener checks every object alike: it must
// belong to this user and be writable by nobody else. Create is exclusive (a name in use
// answers w32_error_already_exists and leaves the object alone) and makes the object mode
// 0600; open never creates. The side that created an object removes its name when it closes
// it, as a Windows object goes with its last handle; a mapping already open stays valid.
#pragma once

#include <cstddef>
#include <cstdint>

// Errors besides 0: the name is in use; the name, object or caller is not acceptable.
inline constexpr int32_t w32_error_already_exists = 183;
inline constexpr int32_t w32_error_invalid_name = 123;
inline constexpr int32_t w32_error_access_denied = 5;
inline constexpr int32_t w32_error_not_found = 2;
inline constexpr int32_t w32_error_too_many_posts = 298;
inline constexpr int32_t w32_error_no_memory = 8;

struct w32_named_semaphore;
struct w32_named_mapping;

// The platform name of a shared name: "/zentrel.<uid>.<name>"; empty for a name that is empty,
// holds a "/" or is longer than 200 bytes.
const char* w32_named_object_path(const char* name, char* out, size_t size);

// Semaphores. Create: null and `*error` (may be null) set when it fails.
w32_named_semaphore* w32_create_semaphore(const char* name, int32_t initial, int32_t maximum, int32_t* error);
w32_named_semaphore* w32_open_semaphore(const char* name, int32_t* error);
void w32_close_semaphore(w32_named_semaphore* semaphore);

enum class w32_wait_result { taken, timed_out, interrupted };
// Takes one count, waiting at most `limit_ms` milliseconds (negative: without a limit). The
// wait runs in slices of 100 ms and gives up as soon as the process has been asked to end
// (SIGTERM, SIGINT, SIGHUP).
w32_wait_result w32_wait_semaphore(w32_named_semaphore* semaphore, int32_t limit_ms);
// Adds one count: 0, or w32_error_too_many_posts at the maximum.
int32_t w32_release_semaphore(w32_named_semaphore* semaphore);
// The counts not taken yet.
int32_t w32_semaphore_count(w32_named_semaphore* semaphore);

// Blocks of shared memory, mapped whole for reading and writing while open.
w32_named_mapping* w32_create_mapping(const char* name, uint64_t size, int32_t* error);
w32_named_mapping* w32_open_mapping(const char* name, int32_t* error);
void w32_close_mapping(w32_named_mapping* mapping);
void* w32_mapping_view(w32_named_mapping* mapping);
// The object's real size in bytes, as the system keeps it.
uint64_t w32_mapping_size(w32_named_mapping* mapping);

// True once the process has been asked to end by a signal (the terminate handler's signals).
bool w32_termination_requested();
