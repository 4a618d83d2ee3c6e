// Window messages between processes on the D-Bus session bus. Every top-level window owns a bus
// name made from its class and title and answers one generic method at an object path made
// the same way: (message, wParam, lParam, atom text) -> (result, atom text). An atom passed in
// wParam or lParam travels as its text and becomes an atom of the receiving process; an atom
// answered as the result comes back the same way. A call sent without expecting a reply is a
// posted message. Only private messages (WM_USER and up) are taken from other processes.
// Without a session bus no other window is found and nothing is registered.
#include "platform/win/w32_internal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

constexpr const char* bus_prefix = "org.zentrel.win";
constexpr const char* bus_interface = "org.zentrel.Window";
constexpr const char* bus_method = "WindowMessage";
constexpr const char* bus_root = "/win";
constexpr int call_timeout_ms = 10000;

// Letters and digits stay; every other byte becomes "_" and two hex digits, so any class or
// title gives a valid bus-name element and object-path element.
std::string encode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += static_cast<char>(c);
        } else {
            out += '_';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string decode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_' && i + 2 < text.size()) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string class_part(const std::string& class_name)
{
    return "C" + encode(class_name);
}

std::string name_for(const std::string& class_name, const std::string& title)
{
    return std::string(bus_prefix) + "." + class_part(class_name) + ".T" + encode(title);
}

std::string path_for(const std::string& class_name, const std::string& title)
{
    return std::string(bus_root) + "/" + class_part(class_name) + "/T" + encode(title);
}

bool is_atom_value(uint64_t value)
{
    return value >= 0xC000 && value <= 0xFFFF;
}

std::map<std::string, w32_hwnd>& local_by_path()
{
    static auto* map = new std::map<std::string, w32_hwnd>();
    return *map;
}

std::map<std::string, w32_hwnd>& remote_by_name()
{
    static auto* map = new std::map<std::string, w32_hwnd>();
    return *map;
}

// Appends one line per message received from another process when ZENTREL_WIN_TRACE names
// a file: a diagnostic of the hand-over between copies.
void trace_received(uint32_t message, uint64_t wparam, int64_t lparam, const std::string& atom_text, bool posted)
{
    const char* path = std::getenv("ZENTREL_WIN_TRACE");
    if (!path || !*path)
        return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s %u %llu %lld \"%s\"\n", posted ? "post" : "send", message,
                     static_cast<unsigned long long>(wparam), static_cast<long long>(lparam), atom_text.c_str());
        std::fclose(f);
    }
}

QDBusConnection bus()
{
    return QDBusConnection::sessionBus();
}

class window_object : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override
    {
        return QStringLiteral(
            "<interface name=\"org.zentrel.Window\"><method name=\"WindowMessage\">"
            "<arg name=\"message\" type=\"u\" direction=\"in\"/><arg name=\"wparam\" type=\"t\" direction=\"in\"/>"
            "<arg name=\"lparam\" type=\"x\" direction=\"in\"/><arg name=\"atom\" type=\"s\" direction=\"in\"/>"
            "<arg name=\"result\" type=\"x\" direction=\"out\"/><arg name=\"atom\" type=\"s\" direction=\"out\"/>"
            "</method></interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QLatin1String(bus_interface) || message.member() != QLatin1String(bus_method))
            return false;
        const QList<QVariant> args = message.arguments();
        if (args.size() != 4 || message.signature() != QLatin1String("utxs")) {
            if (message.isReplyRequired())
                connection.send(message.createErrorReply(QDBusError::InvalidArgs, "expected (utxs)"));
            return true;
        }
        auto it = local_by_path().find(message.path().toStdString());
        w32_hwnd target = it == local_by_path().end() ? nullptr : it->second;
        const uint32_t msg = args[0].toUInt();
        uint64_t wparam = args[1].toULongLong();
        int64_t lparam = args[2].toLongLong();
        const std::string atom_text = args[3].toString().toStdString();
        const bool posted = !message.isReplyRequired();
        // System messages carry pointers into the sender's memory; only the private range
        // (numbers and atoms) and the bridge's own calls come in from other processes.
        if (msg < WM_USER || (msg > 0xFFFF && msg != w32_bridge_show_window && msg != w32_bridge_set_foreground)) {
            if (!posted)
                connection.send(message.createErrorReply(QDBusError::AccessDenied, "not a private window message"));
            return true;
        }
        trace_received(msg, wparam, lparam, atom_text, posted);

        // The atom's text becomes an atom here, in whichever parameter held the sender's atom.
        if (!atom_text.empty() && is_atom_value(wparam))
            wparam = w32_global_add_atom(atom_text.c_str());
        else if (!atom_text.empty() && is_atom_value(static_cast<uint64_t>(lparam)))
            lparam = w32_global_add_atom(atom_text.c_str());
        int64_t result = 0;
        std::string atom_out;
        if (w32_valid(target)) {
            if (msg == w32_bridge_show_window) {
                w32_show_window(target, static_cast<int32_t>(wparam));
            } else if (msg == w32_bridge_set_foreground) {
                w32_set_foreground_window(target);
            } else if (posted) {
                w32_post_message(target, msg, wparam, lparam);
            } else {
                result = w32_send_from_qt(target, msg, wparam, lparam);
                if (is_atom_value(static_cast<uint64_t>(result))) {
                    char text[256];
                    if (w32_global_get_atom_name(static_cast<w32_atom>(result), text, sizeof text) > 0) {
                        atom_out = text;
                        w32_global_delete_atom(static_cast<w32_atom>(result));
                    }
                }
            }
        }
        if (!posted) {
            QDBusMessage reply = message.createReply(
                QList<QVariant>{QVariant::fromValue<qlonglong>(result), QString::fromStdString(atom_out)});
            connection.send(reply);
        }
        return true;
    }
};

