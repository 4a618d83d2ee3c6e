/*
 * Writes nested chunks to one file, keeping the open ones on a stack and the file's mark and
 * length in memory to spare file system calls. descend saves the offset of a size field it skips;
 * ascend goes back to fill it in and returns to the end. Data goes through put and gaps through
 * skip, and both check the size limit first. create comes first and close last, and the chunks
 * between them must be closed in reverse order.
 */
#include "output/avi/riff_output.h"

#include <algorithm>

#include "platform/toolbox/tb_byte_order.h"

using riff_util::riff_error;

namespace {

const char* const error_writing = "Error writing to file.";
const char* const error_position = "Error getting file position.";
// A file would pass the 32-bit signed positions every size and offset field holds.
const char* const error_too_large = "The output file would pass the 2 GB limit of its format.";

}  // namespace

riff_output::riff_output(const tb_fsspec& file_spec, tb_ostype form_type)
    : file_spec(file_spec), file_type(tb_fourcc("test")), creator(tb_fourcc("ZUZI")), form_type(form_type)
{
}

riff_output::~riff_output()
{
    if (open)
        tb_fs_close(file_ref);
    // An unfinished file holds unpatched sizes or a cut-off stream: never leave it as output.
    if (file_ref != 0 && !finished)
        tb_delete(&file_spec);
}

void riff_output::create()
{
    tb_cat_info info;
    int16_t err = tb_get_cat_info(&file_spec, &info);
    // A missing file is the one error let through; a failed delete stops here, before the new file
    // is made.
    if (err == 0)
        err = tb_delete(&file_spec);
    if (err != 0 && err != tb_err_fnf)
        throw riff_error("Unable to delete existing file.", err);
    err = tb_create(&file_spec, creator, file_type);
    if (err != 0)
        throw riff_error("File creation failed during initialization.", err);
    err = tb_open_df(&file_spec, tb_perm_rdwr, &file_ref);
    if (err != 0) {
        file_ref = 0;
        throw riff_error("Unable to open newly created file.", err);
    }
    open = true;
    tb_set_fpos(file_ref, tb_from_start, 0);
    mark = 0;
    end_of_file = 0;
    begin_form();
}

void riff_output::close()
{
    // Throws when another chunk is still open, since the top of the stack is then not the form.
    end_form();
    int32_t end = position(error_position);
    int16_t err = tb_set_eof(file_ref, end);
    if (err != 0)
        throw riff_error("Error resizing output file.", err);
    err = tb_fs_close(file_ref);
    if (err != 0)
        throw riff_error("Error closing output file.", err);
    open = false;
    // Set last: after a failure in any step above, the destructor still deletes the file.
    finished = true;
}

void riff_output::descend(tb_ostype id)
{
    write_fourcc(id);
    int32_t size_field = position(error_position);
    skip_size_field();
    chunk_stack.push_back({id, size_field});
}

void riff_output::ascend(tb_ostype id)
{
    if (chunk_stack.empty() || chunk_stack.back().id != id)
        throw riff_error("Error ascending from RIFF layer.  Matching descend not found.",
                         riff_util::riff_code_nesting);
    int32_t end = position("Error saving the file position.");
    int32_t size_field = chunk_stack.back().size_field;
    chunk_stack.pop_back();
    seek(size_field, "Error seeking in output file.");
    // The size leaves out the id and the field itself: a field at 4 and an end at 104 give 96.
    write_long(uint32_t(end - size_field - 4));
    seek(end, "Error seeking in output file.");
    // The pad byte is not in this chunk's size, but it is in that of the chunk around it, whose
    // end is taken later.
    if (end % 2 != 0)
        pad_byte();
}

void riff_output::descend_list(tb_ostype type)
{
    descend(tb_fourcc("LIST"));
    write_fourcc(type);
}

void riff_output::ascend_list() { ascend(tb_fourcc("LIST")); }

