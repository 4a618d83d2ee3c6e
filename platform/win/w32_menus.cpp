// Menus: a model of items per menu, shown as a QMenuBar on a frame's main window or as a
// QMenu for a pop-up. Item states change the model and the shown action together; a change
// of the items themselves rebuilds the shown menus when the menu bar is next drawn.
#include "platform/win/w32_menus.h"

#include "platform/win/w32_internal.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QVariant>
#include <QPointer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

struct w32_menu {
    struct item {
        uint32_t flags = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR
        int32_t id = 0;
        std::string text;
        w32_menu* sub = nullptr;
        QPointer<QAction> action;
    };
    bool bar = false;
    std::vector<item> items;
};

namespace {

constexpr uint32_t state_flags = MF_GRAYED | MF_DISABLED | MF_CHECKED;

struct menu_state {
    std::set<w32_menu*> menus;
    std::map<w32_hwnd, w32_menu*> bars;
    std::set<w32_hwnd> stale;  // windows whose shown menu bar no longer matches its items
};

menu_state& ms()
{
    static auto* state = new menu_state();
    return *state;
}

w32_menu* new_menu(bool bar)
{
    auto* menu = new w32_menu();
    menu->bar = bar;
    ms().menus.insert(menu);
    return menu;
}

// The item with a command (searching submenus), or the item at a position.
w32_menu::item* find_item(w32_menu* menu, uint32_t key, uint32_t flags)
{
    if (!w32_is_menu(menu))
        return nullptr;
    if (flags & MF_BYPOSITION)
        return key < menu->items.size() ? &menu->items[key] : nullptr;
    for (w32_menu::item& it : menu->items) {
        if (it.sub) {
            if (w32_menu::item* found = find_item(it.sub, key, flags))
                return found;
        } else if (!(it.flags & MF_SEPARATOR) && it.id == static_cast<int32_t>(key)) {
            return &it;
        }
    }
    return nullptr;
}

void mark_stale(w32_menu* menu)
{
    for (auto& [hwnd, bar] : ms().bars)
        if (bar == menu)
            ms().stale.insert(hwnd);
    // A submenu's change shows on any bar that holds it; bars are few and small.
    for (auto& [hwnd, bar] : ms().bars)
        for (const w32_menu::item& it : bar->items)
            if (it.sub == menu)
                ms().stale.insert(hwnd);
}

w32_menu::item make_item(uint32_t flags, uintptr_t id_or_submenu, const char* text)
{
    w32_menu::item it;
    it.flags = flags & (state_flags | MF_POPUP | MF_SEPARATOR);
    if (flags & MF_POPUP)
        it.sub = reinterpret_cast<w32_menu*>(id_or_submenu);
    else if (!(flags & MF_SEPARATOR))
        it.id = static_cast<int32_t>(id_or_submenu);
    it.text = text ? text : "";
    return it;
}

void apply_state(w32_menu::item& it)
{
    if (!it.action)
        return;
    it.action->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
    it.action->setCheckable(it.flags & MF_CHECKED);
    it.action->setChecked(it.flags & MF_CHECKED);
}

// Fills a Qt menu with the items of `menu`; a chosen item posts its command to `owner`.
void fill_qmenu(QMenu* qmenu, w32_menu* menu, w32_hwnd owner)
{
    for (w32_menu::item& it : menu->items) {
        if (it.flags & MF_SEPARATOR) {
            qmenu->addSeparator();
        } else if (it.sub) {
            QMenu* sub = qmenu->addMenu(QString::fromUtf8(it.text.c_str()));
            fill_qmenu(sub, it.sub, owner);
            it.action = sub->menuAction();
            apply_state(it);
        } else {
            QAction* action = qmenu->addAction(QString::fromUtf8(it.text.c_str()));
            const int32_t id = it.id;
            QObject::connect(action, &QAction::triggered, [owner, id] {
                w32_trace_line(("menu " + std::to_string(id)).c_str());
                if (w32_valid(owner))
                    w32_post_message(owner, WM_COMMAND, static_cast<uint32_t>(id) & 0xFFFF, 0);
            });
            // The item lit by the arrow keys or the mouse: the trace shows what a keyboard reaches.
            QObject::connect(action, &QAction::hovered, [id] { w32_trace_line(("item " + std::to_string(id)).c_str()); });
            it.action = action;
            apply_state(it);
        }
    }
}

QMainWindow* main_window_of(w32_hwnd hwnd)
{
    if (!w32_valid(hwnd) || hwnd->kind != w32_kind::top_level)
        return nullptr;
    return qobject_cast<QMainWindow*>(hwnd->widget.data());
}

// Fills the shown bar's menus anew in place when the bar was built from the same menu and
// still has one menu for each of its submenus: a menu open from the bar (its items change as
// it opens, the Windows menu's list of windows among them) stays open. False when the bar
// must be built anew.
bool refill_bar(QMainWindow* main, w32_menu* menu, w32_hwnd hwnd)
{
    auto* bar = qobject_cast<QMenuBar*>(main->menuWidget());
    if (!bar || bar->property("w32_menu").value<void*>() != menu)
        return false;
    const QList<QAction*> shown = bar->actions();
    qsizetype at = 0;
    for (const w32_menu::item& it : menu->items)
        if (it.sub && (at >= shown.size() || !shown[at++]->menu()))
            return false;
    if (at != shown.size())
        return false;
    at = 0;
    for (w32_menu::item& it : menu->items) {
        if (!it.sub)
            continue;
        QMenu* qmenu = shown[at++]->menu();
        qmenu->setTitle(QString::fromUtf8(it.text.c_str()));
        qmenu->clear();
        fill_qmenu(qmenu, it.sub, hwnd);
        it.action = qmenu->menuAction();
        apply_state(it);
    }
    return true;
}

// Builds the shown menu bar from the items: in place when it can, else a new bar.
void build_bar(w32_hwnd hwnd, w32_menu* menu)
{
    QMainWindow* main = main_window_of(hwnd);
    if (!main)
        return;
    if (!menu) {
        main->setMenuBar(nullptr);
        return;
    }
    if (refill_bar(main, menu, hwnd)) {
        ms().stale.erase(hwnd);
        return;
    }
    auto* bar = new QMenuBar();
    bar->setProperty("w32_menu", QVariant::fromValue(static_cast<void*>(menu)));
    for (w32_menu::item& it : menu->items) {
        if (!it.sub)
            continue;  // a menu bar shows its menus only
        QMenu* qmenu = bar->addMenu(QString::fromUtf8(it.text.c_str()));
        fill_qmenu(qmenu, it.sub, hwnd);
        it.action = qmenu->menuAction();
        apply_state(it);
        // The frame sets its items' states before a menu opens, as it does for WM_INITMENU.
        QObject::connect(qmenu, &QMenu::aboutToShow, [hwnd, menu] {
            if (w32_valid(hwnd))
                w32_send_from_qt(hwnd, WM_INITMENU, reinterpret_cast<w32_wparam>(menu), 0);
        });
    }
    main->setMenuBar(bar);  // the main window deletes the bar it had
    ms().stale.erase(hwnd);
}

// The items of a pop-up menu for a test's answer: "id text" a line, "id ~text" when greyed,
// submenus indented.
void describe(const w32_menu* menu, const std::string& indent, std::string* out)
{
    for (const w32_menu::item& it : menu->items) {
        if (it.flags & MF_SEPARATOR) {
            *out += indent + "-\n";
            continue;
        }
        *out += indent + std::to_string(it.id) + " " + ((it.flags & (MF_GRAYED | MF_DISABLED)) ? "~" : "") +
                ((it.flags & MF_CHECKED) ? "*" : "") + it.text + "\n";
        if (it.sub)
            describe(it.sub, indent + "  ", out);
    }
}

}  // namespace

