// The zentrel program: the command line joined into one text, as the program entry reads it.
#include "app/cmdline/app_cmdline.h"
#include "app/commands/batch_destinations.h"
#include "app/start/app_main.h"

#include <cstdio>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build's leak check: fontconfig keeps what it allocates for Qt's fonts for the
// life of the process, and so do libdbus and libxcb for the display connection Qt opens (or
// fails to open).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libdbus-1\nleak:libxcb\n";
}
#endif

int main(int argc, char** argv)
{
    // An FTP site's password goes to the password store and out of the arguments before
    // anything reads them: other users see a process's arguments, and a second copy hands its
    // command line on over the bus.
    for (int i = 1; i < argc; ++i)
        if (batch_destination_hide_password(argv[i]) != 0)
            std::fprintf(stderr, "zentrel: the FTP password of a destination could not be stored\n");
    const std::string command_line = app_join_arguments(argc - 1, argv + 1);
    w32_init();
    return app_win_main(w32_get_module_handle(), nullptr, command_line.c_str(), SW_SHOWNORMAL);
}
