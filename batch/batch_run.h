// Running the batch: the start checks, then one step per main-loop turn that picks the next
// item whose status allows it, loads its setting, opens its source and starts its job; the
// job's result is recorded on the item, logged and saved; a finished run ends with a summary.
// Items whose output needs an optimised palette get two extra passes over the batch.
#pragma once

#include "base/hook.h"

#include "batch/batch_entry.h"
#include "platform/toolbox/tb_files.h"

#include <cstdint>

struct ftp_site;

// What the run needs of the shell, installed by it; each may be null.
struct batch_shell_hooks {
    hook<void(int16_t id)> play_sound;  // 1000 success, 1001 error (the chime)
    hook<void()> beep;
    hook<void()> clear_quiet;           // dialogs allowed again
    // Command-line batch mode: whether the program goes on after the batch, and the request
    // to quit.
    hook<bool()> keep_running;
    hook<void()> request_stop;
    hook<bool()> command_line_mode;
    // A registered controller's notifications.
    hook<void(int16_t index)> notify_item_start;
    hook<void(const batch_entry& entry)> notify_item_end;
    hook<void()> notify_batch_done;
    // The FTP site a destination label names, with its password: 0, or -1 when its record
    // cannot be read (the upload queue then sends nothing).
    hook<int16_t(const char* label, struct ftp_site* out)> ftp_site;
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
// Stores the track formats of the item's QuickTime output (the work output file) in the item.
void batch_record_output_formats(int16_t index);
void batch_log_item_stats(int16_t result);
