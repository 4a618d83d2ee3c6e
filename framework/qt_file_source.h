// A QuickTime movie file offered to the framework as a source. Analysis opens the file as
// the engine's one input movie, reads the engine's analysis, creates at most one sound
// reader and one video reader and disposes the movie again; the readers later read whatever
// movie the engine holds open on the same file.
#pragma once

#include "framework/kx_source.h"
#include "platform/toolbox/tb_files.h"

#include <cstdint>

class space_frame;

class qt_file_source : public kx_source {
public:
    explicit qt_file_source(const tb_fsspec& file);
    // Tracks still held are destroyed with the source.
    ~qt_file_source() override;

    int16_t analyze(uint8_t mode) override;
    void init() override;
    void uninit() override;
    void unanalyze() override;
    int32_t get_timescale() override { return time_scale; }
    int32_t get_duration() override { return duration; }
    void get_bounds(kx_rect& bounds) override;
    // A new view of the movie (a second opening of the file).
    media_view* make_media_view() override;
    void get_name(char* name) override;
    bool crops_natively(uint8_t media_type) override;

    // The movie's poster picture (or its picture at time 0) in the frame: 0 when it holds
    // the picture, 2 when the movie has no usable picture, 3 when the movie cannot be read
    // or the buffer cannot be made.
    virtual int16_t make_poster_frame(space_frame& frame);

    bool is_analysed() const { return analysed; }
    const tb_fsspec& get_file_spec() const { return file_spec; }

private:
    bool analysed = false;
    tb_fsspec file_spec;
    int32_t duration = -1;
    int32_t time_scale = -1;
};
