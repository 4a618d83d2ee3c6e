// The control classes: each window of one is a real Qt widget that answers the class's
// messages and tells its parent of the user's actions.
#include "platform/win/controls.h"
#include "platform/win/w32_controls_internal.h"
#include "platform/win/w32_internal.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>

#include <QVariant>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

// A Tab typed in a control goes to the control's procedure as WM_CHAR 9, which decides where
// the focus goes (the owning window moves it between its items). Answers whether the event
// was such a Tab (taken).
bool take_tab(QWidget* widget, QEvent* e)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
        return false;
    if (w32_hwnd hwnd = w32_from_widget(widget)) {
        const bool shift = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
        w32_send_from_qt(hwnd, WM_CHAR, VK_TAB, shift ? w32_char_shift : 0);
    }
    return true;
}

// The control classes of this file hold their window themselves and take their Tabs before
// their own handling of the key, as the filter below does for the others: an event filter on
// each control cost every window that builds its controls anew (an option pane at each tab
// switch) an allocation a control.
template <class Base>
class control_view : public Base, public w32_view_handle {
public:
    using Base::Base;

protected:
    bool event(QEvent* e) override { return take_tab(this, e) || Base::event(e); }
};

class tab_filter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* e) override { return take_tab(qobject_cast<QWidget*>(watched), e); }
};

tab_filter* the_tab_filter()
{
    static auto* filter = new tab_filter();
    return filter;
}

void notify_command(w32_hwnd hwnd, uint32_t low, uint32_t high)
{
    if (w32_valid(hwnd) && w32_valid(hwnd->parent))
        w32_send_from_qt(hwnd->parent, WM_COMMAND, w32_make_wparam(low, high), reinterpret_cast<w32_lparam>(hwnd));
}

QString from_utf8(const char* text)
{
    return QString::fromUtf8(text ? text : "");
}

// Copies a text into a caller's buffer of `size` bytes; answers the bytes copied.
int32_t copy_out(const QString& text, char* out, int32_t size)
{
    if (!out || size <= 0)
        return 0;
    const QByteArray bytes = text.toUtf8();
    const int32_t n = std::min<int32_t>(static_cast<int32_t>(bytes.size()), size - 1);
    std::memcpy(out, bytes.constData(), static_cast<size_t>(n));
    out[n] = '\0';
    return n;
}

// Left and right arrows typed on a check box or radio button go on to its window, whose own
// keys they are (a page of choices turns with them); Tab moves between the controls.
bool window_arrow(QKeyEvent* e)
{
    if (e->key() != Qt::Key_Left && e->key() != Qt::Key_Right)
        return false;
    e->ignore();
    return true;
}

// Buttons that do not check themselves: a click only tells the parent, which sets the state.
class check_view : public control_view<QCheckBox> {
public:
    using control_view::control_view;

protected:
    void nextCheckState() override {}
    void keyPressEvent(QKeyEvent* e) override
    {
        if (!window_arrow(e))
            QCheckBox::keyPressEvent(e);
    }
};

class radio_view : public control_view<QRadioButton> {
public:
    explicit radio_view(QWidget* parent) : control_view(parent) { setAutoExclusive(false); }

protected:
    void nextCheckState() override {}
    void keyPressEvent(QKeyEvent* e) override
    {
        if (!window_arrow(e))
            QRadioButton::keyPressEvent(e);
    }
};

// A text field: every character typed reaches the control's procedure after the field took it.
// A change made without typing a character (a paste, a cut, an undo, by key or by mouse)
// reaches it as the character 0: the procedure reads the field's text either way.
class edit_view : public control_view<QLineEdit> {
public:
    explicit edit_view(QWidget* parent) : control_view(parent)
    {
        connect(this, &QLineEdit::textEdited, this, [this](const QString&) {
            if (!typing_a_character)
                send_character(0);
        });
    }

