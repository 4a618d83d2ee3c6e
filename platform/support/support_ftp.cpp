#include "platform/support/support_ftp.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Bytes handed to the connection at a time.
constexpr long upload_buffer_bytes = 512 * 1024;
// Appended to the remote name while the file is on its way.
constexpr const char* partial_suffix = ".zentrel-part";

using steady = std::chrono::steady_clock;

// One upload. libcurl's FTP code waits for the server's replies inside its calls (the reply
// to a finished transfer, the rename, the goodbye), so the transfer runs on a thread of its
// own and the caller's steps only look at whether it has ended. Everything but the flags
// below is set before the thread starts and read by it only.
struct upload {
    std::string url, user, password, rename_from, rename_to;
    int fd = -1;
    curl_off_t size = 0;
    long stall_seconds = 60;

    std::atomic<bool> cut{false};    // the caller ends it
    std::atomic<bool> ended{false};  // the thread is done; `result` holds the outcome
    int16_t result = winftp_ok;
    std::thread thread;

    // The thread's own state.
    bool local_error = false;
    bool stalled = false;
    curl_off_t sent = -1;
    steady::time_point moved;

    // The connection's sockets, shut down by a cut so that no wait inside libcurl holds it.
    std::mutex sockets_lock;
    std::vector<curl_socket_t> sockets;
};

bool g_initialised = false;
std::unique_ptr<upload> g_upload;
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

std::string escaped(const std::string& text)
{
    char* e = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    std::string out = e ? e : "";
    curl_free(e);
    return out;
}

// The URL of the temporary remote file: each folder level and the name percent-encoded, so
// spaces, '#', '%', '?' and UTF-8 reach the server as they are. An absolute folder starts
// with an encoded slash, which makes libcurl change to it from the root.
std::string upload_url(const std::string& server, const std::string& folder, const std::string& name)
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
            url += escaped(folder.substr(begin, end - begin)) + "/";
        begin = end + 1;
    }
    if (url.back() != '/')
        url += '/';
    return url + escaped(name + partial_suffix);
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

// Ends the transfer when the caller cut it, or when its sent bytes have not moved for the
// stall limit.
int progress(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent)
{
    auto* up = static_cast<upload*>(data);
    if (up->cut.load())
        return 1;
    const auto now = steady::now();
    if (sent != up->sent) {
        up->sent = sent;
        up->moved = now;
    } else if (now - up->moved > std::chrono::seconds(up->stall_seconds)) {
        up->stalled = true;
        return 1;
    }
    return 0;
}

curl_socket_t open_socket(void* data, curlsocktype, curl_sockaddr* address)
{
    auto* up = static_cast<upload*>(data);
    const curl_socket_t s = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (s != CURL_SOCKET_BAD) {
        std::lock_guard<std::mutex> lock(up->sockets_lock);
        up->sockets.push_back(s);
    }
    return s;
}

int close_socket(void* data, curl_socket_t s)
{
    auto* up = static_cast<upload*>(data);
    {
        std::lock_guard<std::mutex> lock(up->sockets_lock);
        up->sockets.erase(std::remove(up->sockets.begin(), up->sockets.end(), s), up->sockets.end());
    }
    return close(s);
}

bool connected(CURL* easy)
{
    curl_off_t connect_time = 0;
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connect_time);
    return connect_time > 0;
}

