// The FTP upload queue: finished items whose destination is an FTP site have their output
// uploaded beside the batch, one at a time, while later items go on encoding. After every item
// the batch asks the queue to look for work (ftp_request_next); every idle turn of the main loop
// and the driver's idle and yield steps give it one short step (ftp_idle). An upload that ends
// with the whole file on the server marks its item "Uploaded" (19); any other end marks it
// "Error Uploading" (20) with the code, counts a warning, and the next pass over the batch
// tries it again.
#pragma once

#include "platform/toolbox/tb_files.h"

#include <cstdint>

inline constexpr int32_t ftp_request_slots = 20;

// Queue states.
enum : uint8_t {
    ftp_not_asked = 0,
    ftp_uploading = 1,
    ftp_upload_ended = 2,  // to be recorded
    ftp_looking = 3,       // looking for the next upload
    ftp_resting = 4,       // nothing left to upload
};

// An explicit upload: a file for a batch item (a slot with an empty name is free).
struct ftp_request {
    tb_fsspec file{};
    int16_t item_index = -1;
};

struct ftp_queue_state {
    uint8_t initialised = 0;
    uint8_t state = ftp_not_asked;
    int32_t scan_index = 0;     // next batch index the scan looks at
    int16_t item_index = -1;    // the item being (or last) uploaded
    int32_t progress = 0;       // stored in the item's upload_progress; 0 during an upload
    uint32_t last_progress_tick = 0;
    uint8_t rescan = 0;         // the batch still has to be scanned
    ftp_request requests[ftp_request_slots];
};

// Read by the batch window to show the queue's activity.
extern ftp_queue_state g_ftp_queue;

// An FTP site as the destination records give it, its password in plain text (memory only).
struct ftp_site {
    char server[128] = {};
    char user[32] = {};
    char password[256] = {};
    char folder[128] = {};
};
// Clears a site's password from memory.
void ftp_site_wipe(ftp_site* site);

// Clears the queue and prepares the FTP client; once at start-up.
void ftp_init();
// At exit, or when a job's run is cut short: an upload still running is cut off and recorded
// as failed, so the next run uploads it again.
void ftp_shutdown();
// Look for the next upload (from the first item on).
void ftp_request_next();
// One step: moves the running upload on, records its end, starts the next one.
void ftp_idle();
bool ftp_is_busy();
bool ftp_queue_has_requests();
// Queues an explicit upload of `file` for the item at `item_index`: 0, or -1 when all slots
// are used.
int16_t ftp_queue_add(const tb_fsspec& file, int16_t item_index);
// The text for an item's upload state.
void ftp_error_message(int16_t code, char* text, int32_t size);
// Clears the upload state of the item the queue served last.
void ftp_clear_last_upload_state();

// The tick clock the queue reads (tests); null puts the system's back.
void ftp_set_clock(uint32_t (*ticks)());
