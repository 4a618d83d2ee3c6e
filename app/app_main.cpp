#include "app/app_main.h"

#include "app/app_cmdline.h"
#include "app/app_frame.h"
#include "app/app_loop.h"
#include "app/app_startup.h"
#include "platform/support/support.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int atom_text_max = 260;
constexpr const char* frame_class = "MainClassW";

w32_hwnd g_other_frame = nullptr;
bool g_handoff_refused = false;

void request_quit()
{
    app_quit();
}

bool check_platform()
{
    int32_t major = 0;
    int32_t minor = 0;
    WINAPI_GetOSVersionInfo(&major, &minor);
    if (major < 4) {
        w32_message_box(nullptr, "This application requires Windows 95 or higher", app_get_title(), MB_OK | MB_ICONERROR);
        return false;
    }
    if (WINAPI_GetScreenBitDepth() < 8) {
        const int32_t answer = w32_message_box(
            nullptr,
            "This application requires that your screen be in 256-color mode or greater.   Press Ok to continue regardless.",
            app_get_title(), MB_OKCANCEL);
        if (answer == IDCANCEL)
            return false;
    }
    return true;
}

// The registry value or the "-debug" option asks for a fresh debug file.
void set_up_debug_file()
{
    bool debug = false;
    int32_t value = 0;
    if (WINAPI_GetRegistryEntry("Software\\Pobrik\\Support\\", "cdebug", &value) == 0 && value != 0)
        debug = true;
    if (app_debug_option())
        debug = true;
    if (debug)
        WINAPI_DebugFile_Clear();
}

void shut_down(bool started)
{
    main_event_loop(3);
    main_event_loop(3);
    main_event_loop(3);
    WINAPI_QTMLRegisterPrivateComponents_Cleanup();
    win_mdi_shutdown();
    main_event_loop(3);
    if (started)
        WINAPI_DebugFile_Add("Successful exit");
}

}  // namespace

w32_hwnd app_other_frame()
{
    return g_other_frame;
}

// Hands the command line to a running copy of this same program file, once: the copy is asked
// for its program path first, and only a copy of this program gets the command line, which it
// parses and runs as one job.
bool app_second_instance_handoff(w32_hinstance instance, const char* command_line)
{
    if (!g_other_frame)
        return false;
    const w32_lresult atom = WINAPI_SendMessage(g_other_frame, msg_program_path, 0, 0);
    if (atom == 0)
        return false;
    char other_path[atom_text_max] = {};
    w32_global_get_atom_name(static_cast<w32_atom>(atom), other_path, sizeof other_path);
    w32_global_delete_atom(static_cast<w32_atom>(atom));
    char own_path[atom_text_max] = {};
    WINAPI_GetModuleFilename(instance, own_path, sizeof own_path);
    // File names on this platform differ by letter case, so the paths are compared exactly.
    if (std::strcmp(other_path, own_path) != 0)
        return false;
    if (command_line && *command_line) {
        const w32_atom text = w32_global_add_atom(command_line);
        const w32_lparam bring_to_top = std::strstr(command_line, "-bringtotop") ? 1 : 0;
        const w32_lresult result = WINAPI_SendMessage(g_other_frame, msg_second_instance, text, bring_to_top);
        if (result == -1)
            g_handoff_refused = true;
        WINAPI_ShowWindow(g_other_frame, SW_SHOWNORMAL);
    }
    return true;
}

int app_win_main(w32_hinstance instance, w32_hinstance, const char* command_line, int32_t)
{
    if (!check_platform())
        return -1;
    g_other_frame = WINAPI_FindWindow(frame_class, app_get_title());
    if (g_other_frame) {
        if (app_second_instance_handoff(instance, command_line)) {
            if (g_handoff_refused) {
                std::fprintf(stderr, "zentrel: the running copy refused the command line\n");
                return -1;
            }
            return 0;
        }
    } else if (w32_hwnd other = WINAPI_FindWindow(frame_class, nullptr)) {
        // Another program's frame of the same class: nothing is handed over, and saying so
        // beats ending quietly as if the work had been done.
        char title[atom_text_max] = {};
        w32_get_window_text(other, title, sizeof title);
        std::fprintf(stderr, "zentrel: a window of class %s titled \"%s\" belongs to another program; not starting\n",
                     frame_class, title);
        return -1;
    }
    if (app_parse_command_line(command_line, 0) != 0)
        return -1;
    if (win_mdi_init(instance) != 0)
        return -1;
    w32_set_terminate_handler(request_quit);
    set_up_debug_file();
    const int16_t run = generic_window_startup();
    shut_down(run == 0);
    if (run != 0)
        return -1;
    return app_exit_code();
}

void sys_get_module_path(char* buffer)
{
    if (buffer)
        WINAPI_GetModuleFilename(app_instance(), buffer, 256);
}

int32_t sys_get_screen_size(int32_t* width, int32_t* height)
{
    w32_screen_size(width, height);
    return height ? *height : 0;
}
