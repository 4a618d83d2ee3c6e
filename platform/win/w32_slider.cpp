// The program's slider: a track band, ticks with labels for the scale styles, a thumb with the
// value on it; the mouse drags it or steps it toward a click on the band, the keys step it.
#include "platform/win/w32_controls_internal.h"
#include "platform/win/w32_internal.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Draws a slider and turns mouse and keyboard input into values. The geometry functions map
// between values and x positions from a slider_geometry alone, and the widget uses them for both
// painting and hit testing, so the two agree. Input changes the value through set_value; drag
// moves also call the track callback shared by the sliders, while a mouse release or a handled key
// sends WM_COMMAND to the parent. Callers configure and read the widget through
// w32_slider_message, and until a range is set it is empty, 0 to 0.
w32_slider_track_fn g_track = nullptr;

bool scale_style(int32_t style)
{
    return style == 1 || style == 5;
}

// Widened to 64 bits because the distance between two 32-bit limits may not fit in 32 bits.
int64_t range_of(const slider_geometry& g)
{
    return static_cast<int64_t>(g.maximum) - g.minimum;
}

// The pixels between the two end positions of the thumb's centre. This can be zero or negative
// when the widget is narrower than its margins.
int32_t usable(const slider_geometry& g)
{
    return g.width - 2 * slider_margin(g.style);
}

}  // namespace

void w32_set_slider_track(w32_slider_track_fn track)
{
    g_track = track;
}

// The scale styles keep 16 pixels free at each end, so a 30-pixel thumb centred on the minimum
// starts at x 1 and is not cut off.
int32_t slider_margin(int32_t style)
{
    return scale_style(style) ? 16 : 0;
}

int32_t slider_thumb_width(int32_t style)
{
    return scale_style(style) ? 30 : style == 2 ? 67 : 43;
}

int32_t slider_thumb_height(int32_t style)
{
    return scale_style(style) ? 15 : 19;
}

// An empty range has no scale: every value stands at the left end, every x reads the minimum.
int32_t slider_x_of(const slider_geometry& g, int32_t value)
{
    // With style 1, width 232 and range 0 to 100, the usable span is 200 pixels, so value 25 lands
    // at 16 + 0.25 * 200 = 66. Values outside the range are pinned to the nearer end.
    const int64_t range = range_of(g);
    double f = range == 0 ? 0.0 : static_cast<double>(static_cast<int64_t>(value) - g.minimum) / static_cast<double>(range);
    f = std::clamp(f, 0.0, 1.0);
    return slider_margin(g.style) + static_cast<int32_t>(f * usable(g));
}

// The inverse of slider_x_of, rounding down to a whole value. With width 232, style 1 and range 0
// to 100, x 66 and x 67 both read 25, and 100 is reached only from x 216 on. A widget too narrow
// for its margins reads the minimum.
int32_t slider_value_at(const slider_geometry& g, int32_t x)
{
    const int32_t span = usable(g);
    double f = span <= 0 ? 0.0 : static_cast<double>(x - slider_margin(g.style)) / span;
    f = std::clamp(f, 0.0, 1.0);
    return static_cast<int32_t>(g.minimum + static_cast<int64_t>(static_cast<double>(range_of(g)) * f));
}

// The product is formed in 64 bits before the division, which truncates: one unit in a range of
// 1000 over 200 pixels gives 0.
int32_t slider_pixels(const slider_geometry& g, int32_t units)
{
    const int64_t range = range_of(g);
    return range == 0 ? 0 : static_cast<int32_t>(static_cast<int64_t>(usable(g)) * units / range);
}

// Tries steps from fine to coarse and takes one whose marks lie more than spacing pixels apart,
// with 50 as the last resort. Over 200 usable pixels and range 0 to 100, a spacing of 5 gives step
// 5 (10 pixels), and a spacing of 20 gives step 25 (50 pixels), as 10 units make exactly 20 pixels
// and that is not enough.
int32_t slider_tick_step(const slider_geometry& g, int32_t spacing)
{
    if (slider_pixels(g, 1) > spacing)
        return 1;
    if (slider_pixels(g, 5) > spacing)
        return 5;
    if (slider_pixels(g, 10) > spacing && (g.width > 160 || (range_of(g) & 2)))
        return 10;
    if (slider_pixels(g, 25) > spacing)
        return 25;
    return 50;
}

