// The bridge tests' helpers: a tag of their own for the named objects (so that tests run side
// by side never meet), the objects of that tag left in /dev/shm, and a peer program started and
// ended around a test.
#pragma once

#include "support/hang_limit.h"
#include "support/test_support.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bridge_test {

// Gives this test its own object names through ZENTREL_BRIDGE_TAG.
inline std::string use_own_tag()
{
    static int counter = 0;
    const std::string tag = "t" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    setenv("ZENTREL_BRIDGE_TAG", tag.c_str(), 1);
    return tag;
}

// The objects of this user and tag that exist now.
inline std::vector<std::string> objects_left(const std::string& tag)
{
    std::vector<std::string> left;
    const std::string prefix = "zentrel." + std::to_string(geteuid()) + "." + tag + ".";
    for (const auto& entry : zt::fs::directory_iterator("/dev/shm"))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            left.push_back(entry.path().filename().string());
    return left;
}

// A peer program (the editing application's unless named), started with `args`, ready once its
// objects exist; killed at the end.
class peer {
public:
    explicit peer(const std::vector<std::string>& args, const zt::fs::path& folder,
                  const char* program = "zentrel-nle-peer")
        : log_(folder / "peer.log"), ready_(folder / "peer.ready")
    {
        std::vector<std::string> all = {(zt::bin_dir() / program).string(), "--log", log_.string(),
                                        "--ready", ready_.string()};
        all.insert(all.end(), args.begin(), args.end());
        // A ready file an earlier peer of the same folder left must not count for this one.
        zt::fs::remove(ready_);
        pid_ = fork();
        if (pid_ == 0) {
            std::vector<char*> argv;
            for (std::string& a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // A loaded machine may take long to start it; a peer that ended is not waited for.
        const int limit = zt::hang_limit_seconds() * 200;
        for (int i = 0; i < limit && !zt::fs::exists(ready_); ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            usleep(5000);
        }
    }
    ~peer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGCONT);
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return zt::fs::exists(ready_); }
    // Waits for the peer to end by itself: its exit status, or -1 when it had to be killed.
    int wait_exit(int seconds = 10)
    {
        for (int i = 0; i < seconds * 100; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(10000);
        }
        return -1;
    }
    pid_t pid() const { return pid_; }
    // The requests the peer logged, one line each ("4", "2 2 0 0 ...").
    std::vector<std::string> log() const
    {
        std::vector<std::string> lines;
        std::string text = zt::read_text(log_), line;
        for (char c : text) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return lines;
    }

private:
    zt::fs::path log_;
    zt::fs::path ready_;
    pid_t pid_ = -1;
};

}  // namespace bridge_test
