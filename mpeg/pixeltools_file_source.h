// The framework source of an MPEG-1 or MPEG-2 file: one pixeltools_rdr, at most one sound
// track (id 0 when there is one) and one video track, the reader's time scale and duration,
// and the still picture at time 300 that the poster frame is made from.
#pragma once

#include "framework/kx_source.h"
#include "platform/toolbox/tb_files.h"

#include <cstdint>

class pixeltools_rdr;

class pixeltools_file_source : public kx_source {
public:
    explicit pixeltools_file_source(const tb_fsspec& file);
    ~pixeltools_file_source() override;

    // 0, -108 out of memory (the source left unanalysed), or the reader's error code (the
    // source left analysed with what was built).
    int16_t analyze(uint8_t mode) override;
    // Opens the reader for video and sound and prepares the tracks; reader errors throw.
    void init() override;
    void uninit() override;
    void unanalyze() override;
    int32_t get_timescale() override;
    int32_t get_duration() override;
    void make_preview_frame() override;
    // A new pixeltools_media_view of this source; the caller owns it.
    media_view* make_media_view() override;
    void get_name(char* name) override;

    pixeltools_rdr* get_mpeg_reader() { return mpeg_reader; }

private:
    bool initialized_flag = false;
    tb_fsspec file_spec;
    pixeltools_rdr* mpeg_reader = nullptr;
};

// The file mapper's maker for source kind 1, and the reading method's text the source adapter
// shows for these sources (0 for another source).
kx_source* pixeltools_make_file_source(const tb_fsspec& file_spec, std::vector<kx_source*>& children);
int16_t pixeltools_reader_text(kx_source* source);
