#include "batch/ftp_queue.h"

#include "batch/batch_file.h"
#include "batch/batch_queue.h"
#include "batch/batch_run.h"
#include "batch/batch_text.h"
#include "platform/support/support_ftp.h"
#include "platform/toolbox/tb_time.h"

#include <cstdio>
#include <cstring>
#include <string>

ftp_queue_state g_ftp_queue;

namespace {

// Ticks between two stores of an upload's progress (which also select its row).
constexpr uint32_t progress_interval = 60;

uint32_t (*g_ticks)() = tb_tick_count;

ftp_queue_state& q = g_ftp_queue;

bool wants_upload(const batch_entry& entry)
{
    return (entry.status == batch_done_status || entry.status == batch_flattened) &&
           entry.destination.kind == batch_dest_ftp;
}

// The item's upload failed, or could not start: it shows the code, and the run's summary
// counts one more warning.
void mark_failed(int16_t index, int16_t code)
{
    ++g_batch.warning_count;
    batch_set_item_status(index, batch_upload_error, code);
    batch_set_item_upload_state(index, code);
}

void start_item_upload(const batch_entry& entry, const tb_fsspec& file, int16_t index)
{
    q.item_index = index;
    ftp_site site;
    const batch_shell_hooks& shell = batch_shell();
    // Nothing is sent for a site whose record cannot be read.
    if (!shell.ftp_site || shell.ftp_site(entry.destination.label, &site) != 0) {
        mark_failed(index, winftp_site_unreadable);
        return;
    }
    q.progress = 0;
    batch_set_item_upload_progress(index, int16_t(q.progress));
    const std::string path = batch_spec_path(file);
    const int16_t result = WINFTP_UploadStart(site.server, site.user, site.password, site.folder, path.c_str());
    ftp_site_wipe(&site);
    if (result != 0) {
        mark_failed(index, result);
        return;
    }
    q.state = ftp_uploading;
    q.last_progress_tick = g_ticks();
    batch_set_item_status(index, batch_uploading, 0);
    batch_set_item_upload_state(index, 0);
}

// Records the end of the upload: "Uploaded" only when the server holds the whole file.
void finish_upload()
{
    WINFTP_UploadFinish();
    const int16_t result = WINFTP_UploadResult();
    int16_t status = 0;
    batch_get_item_status(q.item_index, &status);
    if (result != 0) {
        mark_failed(q.item_index, result);
    } else if (status != batch_upload_error) {
        batch_set_item_status(q.item_index, batch_uploaded, 0);
        batch_set_item_upload_state(q.item_index, 0);
    }
    batch_save();
}

// The first queued request, taken out of its slot; false when none waits.
bool take_request(ftp_request* out)
{
    for (ftp_request& r : q.requests)
        if (r.file.name[0] != 0) {
            *out = r;
            r = ftp_request();
            return true;
        }
    return false;
}

// Step 1: a queued request is uploaded when its item still wants an upload; otherwise it is
// dropped. True when an upload was tried.
bool take_queued()
{
    ftp_request request;
    if (!take_request(&request))
        return false;
    batch_entry entry;
    if (batch_get_item(request.item_index, &entry) != 0)
        return false;
    const bool done = entry.status == batch_done_status || entry.status == batch_flattened ||
                      entry.status == batch_uploaded;
    if (!done || entry.destination.kind != batch_dest_ftp)
        return false;
    start_item_upload(entry, request.file, request.item_index);
    return true;
}

// Step 2: the next item of the batch that wants an upload. Items of an alternates group send
// their files as requests. An item whose output cannot be found is marked failed, and the scan
// goes on with the next one. True when an upload was tried.
bool take_scanned()
{
    while (q.rescan && q.scan_index < g_batch.count()) {
        const int16_t index = int16_t(q.scan_index);
        batch_entry entry;
        if (batch_get_item(index, &entry) == 0 && wants_upload(entry) && entry.group_position == 0) {
            tb_fsspec file{};
            if (batch_get_item_fsspec(index, &file, 2, true) != 0) {
                q.item_index = index;
                mark_failed(index, winftp_local_unreadable);
                ++q.scan_index;
                return true;
            }
            start_item_upload(entry, file, index);
            return true;
        }
        ++q.scan_index;
    }
    q.rescan = 0;
    return false;
}

void take_next()
{
    if (take_queued() || take_scanned())
        return;
    if (!ftp_queue_has_requests())
        q.state = ftp_resting;
}

}  // namespace

void ftp_site_wipe(ftp_site* site)
{
    volatile char* p = site->password;
    for (size_t i = 0; i < sizeof site->password; ++i)
        p[i] = 0;
}

// The network library starts with the first upload (WINFTP_UploadStart): a run that uploads
// nothing never pays for its start.
void ftp_init()
{
    q = ftp_queue_state();
    q.initialised = 1;
}

void ftp_shutdown()
{
    if (q.initialised && q.state == ftp_uploading) {
        finish_upload();
        q.state = ftp_looking;
    }
}

void ftp_request_next()
{
    if (!q.initialised)
        return;
    // Asked during an upload, the scan after it starts from the first item again: an item
    // that turned back to "Done" meanwhile is not passed over.
    q.scan_index = 0;
    q.rescan = 1;
    if (q.state != ftp_uploading)
        q.state = ftp_looking;
}

void ftp_idle()
{
    if (!q.initialised || q.state == ftp_not_asked || q.state == ftp_resting)
        return;
    if (q.state == ftp_uploading && WINFTP_UploadIdle() == 1)
        q.state = ftp_upload_ended;
    if (q.state == ftp_uploading && g_ticks() - q.last_progress_tick > progress_interval) {
        batch_set_item_upload_progress(q.item_index, int16_t(q.progress));
        q.last_progress_tick = g_ticks();
    }
    if (q.state == ftp_upload_ended) {
        finish_upload();
        q.state = ftp_looking;
    }
    if (q.state == ftp_looking)
        take_next();
}

bool ftp_is_busy()
{
    return q.state == ftp_uploading || q.state == ftp_looking;
}

bool ftp_queue_has_requests()
{
    for (const ftp_request& r : q.requests)
        if (r.file.name[0] != 0)
            return true;
    return false;
}

int16_t ftp_queue_add(const tb_fsspec& file, int16_t item_index)
{
    for (ftp_request& r : q.requests)
        if (r.file.name[0] == 0) {
            r.file = file;
            r.item_index = item_index;
            return 0;
        }
    return -1;
}

void ftp_error_message(int16_t code, char* text, int32_t size)
{
    if (!text || size <= 0)
        return;
    std::snprintf(text, size_t(size), "%s", batch_text(winftp_message_id(code)).c_str());
}

void ftp_clear_last_upload_state()
{
    if (q.item_index >= 0)
        batch_set_item_upload_state(q.item_index, 0);
}

void ftp_set_clock(uint32_t (*ticks)())
{
    g_ticks = ticks ? ticks : tb_tick_count;
}
