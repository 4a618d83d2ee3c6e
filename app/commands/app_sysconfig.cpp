#include "app/commands/app_sysconfig.h"

#include "app/services/app_errors.h"
#include "app/services/app_state.h"
#include "app/shell/app_dialogs.h"
#include "base/format.h"
#include "base/text_res.h"
#include "engine/avi/avi_codecs.h"
#include "engine/real/real_out.h"
#include "mpeg/mpeg_hooks.h"
#include "platform/quicktime/qt_export.h"
#include "platform/quicktime/qt_version.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

constexpr const char* crlf = "\r\n";
constexpr const char* program_build = "5.0.1";

std::string dash()
{
    return std::string(79, '-') + crlf;
}

std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// A field of /proc/cpuinfo's first processor ("model name", "cpu family", "flags").
std::string cpuinfo_field(const char* name)
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, std::strlen(name), name) != 0)
            continue;
        const size_t colon = line.find(':');
        return colon == std::string::npos ? std::string() : line.substr(colon + (colon + 1 < line.size() ? 2 : 1));
    }
    return std::string();
}

// A "Name: value kB" line of a /proc status file, in kilobytes.
long proc_kb(const char* file, const char* name)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, std::strlen(name), name) == 0)
            return std::atol(line.c_str() + std::strlen(name));
    return 0;
}

std::string os_release_name()
{
    std::ifstream in("/etc/os-release");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 12, "PRETTY_NAME=") != 0)
            continue;
        std::string value = line.substr(12);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return "Linux";
}

std::string four_chars_high_first(uint32_t code)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((code >> shift) & 0xFF);
        out += c >= 32 && c < 127 ? c : '?';
    }
    return out;
}

std::string four_chars_low_first(uint32_t code)
{
    std::string out;
    for (int shift = 0; shift <= 24; shift += 8) {
        const char c = static_cast<char>((code >> shift) & 0xFF);
        out += c >= 32 && c < 127 ? c : '?';
    }
    return out;
}

std::string header()
{
    char date[64] = {};
    char time[64] = {};
    sys_get_date_text(date);
    sys_get_time_text(time);
    std::string out = std::string(text_res_get(23085)) + printed("%s, ", date) + printed("%s", time) + crlf;
    out += std::string("App build # ") + program_build + crlf;
    out += std::string("QVR3AVI.DLL build # ") + program_build + crlf;
    return out + dash();
}

std::string machine()
{
    const std::string family = cpuinfo_field("cpu family");
    const std::string flags = " " + cpuinfo_field("flags") + " ";
    const bool mmx = flags.find(" mmx ") != std::string::npos;
    const int32_t id = family.empty() ? 1 : std::atoi(family.c_str());
    std::string out = sys_config_processor_line(id, mmx, g_app.processor_count > 0 ? g_app.processor_count : 1) + crlf;
    const std::string model = cpuinfo_field("model name");
    if (!model.empty())
        out += "Processor: " + model + crlf;
    struct sysinfo info {};
    sysinfo(&info);
    const long unit = static_cast<long>(info.mem_unit ? info.mem_unit : 1);
    const long total = static_cast<long>(info.totalram) * unit / 1024;
    long available = proc_kb("/proc/meminfo", "MemAvailable:");
    if (available <= 0)
        available = static_cast<long>(info.freeram) * unit / 1024;
    const long load = total > 0 ? (total - available) * 100 / total : 0;
    out += printed("Approx %ld%% memory used, %ldK physical memory, %ldk free physical memory", load, total, available) +
           crlf;
    out += printed("Approx %ldK of paging file, %ldK free of paging file", static_cast<long>(info.totalswap) * unit / 1024,
                   static_cast<long>(info.freeswap) * unit / 1024) +
           crlf;
    // A 64-bit process's user address space is 128 TiB on this kind of machine.
    const long space = 128L * 1024 * 1024 * 1024;
    out += printed("Approx %ldK of address space, %ldK free user space", space,
                   space - proc_kb("/proc/self/status", "VmSize:")) +
           crlf;
    return out + dash();
}

std::string system_and_libraries()
{
    struct utsname u {};
    uname(&u);
    long major = 0, minor = 0, build = 0;
    std::sscanf(u.release, "%ld.%ld.%ld", &major, &minor, &build);
    std::string out = crlf;
    out += printed("OS Version %ld.%ld, build %ld, platform ID=%ld\r\nAdditional version info:", major, minor, build, 2L) +
           os_release_name() + ", " + u.sysname + " " + u.release + " " + u.version + " " + u.machine + crlf;
    out += qt_version_text() + crlf;
    char real[512] = {};
    real_get_engine_text(real, sizeof real);
    out += std::string(real) + crlf;
    unsigned a = 0, b = 0, c = 0;
    qt_sound_version(&a, &b, &c);
    out += printed("Sound Manager version %u.%u.%u", a, b, c) + crlf;
    char mpeg[512] = {};
    mpeg_system_info(mpeg, sizeof mpeg);
    out += std::string(mpeg) + crlf;
    return out;
}

