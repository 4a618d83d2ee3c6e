// The Qt views of window records: a main window for top-level windows, plain widgets for child
// windows, QMdiArea for the MDI client, sub-windows for MDI children and a painted status strip.
// Qt's events become window messages: input and painting are queued, size and move are sent.
#include "platform/win/w32_internal.h"
#include "platform/win/w32_windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

uint16_t virtual_key(const QKeyEvent* e)
{
    const int key = e->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<uint16_t>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<uint16_t>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<uint16_t>(VK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

// Queues WM_KEYDOWN for the window; the character a translation makes rides in bits 32 to 47
// of lParam, where the layer's own translation finds it.
void queue_key(w32_hwnd hwnd, QKeyEvent* e)
{
    uint16_t vk = virtual_key(e);
    uint32_t ch = 0;
    const QString text = e->text();
    if (!text.isEmpty() && text.at(0).unicode() > 0 && text.at(0).unicode() < 0x7F)
        ch = text.at(0).unicode();
    else if (vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_TAB || vk == VK_BACK)
        ch = vk;
    if (!vk && !ch)
        return;
    const bool alt = e->modifiers() & Qt::AltModifier;
    const uint64_t repeat = e->isAutoRepeat() ? (1ull << 30) : 0;
    w32_msg m{};
    m.hwnd = hwnd;
    m.message = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
    m.wparam = vk;
    m.lparam = static_cast<w32_lparam>((static_cast<uint64_t>(ch) << 32) | repeat | 1);
    m.time = w32_tick_ms();
    m.key_state = 0;
    if (e->modifiers() & Qt::ShiftModifier)
        m.key_state |= FSHIFT;
    if (e->modifiers() & Qt::ControlModifier)
        m.key_state |= FCONTROL;
    if (alt)
        m.key_state |= FALT;
    w32_queue_push(m);
}

uint32_t size_kind(QWidget* top)
{
    if (top->isMinimized())
        return SIZE_MINIMIZED;
    if (top->isMaximized())
        return SIZE_MAXIMIZED;
    return SIZE_RESTORED;
}

w32_lparam make_long(int32_t low, int32_t high)
{
    return static_cast<w32_lparam>((static_cast<uint32_t>(high & 0xFFFF) << 16) | static_cast<uint32_t>(low & 0xFFFF));
}

void queue_paint(w32_hwnd hwnd)
{
    if (!w32_valid(hwnd) || hwnd->paint_pending)
        return;
    hwnd->paint_pending = true;
    w32_msg m{hwnd, WM_PAINT, 0, 0, w32_tick_ms(), {0, 0}, 0};
    w32_queue_push(m);
}

// The client area of a top-level window: children are placed in it by position.
class client_view : public QWidget {
public:
    // The client area holds the keyboard focus the menu bar hands back when its keyboard
    // mode ends: without it the bar kept the focus and swallowed the keys that followed.
    explicit client_view(w32_hwnd hwnd) : hwnd_(hwnd) { setFocusPolicy(Qt::StrongFocus); }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        if (w32_valid(hwnd_) && hwnd_->widget)
            w32_send_from_qt(hwnd_, WM_SIZE, size_kind(hwnd_->widget), make_long(width(), height()));
    }
    void keyPressEvent(QKeyEvent* e) override { queue_key(hwnd_, e); }
    // A top-level window of the program's own drawing (the splash, the About window) shows
    // its image.
    void paintEvent(QPaintEvent*) override { w32_paint_image(hwnd_, this); }

private:
    w32_hwnd hwnd_;
};

class top_level_view : public QMainWindow {
public:
    explicit top_level_view(w32_hwnd hwnd) : hwnd_(hwnd) {}

protected:
    void closeEvent(QCloseEvent* e) override
    {
        // The close box asks the window procedure, which decides whether the window goes.
        e->ignore();
        if (w32_valid(hwnd_))
            w32_post_message(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    void moveEvent(QMoveEvent*) override
    {
        if (!w32_valid(hwnd_) || !hwnd_->client)
            return;
        QPoint origin = hwnd_->client->mapToGlobal(QPoint(0, 0));
        w32_send_from_qt(hwnd_, WM_MOVE, 0, make_long(origin.x(), origin.y()));
    }
    void changeEvent(QEvent* e) override
    {
        QMainWindow::changeEvent(e);
        if (e->type() == QEvent::WindowStateChange && w32_valid(hwnd_) && hwnd_->client)
            w32_send_from_qt(hwnd_, WM_SIZE, size_kind(this),
                             make_long(hwnd_->client->width(), hwnd_->client->height()));
    }
    void keyPressEvent(QKeyEvent* e) override { queue_key(hwnd_, e); }

private:
    w32_hwnd hwnd_;
};

class child_view : public QWidget {
public:
    explicit child_view(w32_hwnd hwnd) : hwnd_(hwnd) { setFocusPolicy(Qt::StrongFocus); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const w32_class_rec* cls = w32_find_class(hwnd_->class_name);
        if (cls && cls->has_background) {
            QPainter p(this);
            p.fillRect(rect(), QColor::fromRgb(cls->background_rgb));
        }
        if (!w32_paint_image(hwnd_, this))
            queue_paint(hwnd_);
        // While the program's image covers the whole view, the view paints every pixel itself:
        // a control's repaint above it then need not paint the window frame under the view
        // first. A new size or image decides again (resizeEvent, w32_set_window_image_parts).
        const QImage& image = hwnd_->port_image;
        setAttribute(Qt::WA_OpaquePaintEvent,
                     !image.isNull() && image.width() >= width() && image.height() >= height());
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        uint32_t message = 0;
        if (e->button() == Qt::RightButton)
            message = WM_RBUTTONDOWN;
        else if (e->button() == Qt::LeftButton)
            message = WM_LBUTTONDOWN;
        if (!message || !w32_valid(hwnd_))
            return;
        const QPoint at = e->position().toPoint();
        const QPoint screen = e->globalPosition().toPoint();
        w32_msg m{hwnd_, message, 0, make_long(at.x(), at.y()), w32_tick_ms(), {screen.x(), screen.y()},
                  w32_key_flags_now()};
        w32_queue_push(m);
    }
    // A new size is drawn again whole, as for a class that redraws on every size change.
    void resizeEvent(QResizeEvent*) override
    {
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        if (!w32_valid(hwnd_))
            return;
        hwnd_->invalid = true;
        w32_send_from_qt(hwnd_, WM_SIZE, SIZE_RESTORED, make_long(width(), height()));
    }
    void keyPressEvent(QKeyEvent* e) override { queue_key(hwnd_, e); }
    void focusInEvent(QFocusEvent*) override
    {
        if (w32_valid(hwnd_))
            w32_send_from_qt(hwnd_, WM_SETFOCUS, 0, 0);
    }

private:
    w32_hwnd hwnd_;
};

class sub_window_view : public QMdiSubWindow {
public:
    explicit sub_window_view(w32_hwnd hwnd) : hwnd_(hwnd) {}

protected:
    void closeEvent(QCloseEvent* e) override
    {
        e->ignore();
        if (w32_valid(hwnd_))
            w32_post_message(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
    }

private:
    w32_hwnd hwnd_;
};

// The status strip: a light panel with each part's text, in the layer's small font.
class status_view : public QWidget {
public:
    // It fills its whole rectangle, so Qt need not paint what lies under it first: the strip
    // is repainted at each status the program shows.
    explicit status_view(w32_hwnd hwnd) : hwnd_(hwnd), font_("DejaVu Sans")
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        font_.setPixelSize(13);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(217, 217, 217));
        p.setPen(QColor(160, 160, 160));
        p.drawLine(0, 0, width(), 0);
        if (!w32_valid(hwnd_))
            return;
        p.setFont(font_);
        p.setPen(Qt::black);
        const int parts = std::max<int>(1, static_cast<int>(hwnd_->parts.size()));
        const int part_width = width() / parts;
        for (int i = 0; i < static_cast<int>(hwnd_->parts.size()); ++i) {
            QRect box(i * part_width + 8, 0, part_width - 12, height());
            p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, QString::fromUtf8(hwnd_->parts[static_cast<size_t>(i)].c_str()));
        }
    }

private:
    w32_hwnd hwnd_;
    QFont font_;
};

QWidget* parent_area(w32_hwnd parent)
{
    if (!w32_valid(parent))
        return nullptr;
    return parent->kind == w32_kind::top_level ? parent->client.data() : parent->widget.data();
}

void tag(QWidget* widget, w32_hwnd hwnd)
{
    if (auto* held = dynamic_cast<w32_view_handle*>(widget))
        held->hwnd = hwnd;
    else
        widget->setProperty("w32_hwnd", QVariant::fromValue(reinterpret_cast<quintptr>(hwnd)));
}

// Activation of the whole program reaches every top-level window as WM_ACTIVATEAPP.
class app_state_watch : public QObject {
public:
    app_state_watch()
    {
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState s) {
            const bool active = s == Qt::ApplicationActive;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                w32_hwnd h = w32_from_widget(w);
                if (h && h->kind == w32_kind::top_level && h->widget == w)
                    w32_send_from_qt(h, WM_ACTIVATEAPP, active ? 1 : 0, 0);
            }
        });
    }
};

}  // namespace

