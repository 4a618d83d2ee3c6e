// A still picture file (any picture the graphics importer reads) offered as a source with one
// video track that shows the picture for one unit of 1/600 second.
#pragma once

#include "framework/kx_source.h"
#include "platform/toolbox/tb_files.h"

#include <cstdint>

class still_file_source : public kx_source {
public:
    explicit still_file_source(const tb_fsspec& file);
    // Tracks still held go with the source.
    ~still_file_source() override;

    // Opens the picture and makes its track: the importer's error (-2003 when no importer
    // reads the file), -108 when the track cannot be made (a picture beyond the 16-bit frame
    // geometry included).
    int16_t analyze(uint8_t mode) override;
    void init() override;
    void uninit() override;
    int32_t get_timescale() override;
    int32_t get_duration() override;
    // The base operation, then always 1.
    int16_t make_poster_frame(space_frame& frame) override;
    void make_preview_frame() override;
    // A view that shows the engine's open picture.
    media_view* make_media_view() override;
    // The file's path, at most 255 bytes and a NUL.
    void get_name(char* name) override;

    bool is_analysed() const { return analysed; }
    bool is_initialised() const { return initialised; }

private:
    tb_fsspec file_spec;
    bool initialised = false;
    bool analysed = false;
};
