/*
 * Offers one object on the D-Bus session bus, passes its method calls to a dispatch function and
 * tells the program when it may quit. com_bus_start registers the object and the name;
 * handleMessage checks each call against the method table and splits its arguments into texts and
 * numbers. A client's first valid call takes a module lock, which client_left gives back. The last
 * unlock wakes the monitor thread, which posts the quit callback once a quiet time has passed
 * without locks or calls. The service file functions at the end need no running server.
 */
#include "platform/com/com_server.h"

#include "platform/win/win.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QMetaObject>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

QDBusConnection bus()
{
    return QDBusConnection::sessionBus();
}

// The shutdown monitor's shared state: the lock count, the activity flag and the event.
struct monitor_state {
    // Guards signalled and stopping. activity and locks are atomic, as calls change them without
    // it; quiet_ms and on_quit change only while no monitor thread runs.
    std::mutex mutex;
    std::condition_variable event;
    bool signalled = false;
    bool stopping = false;
    std::atomic<bool> activity{false};
    std::atomic<int32_t> locks{0};
    uint32_t quiet_ms = 5000;
    void (*on_quit)() = nullptr;
    std::thread thread;
};

monitor_state& monitor()
{
    // Never deleted, so a monitor thread still running at exit finds its state intact, and no
    // joinable std::thread is destroyed, which would end the program with std::terminate.
    static auto* state = new monitor_state();
    return *state;
}

void signal_event()
{
    monitor_state& m = monitor();
    {
        // Set under the mutex, so the waiter cannot miss it between testing the flag and going to
        // sleep.
        std::lock_guard<std::mutex> lock(m.mutex);
        m.signalled = true;
    }
    m.event.notify_all();
}

// Waits for the event (without limit when `quiet_ms` is 0): true when it came, false on the
// time-out or when the monitor stops.
bool wait_event(std::unique_lock<std::mutex>& lock, uint32_t quiet_ms)
{
    monitor_state& m = monitor();
    const auto ready = [&] { return m.signalled || m.stopping; };
    if (quiet_ms == 0)
        m.event.wait(lock, ready);
    else if (!m.event.wait_for(lock, std::chrono::milliseconds(quiet_ms), ready))
        return false;
    if (m.stopping)
        return false;
    // Taking the event resets it; several signals before this point count as one.
    m.signalled = false;
    return true;
}

void monitor_run()
{
    monitor_state& m = monitor();
    std::unique_lock<std::mutex> lock(m.mutex);
    for (;;) {
        if (!wait_event(lock, 0))
            return;
        bool again = true;
        while (again) {
            // Each event starts the quiet time again: with 5000 ms, events at 0 and 3000 let it
            // run out at 8000. A call in between raises no event but sets activity, which then
            // stops the quit below.
            m.activity = false;
            again = wait_event(lock, m.quiet_ms);
            if (m.stopping)
                return;
        }
        // With locks still held nothing is lost by going back to wait, as the last unlock raises a
        // new event.
        if (!m.activity && m.locks == 0 && m.on_quit) {
            void (*quit)() = m.on_quit;
            // Queued to the application's thread, because a callback that stopped the monitor from
            // this thread would join itself. The pointer is copied, since com_monitor_stop clears
            // on_quit and the call may run later.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [quit] { quit(); }, Qt::QueuedConnection);
        }
    }
}

struct server_state {
    std::string bus_name;
    std::string path;
    std::string interface_name;
    std::vector<com_method> methods;
    com_dispatch dispatch = nullptr;
    std::set<QString> clients;
    QDBusServiceWatcher* watcher = nullptr;
    QDBusVirtualObject* object = nullptr;
};

server_state& server()
{
    static auto* state = new server_state();
    return *state;
}

std::vector<std::string> split_names(const char* names)
{
    std::vector<std::string> out;
    std::string current;
    // A null list gives no names. "a,,b" keeps the empty one in the middle, while "a," gives only
    // a.
    for (const char* p = names ? names : ""; *p; ++p) {
        if (*p == ',') {
            out.push_back(current);
            current.clear();
        } else {
            current += *p;
        }
    }
    if (!current.empty())
        out.push_back(current);
    return out;
}

QString introspection()
{
    const server_state& s = server();
    std::string xml = "<interface name=\"" + s.interface_name + "\">";
    for (const com_method& m : s.methods) {
        xml += "<method name=\"" + std::string(m.name) + "\">";
        const std::vector<std::string> names = split_names(m.in_names);
        // Each letter of in_signature is taken as one argument, so it must hold single-letter
        // types only. An argument without a name is called arg.
        for (size_t i = 0; m.in_signature[i]; ++i)
            xml += "<arg name=\"" + (i < names.size() ? names[i] : "arg") + "\" type=\"" + m.in_signature[i] +
                   "\" direction=\"in\"/>";
        if (*m.out_signature)
            xml += "<arg name=\"result\" type=\"" + std::string(m.out_signature) + "\" direction=\"out\"/>";
        xml += "</method>";
    }
    xml += "</interface>";
    return QString::fromStdString(xml);
}