void w32_make_view(w32_hwnd hwnd, int32_t x, int32_t y, int32_t width, int32_t height)
{
    static app_state_watch* watch = new app_state_watch();
    (void)watch;
    const bool use_default = x == CW_USEDEFAULT || width == CW_USEDEFAULT;
    switch (hwnd->kind) {
    case w32_kind::top_level: {
        auto top = new top_level_view(hwnd);
        auto client = new client_view(hwnd);
        top->setCentralWidget(client);
        client->setFocus();
        top->setWindowTitle(QString::fromUtf8(hwnd->title.c_str()));
        tag(top, hwnd);
        tag(client, hwnd);
        hwnd->widget = top;
        hwnd->client = client;
        if (use_default) {
            QRect avail = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                           : QRect(0, 0, 1024, 768);
            top->resize(avail.width() * 3 / 4, avail.height() * 3 / 4);
            top->move(avail.x() + avail.width() / 8, avail.y() + avail.height() / 8);
        } else {
            top->setGeometry(x, y, width, height);
        }
        break;
    }
    case w32_kind::mdi_client: {
        auto area = new QMdiArea(parent_area(hwnd->parent));
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        area->setBackground(QColor(128, 128, 128));
        w32_mdi_watch(hwnd, area);
        tag(area, hwnd);
        hwnd->widget = area;
        area->setGeometry(x, y, std::max(0, width), std::max(0, height));
        break;
    }
    case w32_kind::mdi_child: {
        QMdiArea* area = w32_mdi_area(hwnd->parent);
        auto view = new child_view(hwnd);
        tag(view, hwnd);
        auto sub = new sub_window_view(hwnd);
        sub->setWidget(view);
        sub->setWindowTitle(QString::fromUtf8(hwnd->title.c_str()));
        sub->setAttribute(Qt::WA_DeleteOnClose, false);
        if (area)
            area->addSubWindow(sub);
        hwnd->widget = view;
        hwnd->sub = sub;
        if (!use_default)
            sub->setGeometry(x, y, width, height);
        else if (width != CW_USEDEFAULT && height != CW_USEDEFAULT)
            sub->resize(width, height);  // the client picks the place, the size is the window's
        break;
    }
    case w32_kind::status_bar: {
        auto view = new status_view(hwnd);
        view->setParent(parent_area(hwnd->parent));
        tag(view, hwnd);
        hwnd->widget = view;
        break;
    }
    case w32_kind::plain: {
        if (QWidget* control = w32_make_control_view(hwnd, parent_area(hwnd->parent))) {
            tag(control, hwnd);
            hwnd->widget = control;
            if (!use_default)
                control->setGeometry(x, y, width, height);
            break;
        }
        auto view = new child_view(hwnd);
        view->setParent(parent_area(hwnd->parent));
        tag(view, hwnd);
        hwnd->widget = view;
        if (!use_default)
            view->setGeometry(x, y, width, height);
        break;
    }
    case w32_kind::remote:
        break;
    }
}

