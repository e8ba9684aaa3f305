#pragma once

#include <functional>

#include <QByteArray>
#include <QObject>

class QMimeData;
class QWidget;

namespace torvek {

// A file dropped anywhere on the window is opened, as File > Open would
// open it. The drag carries exactly one local file to be taken; anything
// else (text, a web address, a folder, several files) is left to the
// control under it, which takes text as it always has, or is refused.
//
// The file is taken as a copy, never moved (the file manager keeps it),
// and it is opened once the drop is over, so that the questions Open may
// ask do not hold up the program the file came from.
class FileDrop : public QObject {
    Q_OBJECT

public:
    // Takes the file's full path in the file system's own bytes.
    using Opener = std::function<void(const QByteArray& name)>;

    // Watches `window` and each of its controls that takes drops itself.
    FileDrop(QWidget* window, Opener open);

    // The one local file, not a folder, that `data` carries, by its own
    // bytes (a name that is no UTF-8 too); empty when it carries anything
    // else, or an address with a NUL ("%00"), which no file name holds.
    static QByteArray droppedFile(const QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Opener open_;
};

}  // namespace torvek
