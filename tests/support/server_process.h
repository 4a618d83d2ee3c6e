// A test server started as a process of its own: its standard output is read for the port it
// listens on (the first line, within ten seconds; 0 when none comes), its standard error goes
// to a log file.
#pragma once

#include "support/test_support.h"

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <unistd.h>

extern char** environ;

namespace zt {

// Starts argv[0] with `argv` (null-terminated); its process id, or -1.
inline pid_t start_server_process(const char* const* argv, const fs::path& log, int* port)
{
    *port = 0;
    int out[2];
    if (pipe(out) != 0)
        return -1;
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    while (pid > 0 && line.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
        char buffer[64];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        line.append(buffer, size_t(n));
    }
    close(out[0]);
    *port = std::atoi(line.c_str());
    return pid;
}

}  // namespace zt
