#include "platform/support/support_ftp.h"

#include <curl/curl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes handed to the connection per step: large enough that a step moves much, small
// enough that it stays short.
constexpr long upload_buffer_bytes = 512 * 1024;
// Appended to the remote name while the file is on its way.
constexpr const char* partial_suffix = ".zentrel-part";

struct upload {
    CURL* easy = nullptr;
    curl_slist* rename = nullptr;
    int fd = -1;
    bool local_error = false;  // the local file failed while being read
    bool ended = false;
    curl_off_t sent = -1;      // bytes sent at the last step that saw them move
    std::chrono::steady_clock::time_point moved;
};

CURLM* g_multi = nullptr;
upload g_upload;
int16_t g_result = winftp_ok;
long g_stall_seconds = 60;

bool has_line_break(const char* text)
{
    return std::strpbrk(text, "\r\n") != nullptr;
}

// A host name, an IPv4 address or a bracketed IPv6 address, with an optional port: nothing
// that could make the URL say more than the host.
bool valid_server(const char* server)
{
    if (!*server)
        return false;
    for (const char* p = server; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
        if (!ok)
            return false;
    }
    return true;
}

std::string escaped(CURL* easy, const std::string& text)
{
    char* e = curl_easy_escape(easy, text.data(), static_cast<int>(text.size()));
    std::string out = e ? e : "";
    curl_free(e);
    return out;
}

// The URL of the temporary remote file: each folder level and the name percent-encoded, so
// spaces, '#', '%', '?' and UTF-8 reach the server as they are. An absolute folder starts
// with an encoded slash, which makes libcurl change to it from the root.
std::string upload_url(CURL* easy, const std::string& server, const std::string& folder, const std::string& name)
{
    std::string url = "ftp://" + server + "/";
    size_t begin = 0;
    if (!folder.empty() && folder[0] == '/') {
        url += "%2F";
        begin = 1;
    }
    while (begin < folder.size()) {
        size_t end = folder.find('/', begin);
        if (end == std::string::npos)
            end = folder.size();
        if (end > begin)
            url += escaped(easy, folder.substr(begin, end - begin)) + "/";
        begin = end + 1;
    }
    if (url.back() != '/')
        url += '/';
    return url + escaped(easy, name + partial_suffix);
}

size_t read_local(char* buffer, size_t size, size_t count, void* data)
{
    auto* up = static_cast<upload*>(data);
    for (;;) {
        const ssize_t n = read(up->fd, buffer, size * count);
        if (n >= 0)
            return static_cast<size_t>(n);
        if (errno != EINTR) {
            up->local_error = true;
            return CURL_READFUNC_ABORT;
        }
    }
}

void release()
{
    if (g_upload.easy) {
        if (g_multi)
            curl_multi_remove_handle(g_multi, g_upload.easy);
        curl_easy_cleanup(g_upload.easy);
    }
    curl_slist_free_all(g_upload.rename);
    if (g_upload.fd >= 0)
        close(g_upload.fd);
    g_upload = upload();
}

bool connected()
{
    curl_off_t connect_time = 0;
    curl_easy_getinfo(g_upload.easy, CURLINFO_CONNECT_TIME_T, &connect_time);
    return connect_time > 0;
}

// An upload whose sent bytes have not moved for the stall limit has ended: the server
// stopped answering (or, never connected, could not be reached).
bool stalled()
{
    curl_off_t sent = 0;
    curl_easy_getinfo(g_upload.easy, CURLINFO_SIZE_UPLOAD_T, &sent);
    const auto now = std::chrono::steady_clock::now();
    if (sent != g_upload.sent) {
        g_upload.sent = sent;
        g_upload.moved = now;
        return false;
    }
    return now - g_upload.moved > std::chrono::seconds(g_stall_seconds);
}

