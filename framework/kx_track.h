// The base of every media track: source readers and the filters stacked on them. A track
// knows the source that owns it and answers a few generic questions; the video and audio
// families add their own operations.
#pragma once

#include <cstdint>

class kx_source;
class kx_track_config;

class kx_track {
public:
    // Media types, used as indexes of per-media-type tables (which have num_media_types rows).
    enum : uint8_t { audio = 0, video = 1, annotation = 2 };
    static constexpr int32_t num_media_types = 4;

    kx_track() = default;
    kx_track(const kx_track&) = delete;
    kx_track& operator=(const kx_track&) = delete;
    virtual ~kx_track() = default;

    virtual kx_source* get_owner() { return owner; }
    virtual void set_owner(kx_source* source) { owner = source; }
    virtual uint8_t get_media_type() = 0;
    virtual const char* get_compression_name() = 0;
    virtual int32_t get_timescale() = 0;
    virtual int32_t get_duration() = 0;
    // A new settings object with the track's defaults, owned by the caller (null for
    // annotation tracks).
    virtual kx_track_config* get_default_config() = 0;

private:
    kx_source* owner = nullptr;
};
