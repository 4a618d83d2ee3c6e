/*
 * Turns a folder record into an editable path and label and back. One check decides both whether
 * OK is on and whether the store goes ahead, and check and store both add the closing slash, so
 * the path tested is the path stored.
 */
#include "app/windows/destinations/folder_info.h"

#include "batch/batch_text.h"
#include "platform/toolbox/tb_files.h"

#include <cstring>
#include <sys/stat.h>

namespace {

bool folder_exists(const std::string& path)
{
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

folder_info_model folder_info_load(const batch_folder_record& record)
{
    folder_info_model m;
    if (record.folder.name[0])
        m.path = batch_spec_path(record.folder);
    m.label = std::string(record.label, strnlen(record.label, sizeof record.label));
    return m;
}

std::string folder_info_folder(const std::string& path)
{
    if (path.empty() || path.back() == '/')
        return path;
    return path + "/";
}

bool folder_info_ok(const folder_info_model& model)
{
    // The length limit applies with the slash added, so a path typed without one must leave room
    // for it.
    const std::string folder = folder_info_folder(model.path);
    tb_fsspec file_ref{};
    return !model.label.empty() && model.label.size() <= size_t(batch_dest_label_max) &&
           folder.size() <= size_t(batch_dest_folder_path_max) && folder_exists(folder) &&
           tb_make_fsspec_path(folder.c_str(), &file_ref) == 0;
}

void folder_info_browsed(folder_info_model* model, const std::string& folder)
{
    if (folder.empty())
        return;
    model->path = folder;
    if (model->label.empty())
        model->label = folder_info_folder(folder);
}

bool folder_info_store(const folder_info_model& model, batch_folder_record* record)
{
    if (!folder_info_ok(model))
        return false;
    // Filled apart from *record, which stays untouched if the path conversion fails. The label
    // copy below has no bounds check and relies on folder_info_ok.
    batch_folder_record out{};
    if (tb_make_fsspec_path(folder_info_folder(model.path).c_str(), &out.folder) != 0)
        return false;
    std::memcpy(out.label, model.label.data(), model.label.size());
    *record = out;
    return true;
}
