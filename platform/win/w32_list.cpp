// The report list: a Qt table view over a model that keeps only each row's item data and asks
// its owner for the texts of the rows it paints, so a list of many thousand rows draws only what
// is on the screen. Rows are painted in the owner's colours with white grid lines.
#include "platform/win/w32_controls_internal.h"
#include "platform/win/w32_internal.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>
#include <vector>

namespace {

// Shows a report list and serves the w32_list functions at the end, which look the view up with
// list_of before they use it. list_model holds each row's item data and selection flag, while
// texts come from the owner's callback. A paint runs from list_view::paintEvent to
// row_delegate::paint, which gets its cells through painted_row. Mouse and arrow keys change the
// flags through user_select and reach the parent through notify. data_of_row and selected must
// keep the same length, since a row checked against one is used to index the other.
class list_model : public QAbstractTableModel {
public:
    // One title a column: the length is the column count, to which row_cells fits each row.
    std::vector<QString> titles;
    // One entry a row: the length is the row count Qt sees. New rows start with 0.
    std::vector<intptr_t> data_of_row;
    // The selection, one flag a row: kept here rather than in Qt's selection model, whose
    // ranges of persistent indexes make every insert and every scattered selection cost a walk
    // over the whole selection.
    std::vector<char> selected;
    // Null until an owner sets it; the cells then keep their default values.
    w32_list_cells_fn cells = nullptr;
    void* cells_user = nullptr;

    int rowCount(const QModelIndex& parent) const override
    {
        // A valid parent is a cell of the table, and cells have no children.
        return parent.isValid() ? 0 : static_cast<int>(data_of_row.size());
    }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(titles.size());
    }
    // The row's cells, as its owner gives them.
    std::vector<w32_list_cell> row_cells(int row, int32_t* bracket) const
    {
        std::vector<w32_list_cell> out;
        *bracket = 0;
        if (cells)
            cells(cells_user, row, &out, bracket);
        // The owner may give fewer or more cells than there are columns. With three columns, a
        // single cell given becomes three, the last two default, so that any column's index is in
        // range for data() and the delegate.
        out.resize(titles.size());
        return out;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only texts are served by role. The delegate does not come this way: it takes whole cells
        // from painted_row, whereas each call here asks the owner for the full row again.
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
            return {};
        int32_t bracket = 0;
        const std::vector<w32_list_cell> row = row_cells(index.row(), &bracket);
        return QString::fromUtf8(row[static_cast<size_t>(index.column())].text.c_str());
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < static_cast<int>(titles.size()))
            return titles[static_cast<size_t>(section)];
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex&) const override { return Qt::ItemIsEnabled | Qt::ItemIsSelectable; }
    void add_column(const QString& title)
    {
        const int column = static_cast<int>(titles.size());
        beginInsertColumns({}, column, column);
        titles.push_back(title);
        endInsertColumns();
    }
    void insert(int row, int count)
    {
        // Qt wants the last new row, not the one past it: 3 rows at 5 are announced as 5 to 7.
        // Both vectors change between begin and end, so the view does not meet a row count it was
        // not told of.
        beginInsertRows({}, row, row + count - 1);
        data_of_row.insert(data_of_row.begin() + row, static_cast<size_t>(count), 0);
        selected.insert(selected.begin() + row, static_cast<size_t>(count), 0);
        endInsertRows();
    }
    void remove(int row, int count)
    {
        // The announced end is inclusive while the erased ranges are half-open: 2 rows at 4 are
        // announced as 4 to 5 and erased up to, but not including, 6.
        beginRemoveRows({}, row, row + count - 1);
        data_of_row.erase(data_of_row.begin() + row, data_of_row.begin() + row + count);
        selected.erase(selected.begin() + row, selected.begin() + row + count);
        endRemoveRows();
    }
    void repaint_row(int row)
    {
        // Without the check on titles, a list that has no columns yet would ask for column -1.
        if (row >= 0 && row < rowCount({}) && !titles.empty())
            emit dataChanged(index(row, 0), index(row, columnCount({}) - 1));
    }
    void repaint_all()
    {
        if (!data_of_row.empty() && !titles.empty())
            emit dataChanged(index(0, 0), index(rowCount({}) - 1, columnCount({}) - 1));
    }
    // Opens Qt's protected reset calls to w32_list_remove_selected, which rebuilds both vectors
    // between them. Each begin needs its end.
    void reset_begin() { beginResetModel(); }
    void reset_end() { endResetModel(); }
};

