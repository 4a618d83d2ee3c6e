// The zentrel program: the command line joined into one text, as the program entry reads it.
#include "app/app_cmdline.h"
#include "app/app_main.h"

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
    const std::string command_line = app_join_arguments(argc - 1, argv + 1);
    w32_init();
    return app_win_main(w32_get_module_handle(), nullptr, command_line.c_str(), SW_SHOWNORMAL);
}
