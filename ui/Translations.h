#pragma once

#include <QString>
#include <QStringList>
#include <QTranslator>
#include <memory>
#include <vector>

namespace torvek {

// Torvek's texts and Qt's own (the standard buttons, the file dialog, the
// help's headings, the editor's menu) in the user's language: the first of
// the system's UI languages (QLocale::system().uiLanguages(): LANGUAGE, then
// LC_ALL, LC_MESSAGES or LANG on Linux, the display language on Windows)
// that is English or that Torvek is translated into. English is the
// language the program is written in, so it loads nothing, and neither does
// a list without a translated language: the texts stay as written. A file
// that is missing, empty or damaged is passed over.
class Translations {
public:
    // Torvek's translations (torvek_de.qm) from the folders, the first
    // first; Qt's (qtbase_de.qm, qscintilla_de.qm) from there, then from
    // Qt's own translations folder.
    Translations(const QStringList& uiLanguages, const QStringList& folders);
    // The system's languages and the program's folders
    // (translationFolders()).
    Translations();
    // Takes them out of the application again.
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    // The language chosen ("de", "fr_CA"), empty for English.
    QString language() const { return language_; }

    // Puts them in force for every tr() of the application, which must
    // exist, until they are destroyed.
    void install();

    // A text as tr() gives it once installed, also while there is no
    // application object.
    QString translate(const char* context, const char* sourceText) const;

    struct Loaded;

private:
    bool loadTorvek(const QString& language, const QStringList& folders);
    void loadQt(const QString& name, const QStringList& folders);

    QString language_;
    std::vector<std::unique_ptr<Loaded>> translators_;  // Torvek's last
    bool installed_ = false;
};

// Where the running program finds Torvek's translations: its translations
// folder, placed relative to the program as installed (the build puts them
// the same way relative to the program it builds). Needs the application
// object.
QStringList translationFolders();

}  // namespace torvek