QMdiArea* w32_mdi_area(w32_hwnd client)
{
    if (!w32_valid(client) || client->kind != w32_kind::mdi_client)
        return nullptr;
    return qobject_cast<QMdiArea*>(client->widget.data());
}

void w32_status_update(w32_hwnd status)
{
    if (w32_valid(status) && status->widget)
        status->widget->update();
}

// The status bar's procedure: part texts by message, as the common control takes them.
static w32_lresult status_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    if (message == SB_SETTEXT)
        return w32_status_set_text(hwnd, static_cast<int32_t>(wparam & 0xFF), reinterpret_cast<const char*>(lparam));
    if (message == SB_GETTEXT)
        return w32_status_get_text(hwnd, static_cast<int32_t>(wparam & 0xFF), reinterpret_cast<char*>(lparam), 256);
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

w32_hwnd w32_create_status_window(uint32_t style, const char* text, w32_hwnd parent, int32_t id)
{
    w32_init();
    if (!w32_valid(parent) || parent->kind == w32_kind::remote)
        return nullptr;
    if (!w32_find_class("msctls_statusbar32")) {
        w32_wndclass wc{};
        wc.proc = status_proc;
        wc.class_name = "msctls_statusbar32";
        w32_register_class(&wc);
    }
    w32_hwnd hwnd = w32_create_window(0, "msctls_statusbar32", text, style, 0, 0, 0, 0, parent, id,
                                      w32_get_module_handle(), nullptr);
    if (!hwnd)
        return nullptr;
    hwnd->parts = {text ? text : ""};
    // Along the bottom edge of the parent's client area until the parent places it.
    QWidget* area = parent_area(parent);
    hwnd->widget->setGeometry(0, std::max(0, (area ? area->height() : 0) - 30), area ? area->width() : 0, 30);
    return hwnd;
}

