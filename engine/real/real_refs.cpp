/*
 * Builds the texts of the HTML link and the ".ram" file and writes them beside the output. Each
 * writer checks its option, picks the target name and hands the finished text to write_reference,
 * which names the file and reports failures. An option that is off counts as success.
 */
#include "engine/real/real_refs.h"

#include "base/error_hook.h"
#include "base/file_replace.h"
#include "base/link_text.h"
#include "base/text_res.h"
#include "engine/media_names.h"
#include "engine/media_out.h"
#include "engine/process_state.h"
#include "events/eventstream_rm.h"
#include "settings/settings_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

std::string leaf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name without its extension: a dot among the last five characters.
std::string without_extension(const std::string& name)
{
    // "clip.rmvb" loses its ending, as the dot is fifth from the end; "clip.movie" keeps it.
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && name.size() - dot <= 5)
        return name.substr(0, dot);
    return name;
}

// Message 9015 covers a file that could not be named or created, 9017 one that could not be
// written.
int16_t write_reference(int16_t kind, bool unique, const std::string& text)
{
    tb_fsspec spec = g_media_out.work_spec;
    if (unique) {
        if (media_unique_out_name(&spec, kind) != 0) {
            error_report(-1, 9015);
            return error_code_silent;
        }
    } else {
        media_make_out_name(spec.name, kind, 0, false);
    }
    int16_t code = 0;
    switch (file_replace_text(media_pstr(spec.name), text, &code)) {
    case file_replace_result::done: return 0;
    case file_replace_result::not_created: error_report(code, 9015); break;
    case file_replace_result::not_written: error_report(code, 9017); break;
    }
    return error_code_silent;
}

std::string smil_name() { return leaf(eventstream_smil_spec()); }

}  // namespace

std::string real_html_link_text(const std::string& target, const std::string& label)
{
    return "<A HREF=\"" + link_url_attribute("", target) + "\">" + link_markup_escape(label) + "</A>\r";
}

std::string real_ram_text(const std::string& prefix, const std::string& target)
{
    return prefix + link_percent_encode(target, false) + "\r\n";
}

// The ".ram" file wins over the SMIL name, which wins over the output itself. The stem is cut to
// 27 characters, so the name has at most 31. It must equal the name write_reference makes for kind
// 7, or the link misses the file.
std::string real_html_link_target(const std::string& output_name, bool ram_on, bool text_events,
                                  const std::string& smil)
{
    if (ram_on)
        return without_extension(output_name).substr(0, 27) + ".ram";
    return text_events ? smil : output_name;
}

int16_t real_write_html_link()
{
    settings_record& job = g_settings_process;
    if (!job.option_is_on(1, 14))
        return 0;
    // An empty label is filled from the text resource and stays in the job.
    if (job.output_create_html_label_text[0] == '\0') {
        text_res_get_into(job.output_create_html_label_text, 23236, sizeof job.output_create_html_label_text);
    }
    const std::string label(job.output_create_html_label_text,
                            strnlen(job.output_create_html_label_text, sizeof job.output_create_html_label_text));
    const std::string target = real_html_link_target(leaf(media_pstr(g_media_out.work_spec.name)),
                                                     job.option_is_on(1, 11), eventstream_has_text_events(), smil_name());
    return write_reference(5, true, real_html_link_text(target, label));
}

int16_t real_write_ram_reference()
{
    if (!g_settings_process.option_is_on(1, 11))
        return 0;
    std::string prefix(1024, '\0');
    media_server_url_prefix(prefix.data(), int32_t(prefix.size()), format_real);
    // Cuts the buffer at the first NUL; otherwise its padding would end up in the file.
    prefix.resize(strnlen(prefix.data(), prefix.size()));
    // Without a server prefix there is no address to write, which is not an error.
    if (prefix.empty())
        return 0;
    const std::string target =
        eventstream_has_text_events() ? smil_name() : leaf(media_pstr(g_media_out.work_spec.name));
    return write_reference(7, false, real_ram_text(prefix, target));
}
