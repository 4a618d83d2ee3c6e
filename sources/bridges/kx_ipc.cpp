/*
 * Opens, creates and closes the four named objects of a channel as one unit, so a failed attempt
 * leaves none open. open tries existing objects first when the mode allows it and notes whether it
 * opened or created them. close relies on that note to send the end request while the objects
 * still exist, then drops them all.
 */
#include "sources/bridges/kx_ipc.h"

#include "sources/bridges/kx_bridge_wait.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

std::string object_name(const char* base_name, const char* suffix)
{
    char name[256];
    std::snprintf(name, sizeof name, "%s%s", base_name, suffix);
    return name;
}

void put_le32(uint8_t* p, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

kx_ipc::~kx_ipc()
{
    close();
}

kx_ipc::result kx_ipc::open(mode how, uint32_t param_size, uint32_t data_size, const char* base_name)
{
    if (open_flag || !base_name)
        return ipc_failed;
    end_sent = false;
    if (how == ipc_open || how == ipc_open_or_create) {
        if (open_existing(base_name)) {
            open_flag = true;
            opened_here = true;
            return ipc_opened;
        }
        // Whatever opened before another object failed is closed before anything is created.
        close_objects();
    }
    if ((how == ipc_create || how == ipc_open_or_create) && create_all(base_name, param_size, data_size)) {
        open_flag = true;
        opened_here = false;
        return ipc_created;
    }
    close_objects();
    return ipc_failed;
}

bool kx_ipc::open_existing(const char* base_name)
{
    // Stops at the first failure; objects opened before it are left for the caller to close.
    return param.open(object_name(base_name, "param").c_str()) && data.open(object_name(base_name, "data").c_str()) &&
           sem_a.open(object_name(base_name, "sem_a").c_str()) && sem_b.open(object_name(base_name, "sem_b").c_str());
}

bool kx_ipc::create_all(const char* base_name, uint32_t param_size, uint32_t data_size)
{
    // Both semaphores start at 0 with a maximum of 1: nothing is pending at first.
    return param.create(object_name(base_name, "param").c_str(), param_size) &&
           data.create(object_name(base_name, "data").c_str(), data_size) &&
           sem_a.create(object_name(base_name, "sem_a").c_str(), 0, 1) &&
           sem_b.create(object_name(base_name, "sem_b").c_str(), 0, 1);
}

bool kx_ipc::send_end(int32_t limit_ms)
{
    if (!open_flag || end_sent || param.get_size() < 4)
        return false;
    // Never overwrite a request the component has not read yet.
    if (!kx_bridge_requests_taken(sem_a, limit_ms))
        return false;
    // The code is written before the release, which is what lets the peer read it; 3 becomes bytes
    // 3, 0, 0, 0.
    put_le32(param.get_data(), request_end);
    sem_a.release();
    end_sent = true;
    return true;
}

void kx_ipc::close()
{
    // Waits one second at most, even under a longer reply limit, and closes whether or not the
    // request was sent.
    if (open_flag && opened_here && !end_sent)
        send_end(std::min(kx_bridge_reply_limit_ms(), 1000));
    close_objects();
}

void kx_ipc::close_objects()
{
    data.close();
    param.close();
    sem_a.close();
    sem_b.close();
    open_flag = false;
    opened_here = false;
}
