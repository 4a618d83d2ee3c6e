/*
 * Fetches a news text over HTTP, picks out the messages meant for this program and shows them one
 * at a time. A check starts in ovilo_check_start; ovilo_idle must then be called repeatedly, and
 * takes up the finished download only after ovilo_ready_to_display. The reply is cut into lines
 * and read through a cursor in the shared news_state, so the window's buttons can go on where the
 * last message ended. The numbers of shown messages are kept in a file, and later checks skip them
 * unless a review was asked for.
 */
#include "app/shell/app_news.h"

#include "app/services/app_prefs.h"
#include "app/services/app_web.h"
#include "app/services/url_download.h"
#include "app/shell/app_news_window.h"
#include "base/app_folder.h"
#include "platform/win/win.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

constexpr const char* product_code = "OVVQ";  // 'QVVO' written low byte first
constexpr int32_t program_version = 5010;
constexpr int32_t max_attempts = 3;
constexpr const char* start_marker = "###OviloStart###";
constexpr const char* end_marker = "###OviloEnd###";

struct news_state {
    int16_t state = ovilo_idle_state;
    int32_t attempts = 0;
    bool ready = false;
    bool review = false;
    bool reported = false;
    // The reply with its line ends made NULs, and the read cursor.
    std::string reply;
    // Stays after the message last read, which is where ovilo_button_next continues.
    size_t cursor = 0;
    ovilo_message current;
    bool window_open = false;
    std::string url;
    // Borrows its address from url and owns the data handle until free_request_data.
    url_download request;
};

news_state& news()
{
    // Made on first use and never deleted, so it is still there for calls made while other statics
    // are being destroyed.
    static auto* state = new news_state();
    return *state;
}

std::string info_path()
{
    std::string folder;
    if (app_data_folder(&folder) != 0)
        return std::string();
    return folder + "/Zentrel Info";
}

void close_news_window()
{
    news().window_open = false;
    news_window_close();
}

void free_request_data()
{
    news_state& n = news();
    if (n.request.data) {
        tb_dispose_handle(n.request.data);
        n.request.data = nullptr;
    }
}

void stop_request()
{
    news_state& n = news();
    // The download is stopped before its data handle is freed, as it was given that handle to
    // fill.
    if (n.request.status == url_download_running)
        url_download_stop(&n.request);
    free_request_data();
}

void request_start()
{
    news_state& n = news();
    // Set before the attempt count is tested, so giving up leaves the check over. With the count
    // at 0 the first three calls each start a download and the fourth returns here.
    n.state = ovilo_over;
    if (++n.attempts > max_attempts)
        return;
    stop_request();
    close_news_window();
    // The request keeps a pointer into this string, so it may be changed only after stop_request
    // has ended the earlier download.
    n.url = ovilo_request_url();
    n.request = url_download{};
    n.request.url = n.url.c_str();
    n.request.data = tb_new_handle(0);
    n.request.limit = ovilo_reply_limit;
    url_download_start(&n.request, true);
    n.state = ovilo_requesting;
}

// The next line of the reply, or false at its end.
bool next_line(std::string* line)
{
    news_state& n = news();
    if (n.cursor >= n.reply.size())
        return false;
    const size_t end = n.reply.find('\0', n.cursor);
    const size_t stop = end == std::string::npos ? n.reply.size() : end;
    *line = n.reply.substr(n.cursor, stop - n.cursor);
    // This may step one past the end of the text, which the test at the top takes as the end. A CR
    // LF pair leaves an empty line between two lines; it matches no key and is passed over.
    n.cursor = stop + 1;
    return true;
}

// The text of a field line after its key and one more character, whatever that is.
std::string value_after(const std::string& line, size_t skip)
{
    // The skip is the key's length plus one: "Nbr 12" with 4 gives "12", and "Head Hello" with 5
    // gives "Hello". A line with nothing there gives an empty value.
    return line.size() > skip ? line.substr(skip) : std::string();
}

