// Window placement, screens, size limits, window images and the MDI client's activation
// messages.
#include "platform/win/w32_internal.h"
#include "platform/win/w32_windows.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

QWidget* outer_widget(w32_hwnd hwnd)
{
    if (!w32_valid(hwnd) || hwnd->kind == w32_kind::remote)
        return nullptr;
    return hwnd->sub ? static_cast<QWidget*>(hwnd->sub.data()) : hwnd->widget.data();
}

w32_rect to_rect(const QRect& r)
{
    return w32_rect{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

QRect to_qrect(const w32_rect& r)
{
    return QRect(r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
}

}  // namespace

bool w32_get_window_placement(w32_hwnd hwnd, w32_placement* out)
{
    QWidget* w = outer_widget(hwnd);
    if (!w || !out)
        return false;
    out->show = w->isMinimized() ? SW_SHOWMINIMIZED : w->isMaximized() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    // A window that was never shown has no normal geometry of its own yet: its geometry is it.
    QRect normal = w->normalGeometry();
    if (!normal.isValid() || normal.isEmpty())
        normal = w->geometry();
    out->normal = to_rect(normal);
    out->edges = w32_rect{};
    if (w->isWindow() && w->isVisible()) {
        const QRect outer = w->frameGeometry();
        const QRect inner = w->geometry();
        out->edges = w32_rect{std::max(0, inner.left() - outer.left()), std::max(0, inner.top() - outer.top()),
                              std::max(0, outer.right() - inner.right()), std::max(0, outer.bottom() - inner.bottom())};
    }
    return true;
}

bool w32_set_window_placement(w32_hwnd hwnd, const w32_placement* placement)
{
    QWidget* w = outer_widget(hwnd);
    if (!w || !placement)
        return false;
    if (w->isMaximized() || w->isMinimized())
        w->showNormal();
    w->setGeometry(to_qrect(placement->normal));
    if (w->isVisible()) {
        if (placement->show == SW_SHOWMAXIMIZED)
            w->showMaximized();
        else if (placement->show == SW_SHOWMINIMIZED)
            w->showMinimized();
    }
    return true;
}

int32_t w32_screen_count()
{
    w32_init();
    return static_cast<int32_t>(QGuiApplication::screens().size());
}

bool w32_screen_work_area(int32_t index, w32_rect* out)
{
    w32_init();
    QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    // The primary screen comes first whatever order the desktop lists them in.
    if (primary && screens.removeOne(primary))
        screens.prepend(primary);
    if (!out || index < 0 || index >= screens.size())
        return false;
    *out = to_rect(screens[index]->availableGeometry());
    return true;
}

bool w32_set_child_buttons(w32_hwnd hwnd, bool can_close)
{
    if (!w32_valid(hwnd) || !hwnd->sub)
        return false;
    Qt::WindowFlags flags = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    if (can_close)
        flags |= Qt::WindowCloseButtonHint;
    hwnd->sub->setWindowFlags(flags);
    return true;
}

bool w32_set_size_limits(w32_hwnd hwnd, int32_t min_width, int32_t min_height, int32_t max_width,
                         int32_t max_height)
{
    QWidget* w = outer_widget(hwnd);
    if (!w)
        return false;
    w->setMinimumSize(std::max(0, min_width), std::max(0, min_height));
    w->setMaximumSize(max_width > 0 ? max_width : QWIDGETSIZE_MAX, max_height > 0 ? max_height : QWIDGETSIZE_MAX);
    return true;
}

namespace {

// Converts `count` port pixels (pad, red, green, blue in memory order: a big-endian ARGB word)
// into opaque image words, two at a time: the pair read as one little-endian 64-bit word,
// byte-swapped and turned by 32 bits, is the two pixels' words in their image order.
void port_pixels_to_image(QRgb* out, const uint8_t* in, int32_t count)
{
    int32_t x = 0;
    for (; x + 2 <= count; x += 2, in += 8) {
        uint64_t pair;
        std::memcpy(&pair, in, 8);
        pair = qFromLittleEndian(pair);
        pair = __builtin_bswap64(pair);
        pair = (pair << 32 | pair >> 32) | 0xFF000000FF000000ull;
        const uint32_t words[2] = {uint32_t(pair), uint32_t(pair >> 32)};
        std::memcpy(out + x, words, 8);
    }
    if (x < count)
        out[x] = qRgb(in[1], in[2], in[3]);
}

// Copies the rows of `part` into the kept image; answers the part of it that changed. A row
// is converted aside first and compared whole, and only the span from its first to its last
// changed pixel is copied.
QRect take_image_part(QImage& image, const uint8_t* pixels, int32_t row_bytes, const QRect& part, bool compare)
{
    static thread_local std::vector<QRgb> converted;
    const int32_t width = part.width();
    QRect changed;
    if (width <= 0)
        return changed;
    if (compare && converted.size() < size_t(width))
        converted.resize(size_t(width));
    for (int32_t y = part.top(); y <= part.bottom(); ++y) {
        const uint8_t* in = pixels + static_cast<ptrdiff_t>(y) * row_bytes + static_cast<ptrdiff_t>(part.left()) * 4;
        QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(y)) + part.left();
        if (!compare) {
            port_pixels_to_image(out, in, width);
            changed |= QRect(part.left(), y, width, 1);
            continue;
        }
        QRgb* row = converted.data();
        port_pixels_to_image(row, in, width);
        if (std::memcmp(row, out, size_t(width) * sizeof(QRgb)) == 0)
            continue;
        int32_t first = 0;
        while (row[first] == out[first])
            ++first;
        int32_t last = width - 1;
        while (row[last] == out[last])
            --last;
        std::memcpy(out + first, row + first, size_t(last - first + 1) * sizeof(QRgb));
        changed |= QRect(part.left() + first, y, last - first + 1, 1);
    }
    return changed;
}

}  // namespace

bool w32_set_window_image(w32_hwnd hwnd, const uint8_t* pixels, int32_t row_bytes, int32_t width, int32_t height)
{
    const w32_rect whole{0, 0, width, height};
    return w32_set_window_image_parts(hwnd, pixels, row_bytes, width, height, &whole, 1);
}

bool w32_set_window_image_parts(w32_hwnd hwnd, const uint8_t* pixels, int32_t row_bytes, int32_t width,
                                int32_t height, const w32_rect* parts, int32_t part_count)
{
    if (!w32_valid(hwnd) || hwnd->kind == w32_kind::remote)
        return false;
    QWidget* view = hwnd->client ? hwnd->client.data() : hwnd->widget.data();
    if (!pixels || width <= 0 || height <= 0 || row_bytes < width * 4) {
        hwnd->port_image = QImage();
        if (view) {
            view->setAttribute(Qt::WA_OpaquePaintEvent, false);  // nothing of the view is drawn now
            view->update();
        }
        return true;
    }
    // The image is kept from one flush to the next, and only the part that changed is shown
    // again: a window flushes several times a paint, mostly with a few rectangles drawn anew,
    // and a repaint of the whole view repaints every control above it too.
    const bool same_size = hwnd->port_image.width() == width && hwnd->port_image.height() == height;
    const QRect bounds(0, 0, width, height);
    QRect changed;
    if (!same_size) {
        // An image of another size may no longer cover the view: its paint decides again.
        if (view)
            view->setAttribute(Qt::WA_OpaquePaintEvent, false);
        hwnd->port_image = QImage(width, height, QImage::Format_RGB32);
        changed = take_image_part(hwnd->port_image, pixels, row_bytes, bounds, false);
    } else {
        for (int32_t i = 0; parts && i < part_count; ++i) {
            const QRect part =
                QRect(QPoint(parts[i].left, parts[i].top), QPoint(parts[i].right - 1, parts[i].bottom - 1)) & bounds;
            if (!part.isEmpty())
                changed |= take_image_part(hwnd->port_image, pixels, row_bytes, part, true);
        }
    }
    if (view && !changed.isEmpty())
        view->update(changed);
    return true;
}

bool w32_set_window_look(w32_hwnd hwnd, w32_look look, bool topmost)
{
    if (!w32_valid(hwnd) || hwnd->kind != w32_kind::top_level || !hwnd->widget)
        return false;
    Qt::WindowFlags flags = look == w32_look::splash
                                ? Qt::WindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint)
                                : Qt::WindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                  Qt::WindowCloseButtonHint);
    if (topmost)
        flags |= Qt::WindowStaysOnTopHint;
    hwnd->widget->setWindowFlags(flags);
    return true;
}

