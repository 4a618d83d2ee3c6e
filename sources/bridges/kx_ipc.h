// The channel a movie-export component in another process hands its movie over: a parameter
// block for one request and its answer, a data block for what the answer delivers, a request
// semaphore the program releases and a reply semaphore the component releases. The objects are
// named by a base name followed by "data", "param", "sem_a" and "sem_b".
//
// The component creates the channel; the program opens it. A channel the program opened sends
// the end request (code 3) when it is closed, so the component can serve the next connection.
#pragma once

#include "sources/bridges/kx_semaphore.h"
#include "sources/bridges/kx_shared_memory.h"

#include <cstdint>

class kx_ipc {
public:
    enum mode : int32_t { ipc_create = 0, ipc_open = 1, ipc_open_or_create = 2 };
    enum result : int32_t { ipc_created = 0, ipc_opened = 1, ipc_failed = 2 };

    // The request codes.
    enum request : int32_t { request_movie = 0, request_track = 1, request_media = 2, request_end = 3 };

    kx_ipc() = default;
    kx_ipc(const kx_ipc&) = delete;
    kx_ipc& operator=(const kx_ipc&) = delete;
    // Closes the channel (sending the end request when this side opened it).
    virtual ~kx_ipc();

    // Opens or creates the four objects; the sizes (user bytes) matter only when the blocks are
    // created. On failure nothing stays open. An open channel is not opened again (ipc_failed).
    result open(mode how, uint32_t param_size, uint32_t data_size, const char* base_name);
    // Sends the end request when this side opened the channel and it was not sent yet, then
    // closes the data block, the parameter block and both semaphores.
    void close();
    bool is_open() const { return open_flag; }

    // Writes code 3 once the component has taken the previous request and releases the request
    // semaphore; no answer is awaited. False when the component did not take the previous request
    // within `limit_ms` (nothing is written then).
    bool send_end(int32_t limit_ms);

    kx_shared_memory& data_block() { return data; }
    kx_shared_memory& param_block() { return param; }
    kx_semaphore& request_semaphore() { return sem_a; }
    kx_semaphore& reply_semaphore() { return sem_b; }

private:
    bool open_existing(const char* base_name);
    bool create_all(const char* base_name, uint32_t param_size, uint32_t data_size);
    void close_objects();

    kx_shared_memory data;
    kx_shared_memory param;
    kx_semaphore sem_a;
    kx_semaphore sem_b;
    bool open_flag = false;
    bool opened_here = false;  // opened a component's channel (not created it)
    bool end_sent = false;
};
