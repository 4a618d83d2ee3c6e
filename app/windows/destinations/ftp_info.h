// The FTP site dialog's model: the five fields of an FTP record as typed. The password lives
// here only while the dialog is open; it is wiped when the model goes.
#pragma once

#include "app/commands/batch_destinations.h"

#include <string>

struct ftp_info_model {
    std::string server;
    std::string user;
    std::string password;
    std::string path;
    std::string label;
    ~ftp_info_model();
};

void ftp_info_load(ftp_info_model* model, const batch_ftp_record& record);
// OK is on while the label is not empty and every field fits its record field.
bool ftp_info_ok(const ftp_info_model& model);
// The record OK gives; false when OK is off (nothing is cut).
bool ftp_info_store(const ftp_info_model& model, batch_ftp_record* record);
