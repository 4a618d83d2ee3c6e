/*
 * Finishes an ASF job: the intermediate movies of the enabled slots and the job's sound are
 * gathered into a q2a_job, q2atranscode turns that into the output file, and a redirector and an
 * HTML page are then written if their options are on. asf_media_out_finish runs these steps in
 * order and stops if the conversion fails. Paths, options and settings come from the callbacks in
 * g_env, which must be filled beforehand; each is tested before use, and a missing one reads as
 * off, empty or, for the source and the output path, an error.
 */
#include "output/asf_real/asf.h"

#include "output/asf_real/asf_qtconvert.h"

#include "base/error_hook.h"
#include "base/link_text.h"
#include "base/text_res.h"
#include "base/trace.h"
#include "platform/support/support_avi.h"

#include <cstdio>
#include <cstring>

namespace {

// Returned after error_report has been called, so a caller can tell this failure from one that has
// not been reported here.
constexpr int16_t already_reported = -999;
constexpr int16_t slot_count = 5;

asf_env g_env;

bool option(int16_t group, int16_t item) { return g_env.option_on && g_env.option_on(group, item); }

std::string file_name_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A dot counts as an extension only after the last slash: "/jobs/clip.tmp" becomes
// "/jobs/clip.wvx", while "/a.b/clip" keeps its folder name and becomes "/a.b/clip.wvx".
std::string with_suffix(const std::string& path, const char* suffix)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const bool has_dot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (has_dot ? path.substr(0, dot) : path) + suffix;
}

// Shared by asf_server and asf_write_html_page, so the file written and the link to it get the
// same ending.
const char* redirector_suffix() { return g_env.output_has_video && g_env.output_has_video() ? ".wvx" : ".wax"; }

// Replaces the file with the text; errors reported with 9015 (create), 9017 (write, close).
int16_t write_text_file(const std::string& path, const std::string& text)
{
    std::remove(path.c_str());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error_report(-1, 9015);
        return already_reported;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Buffered text may reach the disk only at the close, so the close is checked as well as the
    // write. Either failure removes the partial file.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        std::remove(path.c_str());
        error_report(-1, 9017);
        return already_reported;
    }
    return 0;
}

// On an error the movies opened so far stay in the list, and asf_pobrik_converter disposes of
// them.
int16_t open_movies(std::vector<qt_movie>* movies)
{
    for (int16_t slot = 0; slot < slot_count; ++slot) {
        if (!asf_stream_enabled(slot))
            continue;
        qt_movie movie = nullptr;
        const std::string path = g_env.slot_path ? g_env.slot_path(slot) : std::string();
        // Every target rate asked for must reach the file: a slot that does not open fails
        // the job rather than leaving its rate out.
        if (int16_t error = qt_open_movie(path.c_str(), &movie)) {
            trace_printf("asf_pobrik_converter: slot %d did not open (%d)\r", slot, error);
            return error;
        }
        movies->push_back(movie);
    }
    return 0;
}

}  // namespace

asf_env& asf_environment() { return g_env; }

void asf_init() {}
void asf_clear_error() {}

// A source that is not open returns -1 with no report from here, while a source without sound is
// reported as 1902. The job is switched to AVI only after both tests pass.
int16_t asf_preflight()
{
    if (!g_env.source_open || !g_env.source_open())
        return -1;
    if (!g_env.source_has_sound || !g_env.source_has_sound()) {
        error_report(-1, 1902);
        return already_reported;
    }
    if (g_env.set_job_format_avi)
        g_env.set_job_format_avi();
    return 0;
}

// Slots 0 to 4 map to items 33 to 37 of option group 5.
int16_t asf_stream_option_item(int16_t slot) { return int16_t(33 + slot); }

bool asf_stream_enabled(int16_t slot) { return option(5, asf_stream_option_item(slot)); }

int32_t asf_max_stream_bitrate()
{
    uint32_t highest = 0;
    for (int16_t slot = 0; slot < slot_count; ++slot)
        if (asf_stream_enabled(slot) && g_env.slot_bitrate && g_env.slot_bitrate(slot) > highest)
            highest = g_env.slot_bitrate(slot);
    // Kilobits times 1,024 give bits, and the 0.125 turns them into bytes: a rate of 300 gives
    // 38,400. With no slot enabled the result is 0.
    return int32_t(float(highest) * 0.125f * 1024.0f);
}