class list_view;

// Paints a cell as the program's lists do: the row's fill, the text by its alignment rule,
// white grid lines on the right, top and bottom, the group bracket in the first column.
class row_delegate : public QStyledItemDelegate {
public:
    explicit row_delegate(list_view* list) : list_(list) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void draw_lines(QPainter* p, const QStyleOptionViewItem& option, const QRect& box, const w32_list_cell& c) const;
    void draw_tags(QPainter* p, const QStyleOptionViewItem& option, const QRect& cell, const w32_list_cell& c) const;
    // Not owned: the delegate is a child of this view.
    list_view* list_;
};

// The widget behind a list's handle. Qt's own selection is switched off, so the model's flags
// decide which rows look selected; Qt's current index is still used, as the focus row.
class list_view : public QTableView {
public:
    explicit list_view(QWidget* parent) : QTableView(parent)
    {
        setModel(&model);
        // The view owns its delegate: it goes when the view does.
        auto* delegate = new row_delegate(this);
        delegate->setParent(this);
        setItemDelegate(delegate);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode(QAbstractItemView::NoSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setShowGrid(false);
        setWordWrap(false);
        // The rows' texts are drawn in the program's 14-pixel face.
        QFont face(QStringLiteral("DejaVu Sans"));
        face.setPixelSize(14);
        setFont(face);
        verticalHeader()->hide();
        // The user cannot drag rows to another height; w32_list_set_row_height changes it for all
        // rows through the default section size.
        verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        verticalHeader()->setDefaultSectionSize(20);
        horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        horizontalHeader()->setHighlightSections(false);
        horizontalHeader()->setSectionsClickable(true);
        // With both bars always shown, the viewport keeps its size as rows and columns come and
        // go.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
            w32_nmhdr n{};
            n.code = list_notify_column_click;
            // A click on the header belongs to no row.
            n.item = -1;
            n.column = column;
            notify(n);
        });
        apply_colors();
    }

    list_model model;
    w32_list_colors colors;
    // Where the first column's text starts, in pixels from the cell's left edge; it replaces the
    // 2-pixel inset of the other columns and can leave room for the bracket and picture.
    int32_t first_indent = 0;
    int anchor = -1;  // where a Shift selection starts

    bool is_selected(int row) const
    {
        return row >= 0 && row < static_cast<int>(model.selected.size()) && model.selected[static_cast<size_t>(row)];
    }
    void select_row(int row, bool on)
    {
        // A row that already has the wanted state is left alone, so select_only repaints just the
        // rows that change, however long the list is.
        if (row < 0 || row >= static_cast<int>(model.selected.size()) || is_selected(row) == on)
            return;
        model.selected[static_cast<size_t>(row)] = on ? 1 : 0;
        model.repaint_row(row);
    }
    void select_only(int from, int to)
    {
        // The ends may come in either order: 7 and 3 select rows 3 to 7 and clear the others.
        if (from > to)
            std::swap(from, to);
        for (int r = 0; r < static_cast<int>(model.selected.size()); ++r)
            select_row(r, r >= from && r <= to);
    }
    // The user's choice of rows: a click selects one row, Ctrl toggles one, Shift extends from
    // the anchor; the parent hears of a row that became selected.
    void user_select(int row, Qt::KeyboardModifiers mods)
    {
        if (row < 0)
            return;
        // Shift is tested first, so it wins over Ctrl, and it leaves the anchor in place. With the
        // anchor at 5, Shift on 8 selects 5 to 8, and Shift on 3 after that selects 3 to 5.
        // Without an anchor the row alone is selected.
        if (mods & Qt::ShiftModifier) {
            select_only(anchor < 0 ? row : anchor, row);
        } else if (mods & Qt::ControlModifier) {
            select_row(row, !is_selected(row));
            anchor = row;
        } else {
            select_only(row, row);
            anchor = row;
        }
        // NoUpdate moves the focus row without touching Qt's selection.
        selectionModel()->setCurrentIndex(model.index(row, 0), QItemSelectionModel::NoUpdate);
        // A Ctrl click that clears a row is not reported; a plain click on a row already selected
        // is reported again.
        if (is_selected(row)) {
            w32_nmhdr n{};
            n.code = list_notify_item_changed;
            n.item = row;
            n.column = 0;
            notify(n);
        }
    }

    // The palette covers the viewport where there are no cells; the delegate fills the cells from
    // colors itself. Both must follow a change, hence the call from the constructor and from
    // w32_list_set_colors.
    void apply_colors()
    {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Base, QColor::fromRgb(colors.background));
        palette.setColor(QPalette::Text, QColor::fromRgb(colors.text));
        setPalette(palette);
        viewport()->update();
    }
    // Lays the rows out now rather than at the next turn of the event loop, so that scrolling
    // and hit tests see every row.
    void settle()
    {
        // This brings the scroll bars' ranges up to date. The row count and size are then noted
        // for settle_if_changed to compare.
        updateGeometries();
        settled_rows_ = model.rowCount({});
        settled_size_ = size();
    }
    // Settles only when the rows, their height or the control's size changed since it last
    // did: laying out again repaints the scroll bars even when nothing moved.
    void settle_if_changed()
    {
        if (settled_rows_ != model.rowCount({}) || settled_size_ != size())
            settle();
    }
    // A new row height changes neither the row count nor the control's size, so the count is set
    // to -1, which no model has, and the next settle_if_changed lays out again.
    void rows_resized() { settled_rows_ = -1; }
    void notify(w32_nmhdr& n) { w32_control_notify(this, n); }

    // The cells of a row, asked of the owner once a paint however many columns it draws.
    const std::vector<w32_list_cell>& painted_row(int row, int32_t* bracket)
    {
        // Qt paints the cells of a row one after another, so keeping a single row is enough. The
        // returned reference holds that row until another one is asked for.
        if (row != cached_row_) {
            cached_cells_ = model.row_cells(row, &cached_bracket_);
            cached_row_ = row;
        }
        *bracket = cached_bracket_;
        return cached_cells_;
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        // A paint asks again: the owner's rows may have changed since the last one.
        cached_row_ = -1;
        QTableView::paintEvent(e);
        // Forgotten once more, so that cells fetched during this paint are not used after it.
        cached_row_ = -1;
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        QTableView::mousePressEvent(e);
        const QModelIndex hit = indexAt(e->position().toPoint());
        // A right click on a selected row keeps the whole selection, so a command can apply to
        // several rows; on an unselected row it selects that row first.
        if (hit.isValid() && (e->button() == Qt::LeftButton || !is_selected(hit.row())))
            user_select(hit.row(), e->modifiers());
        // Sent after the selection has changed, so a parent that reads the selection on this
        // notice finds the new one.
        notify_mouse(e, e->button() == Qt::RightButton ? list_notify_right_click : list_notify_click);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        QTableView::mouseDoubleClickEvent(e);
        notify_mouse(e, list_notify_double_click);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        w32_nmhdr n{};
        n.key = w32_control_virtual_key(e);
        n.key_state = w32_control_key_state(e->modifiers());
        n.item = -1;
        n.column = -1;
        n.code = n.key == VK_RETURN ? list_notify_return : list_notify_key_down;
        notify(n);
        // Read after the parent was told of the key, so rows it adds or removes in answer are
        // counted.
        const int current = currentIndex().isValid() ? currentIndex().row() : -1;
        const int last = static_cast<int>(model.selected.size()) - 1;
        if ((e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) && last >= 0) {
            // With no current row, current is -1: Down gives 0, and Up gives -2, which is clamped
            // to 0. On the last row Down stays there.
            const int row = std::clamp(current + (e->key() == Qt::Key_Up ? -1 : 1), 0, last);
            // Shift alone is passed on, so Ctrl with an arrow selects the next row like a plain
            // arrow instead of toggling it.
            user_select(row, e->modifiers() & Qt::ShiftModifier);
            scrollTo(model.index(row, 0));
            return;
        }
        if (e->key() == Qt::Key_A && (e->modifiers() & Qt::ControlModifier) && last >= 0) {
            // Goes round user_select: the anchor and the focus row stay where they were and no
            // item change is sent.
            select_only(0, last);
            return;
        }
        QTableView::keyPressEvent(e);
    }

