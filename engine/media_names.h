// Output naming and placement: where a job's output goes, the name of every output built
// from the source name, the setting and a suffix kind, the search for a free name, the final
// rename, and the file extension of each output format.
#pragma once

#include <cstdint>
#include <string>

#include "platform/toolbox/tb_files.h"

class settings_record;

inline constexpr int media_name_limit = 31;

int16_t media_out_choose_location();
// A command-line run whose batch has no destination folder has nobody to ask for one: says so
// and how to give one (-d FOLDER); error_code_silent.
int16_t media_report_no_destination();
// `path` is length-prefixed (255 characters), changed in place.
void media_make_out_name(unsigned char* path, int16_t kind, int16_t number, bool no_setting_name);
int16_t media_unique_out_name(tb_fsspec* file_spec, int16_t kind);
int16_t media_unique_out_name_numbered(tb_fsspec* file_spec, int16_t kind);
void media_cl_rename();
// The job's output got the final name `path` (another than the one chosen when the job began,
// when another file took that one): the job and its batch item keep it.
void media_set_final_name(const std::string& path);
// The first free numbered final name from the item's default name, beside the final output:
// for an output whose chosen name another file took while the job ran.
int16_t media_next_free_out_name(std::string* path);
void media_format_extension(const settings_record& setting, char* out);
void media_cur_format_extension(char* out);
// The default name of the current item appended to the NUL-terminated `buffer`.
void media_default_name(char* buffer, int32_t capacity);
// Puts the file name of `file_spec` into the private temporary folder.
int16_t media_work_spec_in_temp(tb_fsspec* file_spec);
// A name part that may come from outside (an item's own name, a setting's name or suffix)
// made a plain file name: "/" becomes "_", and "." or ".." alone become "_".
void media_safe_leaf(char* name);
// A length-prefixed name as text, and back (false when it does not fit 255 characters).
std::string media_pstr(const unsigned char* p);
bool media_set_pstr(unsigned char* out, const std::string& text);
// The last part of a path: what follows its last "/".
std::string media_file_name(const std::string& path);
