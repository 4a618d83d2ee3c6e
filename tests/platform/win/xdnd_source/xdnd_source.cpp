// A drag source for the desktop tests: a small window titled "zt drag source" that starts a
// drag of the files named on its command line (as file URLs) when pressed, as a file manager
// does; xdotool moves the pointer and lets go over the target. It prints what the target did
// with the drop ("drop: copy" or "drop: ignored") and ends.
#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class drag_source : public QWidget {
public:
    explicit drag_source(QList<QUrl> urls) : urls_(std::move(urls))
    {
        setWindowTitle(QStringLiteral("zt drag source"));
        resize(160, 80);
    }

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData();
        mime->setUrls(urls_);
        drag->setMimeData(mime);
        const Qt::DropAction done = drag->exec(Qt::CopyAction);
        std::printf("drop: %s\n", done == Qt::CopyAction ? "copy" : "ignored");
        std::fflush(stdout);
        QApplication::quit();
    }

private:
    QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (int i = 1; i < argc; ++i)
        urls << QUrl::fromLocalFile(QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath());
    drag_source window(urls);
    window.show();
    return app.exec();
}