// Reads one message's fields; the message ends at a "###" line or the end of the text.
void read_message(ovilo_message* m, std::string* condition)
{
    *m = ovilo_message{};
    condition->clear();
    std::string line;
    // A repeated field overwrites the earlier one, and unknown lines are ignored. The start marker
    // also begins with "###" but does not end a message, so fields after it still belong to the
    // message being read.
    while (next_line(&line)) {
        const char* l = line.c_str();
        if (text_starts_with(l, "Nbr"))
            m->number = static_cast<int32_t>(std::strtol(value_after(line, 4).c_str(), nullptr, 10));
        else if (text_starts_with(l, "Head"))
            m->head = value_after(line, 5);
        else if (text_starts_with(l, "Msg"))
            m->text = value_after(line, 4);
        else if (text_starts_with(l, "URL"))
            m->url = value_after(line, 4);
        else if (text_starts_with(l, "Btn"))
            m->button = true;
        else if (text_starts_with(l, "Cond"))
            *condition = value_after(line, 5);
        else if (text_starts_with(l, "###") && !text_starts_with(l, start_marker))
            return;
    }
}

// Shows the next message: 99 when there is none, 0 when it is skipped, -99 when it is shown.
int16_t show_next()
{
    news_state& n = news();
    ovilo_message m;
    std::string condition;
    read_message(&m, &condition);
    // A message without a Head line counts as the end of the news, even if more text follows.
    if (m.head.empty())
        return 99;
    if (!ovilo_cond_holds(condition))
        return 0;
    if (ovilo_info_has_id(m.number) && !n.review)
        return 0;
    // A message that cannot be shown is dropped, and the parsing stops.
    if (!news_window_show(m))
        return -1;
    n.current = m;
    n.window_open = true;
    // Stored only once the window is up, so a message whose window failed can come again at a
    // later check.
    ovilo_info_add_id(m.number);
    return -99;
}

bool is_web_address(const std::string& url)
{
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

bool text_starts_with(const char* line, const char* key)
{
    // The comparison is case-sensitive and covers the key's length only; a null line or key
    // matches nothing.
    return line && key && std::strncmp(line, key, std::strlen(key)) == 0;
}

void ovilo_init()
{
    stop_request();
    news_state& n = news();
    n.state = ovilo_idle_state;
    n.attempts = 0;
    n.ready = false;
    n.review = false;
    n.reported = false;
    n.reply.clear();
    n.cursor = 0;
    close_news_window();
    // A preference of 2 turns the check off. The state is then over from the start, and ovilo_idle
    // returns at once.
    if (g_prefs.u8(prefs_at_news_check) == 2)
        n.state = ovilo_over;
}

void ovilo_check_start()
{
    news_state& n = news();
    if (g_prefs.u8(prefs_at_news_check) == 2) {
        n.state = ovilo_over;
        return;
    }
    n.attempts = 0;
    n.reported = false;
    request_start();
}

void ovilo_ready_to_display()
{
    news().ready = true;
}

void ovilo_idle()
{
    news_state& n = news();
    // Does nothing until the download has ended and the program is ready for a window, so a reply
    // that comes early waits in its handle.
    if (n.state != ovilo_requesting || !n.ready || n.request.status == url_download_running)
        return;
    // Any end status but 0 is a failed download and uses up another attempt.
    if (n.request.status != 0) {
        request_start();
        return;
    }
    // The handle's bytes have no closing NUL, so the length comes from the handle; they are copied
    // out before it is freed.
    const int32_t size = tb_get_handle_size(n.request.data);
    n.reply.assign(*n.request.data, static_cast<size_t>(size > 0 ? size : 0));
    free_request_data();
    n.state = ovilo_over;
    if (ovilo_parse_reply(n.reply) == 0 && !n.reported &&
        (n.reply.find(start_marker) == std::string::npos || n.reply.find(end_marker) == std::string::npos)) {
        // Said once a check: a reply that is not news text shows nothing.
        n.reported = true;
        std::fprintf(stderr, "zentrel: the news from %s is not a news text; nothing is shown\n", n.url.c_str());
    }
}

void ovilo_check_now()
{
    ovilo_shutdown();
    // Lets messages whose numbers are already stored be shown again.
    news().review = true;
    const uint8_t saved = g_prefs.u8(prefs_at_news_check);
    // Stands in just long enough for ovilo_check_start to pass its test for 2. The saved value can
    // go back at once because the rest of the check does not read the preference.
    g_prefs.set_u8(prefs_at_news_check, 1);
    ovilo_check_start();
    g_prefs.set_u8(prefs_at_news_check, saved);
}

void ovilo_shutdown()
{
    stop_request();
}

int16_t ovilo_state()
{
    return news().state;
}

std::string ovilo_request_url()
{
    int32_t port = 80;
    w32_registry_get_int("Links", "NewsPort", &port);
    // A port outside 1 to 65535 falls back to 80.
    if (port <= 0 || port > 65535)
        port = 80;
    char url[1200];
    std::snprintf(url, sizeof url, "http://%s:%d/%s?%s+%d", web_news_host().c_str(), static_cast<int>(port),
                  "/ovilo/ovilo.data", product_code, static_cast<int>(program_version));
    return url;
}

bool ovilo_info_has_id(int32_t number)
{
    std::ifstream in(info_path(), std::ios::binary);
    unsigned char bytes[4];
    // Reads whole four-byte records, low byte first; an incomplete record at the end of the file
    // stops the search.
    while (in.read(reinterpret_cast<char*>(bytes), 4)) {
        const int32_t stored = static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
                                                    uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
        if (stored == number)
            return true;
    }
    return false;
}

void ovilo_info_add_id(int32_t number)
{
    const std::string path = info_path();
    if (path.empty())
        return;
    std::ofstream out(path, std::ios::binary | std::ios::app);
    const auto value = static_cast<uint32_t>(number);
    // Written byte by byte to match the reader whatever the machine's byte order: 258 becomes 02
    // 01 00 00.
    const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                           static_cast<char>((value >> 16) & 0xFF), static_cast<char>(value >> 24)};
    out.write(bytes, 4);
}

