// An HTTP server on loopback for the download tests (tests/support/http_server.py): fixed
// bodies, a body cut short, a server that never answers, and files from a folder. The server
// is stopped by its process id when the object goes.
#pragma once

#include "support/server_process.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace zt {

class http_server {
public:
    http_server(const fs::path& folder, const fs::path& log)
    {
        fs::create_directories(folder);
        const std::string script = std::string(std::getenv("ZENTREL_SOURCE_DIR")) + "/tests/support/http_server.py";
        const char* argv[] = {"/usr/bin/python3", script.c_str(), "--folder", folder.c_str(), nullptr};
        pid_ = start_server_process(argv, log, &port_);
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
