#pragma once

#include <string_view>

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include "host/interface/HostServices.h"

class QWidget;

namespace torvek {

// The open and save dialogs, as the commands ask for them: a filter in the
// commands' "description|pattern" form, no extension added, Qt's question
// before a file is replaced, a typed name taken whole (quotes and all), and
// every dialog starts where the last choice was.
class FileDialogs {
    Q_DECLARE_TR_FUNCTIONS(FileDialogs)

public:
    // The parent is not owned and must outlive the dialogs.
    explicit FileDialogs(QWidget* parent) : parent_(parent) {}

    FileChoice choose(FileDialogKind kind, std::string_view filter);
    // The next dialog starts in this file's folder, with it selected; the
    // name in the file system's own bytes.
    void startAt(const QByteArray& name);

private:
    QWidget* parent_;
    QString lastPath_;     // the last choice, shared by every command
    QByteArray lastName_;  // the same in the file system's own bytes
};

}  // namespace torvek
