/*
 * Writes one sound file at a time through the shared state in g_aiff_out, where a file_ref of 0
 * means no file is open. aiff_out_create makes the file and writes a header with zero counts,
 * aiff_out_write appends blocks and adds up the counts, and aiff_out_close or aiff_out_abandon
 * ends the work. The closing header overwrites the first one in place, so both must have the same
 * length; that length depends on the format and not on the counts.
 */
#include "output/aiff/aiff_output.h"

#include "platform/toolbox/tb_byte_order.h"

#include <cmath>
#include <cstring>

aiff_out_state g_aiff_out;

namespace {

// Chooses the header form for both aiff_header_size and aifout_wr_header, so the computed size and
// the bytes written agree.
bool is_plain(tb_ostype compression)
{
    return compression == tb_fourcc("NONE") || compression == tb_fourcc("twos");
}

// The compression name as it is stored: at most 255 characters.
size_t name_length(const aiff_format& format)
{
    // The length is stored in one byte, so a longer name is cut. The size and the writer both use
    // this result.
    return format.compression_name.size() > 255 ? 255 : format.compression_name.size();
}

// A chunk's body is followed by a pad byte when its length is odd, so the next chunk starts
// on an even offset.
size_t settings_chunk_size(const aiff_format& format)
{
    // Eight bytes of chunk id and length come before the body: 5 bytes of settings take 8 + 5 + 1
    // = 14. Empty settings give no chunk.
    const size_t w = format.settings.size();
    return w == 0 ? 0 : 8 + w + (w & 1);
}

// Collects a header in memory, high byte first whatever the machine's byte order, so that it
// reaches the file in one write.
struct byte_list {
    std::vector<uint8_t> bytes;
    void u8(uint32_t v) { bytes.push_back(uint8_t(v)); }
    void u16(uint32_t v)
    {
        u8(v >> 8);
        u8(v);
    }
    void u32(uint32_t v)
    {
        u16(v >> 16);
        u16(v);
    }
    void code(const char* c) { bytes.insert(bytes.end(), c, c + 4); }
    void rate(uint32_t fixed)
    {
        uint8_t r[10];
        aiff_rate_extended(fixed, r);
        bytes.insert(bytes.end(), r, r + 10);
    }
};

// On success the file position is left just after the header, which is where the first block of
// sound goes.
int16_t write_at_start(int16_t file_ref, const byte_list& header)
{
    if (int16_t error = tb_set_fpos(file_ref, tb_from_start, 0))
        return error;
    int32_t count = int32_t(header.bytes.size());
    return tb_fs_write(file_ref, &count, header.bytes.data());
}

void close_and_delete()
{
    if (g_aiff_out.file_ref != 0)
        tb_fs_close(g_aiff_out.file_ref);
    // With the reference cleared, a later write or close returns tb_err_fnopn instead of using a
    // closed file.
    g_aiff_out.file_ref = 0;
    tb_delete(&g_aiff_out.file_spec);
}

}  // namespace

void aiff_rate_extended(uint32_t rate_fixed, uint8_t out[10])
{
    std::memset(out, 0, 10);
    if (rate_fixed == 0)
        return;
    const double rate = rate_fixed / 65536.0;
    int e = 0;
    // frexp gives rate = f x 2^k with 0.5 <= f < 1, so 2^(k-1) <= rate < 2^k.
    std::frexp(rate, &e);
    e -= 1;
    // Scaling by 2^(63 - e) puts the leading 1 in bit 63, because the extended format stores its
    // integer bit. A rate of 44100 gives e = 15, so the exponent is 16398 (0x400E) and the
    // mantissa begins 0xAC44.
    const uint64_t mantissa = uint64_t(std::ldexp(rate, 63 - e));
    put_be16(out, uint32_t(16383 + e));
    put_be64(out + 2, mantissa);
}

int32_t aiff_header_size(const aiff_format& format)
{
    // 12 bytes of FORM, 26 of COMM and 16 of SSND up to the first sample.
    if (is_plain(format.compression))
        return 54;
    const size_t n = name_length(format);
    // The name follows a length byte, so an even name needs a pad: 4 characters take 1 + 4 + 1 = 6
    // bytes.
    const size_t p = (n % 2 == 0) ? 1 : 0;
    return int32_t(12 + 12 + 8 + 23 + n + p + settings_chunk_size(format) + 16);
}

