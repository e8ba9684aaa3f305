#include "ui/FileDrop.h"

#include <utility>

#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace torvek {
namespace {

// Copy where the source offers it, else a link; never a move, after which
// the source would delete its file.
bool takeAsCopy(QDropEvent& event) {
    for (Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event.possibleActions() & action) {
            event.setDropAction(action);
            event.accept();
            return true;
        }
    }
    return false;
}

// No host, "localhost" or this machine's own name.
bool isLocalHost(const QString& host) {
    return host.isEmpty() || host.compare(u"localhost", Qt::CaseInsensitive) == 0 ||
           host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

}  // namespace

FileDrop::FileDrop(QWidget* window, Opener open) : QObject(window), open_(std::move(open)) {
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (control->acceptDrops()) control->installEventFilter(this);
    }
}

QByteArray FileDrop::droppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
    // file://otherhost/... is a file on another machine; Qt would read it as
    // the network path //otherhost/..., which a mount could give anything.
    // It reads file://localhost/... so too: this machine's name is left out.
    if (!isLocalHost(urls.front().host())) return {};
    QUrl url = urls.front();
    url.setHost(QString());
    // An address without a path from the root ("file:axe.pov") would name a
    // file in whatever folder Torvek happens to be in.
    if (!url.path().startsWith(u'/')) return {};
    // The path's bytes as the address gives them: QUrl keeps what is no
    // UTF-8 percent-encoded, where toLocalFile() would make it U+FFFD.
    const QByteArray name =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (name.contains('\0')) return {};
    const QString path = url.toLocalFile();
    if (QByteArrayView(name).isValidUtf8()) {
        if (path.isEmpty() || QFileInfo(path).isDir()) return {};
        return path.toUtf8();
    }
    if (name.isEmpty() || QFileInfo(QFile::decodeName(name)).isDir()) return {};
    return name;
}

bool FileDrop::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    auto* drop = static_cast<QDropEvent*>(event);
    const QByteArray path = droppedFile(drop->mimeData());
    if (path.isEmpty() || !takeAsCopy(*drop)) return QObject::eventFilter(watched, event);
    if (type == QEvent::Drop) {
        QTimer::singleShot(0, this, [this, path] { open_(path); });
    }
    return true;
}

}  // namespace torvek
