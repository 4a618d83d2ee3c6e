#include "app/start/app_main.h"

#include "app/cmdline/app_cmdline.h"
#include "app/cmdline/app_jobs.h"
#include "app/remote/app_automation.h"
#include "app/remote/app_remote.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_loop.h"
#include "app/start/app_assembly.h"
#include "app/start/app_startup.h"
#include "engine/media_out.h"
#include "platform/support/support.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* frame_class = "MainClassW";
// How long a new copy keeps trying to reach a running copy that is still starting.
constexpr uint32_t handover_wait_ms = 30000;
constexpr uint32_t handover_retry_ms = 100;
// How often a copy that handed its job over asks for the result.
constexpr uint32_t job_poll_ms = 150;
// How long it waits for a running copy that holds its name but does not answer about the job
// (a busy copy answers between its steps, which are far shorter).
constexpr uint32_t silence_limit_ms = 30000;
// How long the command line's hand-over waits for its answer. A running copy answers it between
// the steps of its own job; with many copies starting at once on a loaded machine that can take
// longer than a plain send's wait.
constexpr uint32_t handover_answer_ms = 30000;

w32_hwnd g_other_frame = nullptr;
// Other copies find this one through the session bus; without a bus nothing can reach it.
bool g_reachable = true;
// What com_server_start answered: given back to com_server_stop at the end.
int32_t g_automation = 0;

