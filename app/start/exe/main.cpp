// The zentrel program: the command line joined into one text, as the program entry reads it.
#include "app/cmdline/app_cmdline.h"
#include "app/commands/batch_destinations.h"
#include "app/start/app_main.h"

#include <cstdio>
#include <cstring>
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

namespace {

// The FTP destination texts that held a password, as they were given, for the password store:
// a fixed room, since nothing of the program has started when they are taken.
constexpr size_t kept_room = 16384;
constexpr int kept_most = 32;
char g_kept_texts[kept_room];
size_t g_kept_used = 0;
struct kept_text {
    size_t at;
    bool whole;  // false: no room was left, the password is lost
};
kept_text g_kept[kept_most];
int g_kept_count = 0;

// Takes every FTP password out of the program's arguments, in place, before anything else of
// the program runs (the libraries' own start-up included): other users read a process's
// arguments in /proc/PID/cmdline. The loader calls it with the arguments, ahead of every
// constructor.
void hide_passwords_first(int argc, char** argv, char**)
{
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        size_t begin = 0, end = 0;
        if (!batch_destination_password_span(argv[i], &begin, &end))
            continue;
        const size_t length = std::strlen(argv[i]);
        if (g_kept_count < kept_most) {
            const bool room = g_kept_used + length + 1 <= kept_room;
            if (room)
                std::memcpy(g_kept_texts + g_kept_used, argv[i], length + 1);
            g_kept[g_kept_count++] = kept_text{g_kept_used, room};
            if (room)
                g_kept_used += length + 1;
        }
        std::memmove(argv[i] + begin, argv[i] + end, length - end + 1);
        std::memset(argv[i] + length - (end - begin) + 1, 0, end - begin);
    }
}

[[gnu::section(".preinit_array"), gnu::used]] void (*const g_hide_passwords_first)(int, char**, char**) =
    hide_passwords_first;

// The passwords taken out of the arguments go to the password store; the copies are wiped.
void store_kept_passwords()
{
    for (int i = 0; i < g_kept_count; ++i)
        if (!g_kept[i].whole || batch_destination_hide_password(g_kept_texts + g_kept[i].at) != 0)
            std::fprintf(stderr, "zentrel: the FTP password of a destination could not be stored\n");
    volatile char* wipe = g_kept_texts;
    for (size_t i = 0; i < g_kept_used; ++i)
        wipe[i] = 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Arguments the loader's early call did not see (a loader without that call) are cleaned
    // here the same way.
    for (int i = 1; i < argc; ++i)
        if (batch_destination_hide_password(argv[i]) != 0)
            std::fprintf(stderr, "zentrel: the FTP password of a destination could not be stored\n");
    store_kept_passwords();
    const std::string command_line = app_join_arguments(argc - 1, argv + 1);
    w32_init();
    return app_win_main(w32_get_module_handle(), nullptr, command_line.c_str(), SW_SHOWNORMAL);
}
