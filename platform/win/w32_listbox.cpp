// The list box ("LISTBOX"): a column of plain texts, one selected at a time. A person's choice
// of a row and a double click reach the parent as WM_COMMAND (LBN_SELCHANGE, LBN_DBLCLK); the
// program's own changes notify nothing.
#include "platform/win/w32_controls_internal.h"
#include "platform/win/w32_internal.h"

#include <QListWidget>
#include <QMouseEvent>

#include <algorithm>
#include <cstring>

namespace {

class listbox_view : public QListWidget, public w32_view_handle {
public:
    explicit listbox_view(QWidget* parent) : QListWidget(parent)
    {
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setUniformItemSizes(true);
        connect(this, &QListWidget::itemSelectionChanged, this, [this] {
            if (!quiet_)
                tell(LBN_SELCHANGE);
        });
        connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { tell(LBN_DBLCLK); });
    }

    // Runs a change of the program's own without telling the parent.
    template <class F>
    void quietly(F change)
    {
        quiet_ = true;
        change();
        quiet_ = false;
    }

private:
    void tell(uint16_t code)
    {
        w32_hwnd hwnd = w32_from_widget(this);
        if (w32_valid(hwnd) && w32_valid(hwnd->parent))
            w32_send_from_qt(hwnd->parent, WM_COMMAND, w32_make_wparam(static_cast<uint32_t>(hwnd->id), code),
                             reinterpret_cast<w32_lparam>(hwnd));
    }
    bool quiet_ = false;
};

QString text_of(w32_lparam lparam)
{
    const char* text = reinterpret_cast<const char*>(lparam);
    return QString::fromUtf8(text ? text : "");
}

int32_t find_exact(QListWidget* list, const QString& text)
{
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->text() == text)
            return row;
    return LB_ERR;
}

}  // namespace

QWidget* w32_make_listbox(QWidget* parent)
{
    return new listbox_view(parent);
}

bool w32_listbox_message(QWidget* w, uint32_t message, w32_wparam wparam, w32_lparam lparam, w32_lresult* result)
{
    auto* list = dynamic_cast<listbox_view*>(w);
    if (!list)
        return false;
    const int row = static_cast<int>(wparam);
    switch (message) {
    case LB_ADDSTRING:
        list->quietly([&] { list->addItem(text_of(lparam)); });
        *result = list->count() - 1;
        return true;
    case LB_DELETESTRING:
        if (row < 0 || row >= list->count()) {
            *result = LB_ERR;
            return true;
        }
        list->quietly([&] { delete list->takeItem(row); });
        *result = list->count();
        return true;
    case LB_RESETCONTENT:
        list->quietly([&] { list->clear(); });
        *result = 0;
        return true;
    case LB_GETCOUNT: *result = list->count(); return true;
    case LB_GETCURSEL: {
        const QList<QListWidgetItem*> chosen = list->selectedItems();
        *result = chosen.isEmpty() ? LB_ERR : list->row(chosen.first());
        return true;
    }
    case LB_SETCURSEL:
        list->quietly([&] {
            list->clearSelection();
            if (row >= 0 && row < list->count()) {
                list->setCurrentRow(row);
                list->item(row)->setSelected(true);
            }
        });
        *result = row >= 0 && row < list->count() ? row : LB_ERR;
        return true;
    case LB_FINDSTRINGEXACT: *result = find_exact(list, text_of(lparam)); return true;
    case LB_GETTEXT: {
        // lParam: a buffer of 256 bytes, as the lists' labels are.
        char* out = reinterpret_cast<char*>(lparam);
        if (row < 0 || row >= list->count() || !out) {
            *result = LB_ERR;
            return true;
        }
        const QByteArray bytes = list->item(row)->text().toUtf8();
        const size_t n = std::min<size_t>(static_cast<size_t>(bytes.size()), 255);
        std::memcpy(out, bytes.constData(), n);
        out[n] = '\0';
        *result = static_cast<w32_lresult>(n);
        return true;
    }
    default: return false;
    }
}