int16_t ovilo_parse_reply(const std::string& reply)
{
    news_state& n = news();
    const size_t end = reply.find(end_marker);
    if (reply.find(start_marker) == std::string::npos || end == std::string::npos) {
        n.reply.clear();
        n.cursor = 0;
        return 0;
    }
    // The end marker and all after it are cut off, so the cursor cannot run into text beyond the
    // news.
    n.reply = reply.substr(0, end);
    for (char& c : n.reply)
        if (c == '\r' || c == '\n')
            c = '\0';
    n.cursor = 0;
    std::string first;
    // The first line is read and thrown away; messages start on the second.
    next_line(&first);
    int16_t result = 0;
    // Skipped messages give 0 and the loop goes on. It must end, because each pass moves the
    // cursor forward and a used-up text gives an empty head, hence 99.
    while ((result = show_next()) == 0) {
    }
    return result == -99 ? 1 : 0;
}

bool ovilo_cond_holds(const std::string& condition)
{
    // A condition too short to hold a product code restricts nothing.
    if (condition.size() < 4)
        return true;
    const bool match = condition.compare(0, 4, product_code) == 0;
    if (condition.size() == 4)
        return match;
    // The number starts after the four-character code and the sign; without one it is 0. At
    // version 5010, "OVVQ<5020" holds and "OVVQ>5010" does not, while '-' holds for every other
    // product code. An unknown sign holds whatever the code is.
    const int32_t n = condition.size() >= 6 ? static_cast<int32_t>(std::strtol(condition.c_str() + 5, nullptr, 10)) : 0;
    switch (condition[4]) {
    case '+': return match;
    case '-': return !match;
    case '=': return match && n == program_version;
    case '<': return match && program_version < n;
    case '>': return match && program_version > n;
    default: return true;
    }
}

void ovilo_window_closed()
{
    close_news_window();
}

bool ovilo_window_open()
{
    return news().window_open;
}

const ovilo_message& ovilo_shown()
{
    // The message stays readable after its window closes, until the next one shown replaces it.
    return news().current;
}

void ovilo_button_next()
{
    close_news_window();
    show_next();
}

void ovilo_button_link()
{
    news_state& n = news();
    // Acts only on an open window whose message has both an address and a Btn line.
    if (!n.window_open || n.current.url.empty() || !n.current.button)
        return;
    close_news_window();
    // A link from the server is opened only as a web page: any other scheme could name a
    // program or a local file.
    if (is_web_address(n.current.url))
        run_program(n.current.url.c_str());
    n.review = false;
}
