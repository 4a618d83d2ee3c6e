// What the peer programs share: the named objects of a bridge as the program expects them (POSIX
// shared-memory objects of this user, mode 0600, "/zentrel.<uid>.[<tag>.]<name>"), created
// exclusively and removed again on every way out, and the program a peer starts once its objects
// exist. Each peer sets `program` (for its messages) and `prefix` (put before every object name).
#pragma once

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <semaphore.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace peer {

inline const char* program = "zentrel-peer";
inline std::string prefix;
inline std::vector<std::string> created;

struct block {
    uint8_t* base = nullptr;
    size_t length = 0;
};

// ZENTREL_BRIDGE_TAG, as the program takes it: letters, digits, "-" and "_", at most 32.
inline std::string tag()
{
    const char* t = std::getenv("ZENTREL_BRIDGE_TAG");
    if (!t || !*t || std::strlen(t) > 32)
        return "";
    for (const char* c = t; *c; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '-' && *c != '_')
            return "";
    return std::string(t) + ".";
}

inline std::string object_path(const char* name)
{
    return "/zentrel." + std::to_string(geteuid()) + "." + tag() + prefix + name;
}

inline void remove_objects()
{
    for (const std::string& path : created)
        shm_unlink(path.c_str());
    created.clear();
}

[[noreturn]] inline void die(const char* what)
{
    std::fprintf(stderr, "%s: %s: %s\n", program, what, std::strerror(errno));
    remove_objects();
    std::exit(2);
}

// SIGTERM and SIGINT: the objects go, and nothing else runs.
inline void on_signal(int)
{
    for (const std::string& path : created)
        shm_unlink(path.c_str());
    _exit(3);
}

inline block create_object(const char* name, size_t length)
{
    const std::string path = object_path(name);
    const int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        die(path.c_str());
    created.push_back(path);
    if (ftruncate(fd, static_cast<off_t>(length)) != 0)
        die("ftruncate");
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (p == MAP_FAILED)
        die("mmap");
    return block{static_cast<uint8_t*>(p), length};
}

// A block of `size` user bytes after its little-endian size word (which may claim otherwise).
inline block make_shared_block(const char* name, uint32_t size, uint32_t size_word)
{
    block b = create_object(name, size_t{size} + 4);
    for (int i = 0; i < 4; ++i)
        b.base[i] = static_cast<uint8_t>(size_word >> (8 * i));
    return block{b.base + 4, size};
}

// A process-shared semaphore of count 0 in an object of its own.
inline sem_t* make_semaphore(const char* name)
{
    block b = create_object(name, sizeof(sem_t));
    auto* s = reinterpret_cast<sem_t*>(b.base);
    if (sem_init(s, 1, 0) != 0)
        die("sem_init");
    return s;
}

// Starts the program of `run` (after "--" on the command line); 0 when there is none.
inline pid_t start_program(std::vector<std::string>& run)
{
    if (run.empty())
        return 0;
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (std::string& s : run)
            args.push_back(s.data());
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

}  // namespace peer
