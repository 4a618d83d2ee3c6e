// Downloads of a whole URL into a memory block without blocking the user interface: the size
// is asked for first, then the bytes are read in chunks of at most 8,192 bytes, each appended
// to the caller's block. Any number run at once, linked into one list and moved on by
// url_downloads_idle on every turn of the main loop. The caller owns the record and its block;
// the record must stay valid from its start until it has ended.
#pragma once

#include "platform/toolbox/tb_memory.h"

#include <cstdint>

struct qt_url_handler;

struct url_download;
using url_download_callback = void (*)(url_download* record);

enum : int32_t { url_download_flag_callback = 1 };
enum : int16_t {
    url_download_running = 1,
    url_download_stopped = -27,
    url_download_bad_param = -50,
    url_download_no_memory = -108,
};
inline constexpr int32_t url_download_chunk = 8192;

struct url_download {
    url_download* next = nullptr;
    uint8_t active = 0;
    qt_url_handler* handler = nullptr;
    uint8_t* buffer = nullptr;
    int32_t chunk_size = 0;
    uint64_t offset = 0;
    int32_t flags = 0;
    uint8_t finished = 0;
    int16_t result = 0;
    url_download_callback callback = nullptr;
    int16_t status = 0;
    const char* url = nullptr;
    uint64_t remaining = 0;
    tb_handle data = nullptr;
    // The most bytes the resource may hold (0: no limit); a larger one ends with -108.
    uint64_t limit = 0;
};

// Starts the download of `record->url` into `record->data`. Asynchronous: returns at once
// (0, or -50 for a null record; a failure to start is the record's status). Waiting: returns
// once it has ended, 0 or the failure's code.
int16_t url_download_start(url_download* record, bool asynchronous);
// Ends a running download with -27 (its callback runs when asked for); 0, -50 for null.
int16_t url_download_stop(url_download* record);
void url_downloads_stop_all();
// The poll: processing time for every running download, then ends the finished ones.
void url_downloads_idle();
// True while any download is in the list.
bool url_downloads_running();
