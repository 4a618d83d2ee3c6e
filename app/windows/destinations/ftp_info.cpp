/*
 * Moves the FTP fields between fixed-size record buffers and the strings the dialog edits. Loading
 * reads each buffer up to its terminator or its end, and storing goes ahead only after the length
 * check that also governs OK.
 */
#include "app/windows/destinations/ftp_info.h"

#include <cstring>

namespace {

std::string ftp_field(const char* text, size_t size)
{
    return std::string(text, strnlen(text, size));
}

void ftp_wipe(std::string* text)
{
    // Writing through volatile keeps the compiler from dropping the zeros as dead stores; clear
    // comes last because the loop needs the old size.
    volatile char* p = text->data();
    for (size_t i = 0; i < text->size(); ++i)
        p[i] = 0;
    text->clear();
}

void ftp_copy_text(char* out, size_t size, const std::string& text)
{
    // The copy has no bounds check, which is why ftp_info_store calls ftp_info_ok first. Zeroing
    // the whole field removes the tail of a longer old value: "ab" over "secret" leaves no "cret".
    std::memset(out, 0, size);
    std::memcpy(out, text.data(), text.size());
}

}  // namespace

ftp_info_model::~ftp_info_model()
{
    ftp_wipe(&password);
}

void ftp_info_load(ftp_info_model* model, const batch_ftp_record& record)
{
    model->server = ftp_field(record.server, sizeof record.server);
    model->user = ftp_field(record.user, sizeof record.user);
    ftp_wipe(&model->password);
    model->password = ftp_field(record.password, sizeof record.password);
    model->path = ftp_field(record.path, sizeof record.path);
    model->label = ftp_field(record.label, sizeof record.label);
}

bool ftp_info_ok(const ftp_info_model& m)
{
    return !m.label.empty() && m.label.size() <= size_t(batch_dest_label_max) &&
           m.server.size() <= size_t(batch_dest_server_max) && m.user.size() <= size_t(batch_dest_user_max) &&
           m.password.size() <= size_t(batch_dest_password_max) && m.path.size() <= size_t(batch_dest_ftp_path_max);
}

bool ftp_info_store(const ftp_info_model& m, batch_ftp_record* record)
{
    if (!ftp_info_ok(m))
        return false;
    ftp_copy_text(record->server, sizeof record->server, m.server);
    ftp_copy_text(record->user, sizeof record->user, m.user);
    ftp_copy_text(record->password, sizeof record->password, m.password);
    // An empty upload path is the server's top folder.
    ftp_copy_text(record->path, sizeof record->path, m.path.empty() ? std::string("/") : m.path);
    ftp_copy_text(record->label, sizeof record->label, m.label);
    return true;
}