private:
    // The row held in cached_cells_, or -1 for none.
    int cached_row_ = -1;
    // The row count at the last layout; -1 forces the next one.
    int settled_rows_ = -1;
    QSize settled_size_;
    int32_t cached_bracket_ = 0;
    std::vector<w32_list_cell> cached_cells_;

    void notify_mouse(QMouseEvent* e, uint32_t code)
    {
        const QPoint at = e->position().toPoint();
        // Below the last row or right of the last column nothing is hit, and item and column are
        // both -1. The point is in the viewport's coordinates, as w32_list_hit takes it.
        const QModelIndex hit = indexAt(at);
        w32_nmhdr n{};
        n.code = code;
        n.item = hit.isValid() ? hit.row() : -1;
        n.column = hit.isValid() ? hit.column() : -1;
        n.key_state = w32_control_key_state(e->modifiers());
        n.point = {at.x(), at.y()};
        notify(n);
    }
};

// Each row draws its share of a bracket that spans a group: mark 1 is the top arm and the stem, 2
// the stem alone, 3 the stem and the bottom arm, 4 both arms for a group of one row. Other values
// draw nothing.
void draw_bracket(QPainter* p, const QRect& cell, int32_t mark)
{
    if (mark < 1 || mark > 4)
        return;
    p->setPen(QPen(QColor(0, 0, 128), 2));
    const int x = cell.left() + 2;
    // In a cell from 0 to 19 the stem ends at 18 for marks 1 and 2, and at 16 for marks 3 and 4,
    // where the bottom arm starts.
    const int bottom = cell.bottom() - (mark >= 3 ? 3 : 1);
    p->drawLine(x, cell.top() + 1, x, bottom);
    if (mark == 1 || mark == 4)
        p->drawLine(x, cell.top() + 1, x + 6, cell.top() + 1);
    if (mark >= 3)
        p->drawLine(x, bottom, x + 6, bottom);
}