namespace {

class slider_view : public QWidget {
public:
    explicit slider_view(QWidget* parent) : QWidget(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        repeat_.setInterval(100);
        connect(&repeat_, &QTimer::timeout, this, [this] { step_toward_target(); });
    }

    int32_t value = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    // A number the slider only hands back, to the track callback and in WM_COMMAND, so that the
    // receiver can tell which slider spoke.
    int32_t owner = 0;
    int32_t style = 1;
    bool has_background = false;
    QColor background{217, 217, 217};
    QColor label_color{0, 0, 0};

    slider_geometry geometry() const { return {width(), minimum, maximum, style}; }
    // Stores the value without clamping it or telling the parent; callers that need a limit apply
    // it first. A value outside the range is kept and only its drawing is pinned.
    void set_value(int32_t v)
    {
        value = v;
        update();
        QAccessibleValueChangeEvent event(this, value);
        QAccessible::updateAccessibility(&event);
    }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override
    {
        setFocus();
        dragging_ = true;
        const int x = static_cast<int>(e->position().x());
        const int y = static_cast<int>(e->position().y());
        // Must match band_top in paintEvent, or the clickable band drifts from the painted one.
        const int band_top = scale_style(style) ? 4 : 8;
        const int thumb_left = slider_x_of(geometry(), value) - slider_thumb_width(style) / 2;
        const bool on_thumb = x >= thumb_left && x <= thumb_left + slider_thumb_width(style);
        // A press on the band beside the thumb steps toward the pointer, one unit per 100 ms tick,
        // starting after the first interval. A press anywhere else, the thumb included, moves the
        // value to the pointer at once.
        if (y >= band_top && y <= band_top + 4 && !on_thumb) {
            target_ = slider_value_at(geometry(), x);
            repeating_ = true;
            repeat_.start();
        } else {
            set_value(slider_value_at(geometry(), x));
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        const int x = static_cast<int>(e->position().x());
        // Tested before dragging_, which is set during a repeat too. Moving the pointer then only
        // shifts the target, and positions outside the widget keep the last one.
        if (repeating_) {
            if (x >= 0 && x <= width())
                target_ = slider_value_at(geometry(), x);
        } else if (dragging_) {
            set_value(slider_value_at(geometry(), x));
            if (g_track)
                g_track(owner, value);
        }
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        dragging_ = false;
        repeating_ = false;
        repeat_.stop();
        // The parent hears of a mouse change once, here, even if the value ended where it began.
        notify();
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        // 64 bits keep v + 10 from overflowing when the maximum is near the 32-bit limit.
        int64_t v = value;
        switch (e->key()) {
        case Qt::Key_PageUp: v = std::min<int64_t>(v + 10, maximum); break;
        case Qt::Key_Right: v = std::min<int64_t>(v + 1, maximum); break;
        case Qt::Key_PageDown: v = std::max<int64_t>(v - 10, minimum); break;
        case Qt::Key_Left: v = std::max<int64_t>(v - 1, minimum); break;
        case Qt::Key_End: v = maximum; break;
        case Qt::Key_Home: v = minimum; break;
        default: QWidget::keyPressEvent(e); return;
        }
        set_value(static_cast<int32_t>(v));
        notify();
    }
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    // Called after the value is stored, so a parent that asks back reads the new one. Nothing is
    // sent when the parent window is no longer valid.
    void notify()
    {
        w32_hwnd hwnd = w32_from_widget(this);
        if (hwnd && w32_valid(hwnd->parent))
            w32_send_from_qt(hwnd->parent, WM_COMMAND,
                             w32_make_wparam(static_cast<uint32_t>(owner), static_cast<uint32_t>(value)),
                             reinterpret_cast<w32_lparam>(hwnd));
    }
    // Once the target is reached the timer keeps running without effect until release, so a moved
    // target is followed again.
    void step_toward_target()
    {
        if (value < target_)
            set_value(value + 1);
        else if (value > target_)
            set_value(value - 1);
    }
    // Style 5 counts in tenths: 25 reads 2.5.
    QString value_text(int32_t v) const
    {
        char text[32];
        if (style == 5)
            std::snprintf(text, sizeof text, "%0.1f", v * 0.1);
        else
            std::snprintf(text, sizeof text, "%d", v);
        return QString::fromLatin1(text);
    }

    bool dragging_ = false;
    bool repeating_ = false;
    int32_t target_ = 0;
    QTimer repeat_;
};

void slider_view::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), has_background ? background : QColor(217, 217, 217));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    p.setFont(font);
    const slider_geometry g = geometry();
    const int band_top = scale_style(style) ? 4 : 8;
    p.fillRect(0, band_top, width(), 4, QColor(156, 156, 156));
    p.setPen(Qt::black);
    p.drawRect(0, band_top, width() - 1, 4);
    if (scale_style(style) && maximum >= minimum) {
        p.setPen(QPen(QColor(0, 0, 192), 2));
        const int32_t minor = slider_tick_step(g, 5);
        // The 64-bit counter lets the loop end even when maximum is the largest 32-bit value. An
        // empty range draws a single tick.
        for (int64_t v = minimum; v <= maximum; v += minor) {
            const int x = slider_x_of(g, static_cast<int32_t>(v));
            p.drawLine(x, 8, x, 11);
        }
        // Labels need more room than bare ticks, and less while the maximum is below 10.
        const int32_t major = slider_tick_step(g, maximum < 10 ? 10 : 20);
        const QFontMetrics metrics(font);
        for (int64_t v = minimum; v <= maximum; v += major) {
            const int x = slider_x_of(g, static_cast<int32_t>(v));
            p.setPen(QPen(QColor(0, 0, 192), 2));
            p.drawLine(x, 8, x, 13);
            const QString label = value_text(static_cast<int32_t>(v));
            p.setPen(label_color);
            p.drawText(x - metrics.horizontalAdvance(label) / 2, 14 + metrics.ascent(), label);
        }
    }
    // The thumb: the program's own artwork, a raised plate.
    const int w = slider_thumb_width(style);
    const int h = slider_thumb_height(style);
    const int left = slider_x_of(g, value) - w / 2;
    p.setPen(QColor(64, 64, 64));
    p.setBrush(QColor(236, 236, 236));
    p.drawRoundedRect(QRectF(left + 0.5, 0.5, w - 1, h - 1), 3, 3);
    if (scale_style(style)) {
        p.setPen(Qt::black);
        const QString text = value_text(value);
        const QFontMetrics metrics(font);
        p.drawText(left + w / 2 - metrics.horizontalAdvance(text) / 2 - 2, metrics.ascent() + 1, text);
    }
    if (hasFocus()) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(left, 0, w - 3, h);
    }
}

}  // namespace

