// Shared shapes of the toolbox layer: error codes and four-character codes.
#pragma once

#include <cstdint>

// Error codes, 16-bit signed, as the system's routines pass them on.
enum : int16_t {
    tb_no_err = 0,
    tb_err_dirful = -33,        // directory full
    tb_err_dskful = -34,        // disk full
    tb_err_nsv = -35,           // no such volume
    tb_err_io = -36,            // input/output error
    tb_err_bdnam = -37,         // bad name (too long for its field, or empty)
    tb_err_fnopn = -38,         // file not open
    tb_err_eof = -39,           // end of file
    tb_err_pos = -40,           // position before the start of the file
    tb_err_tmfo = -42,          // too many files open
    tb_err_fnf = -43,           // file not found
    tb_err_wprot = -44,         // volume is write-protected
    tb_err_flckd = -45,         // file locked
    tb_err_fbsy = -47,          // file busy (a folder that is not empty)
    tb_err_dupfn = -48,         // a file of that name exists
    tb_err_opwr = -49,          // file already open for writing
    tb_err_param = -50,         // bad argument
    tb_err_rfnum = -51,         // bad reference number
    tb_err_perm = -54,          // permission denied
    tb_err_wrperm = -61,        // write permission denied
    tb_err_memfull = -108,      // not enough memory
    tb_err_nil_handle = -109,   // a null handle was passed
    tb_err_dirnf = -120,        // folder not found
    tb_err_res_not_found = -192,    // no such resource
    tb_err_res_file_not_found = -193,  // no such resource file
    tb_err_add_res = -194,      // the resource could not be added
    tb_err_rmv_res = -196,      // the resource could not be removed
    tb_err_res_attr = -198,     // the resource file is read-only
    tb_err_map_read = -199,     // the resource map is damaged
    tb_err_not_file = -1302,    // not a regular file (a folder, a pipe, a device)
};

// Four-character codes: the first character in the high byte ('TXTs' is 0x54585473).
using tb_ostype = uint32_t;

constexpr tb_ostype tb_fourcc(const char (&code)[5])
{
    return (static_cast<tb_ostype>(static_cast<uint8_t>(code[0])) << 24) |
           (static_cast<tb_ostype>(static_cast<uint8_t>(code[1])) << 16) |
           (static_cast<tb_ostype>(static_cast<uint8_t>(code[2])) << 8) |
           static_cast<tb_ostype>(static_cast<uint8_t>(code[3]));
}

// Length-prefixed text: a length byte and up to 255 characters, no terminator.
using tb_str255 = unsigned char[256];