void w32_trace_line(const char* line)
{
    const char* path = std::getenv("ZENTREL_WIN_TRACE");
    if (!path || !*path)
        return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line);
        std::fclose(f);
    }
}

w32_hmenu w32_create_menu()
{
    return new_menu(true);
}

w32_hmenu w32_create_popup_menu()
{
    return new_menu(false);
}

bool w32_is_menu(w32_hmenu menu)
{
    return menu && ms().menus.count(menu) != 0;
}

bool w32_destroy_menu(w32_hmenu menu)
{
    if (!w32_is_menu(menu))
        return false;
    for (w32_menu::item& it : menu->items)
        if (it.sub)
            w32_destroy_menu(it.sub);
    for (auto it = ms().bars.begin(); it != ms().bars.end();) {
        if (it->second == menu) {
            build_bar(it->first, nullptr);
            it = ms().bars.erase(it);
        } else {
            ++it;
        }
    }
    ms().menus.erase(menu);
    delete menu;
    return true;
}

bool w32_append_menu(w32_hmenu menu, uint32_t flags, uintptr_t id_or_submenu, const char* text)
{
    return w32_insert_menu(menu, UINT32_MAX, flags | MF_BYPOSITION, id_or_submenu, text);
}

bool w32_insert_menu(w32_hmenu menu, uint32_t position, uint32_t flags, uintptr_t id_or_submenu, const char* text)
{
    if (!w32_is_menu(menu))
        return false;
    if ((flags & MF_POPUP) && !w32_is_menu(reinterpret_cast<w32_menu*>(id_or_submenu)))
        return false;
    size_t at = menu->items.size();
    if (flags & MF_BYPOSITION) {
        at = std::min<size_t>(position, menu->items.size());
    } else {
        for (size_t i = 0; i < menu->items.size(); ++i)
            if (!menu->items[i].sub && menu->items[i].id == static_cast<int32_t>(position))
                at = i;
    }
    menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at), make_item(flags, id_or_submenu, text));
    mark_stale(menu);
    return true;
}

