/*
 * Runs each download as a chain of asynchronous calls: url_download_start links the record and
 * asks for the size, size_done makes the buffer and starts the first read, then read_done and
 * read_next take turns until nothing remains. These completion steps only mark a record as
 * finished. It leaves the list through finish, called by url_downloads_idle, url_download_stop or
 * a failed start, which closes the handler, frees the buffer and calls back. An asynchronous
 * download therefore completes only while url_downloads_idle keeps being called.
 */
#include "app/services/url_download.h"

#include "platform/quicktime/qt_url.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

url_download* g_head = nullptr;
// The most room made ahead of a download's bytes.
constexpr uint64_t reserve_limit = 64 * 1024 * 1024;

// The caller's url, data, limit and callback are left alone, so they are set before the start. The
// record must not be in the list at this point, because its next link is cleared.
void reset(url_download* r)
{
    r->next = nullptr;
    r->handler = nullptr;
    r->buffer = nullptr;
    r->chunk_size = 0;
    r->offset = 0;
    r->flags = 0;
    r->result = 0;
    r->finished = 0;
    r->status = url_download_running;
}

void mark(url_download* r, int16_t result)
{
    r->finished = 1;
    r->result = result;
}

bool unlink(url_download* r)
{
    for (url_download** at = &g_head; *at; at = &(*at)->next) {
        if (*at == r) {
            *at = r->next;
            r->next = nullptr;
            return true;
        }
    }
    return false;
}

int16_t finish(url_download* r)
{
    // A record no longer in the list is refused, so its handler, buffer and callback are dealt
    // with once.
    if (!unlink(r))
        return url_download_bad_param;
    qt_url_close(r->handler);
    r->handler = nullptr;
    delete[] r->buffer;
    r->buffer = nullptr;
    if (r->status == url_download_running)
        r->status = r->result;
    // The callback comes last, when the record is unlinked and its status set. Nothing here
    // touches the record afterwards, so the callback may start it anew.
    if ((r->flags & url_download_flag_callback) && r->callback)
        r->callback(r);
    return 0;
}

void read_done(void* ref, int16_t error);

// With 20,000 bytes remaining, the reads are 8,192, 8,192 and 3,616 bytes at offsets 0, 8,192 and
// 16,384; the next call finds 0 left and marks success.
void read_next(url_download* r)
{
    if (r->remaining == 0) {
        mark(r, 0);
        return;
    }
    r->chunk_size = r->remaining < static_cast<uint64_t>(url_download_chunk) ? static_cast<int32_t>(r->remaining)
                                                                               : url_download_chunk;
    const int16_t error = qt_url_read_async(r->handler, r->offset, static_cast<uint32_t>(r->chunk_size), r->buffer,
                                            read_done, r);
    if (error)
        mark(r, error);
}

void read_done(void* ref, int16_t error)
{
    auto* r = static_cast<url_download*>(ref);
    if (!r)
        return;
    r->remaining -= static_cast<uint64_t>(r->chunk_size);
    r->offset += static_cast<uint64_t>(r->chunk_size);
    // The chunk must be appended before the next read reuses the buffer.
    const int16_t appended = error ? error : tb_ptr_and_hand(r->buffer, r->data, r->chunk_size);
    if (appended == 0)
        read_next(r);
    else
        mark(r, appended);
}

void size_done(void* ref, int16_t error)
{
    auto* r = static_cast<url_download*>(ref);
    if (!r || !r->active)
        return;
    if (error) {
        mark(r, error);
        return;
    }
    if (r->limit && r->remaining > r->limit) {
        mark(r, url_download_no_memory);
        return;
    }
    // Room for what is announced (up to a bound), so that the chunks are appended without
    // moving the block each time.
    const int32_t size = tb_get_handle_size(r->data);
    const uint64_t room = std::min<uint64_t>(r->remaining, reserve_limit);
    // With 100 bytes in the block and 5,000 announced, the size goes to 5,100 and back to 100, so
    // the chunks still land right behind the caller's bytes.
    if (room > 0 && size + room < 0x7FFFFFFF) {
        tb_set_handle_size(r->data, static_cast<int32_t>(size + room));
        tb_set_handle_size(r->data, size);
    }
    r->buffer = new (std::nothrow) uint8_t[url_download_chunk];
    if (!r->buffer) {
        mark(r, url_download_no_memory);
        return;
    }
    r->offset = 0;
    read_next(r);
}

int16_t open_handler(url_download* r)
{
    if (!r->url || !*r->url)
        return url_download_bad_param;
    if (!r->data)
        return url_download_bad_param;
    return qt_url_open(r->url, r->limit, &r->handler);
}

}  // namespace

int16_t url_download_start(url_download* record, bool asynchronous)
{
    if (!record)
        return url_download_bad_param;
    reset(record);
    record->active = 1;
    if (asynchronous)
        record->flags |= url_download_flag_callback;
    record->next = g_head;
    g_head = record;
    int16_t error = open_handler(record);
    if (error == 0) {
        record->remaining = 0;
        error = qt_url_get_size_async(record->handler, &record->remaining, size_done, record);
    }
    if (error == 0 && !asynchronous) {
        // Other downloads move on and may call back during this wait, because url_downloads_idle
        // serves the whole list.
        while (record->status == url_download_running) {
            qt_url_wait(100);
            url_downloads_idle();
        }
    }
    if (error) {
        mark(record, error);
        finish(record);
    }
    return asynchronous ? 0 : record->status;
}

int16_t url_download_stop(url_download* record)
{
    if (!record)
        return url_download_bad_param;
    if (record->status != url_download_running)
        return 0;
    mark(record, url_download_stopped);
    finish(record);
    return 0;
}

void url_downloads_stop_all()
{
    while (g_head)
        url_download_stop(g_head);
}

void url_downloads_idle()
{
    for (url_download* r = g_head; r; r = r->next)
        if (r->handler)
            qt_url_task(r->handler);
    // The search starts again at the head after each end, because a callback may have started or
    // stopped downloads and changed the list.
    for (;;) {
        url_download* done = nullptr;
        for (url_download* r = g_head; r && !done; r = r->next)
            if (r->finished)
                done = r;
        if (!done)
            return;
        finish(done);
    }
}

bool url_downloads_running()
{
    return g_head != nullptr;
}
