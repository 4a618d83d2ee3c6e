/*
 * Each read or change takes a lock file, loads the whole store into a map and works on that map,
 * so nothing is cached between calls. The map is ordered by label and stored as one escaped line
 * per label. Changes run through update, which writes the map back only when the edit reports a
 * difference; a delete is a write of an empty password. The lock is a file of its own because each
 * write puts a new file in the store's place.
 */
#include "platform/support/support_passwords.h"

#include "platform/support/support.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// First line of the store; a file that does not start with it is not read.
constexpr const char* store_header = "Zentrel site passwords 1\n";
// A store larger than this is not ours: nothing of it is read.
constexpr off_t store_max_bytes = 16 * 1024 * 1024;

using store_map = std::map<std::string, std::string>;

// Tab, line ends, '%' and other control bytes are written %XX, so one line holds one label
// and its password whatever bytes they hold.
std::string escape(const std::string& text)
{
    // Going through unsigned char keeps bytes from 0x80 up out of the control range and the digit
    // index within 0 to 15. A tab (0x09) becomes "%09" and '%' (0x25) becomes "%25", while UTF-8
    // text passes unchanged.
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || c == '%') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Takes just the upper-case digits that escape writes; a lower-case one gives -1, which makes
// unescape refuse the text.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Undoes escape. On false, `out` may hold the part decoded so far, so the caller must drop it.
bool unescape(const std::string& text, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            *out += text[i];
            continue;
        }
        // Both digits must be there: "%41" has size 3 and gives 4 * 16 + 1 = 65, 'A', while "%4"
        // is refused.
        if (i + 2 >= text.size())
            return false;
        const int high = hex_value(text[i + 1]);
        const int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        *out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// Reads the whole store from `fd`; lines that do not read are passed over.
int16_t read_store(int fd, store_map* store)
{
    struct stat st = {};
    if (fstat(fd, &st) != 0)
        return -36;
    // Checked before the size is used to allocate the buffer.
    if (st.st_size > store_max_bytes)
        return -36;
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    // read may deliver less than asked, so it is repeated until the buffer is full, the file ends
    // or an error stops it; the resize then drops what was not filled.
    while (got < text.size()) {
        const ssize_t n = read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    text.resize(got);
    // An empty file counts as a store without passwords. Other content without the header is an
    // error, which stops update before it could replace that file.
    if (text.compare(0, std::strlen(store_header), store_header) != 0)
        return text.empty() ? 0 : -36;
    size_t pos = std::strlen(store_header);
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        // The search may run past this line or find nothing (npos, the largest value); both fail
        // `tab < end`, so a line without a tab is skipped. When a label occurs twice, the later
        // line wins.
        const size_t tab = text.find('\t', pos);
        std::string label, password;
        if (tab < end && unescape(text.substr(pos, tab - pos), &label) &&
            unescape(text.substr(tab + 1, end - tab - 1), &password))
            (*store)[label] = password;
        pos = end + 1;
    }
    return 0;
}

bool write_all(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes the store to a temporary file beside it (mode 0600 from its creation) that then
// replaces it.
int16_t write_store(const std::string& path, const store_map& store)
{
    std::string text = store_header;
    for (const auto& [label, password] : store)
        text += escape(label) + "\t" + escape(password) + "\n";
    // Beside the store, so that rename stays within one file system and swaps the files in one
    // step. mkostemp puts the real name into `temp`, which rename and unlink then use.
    std::string temp = path + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return -34;
    fchmod(fd, S_IRUSR | S_IWUSR);
    // The data must be on disk before the rename, or a system crash could leave the store's name
    // on an incomplete file. The close stands apart so that it also happens after a failed write.
    const bool written = write_all(fd, text) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return -34;
    }
    return 0;
}

// Holds the store's lock file for one read or change.
class store_lock {
public:
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile, which would otherwise go
    // on holding the lock.
    explicit store_lock(const std::string& path) : fd_(open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        if (fd_ >= 0)
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~store_lock()
    {
        // Closing the descriptor releases the lock; the lock file itself stays for the next user.
        if (fd_ >= 0)
            close(fd_);
    }
    // A copy would close the same descriptor twice.
    store_lock(const store_lock&) = delete;
    store_lock& operator=(const store_lock&) = delete;

private:
    int fd_;
};

int16_t load(const std::string& path, store_map* store)
{
    // A symbolic link in the store's place is not followed and ends as -36; a store that does not
    // exist yet reads as empty.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT ? 0 : -36;
    const int16_t error = read_store(fd, store);
    close(fd);
    return error;
}

// Reads the store, lets `change` edit it and writes it back when it changed.
template <class F>
int16_t update(F change)
{
    const std::string path = support_password_store_path();
    if (path.empty())
        return -35;
    // Taken before the load and held until the write has returned, so no other holder can change
    // the store in between.
    store_lock lock(path);
    store_map store;
    if (int16_t error = load(path, &store))
        return error;
    if (!change(store))
        return 0;
    return write_store(path, store);
}

}  // namespace

std::string support_password_store_path()
{
    const std::string folder = support_data_folder();
    return folder.empty() ? std::string() : folder + "/Site Passwords";
}

// The password is emptied before the store is looked at, so after an error it holds no earlier
// value.
int16_t support_password_read(const char* label, std::string* password)
{
    if (!label || !password)
        return -1;
    password->clear();
    const std::string path = support_password_store_path();
    if (path.empty())
        return -43;
    store_lock lock(path);
    store_map store;
    if (int16_t error = load(path, &store))
        return error;
    const auto found = store.find(label);
    if (found == store.end())
        return -43;
    *password = found->second;
    return 0;
}

int16_t support_password_write(const char* label, const std::string& password)
{
    if (!label || password.size() > support_password_max)
        return -1;
    // Removing an unknown label changes nothing and still gives 0. For a new label, store[label]
    // makes an empty entry, which cannot equal the non-empty password, so it counts as a change.
    return update([&](store_map& store) {
        if (password.empty())
            return store.erase(label) > 0;
        std::string& kept = store[label];
        if (kept == password)
            return false;
        kept = password;
        return true;
    });
}

int16_t support_password_delete(const char* label)
{
    return support_password_write(label, std::string());
}
