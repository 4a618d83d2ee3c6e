// Files dropped on a window: an event filter on the window's view takes the drag events.
#include "platform/win/w32_file_drop.h"

#include "platform/win/w32_internal.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <exception>
#include <map>

namespace {

// Turns drags and drops on a window's view into calls on the target's two functions.
// w32_set_drop_target puts one drop_filter on the view and takes the earlier one off. The filter
// keeps the local paths found when a drag enters, reports the drag's coming and going when that
// state changes, and hands the dropped paths over from a zero timer. A drag in which
// w32_local_drop_paths finds nothing is refused on entry. The map from handle to filter holds
// guarded pointers, because the view owns its filter and may delete it first.
std::vector<std::string> drag_local_paths(const QMimeData* mime)
{
    std::vector<std::string> urls;
    if (mime && mime->hasUrls())
        for (const QUrl& url : mime->urls())
            urls.push_back(url.toString().toStdString());
    return w32_local_drop_paths(urls);
}

class drop_filter : public QObject {
public:
    drop_filter(w32_hwnd window, const w32_drop_target& target) : window_(window), target_(target) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::DragEnter: {
            auto* drag = static_cast<QDragEnterEvent*>(e);
            entered_ = drag_local_paths(drag->mimeData());
            // A refused drag still returns true, so the view's own handlers do not see the event.
            if (entered_.empty()) {
                drag->ignore();
                return true;
            }
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            tell_over(true);
            return true;
        }
        case QEvent::DragMove:
            static_cast<QDragMoveEvent*>(e)->acceptProposedAction();
            return true;
        case QEvent::DragLeave:
            tell_over(false);
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(e);
            std::vector<std::string> paths = drag_local_paths(drop->mimeData());
            // Another program's data may no longer be readable once it is let go: the files
            // are those the drag carried when it came over the window.
            if (paths.empty())
                paths = entered_;
            // The target hears that the drag is gone before it gets the files, and hears it for a
            // refused drop too.
            tell_over(false);
            if (paths.empty()) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // The source waits for the drop to finish: the files are added after it.
            QTimer::singleShot(0, this, [this, paths] { deliver(paths); });
            return true;
        }
        default:
            return false;
        }
    }

private:
    void tell_over(bool over)
    {
        if (over == over_)
            return;
        over_ = over;
        if (target_.over)
            target_.over(window_, over, target_.user);
    }

    // The timer that calls this has the filter as its context object, so a filter deleted before
    // the timer fires makes no call.
    void deliver(const std::vector<std::string>& paths)
    {
        if (!target_.dropped)
            return;
        try {
            target_.dropped(window_, paths, target_.user);
        } catch (...) {
            w32_keep_exception(std::current_exception());
        }
    }

    w32_hwnd window_;
    w32_drop_target target_;
    bool over_ = false;
    std::vector<std::string> entered_;
};

std::map<w32_hwnd, QPointer<drop_filter>>& drop_filters()
{
    // Allocated once and not freed, so no destructor runs at exit and late callers still find the
    // map.
    static auto* map = new std::map<w32_hwnd, QPointer<drop_filter>>();
    return *map;
}

}  // namespace

std::vector<std::string> w32_local_drop_paths(const std::vector<std::string>& urls)
{
    std::vector<std::string> paths;
    for (const std::string& text : urls) {
        const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
        if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty())
            continue;
        const QString path = url.toLocalFile();
        if (!path.isEmpty())
            paths.push_back(path.toStdString());
    }
    return paths;
}

bool w32_set_drop_target(w32_hwnd window, const w32_drop_target* target)
{
    w32_init();
    if (!w32_valid(window) || !window->widget)
        return false;
    QWidget* view = window->widget;
    if (auto old = drop_filters().find(window); old != drop_filters().end()) {
        // The pointer is null when the filter has already been deleted.
        if (old->second) {
            view->removeEventFilter(old->second);
            // Deleted later rather than at once, since this call may come from one of the filter's
            // own callbacks.
            old->second->deleteLater();
        }
        drop_filters().erase(old);
    }
    view->setAcceptDrops(target != nullptr);
    if (!target)
        return true;
    auto* filter = new drop_filter(window, *target);
    // As the view's child the filter goes with the view, which clears the guarded pointer in the
    // map.
    filter->setParent(view);
    view->installEventFilter(filter);
    drop_filters()[window] = filter;
    return true;
}

bool w32_takes_drops(w32_hwnd window)
{
    const auto found = drop_filters().find(window);
    return found != drop_filters().end() && found->second && w32_valid(window) && window->widget &&
           window->widget->acceptDrops();
}