bool w32_status_set_text(w32_hwnd status, int32_t part, const char* text)
{
    if (!w32_valid(status) || status->kind != w32_kind::status_bar || part < 0 || part > 255)
        return false;
    if (static_cast<size_t>(part) >= status->parts.size())
        status->parts.resize(static_cast<size_t>(part) + 1);
    status->parts[static_cast<size_t>(part)] = text ? text : "";
    w32_status_update(status);
    return true;
}

int32_t w32_status_get_text(w32_hwnd status, int32_t part, char* out, int32_t size)
{
    if (!w32_valid(status) || status->kind != w32_kind::status_bar || part < 0 ||
        static_cast<size_t>(part) >= status->parts.size()) {
        if (out && size > 0)
            out[0] = '\0';
        return 0;
    }
    const std::string& t = status->parts[static_cast<size_t>(part)];
    int32_t n = out && size > 0 ? static_cast<int32_t>(std::min<size_t>(t.size(), static_cast<size_t>(size - 1))) : 0;
    if (out && size > 0) {
        std::memcpy(out, t.data(), static_cast<size_t>(n));
        out[n] = '\0';
    }
    return static_cast<int32_t>(t.size());
}

// ---- geometry and visibility

static QWidget* outer(w32_hwnd hwnd)
{
    if (!w32_valid(hwnd))
        return nullptr;
    if (hwnd->sub)
        return hwnd->sub;
    return hwnd->widget;
}