// The outcome of an ended transfer. A timeout before the connection stood means the server
// could not be reached; after it, that the server stopped answering.
int16_t outcome(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return winftp_ok;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_URL_MALFORMAT:
        return winftp_unreachable;
    case CURLE_LOGIN_DENIED:
        return winftp_login_refused;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_UPLOAD_FAILED:
    case CURLE_QUOTE_ERROR:
    case CURLE_REMOTE_DISK_FULL:
        return winftp_folder_refused;
    case CURLE_OPERATION_TIMEDOUT:
        return connected() ? winftp_server_stalled : winftp_unreachable;
    case CURLE_READ_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
        return winftp_local_unreadable;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_COULDNT_SET_TYPE:
        return winftp_connection_lost;
    default:
        return winftp_failed;
    }
}

// Opens the local file for reading; its size through `size`.
int open_local(const char* path, curl_off_t* size)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st = {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    *size = st.st_size;
    return fd;
}

void set_options(CURL* easy, const std::string& url, const char* user, const char* password, curl_off_t size)
{
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(easy, CURLOPT_USERNAME, user);
    curl_easy_setopt(easy, CURLOPT_PASSWORD, password);
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, read_local);
    curl_easy_setopt(easy, CURLOPT_READDATA, &g_upload);
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, size);
    curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, upload_buffer_bytes);
    curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(easy, CURLOPT_POSTQUOTE, g_upload.rename);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, g_stall_seconds);
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, g_stall_seconds);
}

}  // namespace

int16_t WINFTP_Init()
{
    if (g_multi)
        return 0;
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return -1;
    g_multi = curl_multi_init();
    return g_multi ? 0 : -1;
}

int16_t WINFTP_UploadStart(const char* server, const char* user, const char* password, const char* folder,
                           const char* local_path)
{
    if (!server || !user || !password || !folder || !local_path)
        return winftp_name_refused;
    if (g_upload.easy)
        return winftp_busy;
    const char* slash = std::strrchr(local_path, '/');
    const std::string name = slash ? slash + 1 : local_path;
    // A line break would end the FTP command the name or the login travels in.
    if (name.empty() || has_line_break(name.c_str()) || has_line_break(folder) || has_line_break(user) ||
        has_line_break(password))
        return winftp_name_refused;
    if (!valid_server(server))
        return winftp_unreachable;
    if (!g_multi && WINFTP_Init() != 0)
        return winftp_unreachable;
    curl_off_t size = 0;
    const int fd = open_local(local_path, &size);
    if (fd < 0)
        return winftp_local_unreadable;
    g_upload.fd = fd;
    g_upload.easy = curl_easy_init();
    if (!g_upload.easy) {
        release();
        return winftp_unreachable;
    }
    g_upload.rename = curl_slist_append(nullptr, ("RNFR " + name + partial_suffix).c_str());
    g_upload.rename = curl_slist_append(g_upload.rename, ("RNTO " + name).c_str());
    set_options(g_upload.easy, upload_url(g_upload.easy, server, folder, name), user, password, size);
    if (curl_multi_add_handle(g_multi, g_upload.easy) != CURLM_OK) {
        release();
        return winftp_unreachable;
    }
    g_upload.moved = std::chrono::steady_clock::now();
    g_result = winftp_ok;
    return 0;
}

int16_t WINFTP_UploadIdle()
{
    if (!g_upload.easy || g_upload.ended)
        return 1;
    int running = 0;
    curl_multi_perform(g_multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(g_multi, &left)) {
        if (msg->msg != CURLMSG_DONE || msg->easy_handle != g_upload.easy)
            continue;
        g_result = g_upload.local_error ? int16_t(winftp_local_unreadable) : outcome(msg->data.result);
        g_upload.ended = true;
    }
    if (!g_upload.ended && stalled()) {
        g_result = connected() ? winftp_server_stalled : winftp_unreachable;
        g_upload.ended = true;
    }
    return g_upload.ended ? 1 : 0;
}

void WINFTP_UploadFinish()
{
    if (g_upload.easy && !g_upload.ended)
        g_result = winftp_connection_lost;
    release();
}

int16_t WINFTP_UploadResult()
{
    return g_result;
}

void support_ftp_set_stall_limit(int32_t seconds)
{
    g_stall_seconds = seconds < 1 ? 1 : seconds;
}
