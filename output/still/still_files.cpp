/*
 * Builds still-picture files in memory and writes each one in a single pass. The PICT and QTIF
 * writers lay out big-endian fields around a corrected copy of the image description and the
 * compressed data, while JPEG and PNG bytes go out unchanged. All four end in write_whole, which
 * makes the file through create_file and passes errors up to the close to fail. Results are 0 for
 * success or an error code, and the writers' own checks come before an existing file is touched.
 */
#include "output/still/still_files.h"

#include "platform/toolbox/tb_byte_order.h"

#include <cstring>

namespace {

constexpr size_t description_fixed = 86;
constexpr int32_t pict_header_size = 512;

// ref is 0 while no file is open, which tells fail whether to close one.
struct open_file {
    tb_fsspec file_spec;
    int16_t ref = 0;
};

// Replaces any file at the specification and opens the new one for writing.
int16_t create_file(const tb_fsspec& file_spec, tb_ostype type, open_file* out)
{
    out->file_spec = file_spec;
    tb_delete(&file_spec);
    if (int16_t error = tb_create(&file_spec, tb_fourcc("ogle"), type))
        return error;
    if (int16_t error = tb_open_df(&file_spec, tb_perm_rdwr, &out->ref)) {
        out->ref = 0;
        // The file exists by now, so a failed open removes it again.
        tb_delete(&file_spec);
        return error;
    }
    return 0;
}

int16_t fail(open_file& f, int16_t error)
{
    if (f.ref != 0)
        tb_fs_close(f.ref);
    f.ref = 0;
    tb_delete(&f.file_spec);
    // Errors from the clean-up are dropped, so the caller gets the first one.
    return error;
}

int16_t write_bytes(int16_t ref, const void* data, size_t size)
{
    int32_t count = int32_t(size);
    return size == 0 ? 0 : tb_fs_write(ref, &count, data);
}

// Writes the whole of `bytes` as the file's content and closes it; the volume is flushed.
int16_t write_whole(const tb_fsspec& file_spec, tb_ostype type, const uint8_t* bytes, size_t size)
{
    open_file f;
    if (int16_t error = create_file(file_spec, type, &f))
        return error;
    // tb_set_eof and tb_fs_write take signed 32-bit sizes, so larger content is refused before the
    // casts.
    if (size > 0x7FFFFFFF)
        return fail(f, tb_err_dskful);
    int16_t error = tb_set_fpos(f.ref, tb_from_start, 0);
    if (error == 0)
        error = tb_set_eof(f.ref, int32_t(size));
    if (error == 0)
        error = write_bytes(f.ref, bytes, size);
    if (error != 0)
        return fail(f, error);
    error = tb_fs_close(f.ref);
    // Cleared even when the close failed, so fail deletes the file without closing it twice.
    f.ref = 0;
    if (error != 0)
        return fail(f, error);
    return tb_flush_vol(tb_default_vref);
}

// A copy of the description with its data size field set to the frame's size.
bool sized_description(const still_frame& frame, std::vector<uint8_t>* out)
{
    // The offsets used later, 32, 34 and 44, all lie within these 86 bytes.
    if (!frame.description || frame.description->size() < description_fixed)
        return false;
    *out = *frame.description;
    const uint32_t declared = get_be32(out->data());
    // A declared length within range cuts off surplus bytes: 86 declared in 100 held leaves 86.
    // Either way the field then gets the real length.
    if (declared >= description_fixed && declared < out->size())
        out->resize(declared);
    put_be32(out->data(), uint32_t(out->size()));
    put_be32(out->data() + 44, uint32_t(frame.size));
    return true;
}

void put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

void put32(std::vector<uint8_t>& b, uint32_t v)
{
    put16(b, v >> 16);
    // put16 keeps only the low 16 bits, so v needs no mask.
    put16(b, v);
}

void put_rect(std::vector<uint8_t>& b, int32_t width, int32_t height)
{
    // The order is top, left, bottom, right, so height comes before width.
    put16(b, 0);
    put16(b, 0);
    put16(b, uint32_t(height));
    put16(b, uint32_t(width));
}

}  // namespace

int16_t still_pict_offscreen_depth(int16_t description_depth)
{
    if (description_depth == 24)
        return 32;
    if (description_depth > 32)
        return 8;
    return description_depth;
}