int16_t aifc_write_header(int16_t file_ref, const aiff_format& format, uint32_t bytes, uint32_t frames)
{
    const size_t n = name_length(format);
    const size_t p = (n % 2 == 0) ? 1 : 0;
    const uint32_t header = uint32_t(aiff_header_size(format));
    byte_list h;
    h.code("FORM");
    // A chunk length leaves out its own 8 bytes of id and length, hence the header size less 8.
    h.u32(header - 8 + bytes);
    h.code("AIFC");
    h.code("FVER");
    h.u32(4);
    h.u32(0xA2805140);
    h.code("COMM");
    h.u32(uint32_t(23 + n + p));
    h.u16(uint16_t(format.channels));
    h.u32(frames);
    h.u16(uint16_t(format.sample_size));
    h.rate(format.rate);
    h.u32(format.compression);
    h.u8(uint32_t(n));
    h.bytes.insert(h.bytes.end(), format.compression_name.begin(), format.compression_name.begin() + long(n));
    if (p)
        h.u8(0);
    if (!format.settings.empty()) {
        h.code("wave");
        h.u32(uint32_t(format.settings.size()));
        h.bytes.insert(h.bytes.end(), format.settings.begin(), format.settings.end());
        if (format.settings.size() & 1)
            h.u8(0);
    }
    h.code("SSND");
    // The two zero words below, offset and block size, count as part of the chunk, hence the extra
    // 8.
    h.u32(bytes + 8);
    h.u32(0);
    h.u32(0);
    int16_t error = write_at_start(file_ref, h);
    // An odd sound length gets its pad at the end of the file. aiff_out_close has already made the
    // count even, so no second pad is added on that path.
    if (error == 0 && (bytes & 1)) {
        error = tb_set_fpos(file_ref, tb_from_eof, 0);
        int32_t one = 1;
        const uint8_t zero = 0;
        if (error == 0)
            error = tb_fs_write(file_ref, &one, &zero);
    }
    return error;
}

int16_t aifout_wr_header(int16_t file_ref, const aiff_format& format, uint32_t bytes, uint32_t frames)
{
    if (!is_plain(format.compression))
        return aifc_write_header(file_ref, format, bytes, frames);
    byte_list h;
    h.code("FORM");
    h.u32(46 + bytes);
    h.code("AIFF");
    h.code("COMM");
    h.u32(18);
    h.u16(uint16_t(format.channels));
    h.u32(frames);
    h.u16(uint16_t(format.sample_size));
    h.rate(format.rate);
    h.code("SSND");
    h.u32(bytes + 8);
    h.u32(0);
    h.u32(0);
    return write_at_start(file_ref, h);
}

int16_t aiff_out_create(const tb_fsspec& file_spec, const aiff_format& format)
{
    if (g_aiff_out.file_ref != 0)
        tb_fs_close(g_aiff_out.file_ref);
    // Clears the counts and the format of the previous file before the new ones are stored.
    g_aiff_out = {};
    g_aiff_out.file_spec = file_spec;
    g_aiff_out.format = format;
    // The result is ignored, since there may be no old file to remove.
    tb_delete(&file_spec);
    if (int16_t error = tb_create(&file_spec, tb_fourcc("ZUZI"), tb_fourcc("AIFF")))
        return error;
    if (int16_t error = tb_open_df(&file_spec, tb_perm_rdwr, &g_aiff_out.file_ref)) {
        g_aiff_out.file_ref = 0;
        tb_delete(&file_spec);
        return error;
    }
    if (int16_t error = aifout_wr_header(g_aiff_out.file_ref, format, 0, 0)) {
        close_and_delete();
        return error;
    }
    return 0;
}

int16_t aiff_out_write(uint8_t* data, int32_t bytes, int32_t frames)
{
    if (g_aiff_out.file_ref == 0)
        return tb_err_fnopn;
    // An empty block counts as success and leaves the counts alone.
    if (bytes <= 0)
        return 0;
    // AIFF holds 8-bit samples signed; the compressor gives them offset by 128.
    if (g_aiff_out.format.sample_size == 8 && g_aiff_out.format.compression == tb_fourcc("NONE"))
        for (int32_t i = 0; i < bytes; ++i)
            data[i] = uint8_t(data[i] - 128);
    // The counts are 32-bit in the header: a file that would pass them is refused.
    if (uint64_t(g_aiff_out.bytes_written) + uint64_t(bytes) + uint32_t(aiff_header_size(g_aiff_out.format)) + 1 >
        0x7FFFFFFFu)
        return tb_err_dskful;
    int32_t count = bytes;
    if (int16_t error = tb_fs_write(g_aiff_out.file_ref, &count, data))
        return error;
    // The counts move on only after a successful write, so the final header does not include a
    // failed block.
    g_aiff_out.bytes_written += uint32_t(bytes);
    g_aiff_out.frames_written += uint32_t(frames > 0 ? frames : 0);
    return 0;
}

int16_t aiff_out_close()
{
    if (g_aiff_out.file_ref == 0)
        return tb_err_fnopn;
    const int16_t ref = g_aiff_out.file_ref;
    // The pad goes at the current position, right after the last block, so it must be written
    // before the move back to the start.
    if (g_aiff_out.bytes_written & 1) {
        int32_t one = 1;
        const uint8_t zero = 0;
        if (int16_t error = tb_fs_write(ref, &one, &zero)) {
            close_and_delete();
            return error;
        }
        g_aiff_out.bytes_written += 1;
    }
    // A header left with the counts of the empty file would make the sound unreadable: its
    // failure fails the file.
    int16_t error = tb_set_fpos(ref, tb_from_start, 0);
    if (error == 0)
        error = aifout_wr_header(ref, g_aiff_out.format, g_aiff_out.bytes_written, g_aiff_out.frames_written);
    if (error != 0) {
        close_and_delete();
        return error;
    }
    // Cleared before the close, so the state reads as not open even if the close fails.
    g_aiff_out.file_ref = 0;
    if (int16_t close_error = tb_fs_close(ref)) {
        tb_delete(&g_aiff_out.file_spec);
        return close_error;
    }
    return 0;
}

void aiff_out_abandon()
{
    if (g_aiff_out.file_ref != 0)
        close_and_delete();
}
