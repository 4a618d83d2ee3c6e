/*
 * Turns the captions of the shared event table into a web page with an embedded player and a
 * caption file for it. The writer at the end looks for a first caption, then builds each text
 * whole in memory and hands it to one file routine, which replaces the target and reports
 * failures. Nothing is kept here between calls: each pass walks the table with its own cursor from
 * 0, so the table must still hold the item's events when the writer runs.
 */
#include "events/eventstream_sami.h"

#include "annotations/ano_table_sink.h"
#include "base/error_hook.h"
#include "base/link_text.h"
#include "base/text_res.h"
#include "events/event_table.h"
#include "events/event_timing.h"
#include "events/eventstream_output.h"

#include <cerrno>
#include <cstdio>
#include <memory>

namespace {

enum : int16_t {
    message_not_created = 9015,
    message_not_written = 9017,
    // The player maker's servers, in front of the control's and the plug-in page's paths.
    text_control_server = 23290,
    text_plugin_server = 23291,
};

const int16_t caption_types[] = {event_type_caption};

bool has_caption_in_range()
{
    // The cursor is local, so this look ahead does not move the later walk that collects the
    // captions.
    int16_t cursor = 0;
    return event_find_next(&cursor, caption_types, 1) != nullptr;
}

// The platform code of a failed file call.
int16_t file_error_code(int error)
{
    // Several causes share one code, and whatever is not listed, an errno of 0 included, counts as
    // an input/output error.
    switch (error) {
    case ENOSPC:
    case EFBIG:
        return -34;  // disk full
    case ENOENT:
    case ENOTDIR:
        return -120;  // folder not found
    case EACCES:
    case EPERM:
    case EROFS:
        return -54;  // permission
    default:
        return -36;  // input/output
    }
}

void write_file(const std::string& path, const std::string& text)
{
    std::remove(path.c_str());
    // Binary mode keeps the carriage return and line feed pairs of the texts exactly as built.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error_report(file_error_code(errno), message_not_created);
        return;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Saved before fclose, which may change errno.
    const int write_error = written ? 0 : errno;
    // Buffered data may reach the disk only here, so a full disk can show up at the close although
    // fwrite succeeded.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        std::remove(path.c_str());
        error_report(file_error_code(written ? errno : write_error), message_not_written);
    }
}

}  // namespace

std::vector<eventstream_caption> eventstream_sami_captions(int32_t time_scale)
{
    // Also keeps the division below from dividing by zero.
    const int32_t scale = time_scale > 0 ? time_scale : 1000;
    std::vector<eventstream_caption> captions;
    int16_t cursor = 0;
    while (std::unique_ptr<event_table_record> record = event_find_next(&cursor, caption_types, 1)) {
        // The caption text follows the duration and two 4-byte values.
        std::string text = record->payload_text(12);
        event_to_movie_time_at(record.get(), scale);
        // With a scale of 600, a time of 900 gives 900 * 1000 / 600 = 1500 ms. The product is
        // taken in 64 bits because it leaves the 32-bit range once the time passes 2147483.
        const int64_t start = int64_t(record->time()) * 1000 / scale;
        captions.push_back({int32_t(start > 0 ? start : 0), std::move(text)});
        // The cursor cannot step past the largest 16-bit index, so the walk ends here.
        if (cursor == INT16_MAX)
            break;
        // Moves past the record just found, so that the next search does not return it again.
        ++cursor;
    }
    return captions;
}

