#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <functional>

class QAction;
class QMenu;

namespace torvek {

// File > Open Recent: the last scenes opened or saved, newest first, each
// entry its file's name with the whole path in its tooltip. An entry opens
// its scene as File > Open does; a file that is no longer there, or is no
// plain file any more (a folder, a FIFO), is greyed and opens nothing. The
// list is kept in the settings ("recent/scenes") and ends in Clear. Each
// scene noted is also handed to the system's own list of recent documents
// where it has one.
//
// Names are the file system's own bytes (UTF-8 on Windows); one that is no
// UTF-8 is shown with U+FFFD and opens under its own bytes.
class RecentScenes : public QObject {
    Q_OBJECT

public:
    static constexpr int kKept = 10;
    using Opener = std::function<void(const QByteArray& name)>;

    // Fills `menu` (owned by the caller) whenever it is about to show.
    RecentScenes(QMenu* menu, Opener open, QObject* parent = nullptr);

    // A scene just opened or saved goes to the top.
    void noteScene(const QByteArray& name);
    // The kept list, newest first.
    static QList<QByteArray> keptScenes();
    // Builds the menu's entries from the kept list as it is now.
    void fillMenu();

private:
    void clear();

    QMenu* menu_;
    Opener open_;
};

}  // namespace torvek
