// The AIFF and AIFF-C writer: the header is written with zero counts when the file is made
// and again with the final counts when it is closed. Plain big-endian or 8-bit sound ('NONE',
// 'twos') gets the plain AIFF form; compressed sound gets the AIFF-C form with the
// compressor's name and, when it has them, its 'wave' settings.
#pragma once

#include "platform/toolbox/tb_files.h"

#include <cstdint>
#include <string>
#include <vector>

// The sound format of the file.
struct aiff_format {
    int16_t channels = 1;
    uint32_t rate = 0;            // 16.16 fixed
    int16_t sample_size = 16;     // bits
    tb_ostype compression = 0;    // 'NONE', 'twos' or a compressor's type
    std::string compression_name; // the compressor's name (AIFF-C only)
    std::vector<uint8_t> settings;  // the compressor's 'wave' settings; empty for none
};

struct aiff_out_state {
    int16_t file_ref = 0;
    tb_fsspec file_spec{};
    aiff_format format;
    uint32_t bytes_written = 0;
    uint32_t frames_written = 0;
};

extern aiff_out_state g_aiff_out;

// The sample rate as an 80-bit IEEE 754 extended value, big-endian.
void aiff_rate_extended(uint32_t rate_fixed, uint8_t out[10]);

// Makes the file (type 'AIFF', creator 'ZUZI') and writes the header with zero counts.
int16_t aiff_out_create(const tb_fsspec& file_spec, const aiff_format& format);
// Appends one block of sound; 8-bit plain sound is turned from offset to signed samples in
// place.
int16_t aiff_out_write(uint8_t* data, int32_t bytes, int32_t frames);
// Pads the sound to an even length, rewrites the header with the final counts and closes the
// file. A file whose final header could not be written is closed and deleted: the caller
// gives only a file this returns 0 for its final name.
int16_t aiff_out_close();
// Closes and deletes an unfinished file (a job that failed).
void aiff_out_abandon();

// Writes the header at the start of the open file for the counts given.
int16_t aifout_wr_header(int16_t file_ref, const aiff_format& format, uint32_t bytes, uint32_t frames);
// The AIFF-C form of the header.
int16_t aifc_write_header(int16_t file_ref, const aiff_format& format, uint32_t bytes, uint32_t frames);
// Bytes of the header before the sound data.
int32_t aiff_header_size(const aiff_format& format);