bool w32_remove_menu(w32_hmenu menu, uint32_t position, uint32_t flags)
{
    if (!w32_is_menu(menu))
        return false;
    for (size_t i = 0; i < menu->items.size(); ++i) {
        const w32_menu::item& it = menu->items[i];
        bool match = (flags & MF_BYPOSITION) ? i == position : (!it.sub && !(it.flags & MF_SEPARATOR) &&
                                                                it.id == static_cast<int32_t>(position));
        if (match) {
            if (it.action)
                delete it.action.data();
            menu->items.erase(menu->items.begin() + static_cast<std::ptrdiff_t>(i));
            mark_stale(menu);
            return true;
        }
    }
    return false;
}

int32_t w32_get_menu_item_count(w32_hmenu menu)
{
    return w32_is_menu(menu) ? static_cast<int32_t>(menu->items.size()) : -1;
}

int32_t w32_get_menu_item_id(w32_hmenu menu, int32_t position)
{
    if (!w32_is_menu(menu) || position < 0 || static_cast<size_t>(position) >= menu->items.size())
        return -1;
    const w32_menu::item& it = menu->items[static_cast<size_t>(position)];
    return it.sub || (it.flags & MF_SEPARATOR) ? -1 : it.id;
}

w32_hmenu w32_get_sub_menu(w32_hmenu menu, int32_t position)
{
    if (!w32_is_menu(menu) || position < 0 || static_cast<size_t>(position) >= menu->items.size())
        return nullptr;
    return menu->items[static_cast<size_t>(position)].sub;
}

int32_t w32_get_menu_string(w32_hmenu menu, uint32_t item, char* out, int32_t size, uint32_t flags)
{
    const w32_menu::item* it = find_item(menu, item, flags);
    if (!it)
        return -1;
    if (out && size > 0) {
        const size_t n = std::min(it->text.size(), static_cast<size_t>(size - 1));
        std::memcpy(out, it->text.data(), n);
        out[n] = 0;
    }
    return static_cast<int32_t>(it->text.size());
}