// A row's picture, as much of it as the column leaves room for.
void draw_picture(QPainter* p, const QRect& cell, const w32_list_cell& c)
{
    const int32_t w = c.picture_width;
    const int32_t h = c.picture_height;
    // The loop below reads w times h pixels, so a picture of any other length is not drawn.
    if (w <= 0 || h <= 0 || c.picture.size() != static_cast<size_t>(w) * static_cast<size_t>(h))
        return;
    // 8 pixels stay free on the left and 4 on the right: a picture 60 wide in a cell of 50 shows
    // its first 38 columns, unscaled.
    const int room = std::min<int>(w, cell.width() - 12);
    if (room <= 0)
        return;
    QImage image(w, h, QImage::Format_RGB32);
    for (int32_t y = 0; y < h; ++y) {
        // Format_RGB32 wants 0xFF in each pixel's top byte, so it is set whatever the owner's
        // value holds there.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int32_t x = 0; x < w; ++x)
            line[x] = 0xFF000000u | c.picture[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
    }
    p->drawImage(QPoint(cell.left() + 8, cell.top() + 4), image, QRect(0, 0, room, h));
}

// The cell's text, a line at a time: each line centred, left- or right-aligned by the cell's
// rule for whether it fits.
void row_delegate::draw_lines(QPainter* p, const QStyleOptionViewItem& option, const QRect& box,
                              const w32_list_cell& c) const
{
    const QStringList lines = QString::fromUtf8(c.text.c_str()).split(QLatin1Char('\n'));
    const QFontMetrics& metrics = option.fontMetrics;
    int y = box.top();
    for (const QString& line : lines) {
        // A line too wide for the box falls back to the left, so its start shows, unless the cell
        // asks for its end to show; then it is aligned right. A line that fits is centred only
        // under the centring rule.
        const bool fits = metrics.horizontalAdvance(line) <= box.width();
        Qt::Alignment align = Qt::AlignLeft;
        if (c.align == list_align_centre_fit && fits)
            align = Qt::AlignHCenter;
        else if (c.align == list_align_end_shows && !fits)
            align = Qt::AlignRight;
        p->drawText(QRect(box.left(), y, box.width(), metrics.height()), align | Qt::AlignVCenter | Qt::TextSingleLine,
                    line);
        y += metrics.height();
    }
}

void row_delegate::draw_tags(QPainter* p, const QStyleOptionViewItem& option, const QRect& cell,
                             const w32_list_cell& c) const
{
    const QFontMetrics& metrics = option.fontMetrics;
    // Tags stand on a second line under the first line of text: with a font height of 16 and no
    // leading they start 18 pixels below the cell's top. Their left and right edges are counted
    // from the cell's left edge.
    const int top = cell.top() + metrics.height() + metrics.leading() + 2;
    for (const w32_list_tag& tag : c.tags)
        p->drawText(QRect(cell.left() + tag.left, top, tag.right - tag.left, metrics.height()),
                    Qt::AlignCenter | Qt::TextSingleLine, QString::fromUtf8(tag.text.c_str()));
}

void row_delegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect cell = option.rect;
    const bool selected = list_->is_selected(index.row());
    // The painter is shared with the cells painted next, so the pen and font set here are put back
    // at the end.
    p->save();
    int32_t bracket = 0;
    const std::vector<w32_list_cell>& cells = list_->painted_row(index.row(), &bracket);
    const w32_list_cell& c = cells[static_cast<size_t>(index.column())];
    // The cell's own fill wins even over the selection colour; the list's background comes last.
    const uint32_t fill = c.fill != w32_list_no_color ? c.fill : selected ? list_->colors.selected : list_->colors.background;
    p->fillRect(cell, QColor::fromRgb(fill));
    QRect text_box = cell.adjusted(2, 0, -1, 0);
    if (index.column() == 0) {
        draw_picture(p, cell, c);
        draw_bracket(p, cell, bracket);
        text_box.setLeft(cell.left() + list_->first_indent);
    }
    if (c.lowered)
        text_box.setTop(cell.top() + cell.height() / 3);
    p->setPen(QColor::fromRgb(c.text_color != w32_list_no_color ? c.text_color : list_->colors.text));
    p->setFont(option.font);
    draw_lines(p, option, text_box, c);
    draw_tags(p, option, cell, c);
    // The grid lines are one pixel wide: filled as rectangles they cover the same pixels as lines
    // drawn with a pen, without the pen's stroking.
    p->fillRect(QRect(cell.right(), cell.top(), 1, cell.height()), Qt::white);
    // Drawn after the text and picture, which may reach the cell's edges and would otherwise cover
    // the lines. QRect's right and bottom are the last pixels inside the cell.
    p->fillRect(QRect(cell.left(), cell.top(), cell.width(), 1), Qt::white);
    p->fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), Qt::white);
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(Qt::black, 1, Qt::DotLine));
        p->drawRect(cell.adjusted(0, 0, -1, -1));
    }
    p->restore();
}

