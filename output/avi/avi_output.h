// Writes one AVI 1.0 file: the caller describes the main header and every stream, creates the
// file, streams data chunks (optionally grouped in "rec " lists aligned to 2048 bytes) into
// "movi", and closes, which writes the "idx1" index and the headers into the space reserved
// at create. A few QuickTime sample layouts are converted to AVI's in the caller's buffer.
#pragma once

#include "output/avi/avi_types.h"
#include "output/avi/riff_output.h"

#include <memory>

class avi_output : public riff_output {
public:
    explicit avi_output(const tb_fsspec& file_spec);
    ~avi_output() override;

    void create() override;
    void close() override;

    void set_main_header(const avi_main_params& params);
    // Returns the new stream's number.
    uint32_t add_stream(const avi_stream_desc& desc, const avi_format_block& format);
    void begin_movi();
    void end_movi();
    void write_video_chunk(uint32_t stream, int32_t size, uint8_t* data, bool key);
    void write_audio_chunk(uint32_t stream, int32_t size, uint8_t* data);
    void begin_record();
    void end_record();

    // Offsets in "idx1" are counted from here, the "movi" list type.
    static constexpr int32_t movi_base = 2044;
    static constexpr int32_t movi_list_start = 2036;

private:
    struct stream_info;
    struct index_entry {
        tb_ostype id;
        uint32_t flags;
        int32_t offset;
        uint32_t length;
    };

    stream_info& stream_at(uint32_t stream);
    void write_chunk(stream_info& info, int32_t size, uint8_t* data, bool video, bool key);
    void add_index_entry(tb_ostype id, uint32_t flags, int32_t start, uint32_t length);
    void write_index();
    void write_headers();
    void write_main_header();
    void write_stream_headers();
    void write_audio_format(const stream_info& info);
    void write_video_format(const stream_info& info);
    void convert_audio(const stream_info& info, int32_t size, uint8_t* data);
    void convert_video(const stream_info& info, int32_t size, uint8_t* data);
    void write_rect(const avi_rect& rect);
    void write_short(uint16_t value);
    void reserve_headers();

    int32_t header_start = 0;
    int32_t main_header_pos = 0;
    uint32_t main_header[14] = {};
    std::vector<std::unique_ptr<stream_info>> streams;
    std::vector<index_entry> pending_index;
    int32_t record_start = 0;
    bool created = false;
};

// Reorders a top-down frame of 4-byte ARGB (or 3-byte RGB) pixels into a bottom-up frame of
// BGRA (BGR) pixels, in place.
void avi_convert_rgb32(int32_t width, int32_t height, uint8_t* data);
void avi_convert_rgb24(int32_t width, int32_t height, uint8_t* data);
// The chunk identifier of a stream: two hex digits of its number, then "wb" or "db".
tb_ostype avi_chunk_id(uint32_t stream, tb_ostype type);
