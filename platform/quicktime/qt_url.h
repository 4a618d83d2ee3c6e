// The URL data handler: reads an http or https resource without blocking the caller, on
// libcurl's multi interface. A handler answers an asynchronous size query, then asynchronous
// reads at increasing offsets; every completion routine is called from inside qt_url_task on
// the caller's thread, never from inside the starting call. Other schemes (file:, ftp:, ...)
// are refused, so an address from outside can never read a local file.
#pragma once

#include <cstdint>

struct qt_url_handler;

// Completion routine: `ref` as given, 0 or an error code.
using qt_url_done = void (*)(void* ref, int16_t error);

enum : int16_t {
    qt_url_bad_param = -50,     // empty address, a second request while one is pending
    qt_url_io_error = -36,      // connection refused or cut, a body shorter than announced, stalled
    qt_url_not_found = -43,     // HTTP 404 or 410
    qt_url_too_large = -108,    // more bytes than the handler's limit
    qt_url_no_handler = -2005,  // a scheme other than http or https, or libcurl unusable
};

// Opens a handler for `url` and starts its transfer. `limit` bytes (0: none) is the most the
// resource may hold; a larger one ends with qt_url_too_large before it is all received.
int16_t qt_url_open(const char* url, uint64_t limit, qt_url_handler** out);
// Ends the transfer and frees the handler; no completion routine runs afterwards.
void qt_url_close(qt_url_handler* handler);

// Asks for the resource's size in bytes; `done` runs once it is known (the announced length,
// or every byte when the server announces none).
int16_t qt_url_get_size_async(qt_url_handler* handler, uint64_t* size_out, qt_url_done done, void* ref);
// Reads `size` bytes at `offset` into `buffer`; `done` runs once they are there or the
// transfer has failed. Offsets only move forward: bytes before `offset` are forgotten.
int16_t qt_url_read_async(qt_url_handler* handler, uint64_t offset, uint32_t size, uint8_t* buffer, qt_url_done done,
                          void* ref);

// Gives the handler processing time: moves every transfer on without waiting, then runs the
// handler's completion routines that are due.
void qt_url_task(qt_url_handler* handler);
// Waits at most `timeout_ms` until some transfer has something to do (for a caller that
// chooses to wait for its download).
void qt_url_wait(int32_t timeout_ms);

// A transfer that receives nothing for this many seconds (or cannot connect within it) ends
// with qt_url_io_error. 30 by default.
void qt_url_set_stall_limit(int32_t seconds);
int32_t qt_url_stall_limit();