// Once the source is known to be open, later failures are kept in result instead of returning at
// once, so the movies are disposed of on those paths too.
int16_t asf_pobrik_converter()
{
    trace_printf("asf_pobrik_converter 1\r");
    if (!g_env.source_open || !g_env.source_open())
        return -1;
    if (g_env.pass_percent)
        g_env.pass_percent(1000, 0, false);
    q2a_job job;
    job.sound_count = option(2, 14) ? 1 : 0;
    std::vector<qt_movie> movies;
    int16_t result = open_movies(&movies);
    trace_printf("asf_pobrik_converter 2\r");
    for (qt_movie movie : movies) {
        const int32_t track = asf_qtconv_find_video_track(movie);
        // The first movie without a video track ends the list, so movies and tracks stay matched
        // by index and video_count is their length. Movies left out of the job are still disposed
        // of below.
        if (track < 0)
            break;
        job.movies.push_back(movie);
        job.tracks.push_back(track);
        job.video_count += 1;
    }
    std::string out_path;
    if (result == 0)
        result = g_env.unique_out_path ? g_env.unique_out_path(&out_path) : -1;
    trace_printf("asf_pobrik_converter 3\r");
    if (result == 0) {
        job.out_path = out_path;
        job.sound_path = g_env.sound_path ? g_env.sound_path() : std::string();
        if (job.sound_count > 0)
            AVI_acompress_attach_wav(0, job.sound_path.c_str());
        if (g_env.setting_text) {
            job.title = g_env.setting_text("metadata>title>value<");
            job.author = g_env.setting_text("metadata>author>value<");
            job.copyright = g_env.setting_text("metadata>copyright>value<");
        }
        if (g_env.url_events)
            job.url_events = g_env.url_events();
        if (g_env.set_converting)
            g_env.set_converting(true);
        trace_printf("asf_pobrik_converter 4\r");
        result = q2atranscode(job);
        trace_printf("asf_pobrik_converter 5\r");
        // Runs whatever q2atranscode returned, and also when no sound was attached above.
        AVI_acompress_detach(0);
        if (g_env.set_converting)
            g_env.set_converting(false);
        if (g_env.pass_percent)
            g_env.pass_percent(1000, 1000, true);
    }
    // The job holds these same movie handles, so they must stay open until q2atranscode has
    // returned.
    for (qt_movie movie : movies)
        qt_dispose_movie(movie);
    if (g_env.dispose_output_movie)
        g_env.dispose_output_movie();
    trace_printf("asf_pobrik_converter 6\r");
    return result;
}

int16_t asf_media_out_finish()
{
    if (int16_t result = asf_pobrik_converter())
        return result;
    // A reference file or page that could not be written fails the job: the job that wrote
    // the ASF file but not its ASX redirector or page is not done.
    const int16_t server = asf_server();
    // The page is tried even when the redirector failed. If both fail, the redirector's error is
    // the one returned.
    const int16_t page = asf_write_html_page();
    if (g_env.write_web_page)
        g_env.write_web_page();
    return server != 0 ? server : page;
}

std::string asf_asx_text(const std::string& prefix, const std::string& media_name)
{
    // The prefix and the name go through link_url_attribute because the result is placed inside a
    // quoted attribute.
    const std::string href = link_url_attribute(prefix, media_name);
    return "<ASX version=\"3\">\r\n\t<ENTRY>\r\n\t\t<ref href=\"" + href + "\"/>\r\n\t</ENTRY>\r\n</ASX>\r\n";
}

std::string asf_html_text(const std::string& target, const std::string& label)
{
    return "<HTML>\r<A HREF=\"" + link_url_attribute("", target) + "\">" + link_markup_escape(label) +
           "</A>\r</HTML>\r";
}

int16_t asf_server()
{
    // With the option off or no server prefix there is nothing to write, and that counts as
    // success.
    if (!option(1, 18))
        return 0;
    const std::string prefix = g_env.server_prefix ? g_env.server_prefix() : std::string();
    if (prefix.empty())
        return 0;
    const std::string work = g_env.work_out_path ? g_env.work_out_path() : std::string();
    return write_text_file(with_suffix(work, redirector_suffix()), asf_asx_text(prefix, file_name_of(work)));
}

int16_t asf_write_html_page()
{
    if (!option(1, 14))
        return 0;
    const char* key = "output>create_html>label_text<";
    std::string label = g_env.setting_text ? g_env.setting_text(key) : std::string();
    // An empty label is replaced by text resource 23236, which is also handed back to the settings
    // under the same key.
    if (label.empty()) {
        char text[256];
        label = text_res_get_into(text, 23236, sizeof text);
        if (g_env.set_setting_text)
            g_env.set_setting_text(key, label);
    }
    // The link is built from the final path but the page is saved beside the work file. Only the
    // file name goes into the link, so it is relative to the page's own folder: "/out/clip.mov"
    // with the redirector on and video present links to "clip.wvx".
    std::string target = g_env.final_out_path ? g_env.final_out_path() : std::string();
    if (option(1, 18))
        target = with_suffix(target, redirector_suffix());
    else if (g_env.current_format_is_asf && g_env.current_format_is_asf())
        target = with_suffix(target, ".asf");
    const std::string work = g_env.work_out_path ? g_env.work_out_path() : std::string();
    return write_text_file(with_suffix(work, ".html"), asf_html_text(file_name_of(target), label));
}
