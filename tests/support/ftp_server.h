// A real FTP server on loopback for the tests that upload: python3-pyftpdlib serving one user
// with one home folder, on a port the system picks, its log (every command and transfer) in a
// file. A read limit throttles what its data connections take, so a test can act while an
// upload is midway. The server is stopped by its process id when the object goes; a test may
// stop (SIGSTOP) or kill (SIGKILL) it before that.
#pragma once

#include "support/server_process.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace zt {

class ftp_server {
public:
    struct options {
        std::string user = "ann";
        std::string password = "Kx7-qZ#p2";
        std::string address = "127.0.0.1";
        int64_t read_limit = 0;  // bytes a second, 0 for none
    };

    ftp_server(const fs::path& home, const fs::path& log, options o) : options_(std::move(o)), log_(log)
    {
        fs::create_directories(home);
        const std::string script = std::string(std::getenv("ZENTREL_SOURCE_DIR")) + "/tests/support/ftp_server.py";
        const std::string limit = std::to_string(options_.read_limit);
        const char* argv[] = {"/usr/bin/python3", script.c_str(), "--home", home.c_str(),
                              "--user", options_.user.c_str(), "--password", options_.password.c_str(),
                              "--address", options_.address.c_str(), "--read-limit", limit.c_str(), nullptr};
        pid_ = start_server_process(argv, log, &port_);
    }
    ~ftp_server() { stop(); }
    ftp_server(const ftp_server&) = delete;
    ftp_server& operator=(const ftp_server&) = delete;

    bool running() const { return pid_ > 0 && port_ > 0; }
    int port() const { return port_; }
    // The server as a destination names it: "127.0.0.1:port" or "[::1]:port".
    std::string host() const
    {
        const bool v6 = options_.address.find(':') != std::string::npos;
        return (v6 ? "[" + options_.address + "]" : options_.address) + ":" + std::to_string(port_);
    }
    const options& settings() const { return options_; }
    std::string log() const { return read_text(log_); }

    void pause() { signal(SIGSTOP); }
    void kill_now()
    {
        signal(SIGKILL);
        reap();
    }
    void stop()
    {
        signal(SIGCONT);
        signal(SIGTERM);
        reap();
    }

private:
    void signal(int sig)
    {
        if (pid_ > 0)
            ::kill(pid_, sig);
    }
    void reap()
    {
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    options options_;
    fs::path log_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace zt
