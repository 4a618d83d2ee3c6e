// What the bridge sources ask of the encoding engine above them: a temporary file in this run's
// private folder (the preview views keep their placeholder movies there). Installed at
// start-up; while a slot is empty the views do without the file.
#pragma once

#include "base/hook.h"

#include <string>

struct bridges_env {
    // Makes a new empty file "<stem>XXXXXX<extension>" (six random characters) in this run's
    // private temporary folder and gives its path; empty when it cannot.
    hook<std::string(const char* stem, const char* extension)> temp_file;
};

void bridges_install_env(const bridges_env& env);
const bridges_env& bridges_environment();
