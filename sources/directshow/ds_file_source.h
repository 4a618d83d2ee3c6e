// A media file read through the DirectShow streams (AVI, WAVE, ASF): at most one sound track
// and one video track, each probed at analysis and kept when it opens. The source's time
// scale is its video's (its sound's rate without video) and its duration the longer track.
#pragma once

#include "framework/kx_source.h"
#include "platform/toolbox/tb_files.h"

#include <cstdint>

class ds_file_source : public kx_source {
public:
    explicit ds_file_source(const tb_fsspec& file);
    // Tracks still held go with the source.
    ~ds_file_source() override;

    // 0 when a track was found (or the source was analysed already), -1 when neither track
    // opens, -108 out of memory while the tracks are made.
    int16_t analyze(uint8_t mode) override;
    // Opens the tracks for reading; a track that fails is removed without a report.
    void init() override;
    void uninit() override;
    int32_t get_timescale() override { return time_scale; }
    int32_t get_duration() override { return duration; }
    void make_preview_frame() override;
    // A new ds_media_view of this source; the caller owns it.
    media_view* make_media_view() override;
    // The file's path, at most 255 bytes and a NUL.
    void get_name(char* name) override;

    const tb_fsspec& get_file_spec() const { return file_spec; }

    // A length of `length` units at `from_scale` in `to_scale` units, halves rounded up.
    static int64_t convert_length(int64_t length, int64_t from_scale, int64_t to_scale);

private:
    void update_timing();

    int32_t time_scale = 1;
    int32_t duration = 0;
    tb_fsspec file_spec;
};
