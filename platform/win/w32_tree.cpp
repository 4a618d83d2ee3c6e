// The tree control: a Qt tree view whose rows show their state image as a check mark. Clicks
// and keys are told to the parent (WM_NOTIFY); the check marks change only when the owner
// sets them.
#include "platform/win/w32_controls_internal.h"
#include "platform/win/w32_internal.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTreeView>

#include <algorithm>
#include <unordered_set>
#include <vector>

// Shows a tree in Qt and reports its input to the parent window. A handle given to the owner is
// the address of a model item, or the special root value, and the tree functions check it against
// the view's set of live items before following it. A click or key fills a notification record,
// which goes to the parent with the key and modifier flags translated by the shared helpers at the
// top. Handles stay good until the whole tree is cleared.
uint16_t w32_control_virtual_key(const QKeyEvent* e)
{
    const int key = e->key();
    // Qt numbers these keys by their character codes, as the virtual keys are: Qt::Key_A is 0x41,
    // the code of 'A', so a cast is enough.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return static_cast<uint16_t>(key);
    switch (key) {
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    // A key outside the table is still notified by the tree, with key 0.
    default: return 0;
    }
}

// Fills in the sender and its id; the caller sets the rest first. Nothing is sent when the view
// has no window record or the parent is no longer valid. The parent gets the address of the
// caller's record, a local variable in the tree's handlers, so it must not keep it.
void w32_control_notify(QWidget* view, w32_nmhdr& n)
{
    w32_hwnd hwnd = w32_from_widget(view);
    if (!hwnd || !w32_valid(hwnd->parent))
        return;
    n.from = hwnd;
    n.id = static_cast<int32_t>(hwnd->id);
    w32_send_from_qt(hwnd->parent, WM_NOTIFY, static_cast<w32_wparam>(hwnd->id), reinterpret_cast<w32_lparam>(&n));
}

uint32_t w32_control_key_state(Qt::KeyboardModifiers mods)
{
    uint32_t flags = 0;
    if (mods & Qt::ShiftModifier)
        flags |= FSHIFT;
    if (mods & Qt::ControlModifier)
        flags |= FCONTROL;
    if (mods & Qt::AltModifier)
        flags |= FALT;
    return flags;
}

namespace {

// Holds the state number as the owner set it, apart from the check mark drawn from it: a state of
// 5 reads back as 5 though the row shows an empty box.
constexpr int state_role = Qt::UserRole + 1;

class tree_view : public QTreeView {
public:
    explicit tree_view(QWidget* parent) : QTreeView(parent), model_(new QStandardItemModel(this))
    {
        setModel(model_);
        header()->hide();
        setRootIsDecorated(true);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
    }
    QStandardItemModel* items() const { return model_; }
    // Follows the handle without a check, so callers ask known() first.
    QStandardItem* item_of(w32_tree_item item) const
    {
        return item == w32_tree_root ? model_->invisibleRootItem() : reinterpret_cast<QStandardItem*>(item);
    }
    // Only looks the address up and never dereferences it, so a handle to a deleted item can be
    // asked about. The root is known even in an empty tree.
    bool known(w32_tree_item item) const
    {
        if (item == w32_tree_root)
            return true;
        return live_.count(reinterpret_cast<QStandardItem*>(item)) > 0;
    }
    w32_tree_item add(w32_tree_item parent, const char* text)
    {
        auto* item = new QStandardItem(QString::fromUtf8(text ? text : ""));
        item->setEditable(false);
        // The model owns the item from here on; live_ only remembers its address.
        item_of(parent)->appendRow(item);
        live_.insert(item);
        return reinterpret_cast<w32_tree_item>(item);
    }
    void clear_all()
    {
        // This deletes the items, so live_ must be emptied with it, or old handles would still
        // pass known().
        model_->clear();
        live_.clear();
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        // Qt handles the click first, so a parent that asks for the selection during the
        // notification gets the new row.
        QTreeView::mousePressEvent(e);
        const QPoint at = e->position().toPoint();
        w32_nmhdr n{};
        n.code = tree_notify_selection_by_mouse;
        // A click below the last row has no index, which gives a null item and so handle 0.
        n.item = reinterpret_cast<w32_tree_item>(model_->itemFromIndex(indexAt(at)));
        n.key_state = w32_control_key_state(e->modifiers());
        n.point = {at.x(), at.y()};
        notify(n);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        w32_nmhdr n{};
        n.code = tree_notify_key_down;
        n.key = w32_control_virtual_key(e);
        n.key_state = w32_control_key_state(e->modifiers());
        // The parent hears of the key before the view acts on it, so an arrow key is reported
        // while the old row is still current. Space stops here and does not reach Qt's own
        // handling.
        notify(n);
        if (e->key() != Qt::Key_Space)
            QTreeView::keyPressEvent(e);
    }

private:
    void notify(w32_nmhdr& n) { w32_control_notify(this, n); }

    QStandardItemModel* model_;
    // Every item handed out, so that a stale handle is refused rather than followed.
    std::unordered_set<QStandardItem*> live_;
};

// The cast gives null for a valid window whose widget is not a tree, so callers need only one
// test.
tree_view* tree_of(w32_hwnd hwnd)
{
    return w32_valid(hwnd) ? dynamic_cast<tree_view*>(hwnd->widget.data()) : nullptr;
}

// Refuses the root as well as unknown handles, for functions that need a real row.
QStandardItem* known_item(tree_view* t, w32_tree_item item)
{
    return t && item != w32_tree_root && t->known(item) ? t->item_of(item) : nullptr;
}

w32_tree_item handle(QStandardItem* item)
{
    return reinterpret_cast<w32_tree_item>(item);
}

}  // namespace

