// Listing a settings folder of 1,000 settings: a full scan (the folder changed), a look-up
// when nothing changed, and, for scale, a plain read of the same folder's entries.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "settings/settings_folder.h"
#include "settings/settings_list.h"

namespace {

namespace fs = std::filesystem;

std::string g_home;

void remove_data_folder()
{
    std::error_code ec;
    fs::remove_all(g_home, ec);
}

// A data folder whose settings folder holds 1,000 setting files in 10 category folders.
const std::string& data_folder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/zentrel-bench-XXXXXX";
        std::string home = mkdtemp(pattern);
        setenv("ZENTREL_HOME", home.c_str(), 1);
        for (int i = 0; i < 1000; ++i) {
            const fs::path path = fs::path(home) / "Zentrel Settings" / ("Category " + std::to_string(i % 10)) /
                                  ("Setting " + std::to_string(i));
            fs::create_directories(path.parent_path());
            std::ofstream(path) << "<?xml version=\"1.0\"?>\r\n<settings/>\r\n";
        }
        g_home = home;
        std::atexit(remove_data_folder);
        return home;
    }();
    return folder;
}

}  // namespace

static void settings_list_full_scan(benchmark::State& state)
{
    data_folder();
    for (auto _ : state) {
        settings_list_forget_scan();
        benchmark::DoNotOptimize(settings_list_find("Setting 999"));
    }
    state.counters["entries"] = settings_list_count();
}
BENCHMARK(settings_list_full_scan)->Unit(benchmark::kMillisecond);

static void settings_list_unchanged_look_up(benchmark::State& state)
{
    data_folder();
    settings_list_find("Setting 0");
    for (auto _ : state)
        benchmark::DoNotOptimize(settings_list_find("Setting 999"));
}
BENCHMARK(settings_list_unchanged_look_up)->Unit(benchmark::kMicrosecond);

// The floor: reading the names of the same tree with the file system alone.
static void plain_directory_read(benchmark::State& state)
{
    const std::string top = data_folder() + "/Zentrel Settings";
    for (auto _ : state) {
        int n = 0;
        for (const auto& e : fs::recursive_directory_iterator(top))
            n += e.is_directory() ? 0 : 1;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(plain_directory_read)->Unit(benchmark::kMillisecond);
