// Building a movie from a numbered image sequence.
#include "engine/source/qt_input_sequence.h"

#include "engine/source/qt_input.h"
#include "platform/quicktime/qt_out_movie.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>

// Picks a free movie name, writes the images into that movie and only then replaces `file`. The
// input kind is set before the arguments are checked, so it changes even on -50.
int16_t qt_media_open_movie_sequence(tb_fsspec* file, qt_fixed frame_rate)
{
    media_in_fields().in_kind = 1;
    if (!file || frame_rate == 0) return -50;
    std::string image(reinterpret_cast<const char*>(file->name + 1), file->name[0]);
    // 600 units a second; the sample lasts the integer part of 600 / rate.
    int32_t duration = int32_t(600.0 / (frame_rate / 65536.0));
    // 30 frames a second gives 20 units; a rate above 600 would give 0, so 1 is the minimum.
    if (duration < 1) duration = 1;
    // The movie is named after the images: the name up to its first digit.
    size_t slash = image.find_last_of('/');
    size_t name = slash == std::string::npos ? 0 : slash + 1;
    size_t digit = name;
    while (digit < image.size() && !isdigit(uint8_t(image[digit]))) ++digit;
    // /shots/img001.png gives the folder /shots/ and the base img.
    std::string base = image.substr(name, digit - name);
    if (digit == image.size()) {
        size_t dot = image.find_last_of('.');
        base = image.substr(name, dot != std::string::npos && dot > name ? dot - name : std::string::npos);
    }
    // A name that starts with its number, such as 0001.png, leaves an empty base.
    if (base.empty()) base = "Sequence";
    std::string folder = image.substr(0, name);
    std::string movie_path;
    // Tries img.mov, then img1.mov up to img99.mov, to avoid overwriting an existing file; -48
    // when all 100 are taken.
    for (int n = 0; n < 100 && movie_path.empty(); ++n) {
        std::string candidate = folder + base + (n > 0 ? std::to_string(n) : std::string()) + ".mov";
        std::error_code ec;
        if (!std::filesystem::exists(candidate, ec)) movie_path = candidate;
    }
    if (movie_path.empty()) return -48;
    qt_out_movie movie = nullptr;
    int16_t rc = qt_create_out_movie(movie_path.c_str(), 600, &movie);
    if (rc != 0) return rc;
    rc = qt_out_import_image_sequence(movie, image.c_str(), 600, duration);
    if (rc == 0) rc = qt_add_out_movie_resource(movie);
    // Disposed on success and failure alike, and before a half-made file is removed.
    qt_dispose_out_movie(movie);
    if (rc != 0) {
        std::remove(movie_path.c_str());
        return rc;
    }
    return tb_make_fsspec_path(movie_path.c_str(), file);
}