int32_t w32_enable_menu_item(w32_hmenu menu, uint32_t item, uint32_t flags)
{
    w32_menu::item* it = find_item(menu, item, flags);
    if (!it)
        return -1;
    const int32_t previous = static_cast<int32_t>(it->flags & (MF_GRAYED | MF_DISABLED));
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    apply_state(*it);
    return previous;
}

int32_t w32_check_menu_item(w32_hmenu menu, uint32_t item, uint32_t flags)
{
    w32_menu::item* it = find_item(menu, item, flags);
    if (!it)
        return -1;
    const int32_t previous = static_cast<int32_t>(it->flags & MF_CHECKED);
    it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    apply_state(*it);
    return previous;
}

int32_t w32_get_menu_state(w32_hmenu menu, uint32_t item, uint32_t flags)
{
    const w32_menu::item* it = find_item(menu, item, flags);
    return it ? static_cast<int32_t>(it->flags & (state_flags | MF_POPUP | MF_SEPARATOR)) : -1;
}

bool w32_set_menu(w32_hwnd hwnd, w32_hmenu menu)
{
    if (!main_window_of(hwnd) || (menu && !w32_is_menu(menu)))
        return false;
    if (menu)
        ms().bars[hwnd] = menu;
    else
        ms().bars.erase(hwnd);
    build_bar(hwnd, menu);
    return true;
}

w32_hmenu w32_get_menu(w32_hwnd hwnd)
{
    auto it = ms().bars.find(hwnd);
    return it != ms().bars.end() && w32_valid(hwnd) ? it->second : nullptr;
}

bool w32_draw_menu_bar(w32_hwnd hwnd)
{
    w32_menu* menu = w32_get_menu(hwnd);
    if (!menu)
        return false;
    // States are shown as they change; only changed items need the bar built again.
    if (ms().stale.count(hwnd))
        build_bar(hwnd, menu);
    return true;
}

bool w32_track_popup_menu(w32_hmenu menu, uint32_t, int32_t x, int32_t y, w32_hwnd owner)
{
    if (!w32_is_menu(menu) || !w32_valid(owner))
        return false;
    w32_init();
    std::string items;
    describe(menu, "", &items);
    w32_modal_request request{"popup_menu", items.c_str(), "", 0};
    int32_t answer = 0;
    if (w32_answer_modal(request, &answer)) {
        if (answer > 0)
            w32_post_message(owner, WM_COMMAND, static_cast<uint32_t>(answer) & 0xFFFF, 0);
        return true;
    }
    if (w32_modal_unattended()) {
        std::fprintf(stderr, "pop-up menu: not shown, nobody to choose\n");
        return false;
    }
    QMenu qmenu;
    fill_qmenu(&qmenu, menu, owner);
    qmenu.exec(QPoint(x, y));
    return true;
}

bool w32_menu_bar_open(w32_hwnd hwnd, int32_t position)
{
    QMainWindow* main = main_window_of(hwnd);
    w32_menu* menu = w32_get_menu(hwnd);
    if (!main || !menu || position < 0 || static_cast<size_t>(position) >= menu->items.size())
        return false;
    w32_menu::item& it = menu->items[static_cast<size_t>(position)];
    if (!it.action || !it.action->menu())
        return false;
    main->menuBar()->setActiveAction(it.action);
    return true;
}

int32_t w32_open_menu_title(char* out, int32_t size)
{
    QWidget* popup = QApplication::activePopupWidget();
    auto* qmenu = qobject_cast<QMenu*>(popup);
    const std::string title = qmenu ? qmenu->title().toStdString() : std::string();
    if (out && size > 0) {
        const size_t n = std::min(title.size(), static_cast<size_t>(size - 1));
        std::memcpy(out, title.data(), n);
        out[n] = 0;
    }
    return static_cast<int32_t>(title.size());
}