QWidget* w32_make_tree(QWidget* parent)
{
    return new tree_view(parent);
}

w32_tree_item w32_tree_insert(w32_hwnd tree, w32_tree_item parent, const char* text)
{
    tree_view* t = tree_of(tree);
    if (!t || !t->known(parent))
        return 0;
    return t->add(parent, text);
}

bool w32_tree_delete_all(w32_hwnd tree)
{
    tree_view* t = tree_of(tree);
    if (!t)
        return false;
    t->clear_all();
    return true;
}

w32_tree_item w32_tree_first_child(w32_hwnd tree, w32_tree_item parent)
{
    tree_view* t = tree_of(tree);
    if (!t || !t->known(parent))
        return 0;
    QStandardItem* p = t->item_of(parent);
    return p->rowCount() > 0 ? handle(p->child(0)) : 0;
}

w32_tree_item w32_tree_next_sibling(w32_hwnd tree, w32_tree_item item)
{
    tree_view* t = tree_of(tree);
    QStandardItem* i = known_item(t, item);
    if (!i)
        return 0;
    // Qt reports no parent for a top-level item, so its siblings are looked up under the invisible
    // root. With three rows, the item at row 2 gives next = 3 and the answer is 0.
    QStandardItem* p = i->parent() ? i->parent() : t->items()->invisibleRootItem();
    const int next = i->row() + 1;
    return next < p->rowCount() ? handle(p->child(next)) : 0;
}

w32_tree_item w32_tree_parent(w32_hwnd tree, w32_tree_item item)
{
    QStandardItem* i = known_item(tree_of(tree), item);
    // A top-level item answers 0, the same as an unknown handle.
    return i && i->parent() ? handle(i->parent()) : 0;
}

std::string w32_tree_text(w32_hwnd tree, w32_tree_item item)
{
    QStandardItem* i = known_item(tree_of(tree), item);
    return i ? i->text().toStdString() : std::string();
}

bool w32_tree_set_text(w32_hwnd tree, w32_tree_item item, const char* text)
{
    QStandardItem* i = known_item(tree_of(tree), item);
    if (!i)
        return false;
    i->setText(QString::fromUtf8(text ? text : ""));
    return true;
}

int32_t w32_tree_state(w32_hwnd tree, w32_tree_item item)
{
    QStandardItem* i = known_item(tree_of(tree), item);
    // An item whose state was never set has no data here, which converts to 0.
    return i ? i->data(state_role).toInt() : 0;
}

// State 0 removes the check box, 2 shows it ticked and any other value shows it empty.
bool w32_tree_set_state(w32_hwnd tree, w32_tree_item item, int32_t state)
{
    QStandardItem* i = known_item(tree_of(tree), item);
    if (!i)
        return false;
    i->setData(state, state_role);
    // Shown as a check mark; not user-checkable, so only the owner changes it.
    if (state == 0)
        i->setData(QVariant(), Qt::CheckStateRole);
    else
        i->setData(state == 2 ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    return true;
}

w32_tree_item w32_tree_selection(w32_hwnd tree)
{
    tree_view* t = tree_of(tree);
    if (!t)
        return 0;
    return handle(t->items()->itemFromIndex(t->currentIndex()));
}

bool w32_tree_select(w32_hwnd tree, w32_tree_item item)
{
    tree_view* t = tree_of(tree);
    QStandardItem* i = known_item(t, item);
    if (!i)
        return false;
    t->setCurrentIndex(i->index());
    t->scrollTo(i->index());
    return true;
}

bool w32_tree_sort_children(w32_hwnd tree, w32_tree_item parent)
{
    tree_view* t = tree_of(tree);
    if (!t || !t->known(parent))
        return false;
    QStandardItem* p = t->item_of(parent);
    // Rows are taken out, not deleted, so handles stay valid and each item keeps its own children;
    // only the direct children are sorted.
    std::vector<QList<QStandardItem*>> rows;
    while (p->rowCount() > 0)
        rows.push_back(p->takeRow(0));
    // Stable, so texts equal but for case keep their order: b, A, a becomes A, a, b.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return a.first()->text().compare(b.first()->text(), Qt::CaseInsensitive) < 0;
    });
    for (auto& row : rows)
        p->appendRow(row);
    return true;
}

bool w32_tree_set_colors(w32_hwnd tree, uint32_t background_rgb, uint32_t text_rgb)
{
    tree_view* t = tree_of(tree);
    if (!t)
        return false;
    QPalette palette = t->palette();
    // The top byte is ignored and the color is opaque: 0x00FF0000 is plain red.
    palette.setColor(QPalette::Base, QColor::fromRgb(background_rgb));
    palette.setColor(QPalette::Text, QColor::fromRgb(text_rgb));
    t->setPalette(palette);
    return true;
}

w32_tree_item w32_tree_hit(w32_hwnd tree, w32_point point)
{
    tree_view* t = tree_of(tree);
    if (!t)
        return 0;
    // Takes the same viewport coordinates that a click notification carries; a point on no row
    // gives 0.
    return handle(t->items()->itemFromIndex(t->indexAt(QPoint(point.x, point.y))));
}
