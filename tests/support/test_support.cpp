#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace zt {

namespace {

fs::path make_unique_dir(const char* stem)
{
    const char* tmp = std::getenv("TMPDIR");
    fs::path base = (tmp && *tmp) ? fs::path(tmp) : fs::temp_directory_path();
    std::string templ = (base / (std::string(stem) + "-XXXXXX")).string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed for " + templ);
    return fs::path(buf.data());
}

fs::path g_home;

}  // namespace

temp_dir::temp_dir() : path_(make_unique_dir("zentrel-test")) {}

temp_dir::~temp_dir()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::vector<uint8_t> read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_text(const fs::path& path)
{
    auto bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

void write_file(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_text(const fs::path& path, const std::string& text)
{
    write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

int run(const std::string& command, std::string* output)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::array<char, 4096> chunk{};
    std::string text;
    size_t n;
    while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        text.append(chunk.data(), n);
    int status = pclose(pipe);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool have_program(const std::string& name)
{
    return run("command -v '" + name + "' >/dev/null 2>&1") == 0;
}

fs::path fixture(const std::string& name)
{
    const char* dir = std::getenv("ZENTREL_TEST_FIXTURES");
    return fs::path(dir ? dir : "tests/fixtures") / name;
}

fs::path bin_dir()
{
    return fs::read_symlink("/proc/self/exe").parent_path();
}

fs::path home_dir()
{
    return g_home;
}

}  // namespace zt

// Every test program runs with its own empty data folder, removed at the end.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    zt::temp_dir home;
    zt::g_home = home.path();
    setenv("ZENTREL_HOME", home.path().c_str(), 1);
    return RUN_ALL_TESTS();
}
