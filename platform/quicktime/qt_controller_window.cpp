/*
 * Shows a 32-bit port in a fixed-size Qt widget and turns mouse and key presses into qt_event
 * records for a handler. Painting reads the port's pixels afresh, so new drawing appears only
 * after a repaint, which delivering an event or invalidating the window requests. The window keeps
 * the port and ref without owning them, so the port has to outlive it. Simulated clicks and keys
 * go through Qt's event dispatch and so reach the handler by the same code as real input.
 */
#include "platform/quicktime/qt_controller_window.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <memory>

// Named rather than anonymous: the window record below, visible to every file, holds one.
namespace qt_controller_window_detail {

// The port's pixels as an image that shares them (pad, red, green, blue is Qt's RGB32 read
// big-endian; on this little-endian machine the bytes are turned round into a copy).
QImage port_image(qt_gworld port)
{
    const qt_rect b = qt_gworld_bounds(port);
    const int w = qt_rect_width(b), h = qt_rect_height(b);
    QImage image(w, h, QImage::Format_RGB32);
    const uint8_t* base = qt_gworld_base(port);
    const int32_t row_bytes = qt_gworld_row_bytes(port);
    for (int y = 0; y < h; ++y) {
        // Rows are stepped by row_bytes, which need not equal w * 4; the 64-bit product keeps the
        // offset of a late row from overflowing.
        const uint8_t* from = base + int64_t(y) * row_bytes;
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x, from += 4)
            to[x] = qRgb(from[1], from[2], from[3]);
    }
    return image;
}

// Return and keypad Enter give the same character. 0 marks a key the controller does not take,
// which keyPressEvent hands back to Qt.
uint8_t key_char(int key)
{
    switch (key) {
    case Qt::Key_Left: return qt_char_left_arrow;
    case Qt::Key_Right: return qt_char_right_arrow;
    case Qt::Key_Space: return qt_char_space;
    case Qt::Key_Return:
    case Qt::Key_Enter: return qt_char_return;
    default: return 0;
    }
}

class port_widget : public QWidget {
public:
    port_widget(qt_gworld port, qt_controller_window_handler handler, void* ref)
        : port(port), handler(handler), ref(ref)
    {
        const qt_rect b = qt_gworld_bounds(port);
        setFixedSize(qt_rect_width(b), qt_rect_height(b));
        // A plain QWidget takes no keyboard focus, so without this real key presses would not
        // arrive.
        setFocusPolicy(Qt::StrongFocus);
    }

    // The repaint is requested after the handler returns, so it picks up whatever the handler
    // drew; with a null handler only the repaint happens. The widget is still used after the call,
    // so a handler must not dispose of its window.
    void deliver(const qt_event& event)
    {
        if (handler)
            handler(event, ref);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, port_image(port));
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        qt_event event;
        event.what = qt_event_mouse_down;
        const qt_rect b = qt_gworld_bounds(port);
        // Widget positions start at 0,0 but the port's bounds may not, so the origin is added,
        // vertical first: with top 10 and left 20, a press at x 5, y 7 gives {17, 25}.
        event.where = {int16_t(e->position().y() + b.top), int16_t(e->position().x() + b.left)};
        event.modifiers = (e->modifiers() & Qt::AltModifier) ? qt_modifier_option : 0;
        deliver(event);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        const uint8_t c = key_char(e->key());
        if (c == 0) {
            // The base class ignores the key, which lets Qt offer it to a parent.
            QWidget::keyPressEvent(e);
            return;
        }
        qt_event event;
        event.what = e->isAutoRepeat() ? qt_event_auto_key : qt_event_key_down;
        event.message = c;
        deliver(event);
    }

private:
    qt_gworld port;
    qt_controller_window_handler handler;
    void* ref;
};

}  // namespace qt_controller_window_detail

struct qt_controller_window_rec {
    std::unique_ptr<qt_controller_window_detail::port_widget> widget;
};

qt_controller_window qt_new_controller_window(qt_gworld port, qt_controller_window_handler handler, void* ref,
                                              const char* title)
{
    // Qt cannot create a widget before the application object exists, and port_image reads four
    // bytes per pixel, hence the depth test.
    if (!QApplication::instance() || !port || qt_gworld_depth(port) != 32)
        return nullptr;
    auto* window = new qt_controller_window_rec;
    window->widget = std::make_unique<qt_controller_window_detail::port_widget>(port, handler, ref);
    window->widget->setWindowTitle(QString::fromUtf8(title ? title : ""));
    return window;
}

void qt_dispose_controller_window(qt_controller_window window)
{
    delete window;
}

void qt_controller_window_show(qt_controller_window window)
{
    if (window)
        window->widget->show();
}

void qt_controller_window_invalidate(qt_controller_window window)
{
    if (window)
        window->widget->update();
}

bool qt_controller_window_grab(qt_controller_window window, qt_gworld* out)
{
    if (!window || !out)
        return false;
    // Grabbing renders through paintEvent, so it works on a window that was never shown and
    // reflects the port as it is now.
    const QImage image = window->widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qt_rect bounds{0, 0, int16_t(image.height()), int16_t(image.width())};
    if (qt_new_gworld(out, 32, &bounds, nullptr, 0) != 0)
        return false;
    uint8_t* base = qt_gworld_base(*out);
    const int32_t row_bytes = qt_gworld_row_bytes(*out);
    for (int y = 0; y < image.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uint8_t* to = base + int64_t(y) * row_bytes;
        for (int x = 0; x < image.width(); ++x, to += 4) {
            to[0] = 0xFF;
            to[1] = uint8_t(qRed(from[x]));
            to[2] = uint8_t(qGreen(from[x]));
            to[3] = uint8_t(qBlue(from[x]));
        }
    }
    return true;
}

// h and v are widget coordinates; mousePressEvent adds the port's origin. sendEvent is
// synchronous, so the handler has run by the time this returns.
void qt_controller_window_send_click(qt_controller_window window, int16_t h, int16_t v, bool option)
{
    if (!window)
        return;
    const QPointF at(h, v);
    QMouseEvent press(QEvent::MouseButtonPress, at, window->widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      option ? Qt::AltModifier : Qt::NoModifier);
    QApplication::sendEvent(window->widget.get(), &press);
}

// Reverses key_char; a character outside its four is dropped without an event. The press is not an
// auto-repeat, so the handler sees a key down.
void qt_controller_window_send_key(qt_controller_window window, uint8_t key)
{
    if (!window)
        return;
    int code = 0;
    switch (key) {
    case qt_char_left_arrow: code = Qt::Key_Left; break;
    case qt_char_right_arrow: code = Qt::Key_Right; break;
    case qt_char_space: code = Qt::Key_Space; break;
    case qt_char_return: code = Qt::Key_Return; break;
    default: return;
    }
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
    QApplication::sendEvent(window->widget.get(), &press);
}
