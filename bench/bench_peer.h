// A peer program the bridge benches talk to, built beside them: started with its ready file and
// no limit on connections, waited for until that file exists, and ended by SIGTERM.
#pragma once

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

inline std::filesystem::path own_folder()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// `program` (as zentrel-nle-peer) from this bench's folder with `args` after its own options;
// ten seconds at most for its ready file.
inline pid_t start_peer(const char* program, const std::vector<std::string>& args, const std::filesystem::path& ready)
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<std::string> all = {(own_folder() / program).string(), "--ready", ready.string(), "--connections",
                                        "0"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    for (int i = 0; i < 2000 && !std::filesystem::exists(ready); ++i)
        usleep(5000);
    return pid;
}

inline void stop_peer(pid_t pid)
{
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

}  // namespace bench
