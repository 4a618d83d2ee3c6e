// Whether a path given by another program (a remote-control message, an automation client)
// names a file the program can take as a source. Devices, FIFOs, sockets and the kernel's
// own files (/proc, /sys) are refused before anything opens them: reading one would block,
// never end, or read the program's own memory.
#pragma once

#include <string>

// Empty when `path` names a readable regular file on an ordinary file system; otherwise why
// not, naming the file ("\"/dev/zero\" is a character device, not a file").
std::string app_source_refusal(const std::string& path);
