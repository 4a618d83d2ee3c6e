// The command-line jobs of this copy of the program: its own, and those other copies hand
// over. They run one after another in the order they arrived, each with its own command-line
// record; a handed-over job has a ticket its sender asks about until it has the job's result,
// so the sender's exit code says what became of its job.
#pragma once

#include <cstdint>
#include <string>

// Answers to a hand-over besides a ticket (> 0) and 0 (accepted, nothing to wait for).
enum : int32_t {
    handover_refused = -1,    // the line cannot be parsed
    handover_no_window = -2,  // an empty line, and this copy has no window anyone can see
    handover_ending = -3,     // this copy is ending: the sender runs its job itself
};

// The text a sender hands over: its working folder, a line feed, its command line.
std::string app_jobs_handover_text(const std::string& folder, const std::string& command_line);

// Queues the program's own job (after start-up) when its command line names one.
void app_jobs_start_own();
// A line handed over by another copy (the text above): a ticket, 0 or a code above.
int32_t app_jobs_hand_over(const std::string& text, bool bring_to_front);
// What the sender of `ticket` is told: "queued", "running", "done <exit code>" followed by a
// line feed and the lines its job reported, "returned" (it was never started here: the
// sender runs it itself), or empty for a ticket this copy does not know.
std::string app_jobs_state(int32_t ticket);
// The sender gave up: a queued job is dropped, a running one is stopped.
void app_jobs_cancel(int32_t ticket);
// Once per turn of the main loop: records the end of the running job, starts the next one,
// and ends the program when its work is done and nobody is left to hear about it.
void app_jobs_idle();
// The batch run of the running job has ended: the next turn records it.
void app_jobs_batch_ended();
// SIGINT, SIGTERM, SIGHUP or a lost display: the running job ends through the stop path,
// queued ones go back to their senders, and the program ends with 128 + the signal's number.
void app_jobs_interrupt(int signal_number);
// The display went away under the program (the toolkit is ending the process): the job's
// temporary files are removed (its batch file is whole on disk at every moment) and the
// process ends at once, with 128 + SIGHUP when a job was interrupted.
[[noreturn]] void app_jobs_display_lost();
// Whether a job runs or waits.
bool app_jobs_busy();
// The process's exit code: 128 + the signal when one interrupted a job, else the code of the
// program's own command line.
int app_jobs_exit_code();