std::vector<uint8_t> still_pict_picture(const still_frame& frame)
{
    std::vector<uint8_t> desc;
    if (!sized_description(frame, &desc) || frame.size < 0)
        return {};
    const int32_t width = get_be16(&desc[32]);
    const int32_t height = get_be16(&desc[34]);
    std::vector<uint8_t> p;
    p.reserve(128 + desc.size() + size_t(frame.size));
    put16(p, 0);  // picture size: the low 16 bits, patched below
    put_rect(p, width, height);
    put16(p, 0x0011);  // version
    put16(p, 0x02FF);
    put16(p, 0x0C00);  // extended version 2 header
    put16(p, 0xFFFE);
    put16(p, 0);
    put32(p, 72u << 16);
    put32(p, 72u << 16);
    put_rect(p, width, height);
    put32(p, 0);
    put16(p, 0x001E);  // default highlight
    put16(p, 0x0001);  // clip region: the whole frame
    // Region size in bytes: 2 for this field and 8 for the rectangle.
    put16(p, 10);
    put_rect(p, width, height);
    put16(p, 0x8200);  // compressed QuickTime image
    // Bytes after this field: 2 + 36 + 4 + 8 + 2 + 8 + 4 + 4 = 68 up to the description. The pad
    // byte below is not counted.
    put32(p, uint32_t(68 + desc.size() + size_t(frame.size)));
    put16(p, 0);  // version
    // The last entry is 1.0 with 30 fraction bits; the other two ones have 16.
    const uint32_t identity[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    for (uint32_t v : identity)
        put32(p, v);
    put32(p, 0);  // no matte
    put_rect(p, 0, 0);
    put16(p, 64);  // dithering copy
    put_rect(p, width, height);
    put32(p, 0);  // accuracy
    put32(p, 0);  // no mask region
    p.insert(p.end(), desc.begin(), desc.end());
    if (frame.size > 0)
        p.insert(p.end(), frame.data, frame.data + frame.size);
    // Opcodes in a version 2 picture start on even offsets.
    if (p.size() & 1)
        p.push_back(0);
    put16(p, 0x00FF);  // end of picture
    // A picture of 0x12345 bytes stores 0x2345.
    put_be16(p.data(), uint32_t(p.size() & 0xFFFF));
    return p;
}

int16_t stills_write_JPEG(const tb_fsspec& file_spec, const still_frame& frame)
{
    if (!frame.data || frame.size <= 0)
        return -1;
    return write_whole(file_spec, tb_fourcc("JPEG"), frame.data, size_t(frame.size));
}

int16_t stills_write_PNG(const tb_fsspec& file_spec, const std::vector<uint8_t>& png)
{
    if (png.empty())
        return -1;
    return write_whole(file_spec, tb_fourcc("PNGf"), png.data(), png.size());
}

int16_t stills_write_PICT(const tb_fsspec& file_spec, const still_frame& frame)
{
    if (!frame.data || frame.size <= 0)
        return -1;
    const std::vector<uint8_t> picture = still_pict_picture(frame);
    if (picture.empty())
        return tb_err_param;
    std::vector<uint8_t> file(size_t(pict_header_size), 0);
    file.insert(file.end(), picture.begin(), picture.end());
    return write_whole(file_spec, tb_fourcc("PICT"), file.data(), file.size());
}

int16_t stills_write_QTIF(const tb_fsspec& file_spec, const still_frame& frame)
{
    if (!frame.data || frame.size <= 0)
        return -1;
    std::vector<uint8_t> desc;
    if (!sized_description(frame, &desc))
        return tb_err_param;
    std::vector<uint8_t> file;
    file.reserve(16 + desc.size() + size_t(frame.size));
    // An atom's size includes its own 8-byte header: an 86-byte description gives 94.
    put32(file, uint32_t(8 + desc.size()));
    put32(file, tb_fourcc("idsc"));
    file.insert(file.end(), desc.begin(), desc.end());
    put32(file, uint32_t(8 + frame.size));
    put32(file, tb_fourcc("idat"));
    file.insert(file.end(), frame.data, frame.data + frame.size);
    return write_whole(file_spec, tb_fourcc("qtif"), file.data(), file.size());
}