    bool keep_selection = false;

protected:
    bool event(QEvent* e) override
    {
        // The line edit's own answer to its window coming to the front drops the selection of
        // an unfocused field; the rest of the answer (a repaint in the active colours) is the
        // widget's.
        if (keep_selection && e->type() == QEvent::WindowActivate && !hasFocus() && hasSelectedText())
            return QWidget::event(e);
        return control_view::event(e);
    }

    void keyPressEvent(QKeyEvent* e) override
    {
        const QString text = e->text();
        const bool character = !text.isEmpty() && !(e->modifiers() & Qt::ControlModifier);
        typing_a_character = character;
        QLineEdit::keyPressEvent(e);
        typing_a_character = false;
        if (character)
            send_character(text.at(0).unicode());
    }

private:
    void send_character(char16_t ch)
    {
        if (w32_hwnd hwnd = w32_from_widget(this))
            w32_send_from_qt(hwnd, WM_CHAR, ch, 0);
    }

    bool typing_a_character = false;
};

// The program's pop-up menu: up to 80 entries; a chosen entry tells the parent.
class popup_view : public control_view<QComboBox> {
public:
    // The combo box's own model is a QStandardItemModel already.
    explicit popup_view(QWidget* parent) : control_view(parent)
    {
        connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) {
            if (w32_hwnd hwnd = w32_from_widget(this))
                notify_command(hwnd, static_cast<uint32_t>(owner), 1);
        });
    }
    QStandardItemModel* items() const { return static_cast<QStandardItemModel*>(model()); }
    void append(bool enabled, const char* text)
    {
        if (count() >= popup_max_entries)
            return;
        QString entry = from_utf8(text).left(popup_max_text);
        auto* item = new QStandardItem(entry);
        item->setEditable(false);
        if (entry == QStringLiteral("-")) {
            // A separator: drawn as a line, never chosen.
            item->setData(QStringLiteral("separator"), Qt::AccessibleDescriptionRole);
            enabled = false;
        }
        item->setEnabled(enabled);
        items()->appendRow(item);
    }
    void set_enabled(int entry, bool enabled)
    {
        if (QStandardItem* item = items()->item(entry))
            item->setEnabled(enabled);
    }
    int32_t owner = 0;
};

QWidget* make_button(w32_hwnd hwnd, QWidget* parent)
{
    QAbstractButton* button = nullptr;
    switch (hwnd->style & BS_TYPEMASK) {
    case BS_CHECKBOX: button = new check_view(parent); break;
    case BS_RADIOBUTTON: button = new radio_view(parent); break;
    default: button = new control_view<QPushButton>(parent); break;
    }
    button->setText(from_utf8(hwnd->title.c_str()));
    button->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(button, &QAbstractButton::clicked, button, [button] {
        if (w32_hwnd h = w32_from_widget(button))
            notify_command(h, static_cast<uint32_t>(h->id), BN_CLICKED);
    });
    return button;
}

QWidget* make_label(w32_hwnd hwnd, QWidget* parent)
{
    auto* label = new control_view<QLabel>(parent);
    // Names and paths from files are shown as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(from_utf8(hwnd->title.c_str()));
    label->setAlignment((hwnd->style & SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    return label;
}

void notify_scroll(QScrollBar* bar, uint16_t code, int position)
{
    w32_hwnd h = w32_from_widget(bar);
    if (h && w32_valid(h->parent))
        w32_send_from_qt(h->parent, WM_VSCROLL, w32_make_wparam(code, static_cast<uint32_t>(position)),
                         reinterpret_cast<w32_lparam>(h));
}

// The scroll code of a slider action: a move with the thumb not held is a wheel turn or a
// key, one line in its direction.
uint16_t scroll_code(QScrollBar* bar, int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    default:
        if (bar->isSliderDown())
            return SB_THUMBTRACK;
        return bar->sliderPosition() > bar->value() ? SB_LINEDOWN : SB_LINEUP;
    }
}

QWidget* make_scroll_bar(w32_hwnd, QWidget* parent)
{
    auto* bar = new control_view<QScrollBar>(Qt::Vertical, parent);
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [bar](int action) {
        const int kept = bar->value();
        const uint16_t code = scroll_code(bar, action);
        const int position = code == SB_THUMBTRACK ? bar->sliderPosition() : kept;
        // The bar stays where it was unless the owner sets it while it hears of the action.
        bar->setSliderPosition(kept);
        bar->setProperty("w32_set", false);
        notify_scroll(bar, code, position);
        if (code == SB_THUMBTRACK && !bar->property("w32_set").toBool())
            bar->setSliderPosition(position);  // the thumb follows the mouse while held
        if (code != SB_THUMBTRACK)
            notify_scroll(bar, SB_ENDSCROLL, bar->sliderPosition());
    });
    QObject::connect(bar, &QAbstractSlider::sliderReleased, bar, [bar] {
        const int position = bar->sliderPosition();
        bar->setSliderPosition(bar->value());
        notify_scroll(bar, SB_THUMBPOSITION, position);
        notify_scroll(bar, SB_ENDSCROLL, bar->sliderPosition());
    });
    return bar;
}