bool w32_show_window(w32_hwnd hwnd, int32_t command)
{
    if (w32_is_remote_window(hwnd)) {
        w32_lresult ignored = 0;
        return w32_bus_call(hwnd, w32_bridge_show_window, static_cast<w32_wparam>(command), 0,
                            w32_call_timeout_ms, &ignored) == w32_bus_status::answered;
    }
    QWidget* w = outer(hwnd);
    if (!w)
        return false;
    const bool was_visible = w->isVisible();
    switch (command) {
    case SW_HIDE: w->hide(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: w->showMinimized(); break;
    case SW_SHOWMAXIMIZED: w->showMaximized(); break;
    case SW_SHOWNORMAL:
    case SW_RESTORE: w->showNormal(); break;
    default: w->show(); break;
    }
    return was_visible;
}

namespace {

// A parked window's place and keyboard policy while it is out of sight, by its widget; the
// entry goes with the widget. Empty in every window that parks nothing, so that the checks
// below cost the other windows nothing.
struct parked_window {
    QPoint place;
    Qt::FocusPolicy policy = Qt::NoFocus;
    QMetaObject::Connection gone;
};

std::unordered_map<const QWidget*, parked_window>& parked_windows()
{
    static std::unordered_map<const QWidget*, parked_window> parked;
    return parked;
}

parked_window* parked_state(const QWidget* w)
{
    auto& parked = parked_windows();
    if (parked.empty())
        return nullptr;
    const auto it = parked.find(w);
    return it == parked.end() ? nullptr : &it->second;
}

}  // namespace

void w32_park_window(w32_hwnd hwnd, bool parked)
{
    QWidget* w = outer(hwnd);
    if (!w || w->isWindow())
        return;
    if (!parked) {
        if (parked_window* p = parked_state(w)) {
            const QPoint place = p->place;
            w->setFocusPolicy(p->policy);
            QObject::disconnect(p->gone);
            parked_windows().erase(w);
            w->move(place);
        }
        w->show();
        return;
    }
    if (parked_state(w))
        return;
    // Hiding moves the keyboard on; out of sight the focus would stay on an unseen control.
    if (!w->isVisible() || w->hasFocus() || w->isAncestorOf(QApplication::focusWidget())) {
        w->hide();
        return;
    }
    // Nor may the keyboard come back to it when the window is brought to the front again (the
    // control the window's keyboard was last on, while another application has it): the
    // window forgets it, as it forgets a hidden one.
    if (QWidget* last = w->window()->focusWidget(); last && (last == w || w->isAncestorOf(last)))
        last->clearFocus();
    parked_window& p = parked_windows()[w];
    p.place = w->pos();
    p.policy = w->focusPolicy();
    p.gone = QObject::connect(w, &QObject::destroyed, [w] { parked_windows().erase(w); });
    w->setFocusPolicy(Qt::NoFocus);
    w->move(-w->width() - 10000, -w->height() - 10000);
}

bool w32_is_window_visible(w32_hwnd hwnd)
{
    QWidget* w = outer(hwnd);
    return w && w->isVisible() && !parked_state(w);
}

bool w32_is_iconic(w32_hwnd hwnd)
{
    QWidget* w = outer(hwnd);
    return w && w->isMinimized();
}

bool w32_is_zoomed(w32_hwnd hwnd)
{
    QWidget* w = outer(hwnd);
    return w && w->isMaximized();
}

bool w32_update_window(w32_hwnd hwnd)
{
    QWidget* w = outer(hwnd);
    if (!w)
        return false;
    w->repaint();
    return true;
}

bool w32_paint_hidden(w32_hwnd hwnd)
{
    QWidget* w = outer(hwnd);
    if (!w || w->isVisible())
        return false;
    (void)w->grab();
    return true;
}

bool w32_invalidate(w32_hwnd hwnd)
{
    QWidget* w = outer(hwnd);
    if (!w)
        return false;
    hwnd->invalid = true;
    w->update();
    return true;
}

bool w32_move_window(w32_hwnd hwnd, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint)
{
    QWidget* w = outer(hwnd);
    if (!w)
        return false;
    if (parked_window* p = parked_state(w)) {
        p->place = QPoint(x, y);
        w->resize(std::max(0, width), std::max(0, height));
        return true;
    }
    w->setGeometry(x, y, std::max(0, width), std::max(0, height));
    if (repaint) {
        hwnd->invalid = true;
        w->update();
    }
    return true;
}

bool w32_get_client_rect(w32_hwnd hwnd, w32_rect* out)
{
    if (!out || !w32_valid(hwnd))
        return false;
    QWidget* w = hwnd->kind == w32_kind::top_level ? hwnd->client.data() : hwnd->widget.data();
    if (!w)
        return false;
    *out = w32_rect{0, 0, w->width(), w->height()};
    return true;
}

bool w32_get_window_pos(w32_hwnd hwnd, int32_t* x, int32_t* y)
{
    QWidget* w = outer(hwnd);
    if (!w || !x || !y)
        return false;
    QPoint p = w->isWindow() ? w->frameGeometry().topLeft() : w->mapToGlobal(QPoint(0, 0));
    *x = p.x();
    *y = p.y();
    return true;
}

bool w32_client_to_screen(w32_hwnd hwnd, w32_point* point)
{
    if (!point || !w32_valid(hwnd))
        return false;
    QWidget* w = hwnd->kind == w32_kind::top_level ? hwnd->client.data() : hwnd->widget.data();
    if (!w)
        return false;
    QPoint p = w->mapToGlobal(QPoint(point->x, point->y));
    *point = w32_point{p.x(), p.y()};
    return true;
}

bool w32_screen_to_client(w32_hwnd hwnd, w32_point* point)
{
    if (!point || !w32_valid(hwnd))
        return false;
    QWidget* w = hwnd->kind == w32_kind::top_level ? hwnd->client.data() : hwnd->widget.data();
    if (!w)
        return false;
    QPoint p = w->mapFromGlobal(QPoint(point->x, point->y));
    *point = w32_point{p.x(), p.y()};
    return true;
}

bool w32_set_window_text(w32_hwnd hwnd, const char* text)
{
    if (!w32_valid(hwnd) || hwnd->kind == w32_kind::remote)
        return false;
    const bool top = hwnd->kind == w32_kind::top_level;
    if (top)
        w32_bus_unregister(hwnd);
    hwnd->title = text ? text : "";
    if (hwnd->sub)
        hwnd->sub->setWindowTitle(QString::fromUtf8(hwnd->title.c_str()));
    else if (hwnd->widget)
        hwnd->widget->setWindowTitle(QString::fromUtf8(hwnd->title.c_str()));
    if (top)
        w32_bus_register(hwnd);
    return true;
}

bool w32_set_foreground_window(w32_hwnd hwnd)
{
    if (w32_is_remote_window(hwnd)) {
        w32_lresult ignored = 0;
        return w32_bus_call(hwnd, w32_bridge_set_foreground, 0, 0, w32_call_timeout_ms, &ignored) ==
               w32_bus_status::answered;
    }
    QWidget* w = outer(hwnd);
    if (!w)
        return false;
    w->raise();
    // A splash screen takes no input and is raised only. Activated, it left the toolkit's
    // keyboard focus behind when it closed before the window manager had acted on it (on a
    // loaded machine, about one start in four): the window manager and the X server had given
    // the frame the focus, yet the frame's menu bar and accelerators got no key until a click.
    if (w->windowType() != Qt::SplashScreen)
        w->activateWindow();
    return true;
}

w32_hwnd w32_get_focus()
{
    w32_init();
    return w32_from_widget(QApplication::focusWidget());
}

w32_hwnd w32_set_focus(w32_hwnd hwnd)
{
    w32_hwnd previous = w32_get_focus();
    if (w32_valid(hwnd) && hwnd->widget)
        hwnd->widget->setFocus();
    return previous;
}

void w32_screen_size(int32_t* width, int32_t* height)
{
    w32_init();
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect g = screen ? screen->geometry() : QRect(0, 0, 0, 0);
    if (width)
        *width = g.width();
    if (height)
        *height = g.height();
}

void w32_cursor_pos(int32_t* x, int32_t* y)
{
    w32_init();
    const QPoint p = QCursor::pos();
    if (x)
        *x = p.x();
    if (y)
        *y = p.y();
}

bool w32_left_button_down()
{
    w32_init();
    // Input events only reach the windows' handlers, which queue the program's messages; they
    // are dispatched by the program's own loop, not here.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // With no window of the program focused any more (another application took the pointer
    // and the keyboard) the release may never be delivered: the button counts as released.
    if (!QGuiApplication::focusWindow())
        return false;
    return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
}

void w32_set_cursor_pos(int32_t x, int32_t y)
{
    w32_init();
    QCursor::setPos(x, y);
}

int32_t w32_screen_depth()
{
    w32_init();
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->depth() : 0;
}

bool w32_grab_window_png(w32_hwnd hwnd, const char* path)
{
    QWidget* w = outer(hwnd);
    if (!w || !path)
        return false;
    QCoreApplication::processEvents();
    return w->grab().save(QString::fromUtf8(path), "PNG");
}