QWidget* w32_make_slider(QWidget* parent)
{
    return new slider_view(parent);
}

// Returns false for a widget that is not a slider, leaving result unwritten, and for an unknown
// message, with result set to 0. Setting a value here neither notifies the parent nor calls the
// track callback.
bool w32_slider_message(QWidget* w, uint32_t message, w32_wparam wparam, w32_lparam lparam, w32_lresult* result)
{
    auto* s = dynamic_cast<slider_view*>(w);
    if (!s)
        return false;
    *result = 0;
    switch (message) {
    case slider_set_value: s->set_value(static_cast<int32_t>(wparam)); break;
    case slider_get_value: *result = s->value; break;
    case slider_get_min: *result = s->minimum; break;
    case slider_get_max: *result = s->maximum; break;
    case slider_set_range:
        s->minimum = static_cast<int32_t>(wparam);
        s->maximum = static_cast<int32_t>(lparam);
        s->update();
        break;
    case slider_set_owner: s->owner = static_cast<int32_t>(wparam); break;
    case slider_set_style: s->style = static_cast<int32_t>(wparam); s->update(); break;
    case slider_set_label_color: s->label_color = QColor::fromRgb(static_cast<QRgb>(lparam)); break;
    case slider_set_background:
        s->has_background = wparam != 0;
        s->background = QColor::fromRgb(static_cast<QRgb>(lparam));
        s->update();
        break;
    default: return false;
    }
    return true;
}
