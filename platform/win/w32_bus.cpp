// Window messages between processes on the D-Bus session bus. Every top-level window owns a bus
// name made from its class and title and answers one generic method at an object path made
// the same way: (message, wParam, lParam, atom bytes) -> (result, atom bytes). An atom passed
// in wParam or lParam travels as its text (atoms in both: the two texts joined by a NUL), as bytes of any length exactly as they are, and
// becomes an atom of the receiving process; an atom answered as the result comes back the same
// way. A call sent without expecting a reply is a posted message. Only private messages
// (WM_USER and up) are taken from other processes. A name can be claimed before its window
// exists; calls to it meanwhile are answered with the "not ready" error. Without a session bus
// no other window is found and nothing is registered.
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
constexpr const char* not_ready_error = "org.zentrel.Window.NotReady";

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

// Names this process has claimed whose window does not exist yet: name -> object path.
std::map<std::string, std::string>& claimed_names()
{
    static auto* map = new std::map<std::string, std::string>();
    return *map;
}

bool path_is_claimed(const std::string& path)
{
    for (const auto& [name, claimed_path] : claimed_names())
        if (claimed_path == path)
            return true;
    return false;
}

// True for a name this process holds, by a window or by a claim.
bool owned_here(const std::string& name)
{
    if (claimed_names().count(name))
        return true;
    for (const auto& [path, hwnd] : local_by_path())
        if (hwnd->bus_name == name)
            return true;
    return false;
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
        std::fprintf(f, "%s %u %llu %lld \"", posted ? "post" : "send", message,
                     static_cast<unsigned long long>(wparam), static_cast<long long>(lparam));
        std::fwrite(atom_text.data(), 1, atom_text.size(), f);
        std::fputs("\"\n", f);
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
            "<arg name=\"lparam\" type=\"x\" direction=\"in\"/><arg name=\"atom\" type=\"ay\" direction=\"in\"/>"
            "<arg name=\"result\" type=\"x\" direction=\"out\"/><arg name=\"atom\" type=\"ay\" direction=\"out\"/>"
            "</method></interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QLatin1String(bus_interface) || message.member() != QLatin1String(bus_method))
            return false;
        const QList<QVariant> args = message.arguments();
        const bool posted = !message.isReplyRequired();
        if (args.size() != 4 || message.signature() != QLatin1String("utxay")) {
            if (!posted)
                connection.send(message.createErrorReply(QDBusError::InvalidArgs, "expected (utxay)"));
            return true;
        }
        const std::string path = message.path().toStdString();
        auto it = local_by_path().find(path);
        w32_hwnd target = it == local_by_path().end() ? nullptr : it->second;
        if (!w32_valid(target)) {
            // A claimed name whose window is still being made: the caller tries again.
            if (!posted)
                connection.send(path_is_claimed(path)
                                    ? message.createErrorReply(QLatin1String(not_ready_error), "starting")
                                    : message.createErrorReply(QDBusError::UnknownObject, "no such window"));
            return true;
        }
        const uint32_t msg = args[0].toUInt();
        uint64_t wparam = args[1].toULongLong();
        int64_t lparam = args[2].toLongLong();
        const QByteArray atom_bytes = args[3].toByteArray();
        const std::string atom_text(atom_bytes.constData(), static_cast<size_t>(atom_bytes.size()));
        // System messages carry pointers into the sender's memory; only the private range
        // (numbers and atoms) and the bridge's own calls come in from other processes.
        if (msg < WM_USER || (msg > 0xFFFF && msg != w32_bridge_show_window && msg != w32_bridge_set_foreground)) {
            if (!posted)
                connection.send(message.createErrorReply(QDBusError::AccessDenied, "not a private window message"));
            return true;
        }
        trace_received(msg, wparam, lparam, atom_text, posted);

        // The atom's text becomes an atom here, in whichever parameter held the sender's atom;
        // two texts (an atom in each parameter) travel joined by a NUL.
        const size_t cut = atom_text.find('\0');
        if (cut != std::string::npos && is_atom_value(wparam) && is_atom_value(static_cast<uint64_t>(lparam))) {
            wparam = w32_global_add_atom(atom_text.substr(0, cut).c_str());
            lparam = w32_global_add_atom(atom_text.substr(cut + 1).c_str());
        } else if (!atom_text.empty() && is_atom_value(wparam)) {
            wparam = w32_global_add_atom(atom_text.c_str());
        } else if (!atom_text.empty() && is_atom_value(static_cast<uint64_t>(lparam))) {
            lparam = w32_global_add_atom(atom_text.c_str());
        }
        int64_t result = 0;
        std::string atom_out;
        if (msg == w32_bridge_show_window) {
            w32_show_window(target, static_cast<int32_t>(wparam));
        } else if (msg == w32_bridge_set_foreground) {
            w32_set_foreground_window(target);
        } else if (posted) {
            w32_post_message(target, msg, wparam, lparam);
        } else {
            result = w32_send_from_qt(target, msg, wparam, lparam);
            if (is_atom_value(static_cast<uint64_t>(result))) {
                atom_out = w32_global_atom_text(static_cast<w32_atom>(result));
                if (!atom_out.empty())
                    w32_global_delete_atom(static_cast<w32_atom>(result));
            }
        }
        if (!posted) {
            const QByteArray bytes(atom_out.data(), static_cast<qsizetype>(atom_out.size()));
            connection.send(message.createReply(QList<QVariant>{QVariant::fromValue<qlonglong>(result), bytes}));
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

w32_claim w32_claim_window_name(const char* class_name, const char* title)
{
    w32_init();
    if (!class_name || !title || !bus().isConnected() || !bus().interface())
        return w32_claim::no_bus;
    const std::string name = name_for(class_name, title);
    if (owned_here(name))
        return w32_claim::owned;
    the_object();
    // Asking for the name without queueing is one atomic step at the bus: of several callers
    // exactly one becomes its owner.
    auto reply = bus().interface()->registerService(QString::fromStdString(name),
                                                    QDBusConnectionInterface::DontQueueService,
                                                    QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid())
        return w32_claim::no_bus;
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return w32_claim::taken;
    claimed_names()[name] = path_for(class_name, title);
    return w32_claim::owned;
}

void w32_bus_register(w32_hwnd hwnd)
{
    if (!bus().isConnected())
        return;
    the_object();
    const std::string name = name_for(hwnd->class_name, hwnd->title);
    const std::string path = path_for(hwnd->class_name, hwnd->title);
    if (claimed_names().erase(name)) {
        hwnd->bus_name = name;
        hwnd->bus_path = path;
        local_by_path()[path] = hwnd;
        return;
    }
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
        if (owned_here(name))
            return nullptr;  // this process's own name is no other window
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
        if (s.compare(0, prefix.size(), prefix) == 0 && !owned_here(s))
            return remote_handle(class_name, decode(s.substr(prefix.size())));
    }
    return nullptr;
}

namespace {

// The atoms given in wParam and lParam of an outgoing message, with their text: one atom's
// text, or both joined by a NUL (an atom's text never holds one). None are 0.
struct outgoing_atoms {
    w32_atom atoms[2] = {0, 0};
    void release() const
    {
        for (w32_atom atom : atoms)
            if (atom)
                w32_global_delete_atom(atom);
    }
};

outgoing_atoms outgoing_atom(w32_wparam wparam, w32_lparam lparam, std::string* text)
{
    outgoing_atoms out;
    text->clear();
    int n = 0;
    for (uint64_t value : {static_cast<uint64_t>(wparam), static_cast<uint64_t>(lparam)}) {
        if (!is_atom_value(value))
            continue;
        const std::string part = w32_global_atom_text(static_cast<w32_atom>(value));
        if (part.empty())
            continue;
        if (n == 1)
            *text += '\0';
        *text += part;
        out.atoms[n++] = static_cast<w32_atom>(value);
    }
    return out;
}

QDBusMessage window_call(w32_hwnd remote, uint32_t message, w32_wparam wparam, w32_lparam lparam,
                         const std::string& atom_text)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromStdString(remote->bus_name),
                                                      QString::fromStdString(remote->bus_path),
                                                      QLatin1String(bus_interface), QLatin1String(bus_method));
    call << QVariant::fromValue<uint>(message) << QVariant::fromValue<qulonglong>(wparam)
         << QVariant::fromValue<qlonglong>(lparam)
         << QByteArray(atom_text.data(), static_cast<qsizetype>(atom_text.size()));
    call.setAutoStartService(false);
    return call;
}

}  // namespace