// SIGINT, SIGTERM, SIGHUP: the jobs end through their stop path, then the program.
void interrupt(int signal_number)
{
    app_jobs_interrupt(signal_number);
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

// The program's last steps after the run, however the run ended; the exit code.
int finish_program(int16_t run)
{
    remote_notify_exit();
    shut_down(run == 0);
    com_server_stop(g_automation);
    w32_exit_normally();
    if (run != 0)
        return -1;
    return app_jobs_exit_code();
}

enum class handoff {
    handed_over,   // the running copy took the command line (and ran its job, when it has one)
    refused,       // the running copy could not parse the command line
    other_program, // the running copy is another program file: this copy starts beside it
    not_reached,   // the running copy is still starting, or is ending: try again
    failed,        // the running copy was reached but the command line did not arrive
    no_window,     // a start without a job, and the running copy has no window to show
    job_failed,    // the running copy ran the job, which failed or was stopped
    job_lost,      // the running copy ended while the job ran
    silent,        // the running copy keeps its name but stopped answering about the job
};

// Set by SIGINT, SIGTERM or SIGHUP while this copy waits for a running copy to do its job.
volatile sig_atomic_t g_sender_signal = 0;

void on_sender_signal(int number)
{
    g_sender_signal = number;
}

void catch_sender_signals()
{
    struct sigaction sa {};
    sa.sa_handler = on_sender_signal;
    sigemptyset(&sa.sa_mask);
    for (int number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(number, &sa, nullptr);
}

std::string working_folder()
{
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "/";
}

// Asks the running copy what became of the job with `ticket`; the text of its answer, or
// false when it could not be asked.
bool ask_job_state(int32_t ticket, std::string* state)
{
    w32_lresult atom = 0;
    if (!w32_send_message_timeout(g_other_frame, msg_job_state, static_cast<w32_wparam>(ticket), 0,
                                  w32_call_timeout_ms, &atom))
        return false;
    *state = atom ? w32_global_atom_text(static_cast<w32_atom>(atom)) : std::string();
    if (atom)
        w32_global_delete_atom(static_cast<w32_atom>(atom));
    return true;
}

int g_job_exit_code = 0;

// Waits until the running copy has run the job with `ticket`, passing on what it reported and
// keeping its exit code. A job the running copy gives back unstarted (it is ending) is run
// here after all; a copy that goes away while the job runs leaves it undone, and one that
// keeps its name but stops answering is given up after a while.
handoff wait_for_job(int32_t ticket)
{
    bool started = false;
    uint32_t last_answer = w32_tick_ms();
    for (;; usleep(job_poll_ms * 1000)) {
        if (g_sender_signal != 0) {
            w32_send_message_timeout(g_other_frame, msg_job_cancel, static_cast<w32_wparam>(ticket), 0,
                                     w32_call_timeout_ms, nullptr);
            g_job_exit_code = 128 + g_sender_signal;
            return handoff::job_failed;
        }
        std::string state;
        if (!ask_job_state(ticket, &state)) {
            // A copy busy with a long step answers late; one that is gone has no name left.
            if (WINAPI_FindWindow(frame_class, app_get_title()) != g_other_frame || !g_other_frame)
                return started ? handoff::job_lost : handoff::not_reached;
            if (w32_tick_ms() - last_answer >= silence_limit_ms) {
                // Called back without waiting: should the copy come to, it drops the job.
                w32_post_message(g_other_frame, msg_job_cancel, static_cast<w32_wparam>(ticket), 0);
                return handoff::silent;
            }
            continue;
        }
        last_answer = w32_tick_ms();
        if (state.compare(0, 5, "done ") == 0) {
            const size_t line_end = state.find('\n');
            g_job_exit_code = std::atoi(state.substr(5, line_end - 5).c_str());
            std::string report = line_end == std::string::npos ? std::string() : state.substr(line_end + 1);
            for (size_t at = 0; at < report.size();) {
                const size_t end = report.find('\n', at);
                std::fprintf(stderr, "zentrel: %s\n", report.substr(at, end - at).c_str());
                at = end == std::string::npos ? report.size() : end + 1;
            }
            return g_job_exit_code == 0 ? handoff::handed_over : handoff::job_failed;
        }
        if (state == "returned")
            return handoff::not_reached;
        if (state.empty())
            return started ? handoff::job_lost : handoff::not_reached;
        started = started || state == "running";
    }
}

// Hands the command line to the other frame when it belongs to this same program file: the
// copy is asked for its program path first, and only a copy of this program gets the command
// line, with this copy's working folder, once. Its job then runs there, and this copy waits
// for the result.
handoff hand_over(const char* command_line)
{
    w32_lresult atom = 0;
    if (!w32_send_message_timeout(g_other_frame, msg_program_path, 0, 0, w32_call_timeout_ms, &atom))
        return handoff::not_reached;
    if (atom == 0)
        return handoff::other_program;
    const std::string other_path = w32_global_atom_text(static_cast<w32_atom>(atom));
    w32_global_delete_atom(static_cast<w32_atom>(atom));
    // File names on this platform differ by letter case, so the paths are compared exactly.
    if (other_path != support_program_path())
        return handoff::other_program;
    const std::string line = command_line ? command_line : "";
    const w32_atom text = w32_global_add_atom(app_jobs_handover_text(working_folder(), line).c_str());
    if (text == 0)
        return handoff::failed;
    const w32_lparam bring_to_top = line.find("-bringtotop") != std::string::npos ? 1 : 0;
    w32_lresult result = 0;
    if (!w32_send_message_timeout(g_other_frame, msg_second_instance, text, bring_to_top, handover_answer_ms,
                                  &result)) {
        w32_global_delete_atom(text);
        return handoff::failed;
    }
    switch (result) {
    case handover_refused: return handoff::refused;
    case handover_no_window: return handoff::no_window;
    case handover_ending: return handoff::not_reached;
    case 0: return handoff::handed_over;
    default: break;
    }
    return result > 0 ? wait_for_job(static_cast<int32_t>(result)) : handoff::failed;
}

// Another program's frame of the same class: nothing is handed over, and saying so beats
// ending quietly as if the work had been done.
bool another_program_runs()
{
    w32_hwnd other = WINAPI_FindWindow(frame_class, nullptr);
    if (!other)
        return false;
    char title[260] = {};
    w32_get_window_text(other, title, sizeof title);
    std::fprintf(stderr, "zentrel: a window of class %s titled \"%s\" belongs to another program; not starting\n",
                 frame_class, title);
    return true;
}

// A start without a job while a copy runs a command-line job nobody sees: that copy has no
// window to show, so this start did nothing, and says so.
void say_no_window()
{
    const char* text = "a copy of the program is running a command-line job without windows, so there is no window "
                       "to show; start the program again once that job has ended";
    std::fprintf(stderr, "zentrel: %s\n", text);
    if (!app_user_present())
        return;
    // A signal ends the box with its answer, as it ends every dialog of a running copy.
    w32_set_terminate_handler(on_sender_signal);
    w32_message_box(nullptr, text, app_get_title(), MB_OK | MB_ICONEXCLAMATION);
}

enum class start_outcome { run, end_handed_over, end_failed, end_job_failed };

// Decides whether this copy runs. The frame's bus name is taken first, in one atomic step, so
// that of copies started together exactly one runs; the others hand their command lines to it
// (waiting while it is still starting, and taking the name themselves when it went away or is
// ending).
start_outcome claim_or_hand_over(const char* command_line)
{
    uint32_t deadline = w32_tick_ms() + handover_wait_ms;
    for (;;) {
        switch (w32_claim_window_name(frame_class, app_get_title())) {
        case w32_claim::no_bus:
            std::fprintf(stderr, "zentrel: no session bus; other copies of the program cannot be found, so this copy "
                                 "runs on its own\n");
            g_reachable = false;
            return start_outcome::run;
        case w32_claim::owned:
            return another_program_runs() ? start_outcome::end_failed : start_outcome::run;
        case w32_claim::taken:
            break;
        }
        g_other_frame = WINAPI_FindWindow(frame_class, app_get_title());
        const handoff result = g_other_frame ? hand_over(command_line) : handoff::not_reached;
        switch (result) {
        case handoff::handed_over:
            return start_outcome::end_handed_over;
        case handoff::other_program:
            return start_outcome::run;
        case handoff::refused:
            std::fprintf(stderr, "zentrel: the running copy refused the command line\n");
            return start_outcome::end_failed;
        case handoff::failed:
            std::fprintf(stderr, "zentrel: the command line could not be handed to the running copy\n");
            return start_outcome::end_failed;
        case handoff::no_window:
            say_no_window();
            g_job_exit_code = g_sender_signal != 0 ? 128 + g_sender_signal : 1;
            return start_outcome::end_job_failed;
        case handoff::job_failed:
            return start_outcome::end_job_failed;
        case handoff::job_lost:
            std::fprintf(stderr, "zentrel: the running copy ended before the job was finished; it was not done\n");
            g_job_exit_code = 1;
            return start_outcome::end_job_failed;
        case handoff::silent:
            std::fprintf(stderr, "zentrel: the running copy took the job but has not answered for %u seconds; the "
                                 "job was called back, and whether any of it was done is not known\n",
                         unsigned(silence_limit_ms / 1000));
            g_job_exit_code = 1;
            return start_outcome::end_job_failed;
        case handoff::not_reached:
            break;
        }
        if (g_sender_signal != 0) {
            g_job_exit_code = 128 + g_sender_signal;
            return start_outcome::end_job_failed;
        }
        if (static_cast<int32_t>(w32_tick_ms() - deadline) >= 0) {
            std::fprintf(stderr, "zentrel: a running copy holds the program's name but does not answer; the command "
                                 "line was not handed over\n");
            return start_outcome::end_failed;
        }
        usleep(handover_retry_ms * 1000);
    }
}

}  // namespace

w32_hwnd app_other_frame()
{
    return g_other_frame;
}

bool app_reachable_by_other_copies()
{
    return g_reachable;
}

bool app_second_instance_handoff(w32_hinstance, const char* command_line)
{
    if (!g_other_frame)
        return false;
    const handoff result = hand_over(command_line);
    return result != handoff::other_program && result != handoff::not_reached;
}

int app_win_main(w32_hinstance instance, w32_hinstance, const char* command_line, int32_t)
{
    // "RegServer" and "UnregServer" only install or remove the automation server's service
    // file and end the program.
    if (const int32_t word = com_registration_word(command_line))
        return com_update_registry(word > 0) == 0 ? 0 : 1;
    if (!check_platform())
        return -1;
    // A line that cannot be read is refused here, whichever copy would run it.
    if (int16_t error = app_parse_command_line(command_line, 0)) {
        std::fprintf(stderr, "zentrel: %s\n", app_cmdline_error_text(error));
        return -1;
    }
    catch_sender_signals();
    switch (claim_or_hand_over(command_line)) {
    case start_outcome::end_handed_over:
        return 0;
    case start_outcome::end_failed:
        return -1;
    case start_outcome::end_job_failed:
        return g_job_exit_code;
    case start_outcome::run:
        break;
    }
    if (g_sender_signal != 0)
        return 128 + g_sender_signal;
    // Without a display only a command-line job can run: a frame nobody can see would wait
    // for ever.
    if (!w32_display_usable() && app_cmdline_job_kind() == cmdline_job_none) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "zentrel: no display could be opened (DISPLAY is \"%s\"); start the program on a "
                             "desktop, or give it a command-line job to run without windows\n",
                     display ? display : "");
        return -1;
    }
    // A start without a job where nobody can see the frame (the offscreen platform) has
    // nothing to do and nobody to give it anything: it says so and ends, unless "-noquit" asks
    // it to stay for the jobs other copies hand over. A start that checks its wiring has that
    // check to do.
    if (!app_user_present() && app_cmdline_job_kind() == cmdline_job_none && app_quit_when_done() &&
        !app_assembly_check_request()) {
        std::fprintf(stderr, "zentrel: no job was given and nobody can see the program's window here, so there is "
                             "nothing to do; give it a job to run (zentrel file PATH SETTING -d FOLDER), or start it "
                             "with -noquit to keep it running for the jobs other copies hand over\n");
        return 1;
    }
    // On a display nobody sees, a question would wait for ever: each box takes its default.
    if (!app_user_present())
        w32_set_no_user(true);
    // The automation server answers before the frame exists and stops after everything else.
    g_automation = com_server_start(app_cmdline_option("-automation"));
    if (win_mdi_init(instance) != 0) {
        com_server_stop(g_automation);
        return -1;
    }
    w32_set_terminate_handler(interrupt);
    set_up_debug_file();
    return finish_program(generic_window_startup());
}

void app_display_lost()
{
    // Lost in the middle of the shut-down, whose step cannot be taken up again: only the
    // temporary files go.
    if (app_shut_down_begun()) {
        std::fprintf(stderr, "zentrel: the display was lost while the program was ending\n");
        media_temp_end_run();
        std::_Exit(app_jobs_exit_code());
    }
    app_jobs_display_lost();
    app_quit();
    app_run_shut_down();
    std::_Exit(finish_program(0));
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