std::string eventstream_sami_page_text(const std::string& title, const std::string& caption_name, int32_t width,
                                       int32_t height)
{
    // Both server texts are joined directly to a path that starts with a slash, so they must not
    // end in one.
    const std::string control_server = text_res_get(text_control_server);
    const std::string plugin_server = text_res_get(text_plugin_server);
    const std::string w = std::to_string(width), h = std::to_string(height);
    // The title serves twice: as the page's heading text and, here, as the name of the media file
    // to play. The OBJECT and the EMBED inside it repeat the same names and size, so a change to
    // one belongs in the other.
    const std::string file = link_url_attribute("", title), captions = link_url_attribute("", caption_name);
    return "<HTML>\r\n<HEAD>\r\n<TITLE>" + link_markup_escape(title) +
           "</TITLE>\r\n</HEAD>\r\n<BODY>\r\n<CENTER>\r\n<P>\r\n"
           "<OBJECT ID=\"MediaPlayer1\" width=\"" + w + "\" height=\"" + h + "\"" +
           " classid=\"CLSID:22D6F312-B0F6-11D0-94AB-0080C74C7E95\"\r\n"
           "\tCODEBASE=\"" + control_server + "/activex/controls/mplayer/en/nsmp2inf.cab#Version=6,4,5,715\"\r\n"
           "\tstandby=\"Loading Microsoft Windows Media Player components...\"" +
           " type=\"application/x-oleobject\">\r\n"
           "\t<PARAM name=\"FileName\" value=\"" + file + "\">\r\n"
           "\t<PARAM name=\"DisplaySize\" value=\"0\">\r\n"
           "\t<PARAM name=\"SAMIFileName\" value=\"" + captions + "\">\r\n"
           "\t<PARAM name=\"ShowCaptioning\" value=\"1\">\r\n"
           "\t<PARAM name=\"ShowControls\" value=\"1\">\r\n"
           "\t<EMBED type=\"application/x-mplayer2\"\r\n"
           "\t\tpluginspage=\"" + plugin_server + "/isapi/redir.dll?prd=windows&amp;sbp=mediaplayer&amp;ar=media&amp;sba=plugin&amp;\"\r\n"
           "\t\tfilename=\"" + file + "\"\r\n"
           "\t\tdisplaysize=\"0\"\r\n"
           "\t\tname=\"MediaPlayer1\"\r\n"
           "\t\twidth=\"" + w + "\"\r\n"
           "\t\theight=\"" + h + "\"\r\n"
           "\t\tSAMIFileName=\"" + captions + "\"\r\n"
           "\t\tShowCaptioning=\"1\"\r\n"
           "\t\tShowControls=\"1\"\r\n"
           "\t></EMBED>\r\n</OBJECT>\r\n</CENTER>\r\n</BODY>\r\n</HTML>\r\n";
}

std::string eventstream_sami_caption_text(const std::string& title, const std::vector<eventstream_caption>& captions)
{
    std::string text = "<SAMI>\r\n<HEAD>\r\n<Title>" + link_markup_escape(title) +
                       "</Title>\r\n"
                       "<STYLE TYPE=\"text/css\">\r\n<!--\r\n"
                       "P {margin-top:15pt; margin-left:10pt; font-size: 12pt;\r\n"
                       "\tfont-family: tahoma, sans-serif; font-weight: normal;\r\n"
                       "\tcolor: silver;}\r\n"
                       ".ENUSCC {Name:'English Captions' lang: en-US; SAMIType:CC;}\r\n"
                       "-->\r\n</Style>\r\n</HEAD>\r\n<BODY>\r\n";
    // A block has no end time: in SAMI a caption stays until the next SYNC. The class must match
    // the one declared in the style block above.
    for (const eventstream_caption& c : captions)
        text += "<SYNC Start=" + std::to_string(c.start_ms) + ">\r\n\t<P Class=ENUSCC>" + c.text + "\r\n";
    return text + "</BODY>\r\n</SAMI>\r\n";
}

void eventstream_write_sami(const eventstream_sami_target& target)
{
    // Checked before any file is touched, so without a caption older files at both paths stay as
    // they are.
    if (!has_caption_in_range())
        return;
    const std::string caption_name = eventstream_file_name(target.caption_path);
    write_file(target.page_path, eventstream_sami_page_text(target.title, caption_name, target.width, target.height));
    write_file(target.caption_path,
               eventstream_sami_caption_text(target.title, eventstream_sami_captions(target.time_scale)));
}