w32_lresult scroll_message(QScrollBar* bar, uint32_t message, w32_lparam lparam)
{
    auto* info = reinterpret_cast<w32_scrollinfo*>(lparam);
    if (!info)
        return 0;
    const int page = static_cast<int>(std::max<uint32_t>(bar->pageStep() > 0 ? uint32_t(bar->pageStep()) : 0, 0));
    if (message == SBM_GETSCROLLINFO) {
        info->min = bar->minimum();
        info->page = static_cast<uint32_t>(page);
        info->max = bar->maximum() + std::max(page - 1, 0);
        info->pos = bar->value();
        info->track_pos = bar->sliderPosition();
        return 1;
    }
    const QSignalBlocker quiet(bar);
    int min = bar->minimum();
    int max = bar->maximum() + std::max(page - 1, 0);
    int new_page = page;
    if (info->mask & SIF_PAGE)
        new_page = static_cast<int>(std::min<uint32_t>(info->page, 1u << 30));
    if (info->mask & SIF_RANGE) {
        min = info->min;
        max = std::max(info->max, info->min);
    }
    bar->setPageStep(std::max(new_page, 1));
    bar->setRange(min, std::max(min, max - std::max(new_page - 1, 0)));
    if (info->mask & SIF_POS) {
        bar->setSliderPosition(info->pos);
        bar->setValue(info->pos);
        bar->setProperty("w32_set", true);
    }
    return bar->value();
}

w32_lresult text_message(QWidget* w, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        text = b->text();
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        text = e->text();
    else if (auto* l = qobject_cast<QLabel*>(w))
        text = l->text();
    switch (message) {
    case WM_SETTEXT: {
        const QString value = from_utf8(reinterpret_cast<const char*>(lparam));
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setText(value);
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setText(value);
        else if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(value);
        return 1;
    }
    case WM_GETTEXT: return copy_out(text, reinterpret_cast<char*>(lparam), static_cast<int32_t>(wparam));
    case WM_GETTEXTLENGTH: return static_cast<w32_lresult>(text.toUtf8().size());
    default: return 0;
    }
}

w32_lresult edit_message(QLineEdit* e, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    switch (message) {
    case EM_SETSEL: {
        const int len = static_cast<int>(e->text().size());
        const int from = std::clamp<int>(static_cast<int>(wparam), 0, len);
        const int to = lparam < 0 ? len : std::clamp<int>(static_cast<int>(lparam), 0, len);
        e->setSelection(from, to - from);
        return 0;
    }
    case EM_LIMITTEXT: e->setMaxLength(wparam > 0 && wparam < 32767 ? static_cast<int>(wparam) : 32767); return 0;
    case WM_CUT: e->cut(); return 0;
    case WM_COPY: e->copy(); return 0;
    case WM_PASTE: e->paste(); return 0;
    case WM_CLEAR: e->del(); return 0;
    default: return 0;
    }
}

