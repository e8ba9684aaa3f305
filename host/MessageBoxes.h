#pragma once

#include <QCoreApplication>
#include <QString>

#include "host/HostMapping.h"
#include "host/interface/HostServices.h"

class QWidget;

namespace torvek {

// The modal message boxes: one laid out as Windows lays out a style number
// (HostMapping.h), which gives the answer code of the button pressed; and
// the question before typed changes would be lost. Texts are shown as they
// are, never as markup.
class MessageBoxes {
    Q_DECLARE_TR_FUNCTIONS(MessageBoxes)

public:
    static int show(QWidget* parent, const MessageBoxLayout& layout, const QString& title,
                    const QString& prompt);
    static TypedChangesAnswer askAboutTypedChanges(QWidget* parent);
};

}  // namespace torvek
