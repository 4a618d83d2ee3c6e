#include "app/cmdline/app_jobs.h"

#include "app/cmdline/app_cmdline.h"
#include "app/cmdline/app_cmdline_job.h"
#include "app/commands/app_commands.h"
#include "app/commands/win_process_batch.h"
#include "app/services/app_errors.h"
#include "app/services/app_state.h"
#include "app/services/app_texts.h"
#include "app/shell/app_frame.h"
#include "app/shell/app_loop.h"
#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "batch/batch_run.h"
#include "batch/ftp_queue.h"
#include "engine/media_out.h"
#include "engine/process_state.h"
#include "platform/support/support.h"
#include "platform/win/win.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <deque>
#include <memory>
#include <string>

namespace {

// How long an ending copy keeps the results of handed-over jobs for senders that have not
// asked yet (they ask every few tenths of a second).
constexpr uint32_t results_kept_ms = 5000;

enum class job_state { queued, running, done, returned };

struct job {
    int32_t ticket = 0;  // 0: the program's own line
    cmdline_record* cmd = nullptr;
    std::unique_ptr<cmdline_record> handed;  // the record of a handed-over line
    job_state state = job_state::queued;
    bool fetched = false;  // its sender has had the result
};

std::deque<std::unique_ptr<job>> g_jobs;
job* g_running = nullptr;
int32_t g_next_ticket = 1;
bool g_ending = false;       // no more hand-overs: the program is ending
uint32_t g_ending_since = 0;
int g_signal = 0;
bool g_interrupted = false;  // a signal ended a job, or one was waiting

void wake_loop()
{
    w32_post_message(nullptr, WM_NULL, 0, 0);
}

job* find(int32_t ticket)
{
    for (auto& j : g_jobs)
        if (j->ticket == ticket)
            return j.get();
    return nullptr;
}

job* next_queued()
{
    for (auto& j : g_jobs)
        if (j->state == job_state::queued)
            return j.get();
    return nullptr;
}

bool batch_running()
{
    return g_batch.state != batch_stopped_state || process_is_busy();
}

// The frame is shown on a screen someone can see: this copy is a desktop copy.
bool frame_seen()
{
    return app_user_present() && app_frame_window() && w32_is_window_visible(app_frame_window());
}

// Each item that failed is named: whoever started the job reads standard error, not the
// batch file. An output that did not reach its FTP site is a failure too.
void name_failed_items()
{
    bool failed = g_batch.failure_count > 0;
    for (const batch_entry& entry : g_batch.entries)
        if (entry.status == batch_error) {
            std::string what = "\"" + std::string(entry.source_path) + "\" was not encoded";
            if (entry.status_detail != 0 && entry.status_detail != err_already_reported) {
                // The code's own text, where it has one, says more than its number alone.
                char code_text[256];
                error_code_text(entry.status_detail, code_text);
                what += code_text[0] == ' ' ? code_text : std::string(": ") + code_text;
            }
            report_error_text(0, what.c_str());
        } else if (entry.status == batch_upload_error) {
            char why[256] = {};
            ftp_error_message(entry.upload_state, why, sizeof why);
            const std::string what = "the output of \"" + std::string(entry.source_path) + "\" was not uploaded: " + why;
            report_error_text(entry.upload_state, what.c_str());
            failed = true;
        }
    if (failed)
        app_cmdline_set_failed();
}

// A job that builds a batch and does not start it, in a copy nobody sees: nobody could ever
// start it, so the job says what it did and how to have the files encoded, and ends.
void explain_unstarted_batch()
{
    const int16_t count = g_batch.count();
    std::string what = "nothing was encoded: " + std::to_string(count) + (count == 1 ? " file was" : " files were") +
                       " added to a batch that was not started";
    if (app_cmdline_job_kind() == cmdline_job_file)
        what += ", as no setting was named; name one to encode them (zentrel file PATH SETTING -d FOLDER)";
    else
        what += ", as an item has no setting or -noprocess was given; give every item a setting and run the batch "
                "file with zentrel batch FILE";
    app_cmdline_say(what);
    app_cmdline_set_failed();
}

const char* signal_name(int number)
{
    switch (number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

// An interrupted job failed like any other: said on standard error, and with "-log" written to
// the error log.
void report_interruption()
{
    const std::string what =
        std::string("the job was interrupted by ") + signal_name(g_signal) + " before it was finished";
    app_cmdline_say(what);
    app_cmdline_set_failed();
    if (app_log_option()) {
        char label[256];
        error_log_line(what.c_str(), "", app_text_into(label, 5012));
    }
}

// Records the end of the running job: its failures, its batch log (with -log), its batch
// closed and its temporary batch file removed.
void finish_running(bool started)
{
    job* j = g_running;
    // An upload still running (the job was interrupted or called back) is cut off and recorded
    // as failed while its batch is open, so that the batch's next run sends it again.
    ftp_shutdown();
    if (started) {
        if (g_interrupted)
            report_interruption();
        name_failed_items();
    }
    app_command_line_save_batch_log();
    if (!j->cmd->add)
        win_process_close_batch();
    app_command_line_end();
    j->state = job_state::done;
    process_set_discard_stopped(false);
    g_running = nullptr;
    app_cmdline_use(nullptr);
    if (j->ticket == 0)
        j->fetched = true;
}

void start_next()
{
    job* j = next_queued();
    if (!j || g_signal != 0)
        return;
    g_running = j;
    j->state = job_state::running;
    app_cmdline_use(j->cmd);
    if (const int16_t error = app_run_command_line_job()) {
        const std::string what = *app_command_line_job_failure() ? app_command_line_job_failure()
                                                                   : "the command-line job failed";
        report_error_text(error, what.c_str());
        app_cmdline_set_failed();
        finish_running(false);
        return;
    }
    if (batch_running())
        return;
    if (app_command_line_job_complete()) {
        finish_running(false);
        return;
    }
    // Nothing was started. Someone at a desktop copy can still use the batch; without one
    // the job ends here.
    if (frame_seen() && !j->cmd->handed)
        j->cmd->add = true;  // keeps its batch open for the user
    else
        explain_unstarted_batch();
    finish_running(false);
}

// The program's own job decides whether the program ends once the work is done: a job run
// unattended (or one nobody can see) ends it unless "-noquit"; a desktop copy goes on.
bool program_ends_when_idle()
{
    const cmdline_record& own = app_cmdline_own();
    if (g_signal != 0)
        return true;
    if (own.kind == cmdline_job_none || own.noquit)
        return false;
    return !own.noprocess || !frame_seen();
}

bool results_waiting()
{
    for (auto& j : g_jobs)
        if (j->ticket != 0 && j->state == job_state::done && !j->fetched)
            return true;
    return false;
}

}  // namespace

std::string app_jobs_handover_text(const std::string& folder, const std::string& command_line)
{
    return folder + "\n" + command_line;
}

void app_jobs_start_own()
{
    cmdline_record& own = app_cmdline_own();
    if (own.kind == cmdline_job_none)
        return;
    auto j = std::make_unique<job>();
    j->cmd = &own;
    g_jobs.push_front(std::move(j));
    start_next();
}

int32_t app_jobs_hand_over(const std::string& text, bool bring_to_front)
{
    if (g_ending || g_app.quit)
        return handover_ending;
    const size_t cut = text.find('\n');
    const std::string folder = cut == std::string::npos ? std::string() : text.substr(0, cut);
    const std::string line = cut == std::string::npos ? text : text.substr(cut + 1);
    auto record = std::make_unique<cmdline_record>();
    char here[4096];
    const std::string base = !folder.empty() ? folder : getcwd(here, sizeof here) ? std::string(here) : std::string("/");
    if (app_parse_command_line_into(line.c_str(), 1, base, record.get()) != 0)
        return handover_refused;
    if (record->kind == cmdline_job_none) {
        // A start without a job: this copy's window is what the new copy would have shown.
        if (!frame_seen())
            return handover_no_window;
        WINAPI_ShowWindow(app_frame_window(), SW_SHOWNORMAL);
        w32_set_foreground_window(app_frame_window());
        return 0;
    }
    if (bring_to_front && frame_seen())
        w32_set_foreground_window(app_frame_window());
    auto j = std::make_unique<job>();
    j->ticket = g_next_ticket++;
    j->handed = std::move(record);
    j->cmd = j->handed.get();
    const int32_t ticket = j->ticket;
    g_jobs.push_back(std::move(j));
    wake_loop();
    return ticket;
}

std::string app_jobs_state(int32_t ticket)
{
    job* j = ticket > 0 ? find(ticket) : nullptr;
    if (!j)
        return std::string();
    switch (j->state) {
    case job_state::queued: return "queued";
    case job_state::running: return "running";
    case job_state::returned:
        j->fetched = true;
        return "returned";
    case job_state::done:
        j->fetched = true;
        return "done " + std::to_string(j->cmd->exit_code) + "\n" + j->cmd->report;
    }
    return std::string();
}

void app_jobs_cancel(int32_t ticket)
{
    job* j = ticket > 0 ? find(ticket) : nullptr;
    if (!j)
        return;
    j->fetched = true;
    if (j->state == job_state::queued) {
        j->state = job_state::returned;
    } else if (j->state == job_state::running) {
        app_cmdline_say("the job was stopped: the command that gave it was interrupted");
        app_cmdline_set_failed();
        process_set_discard_stopped(true);
        if (process_is_busy())
            process_stop(false);
        else if (g_batch.state != batch_stopped_state)
            batch_end_log();
    }
}

void app_jobs_idle()
{
    if (g_running && !batch_running())
        finish_running(true);
    if (!g_running && !g_ending)
        start_next();
    if (g_running || next_queued())
        return;
    if (!g_ending) {
        if (!program_ends_when_idle())
            return;
        g_ending = true;
        g_ending_since = w32_tick_ms();
    }
    // The senders of finished jobs ask for their results before the program goes.
    if (!results_waiting() || w32_tick_ms() - g_ending_since > results_kept_ms)
        app_quit();
}

void app_jobs_batch_ended()
{
    wake_loop();
}

void app_jobs_interrupt(int signal_number)
{
    if (g_signal != 0) {
        app_quit();  // asked again: no more waiting
        return;
    }
    g_signal = signal_number;
    g_ending = true;
    g_ending_since = w32_tick_ms();
    for (auto& j : g_jobs)
        if (j->state == job_state::queued) {
            g_interrupted = true;
            // A handed-over job that never started goes back to its sender, which runs it.
            j->state = j->ticket != 0 ? job_state::returned : job_state::done;
        }
    if (g_running) {
        g_interrupted = true;
        process_set_discard_stopped(true);
        if (process_is_busy())
            process_stop(false);
        else if (g_batch.state != batch_stopped_state)
            batch_end_log();
    }
    wake_loop();
}

void app_jobs_display_lost()
{
    // A job of the batch window or of an automation client is cut short too: the shut-down
    // stops it, and the exit status says so as for a command-line job.
    const bool window_job = !g_running && process_is_busy();
    const bool unfinished = g_running || next_queued() || window_job;
    std::fprintf(stderr, "zentrel: the display was lost%s\n", unfinished ? "; the job was not finished" : "");
    if (window_job)
        g_interrupted = true;
    app_jobs_interrupt(SIGHUP);
    // The job stopped at once: its end is recorded before the shut-down closes its batch.
    app_jobs_idle();
}

bool app_jobs_busy()
{
    return g_running || next_queued();
}

int app_jobs_exit_code()
{
    if (g_interrupted)
        return 128 + g_signal;
    return app_exit_code();
}
