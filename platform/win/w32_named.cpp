// Named semaphores and shared memory on POSIX shared-memory objects (see w32_named.h).
#include "platform/win/w32_named.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <semaphore.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Builds semaphores and memory blocks on one routine, named_map, which turns a name into a path,
// creates or opens the shared object behind it and returns its mapping. A semaphore keeps a sem_t
// at the start of that mapping, while a block hands the mapping out as it is. Both handle types
// remember whether this side created the object, so closing unlinks the name on the creating side
// only. Waiting goes in short timed slices with a check for a termination request between them. A
// handle is a heap object that the caller keeps until the matching close call.
struct w32_named_semaphore {
    sem_t* sem = nullptr;
    int32_t maximum = 0;
    std::string path;  // removed at close when this side created the object
    bool created = false;
};

struct w32_named_mapping {
    void* view = nullptr;
    // The length munmap needs at close: the requested size for the creator, the object's own size
    // for an opener.
    uint64_t size = 0;
    std::string path;
    bool created = false;
};

namespace {

constexpr size_t named_name_max = 200;
// Bounds how long a blocked wait can go without looking at w32_termination_requested.
constexpr int32_t named_wait_slice_ms = 100;

void set_error(int32_t* error, int32_t value)
{
    if (error)
        *error = value;
}

int32_t error_of_errno(int e)
{
    switch (e) {
    case EEXIST: return w32_error_already_exists;
    case ENOENT: return w32_error_not_found;
    case EACCES:
    case EPERM: return w32_error_access_denied;
    case ENOMEM:
    case ENOSPC: return w32_error_no_memory;
    default: return w32_error_invalid_name;
    }
}

// Opens (create: exclusively creates) the object of `name` and maps `size` bytes of it; an
// opened object is mapped whole. -1 and the error when the name or the object is refused.
void* named_map(const char* name, bool create, uint64_t size, std::string* path, uint64_t* mapped, int32_t* error)
{
    // The longest path fits: 9 bytes of "/zentrel.", 10 of user id, a dot, 33 of tag with its dot
    // and 200 of name make 253, and the final zero 254.
    char buffer[256];
    if (!*w32_named_object_path(name, buffer, sizeof buffer)) {
        set_error(error, w32_error_invalid_name);
        return nullptr;
    }
    const int fd = create ? shm_open(buffer, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600)
                          : shm_open(buffer, O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        set_error(error, error_of_errno(errno));
        return nullptr;
    }
    struct stat st {};
    bool usable = fstat(fd, &st) == 0;
    // Only an object of this user that nobody else may write is one of ours: another user's
    // object of the same name, or one others may change under us, is refused.
    if (usable && !create)
        usable = st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && st.st_size > 0;
    // A new object has no bytes yet; it must get its size before it is mapped, as touching a page
    // past the end raises SIGBUS.
    if (usable && create)
        usable = ftruncate(fd, static_cast<off_t>(size)) == 0;
    const uint64_t length = create ? size : static_cast<uint64_t>(st.st_size);
    void* view = usable ? mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    // Kept before close, which may overwrite errno. The mapping itself outlives the descriptor.
    const int saved = errno;
    close(fd);
    if (view == MAP_FAILED) {
        // A failed create takes its name away again, or the next create would answer "already
        // exists". A failed open leaves the other side's object alone.
        if (create)
            shm_unlink(buffer);
        set_error(error, usable ? error_of_errno(saved) : w32_error_access_denied);
        return nullptr;
    }
    *path = buffer;
    *mapped = length;
    set_error(error, 0);
    return view;
}

// ZENTREL_BRIDGE_TAG keeps pairs of processes that run side by side apart (tests): letters,
// digits, "-" and "_", at most 32; anything else is ignored.
std::string named_tag()
{
    const char* tag = std::getenv("ZENTREL_BRIDGE_TAG");
    if (!tag || !*tag || std::strlen(tag) > 32)
        return std::string();
    for (const char* c = tag; *c; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '-' && *c != '_')
            return std::string();
    // The dot belongs to the tag, so that without one the path has no doubled dot: tag "a" gives
    // "/zentrel.1000.a.N", no tag "/zentrel.1000.N".
    return std::string(tag) + ".";
}

}  // namespace

const char* w32_named_object_path(const char* name, char* out, size_t size)
{
    if (size == 0)
        return out;
    out[0] = 0;
    if (!name || !*name || std::strchr(name, '/') || std::strlen(name) > named_name_max)
        return out;
    const std::string tag = named_tag();
    const int n = std::snprintf(out, size, "/zentrel.%u.%s%s", static_cast<unsigned>(geteuid()), tag.c_str(), name);
    // A path cut short could name a different object, so it is given up as empty, which named_map
    // reports as an invalid name.
    if (n < 0 || static_cast<size_t>(n) >= size)
        out[0] = 0;
    return out;
}

