/*
 * Downloads http and https resources through one libcurl multi handle shared by every handler.
 * Opening only sets a transfer up; bytes move when qt_url_task runs, which drives all transfers
 * but answers only the given handler's request. on_body collects the bytes, perform_all records
 * how transfers ended, and answer_pending compares the one outstanding request with what has
 * arrived. The shared state has no lock, so calls must not overlap between threads.
 */
#include "platform/quicktime/qt_url.h"

#include <curl/curl.h>

#include <cstring>
#include <vector>

struct qt_url_handler {
    CURL* easy = nullptr;
    uint64_t limit = 0;
    // Bytes received and not yet read: `received[cursor..]` starts at offset `base`.
    std::vector<uint8_t> received;
    size_t cursor = 0;
    // Offset in the resource of received[0], so received[i] is byte base + i and the next unread
    // byte is base + cursor. base + received.size() equals `total`.
    uint64_t base = 0;
    uint64_t total = 0;  // every byte received so far
    int64_t announced = -1;
    bool headers_done = false;
    bool finished = false;
    int16_t error = 0;
    // The one outstanding request.
    enum class request { none, size, read } pending = request::none;
    uint64_t* size_out = nullptr;
    uint64_t read_offset = 0;
    uint32_t read_size = 0;
    uint8_t* read_buffer = nullptr;
    qt_url_done done = nullptr;
    void* ref = nullptr;
};

namespace {

int32_t g_stall_limit_s = 30;

// The static initialiser runs once, on first use, and sets libcurl up globally before the multi
// handle is made. A null result is kept, and qt_url_open then refuses every address.
CURLM* multi()
{
    static CURLM* handle = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return curl_multi_init();
    }();
    return handle;
}

size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto* h = static_cast<qt_url_handler*>(user);
    const size_t bytes = size * count;
    // The first body bytes show that the headers are in. A length the server did not announce
    // comes back as -1, and the size is then known only at the end.
    if (!h->headers_done) {
        h->headers_done = true;
        curl_off_t length = -1;
        if (curl_easy_getinfo(h->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
            h->announced = length;
        if (h->limit && h->announced > 0 && static_cast<uint64_t>(h->announced) > h->limit) {
            h->error = qt_url_too_large;
            return 0;  // ends the transfer
        }
    }
    // Catches a body that outgrows the limit when its length was not announced. Returning fewer
    // bytes than were offered makes libcurl abort the transfer.
    if (h->limit && h->total + bytes > h->limit) {
        h->error = qt_url_too_large;
        return 0;
    }
    // Forget what has been read once it is most of the block, so a long download keeps only
    // what it has not handed over yet.
    if (h->cursor > 0 && h->cursor >= h->received.size() / 2) {
        h->received.erase(h->received.begin(), h->received.begin() + static_cast<std::ptrdiff_t>(h->cursor));
        h->base += h->cursor;
        h->cursor = 0;
    }
    h->received.insert(h->received.end(), reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + bytes);
    h->total += bytes;
    return bytes;
}

int16_t error_of(qt_url_handler* h, CURLcode code)
{
    // An error set by on_body comes first, because libcurl itself would report only a failed
    // write.
    if (h->error)
        return h->error;
    if (code == CURLE_OK)
        return 0;
    if (code == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        curl_easy_getinfo(h->easy, CURLINFO_RESPONSE_CODE, &status);
        return status == 404 || status == 410 ? qt_url_not_found : qt_url_io_error;
    }
    if (code == CURLE_FILESIZE_EXCEEDED)
        return qt_url_too_large;
    if (code == CURLE_UNSUPPORTED_PROTOCOL)
        return qt_url_no_handler;
    return qt_url_io_error;
}

// Moves every transfer on and records the ends of those that ended.
void perform_all()
{
    int running = 0;
    curl_multi_perform(multi(), &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi(), &left)) {
        if (msg->msg != CURLMSG_DONE)
            continue;
        // The finished transfer may belong to any handler, so its owner is found through the
        // private pointer stored at opening.
        qt_url_handler* h = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&h));
        if (!h)
            continue;
        h->error = error_of(h, msg->data.result);
        h->finished = true;
        // An empty body never reaches on_body, so the end of the transfer has to mark the headers
        // as done too.
        h->headers_done = true;
    }
}

void complete(qt_url_handler* h, int16_t error)
{
    // The request is cleared before the routine runs, so that the routine can start the next one;
    // otherwise it would be refused as a second request.
    const qt_url_done done = h->done;
    void* ref = h->ref;
    h->pending = qt_url_handler::request::none;
    h->done = nullptr;
    if (done)
        done(ref, error);
}

