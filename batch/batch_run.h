// Running the batch: the start checks, then one step per main-loop turn that picks the next
// item whose status allows it, loads its setting, opens its source and starts its job; the
// job's result is recorded on the item, logged and saved; a finished run ends with a summary.
// Items whose output needs an optimised palette get two extra passes over the batch.
#pragma once

#include "batch/batch_entry.h"
#include "platform/toolbox/tb_files.h"

#include <cstdint>

struct ftp_site;

// What the run needs of the shell, installed by it; each may be null.
struct batch_shell_hooks {
    void (*play_sound)(int16_t id) = nullptr;  // 1000 success, 1001 error (the chime)
    void (*beep)() = nullptr;
    void (*clear_quiet)() = nullptr;           // dialogs allowed again
    // Command-line batch mode: whether the program goes on after the batch, and the request
    // to quit.
    bool (*keep_running)() = nullptr;
    void (*request_stop)() = nullptr;
    bool (*command_line_mode)() = nullptr;
    // A registered controller's notifications.
    void (*notify_item_start)(int16_t index) = nullptr;
    void (*notify_item_end)(const batch_entry& entry) = nullptr;
    void (*notify_batch_done)() = nullptr;
    // The FTP site a destination label names, with its password: 0, or -1 when its record
    // cannot be read (the upload queue then sends nothing).
    int16_t (*ftp_site)(const char* label, ftp_site* out) = nullptr;
};
void batch_shell_install(const batch_shell_hooks& hooks);
const batch_shell_hooks& batch_shell();

// Starts a run: 0, -1 without an open batch file or any item, or the start checks' refusal
// (already reported, or -998 when the user declined).
int16_t batch_start();
void batch_idle();
void batch_item_done(int16_t result);
void batch_done();
void batch_end_log();
int16_t batch_omws(int16_t index, bool start, bool show);
int16_t batch_item_start();
int16_t batch_open_movie(const tb_fsspec& file_spec, bool flag1, bool flag2);
int16_t batch_join_group(const batch_entry& entry);
void batch_log_item_stats(int16_t result);