// A client that calls for the first time holds the server until it leaves the bus.
void note_client(const QString& sender)
{
    server_state& s = server();
    if (sender.isEmpty() || s.clients.count(sender))
        return;
    s.clients.insert(sender);
    com_module_lock();
    if (s.watcher)
        s.watcher->addWatchedService(sender);
}

void client_left(const QString& name)
{
    server_state& s = server();
    // Names that never called hold no lock; erase finds each client once, so unlocks match locks.
    if (!s.clients.erase(name))
        return;
    if (s.watcher)
        s.watcher->removeWatchedService(name);
    com_module_unlock();
}

QString error_name(int32_t result)
{
    return result == com_e_invalidarg ? QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs")
                                      : QStringLiteral("org.zentrel.Automation.Failed");
}

// "AddFile(s path)": a method as a caller writes its call.
std::string method_text(const com_method& method)
{
    std::string text = std::string(method.name) + "(";
    const std::vector<std::string> names = split_names(method.in_names);
    for (size_t i = 0; method.in_signature[i]; ++i)
        text += (i ? ", " : "") + std::string(1, method.in_signature[i]) + " " + (i < names.size() ? names[i] : "arg");
    return text + ")";
}

std::string unknown_method_text(const std::string& member)
{
    const server_state& s = server();
    std::string text = s.interface_name + " has no method \"" + member + "\"; its methods are ";
    for (size_t i = 0; i < s.methods.size(); ++i)
        text += (i ? ", " : "") + method_text(s.methods[i]);
    return text;
}

class automation_object : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return introspection(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        server_state& s = server();
        if (message.path().toStdString() != s.path)
            return false;
        if (!message.interface().isEmpty() && message.interface().toStdString() != s.interface_name)
            return false;
        const std::string member = message.member().toStdString();
        // The row in the method table is the number dispatch receives, so the order of the table
        // is part of its contract. Of two rows with one name the later wins.
        int32_t slot = -1;
        for (size_t i = 0; i < s.methods.size(); ++i)
            if (member == s.methods[i].name)
                slot = static_cast<int32_t>(i);
        if (slot < 0) {
            // A call without an interface may be meant for the bus's standard ones.
            if (message.interface().isEmpty())
                return false;
            if (message.isReplyRequired())
                connection.send(message.createErrorReply(QDBusError::UnknownMethod,
                                                         QString::fromStdString(unknown_method_text(member))));
            return true;
        }
        const com_method& method = s.methods[static_cast<size_t>(slot)];
        // An exact match also makes the index below valid, with one letter for each argument.
        if (message.signature() != QLatin1String(method.in_signature)) {
            if (message.isReplyRequired())
                connection.send(message.createErrorReply(
                    QDBusError::InvalidArgs,
                    QString::fromStdString(method_text(method) + " was given (" +
                                           message.signature().toStdString() + ")")));
            return true;
        }
        // Only calls that passed the checks make a client, and the lock is held before dispatch
        // runs.
        note_client(message.service());
        monitor().activity = true;
        std::vector<std::string> texts;
        std::vector<int32_t> numbers;
        const QList<QVariant> args = message.arguments();
        for (qsizetype i = 0; i < args.size(); ++i) {
            // Order is kept within each kind: a signature of sis puts arguments 0 and 2 in texts
            // and 1 in numbers.
            if (method.in_signature[i] == 's')
                texts.push_back(args[i].toString().toStdString());
            else
                numbers.push_back(args[i].toInt());
        }
        int32_t out = 0;
        std::string why;
        const int32_t result = s.dispatch ? s.dispatch(slot, texts, numbers, &out, &why) : com_e_fail;
        if (!message.isReplyRequired())
            return true;
        if (result != 0) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08X", static_cast<uint32_t>(result));
            const std::string text = why.empty() ? std::string(code) : why + " (" + code + ")";
            connection.send(message.createErrorReply(error_name(result), QString::fromStdString(text)));
        } else if (*method.out_signature) {
            // The result always goes out as a 32-bit integer, so out_signature must be empty or i.
            connection.send(message.createReply(QList<QVariant>{QVariant::fromValue<int>(out)}));
        } else {
            connection.send(message.createReply());
        }
        return true;
    }
};

std::string services_folder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/')
        return std::string(data) + "/dbus-1/services";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share/dbus-1/services";
}

// One argument of an Exec line, quoted for the bus's shell-like reading of it.
std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

}  // namespace

