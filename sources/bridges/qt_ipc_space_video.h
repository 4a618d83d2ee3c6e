// The picture track of a handed-over movie (and, registered with the subtype 'GROL', its
// graphics overlay): each frame is asked for through the reader when it is wanted and copied
// straight into the caller's 'RGBA' frame. Callers address frames relative to the start of the
// user's range; the frames come back with times relative to it, in the track's time scale.
#pragma once

#include "framework/space_video.h"
#include "sources/bridges/qt_export_records.h"

#include <cstdint>

class kx_source;
class qt_src_rdr;

class qt_ipc_space_video : public space_video {
public:
    // The track of description `track` of `source`, whose reader must be a qt_src_rdr (a
    // video_exception otherwise).
    qt_ipc_space_video(kx_source* source, int32_t track);
    ~qt_ipc_space_video() override;

    const char* get_compression_name() override { return compression_name; }
    int32_t get_timescale() override { return info.timeScale; }
    int32_t get_duration() override;
    void get_frame(space_frame& frame) override;
    void prepare_frame(space_frame& frame) override;
    int32_t get_frame_count() override { return info.frameCount; }
    video_config* get_config() override;
    void init(const video_config* configuration) override;
    void do_filter(space_frame& dst, space_frame& src) override;

    // Takes the track's size and timing from the reader; the track is analysed.
    void analyze();
    void uninit() { unanalyze(); }
    void unanalyze() { analyzed = false; }

    int32_t get_track_index() const { return track_index; }
    int32_t get_start_offset() const { return start_offset; }
    const QTExportVideoInfo& get_info() const { return info; }

private:
    int32_t track_index;
    qt_src_rdr* reader = nullptr;
    QTExportVideoInfo info;
    int32_t start_offset = 0;
    char compression_name[5] = {};
    bool analyzed = false;
};