// Runs the outstanding request when it can be answered; true when one was answered (its
// routine may have asked for the next).
bool answer_pending(qt_url_handler* h)
{
    switch (h->pending) {
    case qt_url_handler::request::none:
        return false;
    case qt_url_handler::request::size:
        // Checked before the announced length, so a transfer that has failed reports its error
        // rather than a size.
        if (h->error && h->finished) {
            complete(h, h->error);
            return true;
        }
        if (h->headers_done && h->announced >= 0) {
            *h->size_out = static_cast<uint64_t>(h->announced);
        } else if (h->finished) {
            *h->size_out = h->total;
        } else {
            return false;
        }
        complete(h, 0);
        return true;
    case qt_url_handler::request::read: {
        const uint64_t end = h->read_offset + h->read_size;
        // With `base` 50 and `cursor` 20, offsets below 70 are refused, even if their bytes are
        // still in memory.
        if (h->read_offset < h->base + h->cursor) {
            complete(h, qt_url_bad_param);  // bytes already forgotten
            return true;
        }
        // Tested before `finished`, so bytes that arrived before a failure can still be read.
        // Skipping forward is allowed: with `base` 50, reading 10 bytes at 100 copies from index
        // 50 and leaves the cursor at 60.
        if (end <= h->total) {
            const size_t at = static_cast<size_t>(h->read_offset - h->base);
            std::memcpy(h->read_buffer, h->received.data() + at, h->read_size);
            h->cursor = at + h->read_size;
            complete(h, 0);
            return true;
        }
        // The transfer is over and the range was not reached. Without an error of its own, this is
        // a read past the end.
        if (h->finished) {
            complete(h, h->error ? h->error : int16_t(qt_url_io_error));
            return true;
        }
        return false;
    }
    }
    return false;
}

bool scheme_allowed(const char* url)
{
    return std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0;
}

}  // namespace

int16_t qt_url_open(const char* url, uint64_t limit, qt_url_handler** out)
{
    if (!out)
        return qt_url_bad_param;
    *out = nullptr;
    if (!url || !*url)
        return qt_url_bad_param;
    if (!scheme_allowed(url) || !multi())
        return qt_url_no_handler;
    auto* h = new qt_url_handler();
    h->limit = limit;
    h->easy = curl_easy_init();
    if (!h->easy) {
        delete h;
        return qt_url_no_handler;
    }
    CURL* e = h->easy;
    curl_easy_setopt(e, CURLOPT_URL, url);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are held to the same schemes, since scheme_allowed sees only the first address.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    // Turns HTTP statuses of 400 and above into a failed transfer, which error_of relies on to
    // tell 404 and 410 apart.
    curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, static_cast<long>(g_stall_limit_s));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Copied into the transfer here, so a later qt_url_set_stall_limit affects only handlers
    // opened after it.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(g_stall_limit_s));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, h);
    curl_easy_setopt(e, CURLOPT_PRIVATE, h);
    if (limit)
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
    if (curl_multi_add_handle(multi(), e) != CURLM_OK) {
        curl_easy_cleanup(e);
        delete h;
        return qt_url_no_handler;
    }
    *out = h;
    return 0;
}

void qt_url_close(qt_url_handler* handler)
{
    if (!handler)
        return;
    // libcurl wants the easy handle taken out of the multi handle before it is cleaned up. A
    // request still pending is dropped unanswered.
    curl_multi_remove_handle(multi(), handler->easy);
    curl_easy_cleanup(handler->easy);
    delete handler;
}

int16_t qt_url_get_size_async(qt_url_handler* handler, uint64_t* size_out, qt_url_done done, void* ref)
{
    if (!handler || !size_out || handler->pending != qt_url_handler::request::none)
        return qt_url_bad_param;
    // Only records the request, even if the size is already known; qt_url_task answers it.
    // `size_out` must stay valid until then.
    handler->pending = qt_url_handler::request::size;
    handler->size_out = size_out;
    handler->done = done;
    handler->ref = ref;
    return 0;
}

int16_t qt_url_read_async(qt_url_handler* handler, uint64_t offset, uint32_t size, uint8_t* buffer, qt_url_done done,
                          void* ref)
{
    if (!handler || (size > 0 && !buffer) || handler->pending != qt_url_handler::request::none)
        return qt_url_bad_param;
    handler->pending = qt_url_handler::request::read;
    handler->read_offset = offset;
    handler->read_size = size;
    // Filled later from within qt_url_task, so the buffer must outlive this call until `done`
    // runs.
    handler->read_buffer = buffer;
    handler->done = done;
    handler->ref = ref;
    return 0;
}

void qt_url_task(qt_url_handler* handler)
{
    if (!handler)
        return;
    // The loop below looks at the handler again after each routine, so a routine may start a
    // request but must not close the handler.
    perform_all();
    // Each answer may ask for the next read; the loop keeps the depth of calls flat however
    // many chunks are waiting.
    while (answer_pending(handler)) {
    }
}

void qt_url_wait(int32_t timeout_ms)
{
    int ready = 0;
    // Only waits and moves no data; qt_url_task has to follow to make progress.
    curl_multi_poll(multi(), nullptr, 0, timeout_ms, &ready);
}

void qt_url_set_stall_limit(int32_t seconds)
{
    // Zero or a negative value restores 30 seconds.
    g_stall_limit_s = seconds > 0 ? seconds : 30;
}

int32_t qt_url_stall_limit()
{
    return g_stall_limit_s;
}