bool w32_set_window_owner(w32_hwnd hwnd, w32_hwnd owner)
{
    if (!w32_valid(hwnd) || hwnd->kind != w32_kind::top_level || !hwnd->widget || !w32_valid(owner) ||
        !owner->widget)
        return false;
    // The native windows are made now, so that the desktop learns the owner before the window
    // is mapped (WM_TRANSIENT_FOR on X11).
    hwnd->widget->winId();
    owner->widget->window()->winId();
    QWindow* own = hwnd->widget->windowHandle();
    QWindow* above = owner->widget->window()->windowHandle();
    if (!own || !above)
        return false;
    own->setTransientParent(above);
    return true;
}

bool w32_modal_taken(const w32_modal_request& request, int32_t* answer)
{
    int32_t ignored = 0;
    int32_t* out = answer ? answer : &ignored;
    if (w32_answer_modal(request, out))
        return true;
    if (!w32_modal_unattended())
        return false;
    std::fprintf(stderr, "zentrel: %s \"%s\" closed at once: nobody can answer it\n", request.kind,
                 request.caption ? request.caption : "");
    *out = IDOK;
    return true;
}

int32_t w32_window_pixel(w32_hwnd hwnd, int32_t x, int32_t y)
{
    if (!w32_valid(hwnd) || !hwnd->widget)
        return -1;
    const QImage shown = hwnd->widget->grab().toImage();
    if (x < 0 || y < 0 || x >= shown.width() || y >= shown.height())
        return -1;
    return static_cast<int32_t>(shown.pixel(x, y) & 0xFFFFFF);
}

bool w32_paint_image(w32_hwnd hwnd, QWidget* view)
{
    if (!w32_valid(hwnd) || hwnd->port_image.isNull())
        return false;
    QPainter p(view);
    p.drawImage(0, 0, hwnd->port_image);
    return !hwnd->invalid;
}

// Windows tells both sides of an activation change; the child's procedure gets one message
// each, as from DefMDIChildProc.
void w32_mdi_watch(w32_hwnd client, QMdiArea* area)
{
    auto previous = std::make_shared<QPointer<QMdiSubWindow>>();
    QObject::connect(area, &QMdiArea::subWindowActivated, area, [client, previous](QMdiSubWindow* now) {
        w32_hwnd losing = previous->isNull() ? nullptr : w32_from_widget((*previous)->widget());
        w32_hwnd gaining = now ? w32_from_widget(now->widget()) : nullptr;
        *previous = now;
        if (losing == gaining || !w32_valid(client))
            return;
        const auto wparam = reinterpret_cast<w32_wparam>(losing);
        const auto lparam = reinterpret_cast<w32_lparam>(gaining);
        if (w32_valid(losing) && !losing->destroyed)
            w32_send_from_qt(losing, WM_MDIACTIVATE, wparam, lparam);
        if (w32_valid(gaining) && !gaining->destroyed)
            w32_send_from_qt(gaining, WM_MDIACTIVATE, wparam, lparam);
    });
}