// The outcome of an ended transfer. A timeout or stall before the connection stood means the
// server could not be reached; after it, that the server stopped answering.
int16_t outcome(const upload& up, CURL* easy, CURLcode code)
{
    if (up.cut.load())
        return winftp_connection_lost;
    if (up.local_error)
        return winftp_local_unreadable;
    if (up.stalled || code == CURLE_OPERATION_TIMEDOUT)
        return connected(easy) ? winftp_server_stalled : winftp_unreachable;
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
    case CURLE_READ_ERROR:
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

// The transfer, on the upload's thread. The connection is never kept for another transfer,
// so it is closed, goodbye included, before the thread says it has ended.
void transfer(upload* up)
{
    CURL* easy = curl_easy_init();
    int16_t result = winftp_unreachable;
    if (easy) {
        curl_slist* rename = curl_slist_append(nullptr, ("RNFR " + up->rename_from).c_str());
        rename = curl_slist_append(rename, ("RNTO " + up->rename_to).c_str());
        curl_easy_setopt(easy, CURLOPT_URL, up->url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(easy, CURLOPT_USERNAME, up->user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, up->password.c_str());
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, read_local);
        curl_easy_setopt(easy, CURLOPT_READDATA, up);
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, up->size);
        curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, upload_buffer_bytes);
        curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
        curl_easy_setopt(easy, CURLOPT_POSTQUOTE, rename);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, up->stall_seconds);
        curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, up->stall_seconds);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, progress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, up);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, open_socket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, up);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, close_socket);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, up);
        // libcurl keeps its own copies of the texts it was given.
        std::fill(up->password.begin(), up->password.end(), '\0');
        up->moved = steady::now();
        const CURLcode code = curl_easy_perform(easy);
        result = outcome(*up, easy, code);
        curl_easy_cleanup(easy);
        curl_slist_free_all(rename);
    }
    close(up->fd);
    up->result = result;
    up->ended.store(true);
}

// Cuts the running upload: every socket of its connection is shut down, which ends any wait
// inside libcurl at once, and the thread is joined.
void cut_and_join(upload* up)
{
    up->cut.store(true);
    {
        std::lock_guard<std::mutex> lock(up->sockets_lock);
        for (curl_socket_t s : up->sockets)
            shutdown(s, SHUT_RDWR);
    }
    up->thread.join();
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

}  // namespace

int16_t WINFTP_Init()
{
    if (g_initialised)
        return 0;
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return -1;
    g_initialised = true;
    return 0;
}

int16_t WINFTP_UploadStart(const char* server, const char* user, const char* password, const char* folder,
                           const char* local_path)
{
    if (!server || !user || !password || !folder || !local_path)
        return winftp_name_refused;
    if (g_upload)
        return winftp_busy;
    const char* slash = std::strrchr(local_path, '/');
    const std::string name = slash ? slash + 1 : local_path;
    // A line break would end the FTP command the name or the login travels in.
    if (name.empty() || has_line_break(name.c_str()) || has_line_break(folder) || has_line_break(user) ||
        has_line_break(password))
        return winftp_name_refused;
    if (!valid_server(server))
        return winftp_unreachable;
    if (WINFTP_Init() != 0)
        return winftp_unreachable;
    curl_off_t size = 0;
    const int fd = open_local(local_path, &size);
    if (fd < 0)
        return winftp_local_unreadable;
    auto up = std::make_unique<upload>();
    up->url = upload_url(server, folder, name);
    up->user = user;
    up->password = password;
    up->rename_from = name + partial_suffix;
    up->rename_to = name;
    up->fd = fd;
    up->size = size;
    up->stall_seconds = g_stall_seconds;
    try {
        up->thread = std::thread(transfer, up.get());
    } catch (const std::system_error&) {
        close(fd);
        return winftp_failed;
    }
    g_upload = std::move(up);
    g_result = winftp_ok;
    return 0;
}

int16_t WINFTP_UploadIdle()
{
    if (!g_upload)
        return 1;
    if (!g_upload->ended.load())
        return 0;
    if (g_upload->thread.joinable()) {
        g_upload->thread.join();
        g_result = g_upload->result;
    }
    return 1;
}

void WINFTP_UploadFinish()
{
    if (!g_upload)
        return;
    if (g_upload->thread.joinable()) {
        const bool was_running = !g_upload->ended.load();
        if (was_running)
            cut_and_join(g_upload.get());
        else
            g_upload->thread.join();
        g_result = was_running ? int16_t(winftp_connection_lost) : g_upload->result;
    }
    g_upload.reset();
}

int16_t WINFTP_UploadResult()
{
    return g_result;
}

void support_ftp_set_stall_limit(int32_t seconds)
{
    g_stall_seconds = seconds < 1 ? 1 : seconds;
}
