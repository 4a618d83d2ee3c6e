/* Preloaded into the program by a test: its constructor reads the process's own arguments as
 * /proc/self/cmdline shows them to every user, at the earliest moment code of the process runs
 * after the loader (ahead of every library's own start-up and of main), and appends them to the
 * file $ZT_CMDLINE_SEEN. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void zt_cmdline_probe(void)
{
    const char* out = getenv("ZT_CMDLINE_SEEN");
    if (!out)
        return;
    static char seen[65536];
    const int in = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    const ssize_t length = read(in, seen, sizeof seen);
    close(in);
    const int fd = open(out, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (length > 0 && write(fd, seen, (size_t)length) != length)
        seen[0] = 0;
    close(fd);
}
