/*
 * Keeps the scenes last opened or saved and offers them as a menu. The stored setting is the one
 * copy of the list: noteScene reads it, puts a name in front and writes it back, and fillMenu
 * reads it again each time the menu is about to show. So noteScene leaves the menu alone, and the
 * entries on show are as fresh as the last fill. Names travel as raw bytes from the setting to the
 * opener; text is made of them only for display.
 */
#include "ui/RecentScenes.h"

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QVariant>
#include <utility>

#include "commands/Commands.h"
#include "ui/RecentScenesPlatform.h"

namespace torvek {
namespace {

const QString kSetting = QStringLiteral("recent/scenes");

// Stored as byte arrays, not strings, so that a name that is no UTF-8 comes back with the same
// bytes.
void keep(const QList<QByteArray>& names) {
    QVariantList values;
    for (const QByteArray& name : names) values.append(name);
    QSettings().setValue(kSetting, values);
}

QString shownPath(const QByteArray& name) { return QString::fromUtf8(name); }

// The file's name as the caption shows it, with its ampersands doubled so
// that none becomes an access key.
QString entryText(int number, const QByteArray& name) {
    QString file = QString::fromStdString(fileTitle(name.toStdString()));
    file.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // Access keys 1 to 9, then 0 for the tenth.
    return QStringLiteral("&%1 %2").arg(number % 10).arg(file);
}

}  // namespace

RecentScenes::RecentScenes(QMenu* menu, Opener open, QObject* parent)
    : QObject(parent), menu_(menu), open_(std::move(open)) {
    menu_->setToolTipsVisible(true);
    connect(menu_, &QMenu::aboutToShow, this, &RecentScenes::fillMenu);
    fillMenu();
}

// Whatever the setting holds, the result has no empty name, no duplicate and at most kKept names.
// Of two equal names the first, which is the newer, stays. A setting not yet written gives an
// empty list.
QList<QByteArray> RecentScenes::keptScenes() {
    QList<QByteArray> names;
    for (const QVariant& value : QSettings().value(kSetting).toList()) {
        QByteArray name = value.toByteArray();
        if (!name.isEmpty() && !names.contains(name) && names.size() < kKept)
            names.append(std::move(name));
    }
    return names;
}

void RecentScenes::noteScene(const QByteArray& name) {
    if (name.isEmpty()) return;
    QList<QByteArray> names = keptScenes();
    // Removed before it is put in front: noting a scene already among ten leaves ten, while a new
    // one makes eleven and the oldest drops off.
    names.removeAll(name);
    names.prepend(name);
    while (names.size() > kKept) names.removeLast();
    keep(names);
    addToSystemRecentDocuments(name);
}

void RecentScenes::fillMenu() {
    menu_->clear();
    const QList<QByteArray> names = keptScenes();
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray name = names[i];
        QAction* entry = menu_->addAction(entryText(i + 1, name));
        entry->setObjectName(QStringLiteral("recentScene%1").arg(i + 1));
        // Looked up at each fill, so a file that has come back is enabled again the next time the
        // menu shows.
        const bool there = isPlainFile(name);
        entry->setEnabled(there);
        entry->setToolTip(there ? shownPath(name)
                                : tr("%1 (no longer there)").arg(shownPath(name)));
        entry->setStatusTip(entry->toolTip());
        // A file gone since the menu was shown is refused by the open,
        // which says why.
        connect(entry, &QAction::triggered, this, [this, name] { open_(name); });
    }
    if (!names.isEmpty()) menu_->addSeparator();
    QAction* clearEntry = menu_->addAction(tr("&Clear List"));
    clearEntry->setObjectName(QStringLiteral("clearRecentScenes"));
    clearEntry->setEnabled(!names.isEmpty());
    connect(clearEntry, &QAction::triggered, this, &RecentScenes::clear);
}

// Empties the kept list only; what noteScene handed to the system stays there.
void RecentScenes::clear() {
    keep({});
    fillMenu();
}

}  // namespace torvek
