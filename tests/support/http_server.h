// An HTTP server on loopback for the download tests (tests/support/http_server.py): fixed
// bodies, a body cut short, a server that never answers, and files from a folder. The server
// is stopped by its process id when the object goes.
#pragma once

#include "support/test_support.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zt {

class http_server {
public:
    http_server(const fs::path& folder, const fs::path& log)
    {
        fs::create_directories(folder);
        const std::string script = std::string(std::getenv("ZENTREL_SOURCE_DIR")) + "/tests/support/http_server.py";
        const char* argv[] = {"/usr/bin/python3", script.c_str(), "--folder", folder.c_str(), nullptr};
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
            char buffer[64];
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            line.append(buffer, size_t(n));
        }
        close(out[0]);
        port_ = std::atoi(line.c_str());
    }
    ~http_server()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    http_server(const http_server&) = delete;
    http_server& operator=(const http_server&) = delete;

    bool running() const { return pid_ > 0 && port_ > 0; }
    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace zt