std::string avi_codecs()
{
    std::string out;
    const int32_t video = std::min(g_avi_codecs.video_count, avi_codec_table_max);
    const int32_t audio = std::min(g_avi_codecs.audio_count, avi_codec_table_max);
    if (video > 0) {
        out += dash() + "VCM Codecs:" + crlf;
        for (int32_t i = 0; i < video; ++i) {
            const avi_vcodec_record& r = g_avi_codecs.video[i];
            if (r.fourcc == avi_placeholder_fourcc)
                continue;
            out += printed("  %.66s ('%s', %.130s), Version:%ld", r.name, four_chars_low_first(r.fourcc).c_str(),
                           r.description, 0L) +
                   crlf;
            out += std::string("  Driver:") + "libavcodec" + "  Version label:" + std::string(text_res_get(23201)) + crlf + crlf;
        }
    }
    if (audio > 0) {
        out += dash() + "ACM Formats:" + crlf;
        for (int32_t i = 0; i < audio; ++i) {
            const avi_acodec_record& r = g_avi_codecs.audio[i];
            out += printed("  %.48s", r.name) + crlf + printed("  ID:%ld. -- ", static_cast<long>(r.tag));
            // Flags: 44 kHz, variable rate, 8000/16000, 8000, no 8000; written in the order below.
            const char* words[] = {"44Khz ", "8000/16000 ", "8000 ", "no 8000 ", "variable samplerate"};
            const int order[] = {0, 2, 3, 4, 1};
            for (int k = 0; k < 5; ++k)
                if (r.rate_flags[order[k]])
                    out += words[k];
            out += std::string(crlf) + crlf;
        }
    }
    if (video > 0 || audio > 0)
        out += dash();
    return out;
}

std::string component_list(tb_ostype type)
{
    std::string out;
    qt_component_description looking{};
    looking.type = type;
    const int32_t count = qt_count_components(looking);
    qt_component_id id = 0;
    for (int32_t i = 0; i < count; ++i) {
        id = qt_find_next_component(id, looking);
        if (id == 0)
            break;
        qt_component_description found{};
        std::string name, info;
        if (qt_get_component_info(id, &found, &name, &info) != 0)
            continue;
        out += printed("      %s v%s (%s, %s)", name.c_str(), format_version_fixed(0x00010000).c_str(),
                       four_chars_high_first(found.subtype).c_str(), four_chars_high_first(found.manufacturer).c_str()) +
               crlf;
    }
    return out;
}

std::string quicktime_components()
{
    return dash() + "QUICKTIME" + crlf + "   Video Codecs:" + crlf + component_list(tb_fourcc("imdc")) +
           component_list(tb_fourcc("imco")) + "   Audio Codecs:" + crlf + component_list(tb_fourcc("scom")) +
           "   Export Components:" + crlf + component_list(tb_fourcc("spit"));
}

int16_t code_of(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS: return -54;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return -34;
    case ENOENT:
    case ENOTDIR: return -43;
    default: return -36;
    }
}

}  // namespace

std::string sys_config_processor_line(int32_t id, bool mmx, int32_t processors)
{
    static const char* const plain[] = {"8086/88", "Unknown", "80286", "80386", "80486", "Pentium(R) Processor",
                                        "Pentium II Processor",
                                        "Processor without MMX beyond the PentiumPro6(R) Processor"};
    static const char* const with_mmx[] = {"8086/88", "Unknown", "80286", "80386", "80486", "Pentium MMX(R) Processor",
                                           "PentiumPro(R) Processor",
                                           "Processor with MMX beyond the PentiumPro6(R) Processor"};
    std::string out;
    if (id >= 0 && id <= 7) {
        out = std::string("Machine ID=") + (mmx ? with_mmx[id] : plain[id]);
    } else {
        out = id == 32773 ? std::string("AMD K6, ") : printed("Unknown CPU (ID is %d), ", static_cast<int>(id));
        out += mmx ? "CPU supports MMX" : "CPU does not support MMX";
    }
    out += processors > 1 ? printed(" (%d processors)", static_cast<int>(processors)) : std::string(" (1 processor)");
    return out;
}

std::string format_version_fixed(uint32_t version)
{
    return std::to_string(version >> 16) + "." + std::to_string(version & 0xFFFF);
}

std::string sys_config_text()
{
    return header() + machine() + system_and_libraries() + avi_codecs() + quicktime_components();
}

int16_t sys_config_write(const std::string& path, const std::string& text)
{
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        report_error(0, 1401);
        return -48;
    }
    std::string work = path + ".XXXXXX";
    const int fd = mkstemp(work.data());
    if (fd < 0) {
        const int16_t code = code_of(errno);
        report_error(code, 1402);
        return code;
    }
    size_t done = 0;
    int error = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        done += static_cast<size_t>(n);
    }
    fchmod(fd, 0644);
    if (close(fd) != 0 && !error)
        error = errno;
    if (!error && std::rename(work.c_str(), path.c_str()) != 0)
        error = errno;
    if (error) {
        unlink(work.c_str());
        const int16_t code = code_of(error);
        report_error(code, 1404);
        return code;
    }
    return 0;
}

void sys_config_save()
{
    std_file_reply reply{};
    hi_put_file(text_res_get(805), nullptr, "System Config Info.txt", &reply, false);
    if (!reply.good)
        return;
    const std::string path(reinterpret_cast<const char*>(reply.file_spec.name + 1), reply.file_spec.name[0]);
    sys_config_write(path, sys_config_text());
}
