// Shared pieces of the event-stream tests: a scratch folder, a catcher for error reports and
// a stand-in for the batch queue's keeping of the current item's modified setting.
#pragma once

#include "base/error_hook.h"
#include "base/fsspec.h"
#include "events/event_table.h"
#include "events/event_timing.h"
#include "events/eventstream_output.h"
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

// What the engine tells the event table while it lives: a current source of time scale
// `source_scale` (none when it is 0), the item's in and out points in that scale, and the
// output's time scale. The global table and the key-frame cursor start and end empty.
class item_timing {
public:
    item_timing(int32_t source_scale, int32_t in, int32_t out, int32_t output_scale)
    {
        values() = {source_scale, in, out, output_scale};
        eventstream_output_services_install(&services);
        event_table_clear_all();
        event_keyframe_reset();
    }
    ~item_timing()
    {
        eventstream_output_services_install(nullptr);
        event_table_clear_all();
        event_set_selection(-1, nullptr);
        event_keyframe_reset();
    }
    item_timing(const item_timing&) = delete;
    item_timing& operator=(const item_timing&) = delete;

    struct state {
        int32_t source_scale, in, out, output_scale;
    };
    static state& values()
    {
        static state v{};
        return v;
    }

private:
    static bool source_scale(int32_t* scale)
    {
        *scale = values().source_scale;
        return *scale != 0;
    }
    static bool in_out(int32_t* in, int32_t* out)
    {
        *in = values().in;
        *out = values().out;
        return true;
    }
    static int32_t output_scale() { return values().output_scale; }
    static constexpr eventstream_output_services services{&source_scale, &in_out, nullptr, &output_scale, nullptr};
};

}  // namespace evt