void riff_output::write_junk(int32_t total)
{
    // total includes the 8-byte chunk header and is rounded up to even: 21 gives 14 zeros and 22
    // bytes in all. With 8 or less only the header is written.
    descend(tb_fourcc("JUNK"));
    // Zeros in whole pairs, written at once.
    const int32_t count = total > 8 ? (total - 8 + 1) / 2 * 2 : 0;
    const std::vector<uint8_t> zeros(static_cast<size_t>(count), 0);
    put(zeros.data(), count, error_writing);
    ascend(tb_fourcc("JUNK"));
}

void riff_output::write_fourcc(tb_ostype code)
{
    uint8_t bytes[4];
    // Codes go out high byte first, unlike the sizes, which write_long stores low byte first.
    put_be32(bytes, code);
    put(bytes, 4, error_writing);
}

void riff_output::write_long(uint32_t value)
{
    uint8_t bytes[4];
    put_le32(bytes, value);
    put(bytes, 4, error_writing);
}

void riff_output::write_bytes(int32_t count, const void* data) { put(data, count, error_writing); }

void riff_output::write_string(const char* text)
{
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    // Checked as size_t, before the length is narrowed to 32 bits. The closing zero is not
    // written.
    if (length > size_t(riff_max_file_size))
        throw riff_error(error_too_large, riff_util::riff_code_nesting);
    write_bytes(int32_t(length), text);
}

void riff_output::begin_form()
{
    descend(tb_fourcc("RIFF"));
    write_fourcc(form_type);
}

void riff_output::end_form() { ascend(tb_fourcc("RIFF")); }

void riff_output::skip(int32_t count)
{
    int32_t here = position("Error getting file marker location.");
    // Subtracting keeps the test from overflowing, as here + count could.
    if (count < 0 || count > riff_max_file_size - here)
        throw riff_error(error_too_large, riff_util::riff_code_nesting);
    int16_t err = 0;
    if (end_of_file < 0) {
        err = tb_get_eof(file_ref, &end_of_file);
        if (err != 0) {
            end_of_file = -1;
            throw riff_error("Error getting EOF.", err);
        }
    }
    // The file is grown first, so that the mark can move to a place that exists.
    if (end_of_file < here + count) {
        err = tb_set_eof(file_ref, here + count);
        if (err != 0) {
            end_of_file = -1;
            throw riff_error("Error extending file.", err);
        }
        end_of_file = here + count;
    }
    err = tb_set_fpos(file_ref, tb_from_mark, count);
    mark = -1;
    if (err != 0 && err != tb_err_eof)
        throw riff_error("Error advancing file marker.", err);
    mark = here + count;
}

void riff_output::put(const void* data, int32_t count, const char* message)
{
    // Checked before writing, so no size or offset field can wrap past 2^31 - 1.
    int32_t here = position(error_position);
    if (count < 0 || count > riff_max_file_size - here)
        throw riff_error(error_too_large, riff_util::riff_code_nesting);
    // Both cached values count as unknown until the write has fully succeeded; after a failure,
    // later calls ask the file system.
    const int32_t end_of_file_before = end_of_file;
    int32_t written = count;
    int16_t err = file_write(&written, data);
    mark = -1;
    end_of_file = -1;
    if (err != 0)
        throw riff_error(message, err);
    // A short write that reports success is still a failure: the disk took less than asked.
    if (written != count)
        throw riff_error(message, tb_err_dskful);
    mark = here + count;
    // ascend writes size fields inside the file, which must not lower the known length.
    end_of_file = std::max(end_of_file_before, mark);
}

int16_t riff_output::file_write(int32_t* count, const void* data) { return tb_fs_write(file_ref, count, data); }

// The file mark and the end of the file are kept here once known, so writing a chunk asks the
// file system only to write.
int32_t riff_output::position(const char* message)
{
    if (mark >= 0)
        return mark;
    int32_t where = 0;
    int16_t err = tb_get_fpos(file_ref, &where);
    if (err != 0)
        throw riff_error(message, err);
    mark = where;
    return where;
}

void riff_output::seek(int32_t where, const char* message)
{
    int16_t err = tb_set_fpos(file_ref, tb_from_start, where);
    mark = -1;
    if (err != 0)
        throw riff_error(message, err);
    mark = where;
}