window_object* the_object()
{
    static window_object* object = nullptr;
    if (!object) {
        object = new window_object();
        bus().registerVirtualObject(QLatin1String(bus_root), object, QDBusConnection::SubPath);
    }
    return object;
}

}  // namespace

void w32_bus_register(w32_hwnd hwnd)
{
    if (!bus().isConnected())
        return;
    the_object();
    const std::string name = name_for(hwnd->class_name, hwnd->title);
    const std::string path = path_for(hwnd->class_name, hwnd->title);
    QDBusConnectionInterface* iface = bus().interface();
    if (!iface)
        return;
    auto reply = iface->registerService(QString::fromStdString(name), QDBusConnectionInterface::DontQueueService,
                                        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return;  // another copy owns it: that copy stays the one others find
    hwnd->bus_name = name;
    hwnd->bus_path = path;
    local_by_path()[path] = hwnd;
}

void w32_bus_unregister(w32_hwnd hwnd)
{
    if (hwnd->bus_name.empty())
        return;
    local_by_path().erase(hwnd->bus_path);
    if (bus().isConnected() && bus().interface())
        bus().interface()->unregisterService(QString::fromStdString(hwnd->bus_name));
    hwnd->bus_name.clear();
    hwnd->bus_path.clear();
}

static w32_hwnd remote_handle(const std::string& class_name, const std::string& title)
{
    const std::string name = name_for(class_name, title);
    auto it = remote_by_name().find(name);
    if (it != remote_by_name().end())
        return it->second;
    auto h = new w32_window();
    h->kind = w32_kind::remote;
    h->class_name = class_name;
    h->title = title;
    h->bus_name = name;
    h->bus_path = path_for(class_name, title);
    remote_by_name()[name] = h;
    w32_adopt_remote(h);
    return h;
}

w32_hwnd w32_bus_find(const char* class_name, const char* title)
{
    if (!class_name || !bus().isConnected() || !bus().interface())
        return nullptr;
    QDBusConnectionInterface* iface = bus().interface();
    if (title) {
        const std::string name = name_for(class_name, title);
        auto reply = iface->isServiceRegistered(QString::fromStdString(name));
        if (!reply.isValid() || !reply.value())
            return nullptr;
        return remote_handle(class_name, title);
    }
    const std::string prefix = std::string(bus_prefix) + "." + class_part(class_name) + ".T";
    auto names = iface->registeredServiceNames();
    if (!names.isValid())
        return nullptr;
    for (const QString& n : names.value()) {
        const std::string s = n.toStdString();
        if (s.compare(0, prefix.size(), prefix) == 0)
            return remote_handle(class_name, decode(s.substr(prefix.size())));
    }
    return nullptr;
}

w32_lresult w32_bus_send(w32_hwnd remote, uint32_t message, w32_wparam wparam, w32_lparam lparam, bool post)
{
    if (!bus().isConnected())
        return 0;
    std::string atom_text;
    w32_atom sent_atom = 0;
    char text[256];
    if (is_atom_value(wparam) && w32_global_get_atom_name(static_cast<w32_atom>(wparam), text, sizeof text) > 0)
        sent_atom = static_cast<w32_atom>(wparam);
    else if (is_atom_value(static_cast<uint64_t>(lparam)) &&
             w32_global_get_atom_name(static_cast<w32_atom>(lparam), text, sizeof text) > 0)
        sent_atom = static_cast<w32_atom>(lparam);
    if (sent_atom)
        atom_text = text;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromStdString(remote->bus_name),
                                                      QString::fromStdString(remote->bus_path),
                                                      QLatin1String(bus_interface), QLatin1String(bus_method));
    call << QVariant::fromValue<uint>(message) << QVariant::fromValue<qulonglong>(wparam)
         << QVariant::fromValue<qlonglong>(lparam) << QString::fromStdString(atom_text);
    call.setAutoStartService(false);
    if (post) {
        // send() marks a method call as expecting no reply: the receiver queues it.
        bool sent = bus().send(call);
        if (sent && sent_atom)
            w32_global_delete_atom(sent_atom);
        return sent ? 1 : 0;
    }
    QDBusMessage reply = bus().call(call, QDBus::Block, call_timeout_ms);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return 0;
    // The receiver now owns the atom's text and has deleted its copy.
    if (sent_atom)
        w32_global_delete_atom(sent_atom);
    const int64_t result = reply.arguments()[0].toLongLong();
    const std::string atom_back = reply.arguments()[1].toString().toStdString();
    // Atoms are never empty, so an empty text means the result was a plain number.
    if (is_atom_value(static_cast<uint64_t>(result)) && !atom_back.empty())
        return w32_global_add_atom(atom_back.c_str());
    return static_cast<w32_lresult>(result);
}
