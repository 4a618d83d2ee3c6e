/*
 * Builds the batch's texts: numbered texts are filled by the text resources, file names are taken
 * out of paths and file specs, and error messages are read, filled in and passed to the error
 * report.
 */
#include "batch/batch_text.h"

#include "base/error_hook.h"
#include "base/text_res.h"
#include "platform/toolbox/tb_files.h"
#include "platform/toolbox/tb_resources.h"

#include <cctype>
#include <cstring>
#include <vector>

std::string batch_text(int16_t id, std::initializer_list<std::string> args)
{
    return text_res_fill(id, args);
}

std::string batch_leaf_name(const char* path)
{
    // A path without a slash is returned whole; one that ends in a slash gives an empty name.
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

std::string batch_spec_path(const tb_fsspec& file_spec)
{
    // The name is length-prefixed: byte 0 holds the length and the text starts at byte 1.
    return std::string(reinterpret_cast<const char*>(file_spec.name + 1), file_spec.name[0]);
}

void batch_report(int16_t code, int16_t message_id, const char* arg)
{
    if (code == -999)
        return;
    const int16_t saved = tb_res_current();
    tb_handle text = nullptr;
    if (app_res_file() > 0) {
        tb_res_use(app_res_file());
        text = tb_get1_resource(tb_fourcc("ERRs"), message_id);
    }
    std::string message;
    // The resource need not end in a zero byte, so its size bounds the search.
    if (text)
        message.assign(*text, strnlen(*text, size_t(tb_get_handle_size(text))));
    // Restored before the early return, so the caller's resource file is current again either way.
    tb_res_use(saved);
    if (!text)
        return;
    std::string full;
    bool filled = false;
    for (size_t i = 0; i < message.size(); ++i) {
        if (!filled && arg && message.compare(i, 2, "%s") == 0) {
            full += arg;
            filled = true;
            ++i;
        } else if (message.compare(i, 2, "%%") == 0) {
            full += '%';
            ++i;
        } else {
            full += message[i];
        }
    }
    error_report_text(code, full.c_str());
}
