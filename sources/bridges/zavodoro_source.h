// The source of an editing application's timeline, handed over by its export plug-in through
// the bridge: at its first analysis it connects (zavodoro_rdr) and fetches the timeline's
// timing and formats, then makes at most one sound, one video and one annotation track, in
// that order. Times are the timeline's own units; the in point of the bridge is the exported
// range's first frame. A later analysis rebuilds the tracks over the same connection.
#pragma once

#include "framework/kx_source.h"

#include <cstdint>

class zavodoro_rdr;

class zavodoro_source : public kx_source {
public:
    zavodoro_source() = default;
    ~zavodoro_source() override;

    // 0, or -108 out of memory. Throws the bridge's kx_exception (-36) when the plug-in's
    // objects cannot be opened or its answers are refused; the source then has no tracks.
    int16_t analyze(uint8_t mode) override;
    void init() override;
    void uninit() override;
    void unanalyze() override;
    int32_t get_timescale() override { return time_scale; }
    int32_t get_duration() override { return duration; }
    // The first frame of the range as an 'RGB ' frame; none without video.
    void make_preview_frame() override;
    // The timeline's preview view (zavodoro_media_view), owned by the caller.
    media_view* make_media_view() override;
    void get_name(char* name) override;

    zavodoro_rdr* get_bridge() const { return bridge; }

private:
    void add_tracks();

    bool init_called = false;
    bool analyze_called = false;
    zavodoro_rdr* bridge = nullptr;  // also the base's reader, which deletes it
    int32_t time_scale = 0;
    int32_t duration = 0;
};