bool w32_bus_post(w32_hwnd remote, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    if (!bus().isConnected())
        return false;
    std::string atom_text;
    const outgoing_atoms sent_atoms = outgoing_atom(wparam, lparam, &atom_text);
    // send() marks a method call as expecting no reply: the receiver queues it.
    const bool sent = bus().send(window_call(remote, message, wparam, lparam, atom_text));
    if (sent)
        sent_atoms.release();
    return sent;
}

w32_bus_status w32_bus_call(w32_hwnd remote, uint32_t message, w32_wparam wparam, w32_lparam lparam,
                            uint32_t timeout_ms, w32_lresult* result)
{
    *result = 0;
    if (!bus().isConnected())
        return w32_bus_status::failed;
    std::string atom_text;
    const outgoing_atoms sent_atoms = outgoing_atom(wparam, lparam, &atom_text);
    const QDBusMessage reply = bus().call(window_call(remote, message, wparam, lparam, atom_text), QDBus::Block,
                                          static_cast<int>(timeout_ms));
    if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == QLatin1String(not_ready_error))
        return w32_bus_status::not_ready;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("xay"))
        return w32_bus_status::failed;
    // The receiver now owns the atoms' texts.
    sent_atoms.release();
    const int64_t value = reply.arguments()[0].toLongLong();
    const QByteArray back = reply.arguments()[1].toByteArray();
    // Atoms are never empty, so an empty text means the result was a plain number.
    if (is_atom_value(static_cast<uint64_t>(value)) && !back.isEmpty())
        *result = w32_global_add_atom(std::string(back.constData(), static_cast<size_t>(back.size())).c_str());
    else
        *result = static_cast<w32_lresult>(value);
    return w32_bus_status::answered;
}
