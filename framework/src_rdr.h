// The base of source readers: the owning source and the conversions between times, frames and
// samples, which answer -1 in the base.
#pragma once

#include <cstdint>

class kx_source;

class src_rdr {
public:
    explicit src_rdr(kx_source* source) : source(source) {}
    src_rdr(const src_rdr&) = delete;
    src_rdr& operator=(const src_rdr&) = delete;
    virtual ~src_rdr() = default;

    virtual kx_source* get_source() { return source; }
    // The second argument is used by no reader.
    virtual int32_t time_to_frame(int32_t /*time*/, int32_t /*unused*/) { return -1; }
    virtual int32_t frame_to_time(int32_t /*frame*/, int32_t /*unused*/) { return -1; }
    virtual int32_t time_to_sample(int32_t /*time*/, int32_t /*unused*/) { return -1; }
    virtual int32_t sample_to_time(int32_t /*sample*/, int32_t /*unused*/) { return -1; }

private:
    kx_source* source;
};
