// The list box ("LISTBOX"): a column of plain texts, one selected at a time. A person's choice
// of a row and a double click reach the parent as WM_COMMAND (LBN_SELCHANGE, LBN_DBLCLK); the
// program's own changes notify nothing.
//
// Filling a list is cheap whatever its length: the texts are kept as they were given, the rows
// added one after another are told to the view together, before anything reads or draws the
// list, and a text becomes Qt's only when its row is drawn.
//
// A data-less list (w32_listbox_read_texts_from) keeps no texts at all: it holds a row count and
// asks its owner's reader for a row's text when the row is drawn or a message wants it, so a
// list of thousands opens at the cost of the few rows that show.
#include "platform/win/w32_controls_internal.h"
#include "platform/win/w32_internal.h"

#include <QAbstractListModel>
#include <QEvent>
#include <QListView>
#include <QMetaObject>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

class listbox_texts : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    using reader = std::function<std::string(int32_t row)>;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : reader_ ? rows_ : told_;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
            return {};
        if (reader_)
            return read_shown(index.row());
        return QString::fromStdString(texts_[static_cast<size_t>(index.row())]);
    }

    bool data_less() const { return bool(reader_); }

    // From here on the rows are counted, not kept: their texts come from `read`.
    void read_from(reader read)
    {
        beginResetModel();
        texts_.clear();
        told_ = 0;
        rows_ = 0;
        shown_.clear();
        reader_ = std::move(read);
        endResetModel();
    }

    // A data-less list's number of rows, every row to be read again.
    void set_rows(int rows)
    {
        beginResetModel();
        rows_ = std::max(rows, 0);
        shown_.clear();
        endResetModel();
    }

    // Appends a text (a data-less list: a row, told at once); the view hears of a kept text
    // at the next `tell`. True when it is the first row not yet told.
    bool append(const char* text)
    {
        if (reader_) {
            beginInsertRows(QModelIndex(), rows_, rows_);
            ++rows_;
            endInsertRows();
            return false;
        }
        texts_.emplace_back(text ? text : "");
        return int(texts_.size()) == told_ + 1;
    }

    // Tells the view of the rows appended since the last time, in one step.
    void tell()
    {
        const int count = int(texts_.size());
        if (reader_ || told_ >= count || telling_)
            return;
        telling_ = true;  // an event the view handles meanwhile finds the rows being told
        beginInsertRows(QModelIndex(), told_, count - 1);
        told_ = count;
        endInsertRows();
        telling_ = false;
    }

    void remove(int row)
    {
        tell();
        beginRemoveRows(QModelIndex(), row, row);
        if (reader_) {
            --rows_;
            shown_.clear();  // the rows under it moved up
        } else {
            texts_.erase(texts_.begin() + row);
            told_ = int(texts_.size());
        }
        endRemoveRows();
    }

    void clear()
    {
        beginResetModel();
        texts_.clear();
        told_ = 0;
        rows_ = 0;
        shown_.clear();
        endResetModel();
    }

    int count() const { return reader_ ? rows_ : int(texts_.size()); }
    std::string text(int row) const { return reader_ ? reader_(row) : texts_[static_cast<size_t>(row)]; }

    int find_exact(const char* text) const
    {
        const std::string wanted(text ? text : "");
        if (reader_) {
            for (int row = 0; row < rows_; ++row)
                if (reader_(row) == wanted)
                    return row;
            return LB_ERR;
        }
        const auto at = std::find(texts_.begin(), texts_.end(), wanted);
        return at == texts_.end() ? LB_ERR : int(at - texts_.begin());
    }

private:
    // A drawn row's text, read once while it stays among the rows drawn lately: a view asks
    // for a row's text at every paint.
    QString read_shown(int row) const
    {
        if (const auto at = shown_.find(row); at != shown_.end())
            return at->second;
        if (shown_.size() >= shown_kept)
            shown_.clear();
        return shown_.emplace(row, QString::fromStdString(reader_(row))).first->second;
    }

    static constexpr size_t shown_kept = 256;

    std::vector<std::string> texts_;
    int told_ = 0;  // rows the view knows of
    bool telling_ = false;
    reader reader_;  // set for a data-less list
    int rows_ = 0;   // a data-less list's rows
    mutable std::unordered_map<int, QString> shown_;
};

