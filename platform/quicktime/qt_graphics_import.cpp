/*
 * Judges a file by the demuxer libavformat picks for it; no picture is decoded, so damaged image
 * data can still pass.
 */
#include "platform/quicktime/qt_graphics_import.h"

#include "platform/quicktime/qt_types.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cstring>
#include <string_view>
#include <sys/stat.h>

namespace {

// The demuxers that read one picture from a file of an image format.
bool is_image_demuxer(const char* name)
{
    const std::string_view n(name ? name : "");
    constexpr std::string_view pipe = "_pipe";
    // The size test keeps the unsigned subtraction from wrapping: "png_pipe" compares from 8 - 5 =
    // 3, while "gif" stops here.
    if (n.size() > pipe.size() && n.substr(n.size() - pipe.size()) == pipe)
        return true;
    return n == "image2" || n == "gif";
}

}  // namespace

int16_t qt_get_graphics_importer_for_file(const char* path)
{
    struct stat info;
    if (!path || stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return -43;
    // Process-wide: later FFmpeg calls stay quiet too.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* format = nullptr;
    // A failed open frees the context itself, so this return leaks nothing.
    if (avformat_open_input(&format, path, nullptr, nullptr) < 0)
        return qt_err_cant_find_handler;
    // Must precede the close, which nulls the context.
    const bool image = is_image_demuxer(format->iformat ? format->iformat->name : nullptr);
    avformat_close_input(&format);
    return image ? int16_t{0} : int16_t{qt_err_cant_find_handler};
}