int16_t com_bus_start(const char* bus_name, const char* object_path, const char* interface_name,
                      const com_method* methods, int32_t count, com_dispatch dispatch)
{
    w32_init();
    if (!bus().isConnected() || !bus().interface())
        return com_no_bus;
    server_state& s = server();
    s.bus_name = bus_name;
    s.path = object_path;
    s.interface_name = interface_name;
    s.methods.assign(methods, methods + count);
    s.dispatch = dispatch;
    if (!s.object)
        s.object = new automation_object();
    // The state above is filled in and the object registered before the name is claimed, so a
    // client that finds the name also finds the object.
    if (!bus().registerVirtualObject(QString::fromStdString(s.path), s.object))
        return com_no_bus;
    auto reply = bus().interface()->registerService(QString::fromStdString(s.bus_name),
                                                    QDBusConnectionInterface::DontQueueService,
                                                    QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus().unregisterObject(QString::fromStdString(s.path));
        // A valid reply without ownership means the name has another owner; an invalid one is a
        // failed bus call.
        return reply.isValid() ? com_name_taken : com_no_bus;
    }
    // Made once and kept over a stop and a new start, so client_left is connected only once.
    if (!s.watcher) {
        s.watcher = new QDBusServiceWatcher();
        s.watcher->setConnection(bus());
        s.watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        QObject::connect(s.watcher, &QDBusServiceWatcher::serviceUnregistered, client_left);
    }
    return com_started;
}

void com_bus_stop()
{
    // The monitor goes first; still running, it could take the cleared lock count below for a
    // reason to quit.
    com_monitor_stop();
    server_state& s = server();
    if (s.bus_name.empty())
        return;
    if (bus().isConnected()) {
        bus().unregisterObject(QString::fromStdString(s.path));
        if (bus().interface())
            bus().interface()->unregisterService(QString::fromStdString(s.bus_name));
    }
    for (const QString& client : s.clients)
        if (s.watcher)
            s.watcher->removeWatchedService(client);
    s.clients.clear();
    s.bus_name.clear();
    s.dispatch = nullptr;
    monitor().locks = 0;
}

bool com_bus_serving()
{
    return !server().bus_name.empty();
}

bool com_monitor_start(void (*on_quit)(), uint32_t quiet_ms)
{
    monitor_state& m = monitor();
    // Already running: the callback and time given now are ignored.
    if (m.thread.joinable())
        return true;
    m.on_quit = on_quit;
    // With 0 the quiet wait has no time limit, so on_quit is never called.
    m.quiet_ms = quiet_ms;
    m.stopping = false;
    m.signalled = false;
    try {
        m.thread = std::thread(monitor_run);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void com_monitor_stop()
{
    monitor_state& m = monitor();
    if (!m.thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        m.stopping = true;
    }
    m.event.notify_all();
    // Waits for the thread to end, so this must not be called on the monitor thread itself. Only
    // after that is on_quit free to change.
    m.thread.join();
    m.on_quit = nullptr;
}

void com_monitor_poke()
{
    // Starts the quiet time without any lock having been given back, so a server that no client
    // ever calls can quit too.
    signal_event();
}

int32_t com_module_lock()
{
    return ++monitor().locks;
}

int32_t com_module_unlock()
{
    const int32_t count = --monitor().locks;
    if (count == 0) {
        // If the quiet time runs out before the event is raised, the flag holds back the quit, and
        // the event then starts a new quiet time.
        monitor().activity = true;
        signal_event();
    }
    return count;
}

std::string com_service_file_path(const char* bus_name)
{
    return services_folder() + "/" + bus_name + ".service";
}

int32_t com_service_file_write(const char* bus_name, const char* program, const char* args)
{
    std::error_code ec;
    std::filesystem::create_directories(services_folder(), ec);
    if (ec)
        return ec.value();
    const std::string path = com_service_file_path(bus_name);
    // Written beside the target and renamed over it, so a reader finds either the old file or the
    // whole new one.
    const std::string work = path + ".new";
    // program is quoted here; args goes in as it is, so the caller has to quote its parts.
    const std::string text = std::string("[D-BUS Service]\nName=") + bus_name + "\nExec=" + quoted(program) +
                             (args && *args ? std::string(" ") + args : std::string()) + "\n";
    FILE* f = std::fopen(work.c_str(), "w");
    if (!f)
        return errno;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(work.c_str(), path.c_str()) != 0) {
        // Read before std::remove can change errno; EIO stands in for 0, so a failure never
        // returns success.
        const int32_t error = errno ? errno : EIO;
        std::remove(work.c_str());
        return error;
    }
    return 0;
}

int32_t com_service_file_remove(const char* bus_name)
{
    const std::string path = com_service_file_path(bus_name);
    // A file that is already gone counts as removed.
    if (std::remove(path.c_str()) != 0 && errno != ENOENT)
        return errno;
    return 0;
}