// Null for a handle that is not valid, for a window of another class, and for a view that has been
// deleted, since the record's pointer to it is guarded.
list_view* list_of(w32_hwnd hwnd)
{
    return w32_valid(hwnd) ? dynamic_cast<list_view*>(hwnd->widget.data()) : nullptr;
}

// Takes a null list as well, so callers can pass on the result of list_of unchecked.
bool valid_row(list_view* l, int32_t row)
{
    return l && row >= 0 && row < static_cast<int32_t>(l->model.data_of_row.size());
}

}  // namespace

QWidget* w32_make_list(QWidget* parent)
{
    return new list_view(parent);
}

bool w32_list_add_column(w32_hwnd list, const char* title, int32_t width)
{
    list_view* l = list_of(list);
    if (!l)
        return false;
    const int column = static_cast<int>(l->model.titles.size());
    // The model gets the column first: the header has no section to resize until then.
    l->model.add_column(QString::fromUtf8(title ? title : ""));
    // The table hears of a resized column on a zero timer that repaints the whole viewport,
    // so a list made and shown at once would paint twice; the rows are laid out here instead.
    {
        const QSignalBlocker quiet(l->horizontalHeader());
        l->horizontalHeader()->resizeSection(column, width);
    }
    l->settle();
    l->viewport()->update();
    return true;
}

