// Shared pieces of the event-stream tests: a scratch folder, a catcher for error reports and
// a stand-in for the batch queue's keeping of the current item's modified setting.
#pragma once

#include "base/error_hook.h"
#include "base/fsspec.h"
#include "platform/toolbox/tb_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace evt {

class scratch {
public:
    scratch()
    {
        char pattern[] = "/tmp/events_test_XXXXXX";
        dir = mkdtemp(pattern);
    }
    ~scratch() { std::filesystem::remove_all(dir); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    fsspec file_spec(const std::string& name) const
    {
        fsspec s{};
        tb_make_fsspec_path(path(name).c_str(), &s);
        return s;
    }

private:
    std::string dir;
};

// Collects every numbered error report while it lives.
class report_catcher {
public:
    report_catcher()
    {
        caught().clear();
        error_hook_install(nullptr, &catch_report);
    }
    ~report_catcher() { error_hook_install(nullptr, nullptr); }
    static std::vector<std::pair<int16_t, int16_t>>& caught()
    {
        static std::vector<std::pair<int16_t, int16_t>> list;
        return list;
    }

private:
    static void catch_report(int16_t code, int16_t message) { caught().emplace_back(code, message); }
};

}  // namespace evt
