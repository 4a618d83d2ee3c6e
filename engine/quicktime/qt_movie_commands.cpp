/*
 * Flattens a movie file in place and builds the text of an HREF sample; the two jobs share
 * nothing. The flatten picks an unused name in the file's folder, then hands both paths to
 * qt_flatten_file_through while a scope object routes toolbox progress to the shell.
 */
#include "engine/quicktime/qt_movie_commands.h"

#include "base/error_hook.h"
#include "base/text_res.h"
#include "engine/engine_hooks.h"
#include "engine/quicktime/qt_finish.h"
#include "platform/quicktime/qt_out_movie.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr int16_t msg_no_temporary_name = 1517;

// A free temporary name beside the file; false when all 98 are taken.
bool temporary_name(const fs::path& file, std::string* out)
{
    for (int i = 1; i <= 98; ++i) {
        const fs::path candidate = file.parent_path() / text_res_fill(23136, {std::to_string(i)});
        std::error_code ec;
        // The link itself is examined, so a dangling symlink counts as taken. A status that cannot
        // be read is not not_found either, and that name is skipped.
        if (fs::symlink_status(candidate, ec).type() == fs::file_type::not_found) {
            *out = candidate.string();
            return true;
        }
    }
    return false;
}

int16_t tell_progress_window(int16_t message, int16_t operation, qt_fixed percent, void*)
{
    return engine_ui().movie_progress ? engine_ui().movie_progress(message, operation, percent) : int16_t(0);
}

}  // namespace

qt_movie_progress_scope::qt_movie_progress_scope() { qt_set_movie_progress_proc(tell_progress_window, nullptr); }

// Clears the callback instead of restoring an earlier one, so a nested scope would end the outer
// one's reporting too.
qt_movie_progress_scope::~qt_movie_progress_scope() { qt_set_movie_progress_proc(nullptr, nullptr); }

int16_t qt_flat_in_place(const std::string& file)
{
    const qt_movie_progress_scope progress;
    std::string temporary;
    if (!temporary_name(file, &temporary)) {
        error_report(-1, msg_no_temporary_name);
        return -999;
    }
    return qt_flatten_file_through(file, temporary);
}

// With auto_load, "a b.htm" and target "main" give A<a%20b.htm>T<main>. A '%' passes through, so
// an already encoded URL is not encoded twice; the target is written as given.
std::string qt_make_href_text(bool auto_load, const std::string& url, const std::string& target)
{
    std::string encoded;
    for (char c : url) {
        if (c == '<') encoded += "%3C";
        else if (c == '>') encoded += "%3E";
        else if (c == ' ') encoded += "%20";
        else encoded += c;
    }
    std::string text = auto_load ? "A" : "";
    text += "<" + encoded + ">";
    if (!target.empty()) text += "T<" + target + ">";
    return text;
}