class listbox_view : public QListView, public w32_view_handle {
public:
    explicit listbox_view(QWidget* parent) : QListView(parent)
    {
        texts_ = new listbox_texts(this);  // its making sends the view an event already
        setModel(texts_);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setUniformItemSizes(true);
        connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
            if (!quiet_)
                tell(LBN_SELCHANGE);
        });
        connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) { tell(LBN_DBLCLK); });
    }

    listbox_texts* texts() const { return texts_; }

    // Appends a text: the view hears of a run of appended rows once, before any other message,
    // event or return to the event loop.
    int append(const char* text)
    {
        if (texts_->append(text))
            QMetaObject::invokeMethod(
                this, [this] { texts_->tell(); }, Qt::QueuedConnection);
        return texts_->count() - 1;
    }

    // Runs a change of the program's own without telling the parent.
    template <class F>
    void quietly(F change)
    {
        quiet_ = true;
        change();
        quiet_ = false;
    }

protected:
    bool event(QEvent* e) override
    {
        if (texts_)
            texts_->tell();
        return QListView::event(e);
    }

    bool viewportEvent(QEvent* e) override
    {
        if (texts_)
            texts_->tell();
        return QListView::viewportEvent(e);
    }

private:
    void tell(uint16_t code)
    {
        w32_hwnd hwnd = w32_from_widget(this);
        if (w32_valid(hwnd) && w32_valid(hwnd->parent))
            w32_send_from_qt(hwnd->parent, WM_COMMAND, w32_make_wparam(static_cast<uint32_t>(hwnd->id), code),
                             reinterpret_cast<w32_lparam>(hwnd));
    }

    listbox_texts* texts_ = nullptr;
    bool quiet_ = false;
};

void set_selection(listbox_view* list, int row)
{
    list->quietly([&] {
        list->selectionModel()->clear();
        if (row >= 0 && row < list->texts()->count())
            list->selectionModel()->setCurrentIndex(list->texts()->index(row), QItemSelectionModel::ClearAndSelect);
    });
}

int current_selection(const listbox_view* list)
{
    const QModelIndexList chosen = list->selectionModel()->selectedIndexes();
    return chosen.isEmpty() ? LB_ERR : chosen.first().row();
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
    listbox_texts* texts = list->texts();
    const int row = static_cast<int>(wparam);
    if (message == LB_ADDSTRING) {
        *result = list->append(reinterpret_cast<const char*>(lparam));
        return true;
    }
    texts->tell();
    switch (message) {
    case LB_DELETESTRING:
        if (row < 0 || row >= texts->count()) {
            *result = LB_ERR;
            return true;
        }
        list->quietly([&] { texts->remove(row); });
        *result = texts->count();
        return true;
    case LB_RESETCONTENT:
        list->quietly([&] { texts->clear(); });
        *result = 0;
        return true;
    case LB_GETCOUNT: *result = texts->count(); return true;
    case LB_GETCURSEL: *result = current_selection(list); return true;
    case LB_SETCURSEL:
        set_selection(list, row);
        *result = row >= 0 && row < texts->count() ? row : LB_ERR;
        return true;
    case LB_FINDSTRINGEXACT: *result = texts->find_exact(reinterpret_cast<const char*>(lparam)); return true;
    case LB_SETCOUNT:
        // Only a data-less list is counted; a list of texts is filled with its texts.
        if (!texts->data_less() || row < 0) {
            *result = LB_ERR;
            return true;
        }
        list->quietly([&] { texts->set_rows(row); });
        *result = 0;
        return true;
    case LB_GETTEXT: {
        // lParam: a buffer of 256 bytes, as the lists' labels are.
        char* out = reinterpret_cast<char*>(lparam);
        if (row < 0 || row >= texts->count() || !out) {
            *result = LB_ERR;
            return true;
        }
        const std::string text = texts->text(row);
        const size_t n = std::min<size_t>(text.size(), 255);
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
        *result = static_cast<w32_lresult>(n);
        return true;
    }
    default: return false;
    }
}

bool w32_listbox_read_texts_from(w32_hwnd list, std::function<std::string(int32_t row)> text)
{
    auto* view = w32_valid(list) ? dynamic_cast<listbox_view*>(list->widget.data()) : nullptr;
    if (!view || !text)
        return false;
    view->quietly([&] { view->texts()->read_from(std::move(text)); });
    return true;
}
