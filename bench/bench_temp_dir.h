// A bench's own temporary folder: made fresh (a unique name, so two runs at once do not share
// it) and removed with everything in it when the bench leaves its scope, whether it finished,
// returned early on a failed check or threw.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class bench_temp_dir {
public:
    explicit bench_temp_dir(const std::string& prefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~bench_temp_dir()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    bench_temp_dir(const bench_temp_dir&) = delete;
    bench_temp_dir& operator=(const bench_temp_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    operator const std::filesystem::path&() const { return path_; }

private:
    std::filesystem::path path_;
};