int32_t w32_list_column_width(w32_hwnd list, int32_t column)
{
    list_view* l = list_of(list);
    if (!l || column < 0 || column >= static_cast<int32_t>(l->model.titles.size()))
        return 0;
    return l->horizontalHeader()->sectionSize(column);
}

bool w32_list_set_cells_source(w32_hwnd list, w32_list_cells_fn fn, void* user)
{
    list_view* l = list_of(list);
    if (!l)
        return false;
    // The pair is kept, not copied from: user must stay usable until another source is set or the
    // list goes.
    l->model.cells = fn;
    l->model.cells_user = user;
    l->model.repaint_all();
    return true;
}

bool w32_list_set_colors(w32_hwnd list, const w32_list_colors& colors)
{
    list_view* l = list_of(list);
    if (!l)
        return false;
    l->colors = colors;
    l->apply_colors();
    return true;
}

w32_list_colors w32_list_get_colors(w32_hwnd list)
{
    list_view* l = list_of(list);
    return l ? l->colors : w32_list_colors{};
}

bool w32_list_set_row_height(w32_hwnd list, int32_t height)
{
    list_view* l = list_of(list);
    if (!l || height <= 0)
        return false;
    l->verticalHeader()->setDefaultSectionSize(height);
    l->rows_resized();
    return true;
}

bool w32_list_set_first_indent(w32_hwnd list, int32_t indent)
{
    list_view* l = list_of(list);
    if (!l)
        return false;
    l->first_indent = indent;
    l->viewport()->update();
    return true;
}

int32_t w32_list_count(w32_hwnd list)
{
    list_view* l = list_of(list);
    return l ? static_cast<int32_t>(l->model.data_of_row.size()) : 0;
}

bool w32_list_insert_rows(w32_hwnd list, int32_t row, int32_t count)
{
    list_view* l = list_of(list);
    // A row equal to the count is allowed and appends.
    if (!l || count <= 0 || row < 0 || row > w32_list_count(list))
        return false;
    l->model.insert(row, count);
    return true;
}

bool w32_list_remove_rows(w32_hwnd list, int32_t row, int32_t count)
{
    list_view* l = list_of(list);
    // Added in 64 bits, since row 10 with a count of 2147483647 would overflow an int32_t and
    // could pass the check.
    if (!l || count <= 0 || row < 0 || row + static_cast<int64_t>(count) > w32_list_count(list))
        return false;
    l->model.remove(row, count);
    return true;
}

// Gives the count of removed rows and, if wanted, their numbers from before the removal in rising
// order. With rows 1 and 3 of four selected it returns 2, lists 1 and 3, and the old rows 0 and 2
// become 0 and 1.
int32_t w32_list_remove_selected(w32_hwnd list, std::vector<int32_t>* removed_rows)
{
    list_view* l = list_of(list);
    if (!l)
        return 0;
    const size_t rows = l->model.data_of_row.size();
    std::vector<char> gone(rows, 0);
    int32_t removed = 0;
    for (size_t r = 0; r < rows; ++r) {
        gone[r] = l->model.selected[r];
        removed += gone[r] ? 1 : 0;
    }
    if (removed_rows) {
        // Emptied even when nothing is selected, so no numbers from an earlier call remain.
        removed_rows->clear();
        for (size_t r = 0; r < rows; ++r)
            if (gone[r])
                removed_rows->push_back(static_cast<int32_t>(r));
    }
    if (removed == 0)
        return 0;
    // One pass over the rows, whatever the selection looks like; the view keeps its place.
    l->settle();
    // The model reset sends the view back to the top, so the position is taken before it.
    // Afterwards the rows are laid out first, because setValue clamps to the scroll bar's range; a
    // position past the shorter list ends at its last one.
    const int scroll = l->verticalScrollBar()->value();
    l->model.reset_begin();
    std::vector<intptr_t> kept;
    kept.reserve(rows - static_cast<size_t>(removed));
    for (size_t r = 0; r < rows; ++r)
        if (!gone[r])
            kept.push_back(l->model.data_of_row[r]);
    l->model.data_of_row.swap(kept);
    // The rows that stay were all unselected, so clearing every flag loses nothing.
    l->model.selected.assign(l->model.data_of_row.size(), 0);
    // The row numbers have shifted, so the old anchor would point at another row.
    l->anchor = -1;
    l->model.reset_end();
    l->settle();
    l->verticalScrollBar()->setValue(scroll);
    return removed;
}

