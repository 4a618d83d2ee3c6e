// The shell's open command: the desktop's opener (xdg-open) is given the address or path as one
// argument, started without a shell and not waited for.
#include "platform/win/win.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

bool w32_shell_open(const char* address)
{
    if (!address || !*address)
        return false;
    // The opener is started from a child that ends at once, so that nobody has to reap it.
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(address), nullptr};
        pid_t opener = 0;
        _exit(posix_spawnp(&opener, "xdg-open", nullptr, nullptr, argv, environ) == 0 ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