w32_lresult popup_message(popup_view* p, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    const int entry = static_cast<int>(wparam);
    switch (message) {
    case popup_select:
        if (entry >= 0 && entry < p->count())
            p->setCurrentIndex(entry);
        return 0;
    case popup_get_selected: return p->currentIndex() + 1;
    case popup_clear: p->items()->clear(); return 0;
    case popup_append: p->append(wparam != 0, reinterpret_cast<const char*>(lparam)); return 0;
    case popup_set_text:
        if (QStandardItem* item = p->items()->item(entry))
            item->setText(from_utf8(reinterpret_cast<const char*>(lparam)).left(popup_max_text));
        return 0;
    case popup_get_text: {
        QStandardItem* item = p->items()->item(entry);
        return copy_out(item ? item->text() : QString(), reinterpret_cast<char*>(lparam), 128);
    }
    case popup_enable: p->set_enabled(entry, lparam != 0); return 0;
    case popup_set_owner: p->owner = static_cast<int32_t>(wparam); return 0;
    default: return 0;
    }
}

w32_lresult control_proc(w32_hwnd hwnd, uint32_t message, w32_wparam wparam, w32_lparam lparam)
{
    QWidget* w = hwnd->widget;
    if (!w)
        return w32_def_window_proc(hwnd, message, wparam, lparam);
    if (message == WM_SETTEXT || message == WM_GETTEXT || message == WM_GETTEXTLENGTH)
        return text_message(w, message, wparam, lparam);
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (message == BM_GETCHECK)
            return b->isChecked() ? 1 : 0;
        if (message == BM_SETCHECK) {
            if (b->isCheckable())
                b->setChecked(wparam == 1);
            return 0;
        }
    }
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return edit_message(e, message, wparam, lparam);
    if (auto* bar = qobject_cast<QScrollBar*>(w); bar && (message == SBM_SETSCROLLINFO || message == SBM_GETSCROLLINFO))
        return scroll_message(bar, message, lparam);
    if (auto* p = dynamic_cast<popup_view*>(w))
        return popup_message(p, message, wparam, lparam);
    if (w32_lresult result = 0; w32_slider_message(w, message, wparam, lparam, &result))
        return result;
    if (w32_lresult result = 0; w32_listbox_message(w, message, wparam, lparam, &result))
        return result;
    return w32_def_window_proc(hwnd, message, wparam, lparam);
}

}  // namespace

bool w32_controls_init()
{
    static const bool registered = [] {
        const char* names[] = {"BUTTON", "EDIT", "STATIC", "SCROLLBAR", "QVRPopupMenu", "QVRSlider",
                               "SysTreeView32", "SysListView32", "LISTBOX"};
        for (const char* name : names) {
            if (w32_find_class(name))
                continue;
            w32_wndclass wc{};
            wc.proc = control_proc;
            wc.class_name = name;
            wc.window_extra = 40;
            if (!w32_register_class(&wc))
                return false;
        }
        return true;
    }();
    return registered;
}

QWidget* w32_make_control_view(w32_hwnd hwnd, QWidget* parent)
{
    const std::string& cls = hwnd->class_name;
    QWidget* w = nullptr;
    bool takes_tabs = true;
    if (cls == "BUTTON")
        w = make_button(hwnd, parent);
    else if (cls == "EDIT") {
        auto* edit = new edit_view(parent);
        // A masked field never shows what was typed, and its text cannot be copied out.
        if (hwnd->style & ES_PASSWORD)
            edit->setEchoMode(QLineEdit::Password);
        w = edit;
    }
    else if (cls == "STATIC")
        w = make_label(hwnd, parent);  // a label takes the focus a Tab gives it, as on the original
    else if (cls == "SCROLLBAR")
        w = make_scroll_bar(hwnd, parent);
    else if (cls == "QVRPopupMenu")
        w = new popup_view(parent);
    else if (cls == "QVRSlider")
        w = w32_make_slider(parent);
    else if (cls == "SysTreeView32")
        w = w32_make_tree(parent);
    else if (cls == "SysListView32")
        w = w32_make_list(parent);
    else if (cls == "LISTBOX")
        w = w32_make_listbox(parent);
    if (cls == "QVRSlider" || cls == "SysTreeView32" || cls == "SysListView32" || cls == "LISTBOX")
        takes_tabs = false;  // made elsewhere: the filter takes their Tabs
    if (!w)
        return nullptr;
    w->setFocusPolicy(Qt::StrongFocus);
    if (!takes_tabs)
        w->installEventFilter(the_tab_filter());
    if (auto* view = qobject_cast<QAbstractItemView*>(w))
        view->viewport()->installEventFilter(the_tab_filter());
    return w;
}