bool w32_list_set_data(w32_hwnd list, int32_t row, intptr_t data)
{
    list_view* l = list_of(list);
    if (!valid_row(l, row))
        return false;
    l->model.data_of_row[static_cast<size_t>(row)] = data;
    return true;
}

intptr_t w32_list_data(w32_hwnd list, int32_t row)
{
    list_view* l = list_of(list);
    return valid_row(l, row) ? l->model.data_of_row[static_cast<size_t>(row)] : 0;
}

bool w32_list_set_selected(w32_hwnd list, int32_t row, bool selected)
{
    list_view* l = list_of(list);
    if (!valid_row(l, row))
        return false;
    // Unlike a choice by the user, this sends the parent no notice and moves neither the anchor
    // nor the focus row.
    l->select_row(row, selected);
    return true;
}

bool w32_list_selected(w32_hwnd list, int32_t row)
{
    list_view* l = list_of(list);
    return valid_row(l, row) && l->is_selected(row);
}

bool w32_list_set_focus_row(w32_hwnd list, int32_t row)
{
    list_view* l = list_of(list);
    if (!valid_row(l, row))
        return false;
    // Moves the focus alone; the row does not become selected.
    l->selectionModel()->setCurrentIndex(l->model.index(row, 0), QItemSelectionModel::NoUpdate);
    return true;
}

int32_t w32_list_focus_row(w32_hwnd list)
{
    list_view* l = list_of(list);
    return l && l->currentIndex().isValid() ? l->currentIndex().row() : -1;
}

bool w32_list_refresh(w32_hwnd list)
{
    list_view* l = list_of(list);
    if (!l)
        return false;
    l->model.repaint_all();
    // repaint_all does nothing without rows or columns, so the viewport is asked for a repaint as
    // well.
    l->viewport()->update();
    return true;
}

int32_t w32_list_scroll_x(w32_hwnd list)
{
    list_view* l = list_of(list);
    return l ? l->horizontalScrollBar()->value() : 0;
}

int32_t w32_list_first_visible(w32_hwnd list)
{
    list_view* l = list_of(list);
    if (!l || l->model.data_of_row.empty())
        return -1;
    // rowAt answers from the current layout and scroll position, so pending row changes are laid
    // out first.
    l->settle();
    return l->rowAt(0);
}

bool w32_list_scroll_to(w32_hwnd list, int32_t row)
{
    list_view* l = list_of(list);
    if (!valid_row(l, row))
        return false;
    // Rows inserted just before may not be in the scroll bar's range yet, and the scroll would
    // stop short of them.
    l->settle_if_changed();
    l->scrollTo(l->model.index(row, 0), QAbstractItemView::PositionAtTop);
    return true;
}

bool w32_list_hit(w32_hwnd list, w32_point point, int32_t* row, int32_t* column)
{
    list_view* l = list_of(list);
    if (!l)
        return false;
    const QModelIndex hit = l->indexAt(QPoint(point.x, point.y));
    // A miss writes -1 to both outputs; a handle that is no list leaves them untouched.
    if (row)
        *row = hit.isValid() ? hit.row() : -1;
    if (column)
        *column = hit.isValid() ? hit.column() : -1;
    return hit.isValid();
}