w32_named_semaphore* w32_create_semaphore(const char* name, int32_t initial, int32_t maximum, int32_t* error)
{
    if (initial < 0 || maximum <= 0 || initial > maximum) {
        set_error(error, w32_error_invalid_name);
        return nullptr;
    }
    auto* s = new w32_named_semaphore;
    uint64_t mapped = 0;
    void* view = named_map(name, true, sizeof(sem_t), &s->path, &mapped, error);
    // The 1 makes the semaphore shared between processes; with 0 it would serve only the threads
    // of this one.
    if (!view || sem_init(static_cast<sem_t*>(view), 1, static_cast<unsigned>(initial)) != 0) {
        // With a view, it was sem_init that failed, so mapping and name are undone here. Without
        // one, named_map has already cleaned up and set the error.
        if (view) {
            munmap(view, mapped);
            shm_unlink(s->path.c_str());
            set_error(error, w32_error_no_memory);
        }
        delete s;
        return nullptr;
    }
    s->sem = static_cast<sem_t*>(view);
    s->maximum = maximum;
    s->created = true;
    return s;
}

w32_named_semaphore* w32_open_semaphore(const char* name, int32_t* error)
{
    auto* s = new w32_named_semaphore;
    uint64_t mapped = 0;
    void* view = named_map(name, false, 0, &s->path, &mapped, error);
    // An object too small for a sem_t was not made as a semaphore, and using it as one would reach
    // past its end.
    if (view && mapped < sizeof(sem_t)) {
        munmap(view, mapped);
        view = nullptr;
        set_error(error, w32_error_access_denied);
    }
    if (!view) {
        delete s;
        return nullptr;
    }
    s->sem = static_cast<sem_t*>(view);
    // The creator's maximum is not stored with the object; an opener releases without one.
    s->maximum = INT32_MAX;
    return s;
}

void w32_close_semaphore(w32_named_semaphore* semaphore)
{
    if (!semaphore)
        return;
    munmap(semaphore->sem, sizeof(sem_t));
    if (semaphore->created)
        shm_unlink(semaphore->path.c_str());
    delete semaphore;
}

w32_wait_result w32_wait_semaphore(w32_named_semaphore* semaphore, int32_t limit_ms)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(limit_ms < 0 ? 0 : limit_ms);
    for (;;) {
        if (w32_termination_requested())
            return w32_wait_result::interrupted;
        int32_t slice = named_wait_slice_ms;
        if (limit_ms >= 0) {
            // Rounded down to whole milliseconds, so the last fraction counts as none left. A
            // limit of 0 comes straight here and is a single try without blocking; 250 runs as
            // slices of about 100, 100 and 50.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            if (left <= 0)
                return sem_trywait(semaphore->sem) == 0 ? w32_wait_result::taken : w32_wait_result::timed_out;
            if (left < slice)
                slice = static_cast<int32_t>(left);
        }
        struct timespec until {};
        // sem_timedwait wants an absolute time on the real-time clock. The overall deadline stays
        // on the steady clock, so setting the system time disturbs one slice and not the whole
        // limit.
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_nsec += static_cast<long>(slice) * 1000000L;
        // Carries whole seconds, as tv_nsec must stay below 1000000000: 950000000 plus a slice of
        // 100 ms is 1050000000, giving one second more and 50000000.
        until.tv_sec += until.tv_nsec / 1000000000L;
        until.tv_nsec %= 1000000000L;
        if (sem_timedwait(semaphore->sem, &until) == 0)
            return w32_wait_result::taken;
        // A slice that ran out or was broken by a signal goes round again, where the termination
        // check decides. Any other failure would only repeat, so it ends the wait.
        if (errno != ETIMEDOUT && errno != EINTR)
            return w32_wait_result::interrupted;
    }
}

int32_t w32_release_semaphore(w32_named_semaphore* semaphore)
{
    if (w32_semaphore_count(semaphore) >= semaphore->maximum)
        return w32_error_too_many_posts;
    return sem_post(semaphore->sem) == 0 ? 0 : w32_error_too_many_posts;
}

int32_t w32_semaphore_count(w32_named_semaphore* semaphore)
{
    int value = 0;
    sem_getvalue(semaphore->sem, &value);
    // POSIX lets sem_getvalue report waiting processes as a negative number; that means no counts
    // are left.
    return value < 0 ? 0 : value;
}

w32_named_mapping* w32_create_mapping(const char* name, uint64_t size, int32_t* error)
{
    // mmap refuses a length of 0, so an empty block is turned down before an object is made for
    // it.
    if (size == 0) {
        set_error(error, w32_error_invalid_name);
        return nullptr;
    }
    auto* m = new w32_named_mapping;
    m->view = named_map(name, true, size, &m->path, &m->size, error);
    if (!m->view) {
        delete m;
        return nullptr;
    }
    m->created = true;
    return m;
}

w32_named_mapping* w32_open_mapping(const char* name, int32_t* error)
{
    auto* m = new w32_named_mapping;
    m->view = named_map(name, false, 0, &m->path, &m->size, error);
    if (!m->view) {
        delete m;
        return nullptr;
    }
    return m;
}

void w32_close_mapping(w32_named_mapping* mapping)
{
    if (!mapping)
        return;
    munmap(mapping->view, mapping->size);
    if (mapping->created)
        shm_unlink(mapping->path.c_str());
    delete mapping;
}

void* w32_mapping_view(w32_named_mapping* mapping)
{
    return mapping ? mapping->view : nullptr;
}

uint64_t w32_mapping_size(w32_named_mapping* mapping)
{
    return mapping ? mapping->size : 0;
}