constexpr size_t control_widths_kept = 4096;  // then the kept widths start again

int32_t w32_control_text_width(w32_hwnd parent, const char* class_name, uint32_t style, const char* text)
{
    if (!class_name || (std::strcmp(class_name, "BUTTON") != 0 && std::strcmp(class_name, "STATIC") != 0))
        return 0;
    w32_init();
    w32_window probe;
    probe.class_name = class_name;
    probe.style = style;
    probe.title = text ? text : "";
    QWidget* area = nullptr;
    if (w32_valid(parent))
        area = parent->kind == w32_kind::top_level ? parent->client.data() : parent->widget.data();
    // Measuring makes a widget, and a window that builds its controls again and again (an option
    // pane at each tab switch) asks for the same texts: the answers are kept by what decides
    // them, the parent's font, the style, the class and the text.
    const QFont font = area ? area->font() : QApplication::font();
    std::string key = font.key().toStdString() + '\n' + QApplication::style()->metaObject()->className() + '\n' +
                      class_name + '\n' + std::to_string(style) + '\n' + probe.title;
    static std::map<std::string, int32_t> kept;
    if (auto it = kept.find(key); it != kept.end())
        return it->second;
    // A stand-in made by the same factory in the same parent takes the font and style the real
    // control gets; it is never shown and goes at once.
    std::unique_ptr<QWidget> view(w32_make_control_view(&probe, area));
    if (!view)
        return 0;
    view->ensurePolished();
    const int32_t width = view->sizeHint().width();
    if (kept.size() >= control_widths_kept)
        kept.clear();
    kept.emplace(std::move(key), width);
    return width;
}

bool w32_enable_window(w32_hwnd hwnd, bool enable)
{
    if (!w32_valid(hwnd) || !hwnd->widget)
        return false;
    const bool was_disabled = !hwnd->widget->isEnabled();
    hwnd->widget->setEnabled(enable);
    return was_disabled;
}

bool w32_edit_keep_selection(w32_hwnd edit, bool keep)
{
    auto* view = w32_valid(edit) ? dynamic_cast<edit_view*>(edit->widget.data()) : nullptr;
    if (!view)
        return false;
    view->keep_selection = keep;
    return true;
}

bool w32_make_status_label(w32_hwnd hwnd, uint32_t rgb)
{
    if (!w32_valid(hwnd) || hwnd->class_name != "STATIC" || !hwnd->widget)
        return false;
    auto* label = qobject_cast<QLabel*>(hwnd->widget.data());
    if (!label)
        return false;
    // An automatic fill with an opaque brush makes Qt take the label as opaque: its repaints
    // no longer start from the parent's view.
    const QColor colour = QColor::fromRgb(rgb & 0xFFFFFFu);
    label->setFocusPolicy(Qt::NoFocus);
    if (label->autoFillBackground() && label->palette().color(QPalette::Window) == colour)
        return true;
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, colour);
    label->setPalette(palette);
    label->setBackgroundRole(QPalette::Window);
    label->setAutoFillBackground(true);
    return true;
}

bool w32_is_window_enabled(w32_hwnd hwnd)
{
    return w32_valid(hwnd) && hwnd->widget && hwnd->widget->isEnabled();
}
