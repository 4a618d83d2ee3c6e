// The source of a movie that a movie-export component in another process hands over: at its
// first analysis it opens the component's channel and fetches the track list (qt_ipc_src_rdr),
// then makes at most one sound, one picture, one annotation and one graphics-overlay track,
// in the order of the component's list. A later analysis rebuilds the tracks from the kept
// list without asking again. Destroying the source ends the connection.
#pragma once

#include "framework/kx_source.h"
#include "sources/bridges/kx_ipc.h"

#include <cstdint>

class qt_ipc_src_rdr;

class qt_ipc_source : public kx_source {
public:
    // The name batch items carry instead of a file.
    static constexpr const char* pseudo_name = "::QuickTime IPC Source";

    qt_ipc_source() = default;
    ~qt_ipc_source() override;

    // 0, or -108 when the channel cannot be opened or memory runs out. The reader's exception
    // (-1 / -36) passes when the component refuses the hand-shake; the channel stays open and
    // the next analysis tries again.
    int16_t analyze(uint8_t mode) override;
    void init() override;
    void uninit() override;
    void unanalyze() override;
    int32_t get_duration() override { return static_cast<int32_t>(source_duration); }
    // The first picture track's frame at time 0, as an 'RGBA' frame; none without pictures.
    void make_preview_frame() override;
    // The movie's preview view (qt_ipc_media_view) over its first picture and sound tracks,
    // owned by the caller.
    media_view* make_media_view() override;
    void get_name(char* name) override;

    // The duration, in the source's time scale, of the longest sound or picture track.
    virtual void calc_duration();

    qt_ipc_src_rdr* get_export_reader() const { return export_reader; }
    kx_ipc& get_channel() { return channel; }

private:
    void add_tracks();

    uint32_t source_duration = 0;
    qt_ipc_src_rdr* export_reader = nullptr;  // also the base's reader, which deletes it
    kx_ipc channel;
};
