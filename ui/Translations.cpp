/*
 * Chooses one language from a list, reads its .qm files into memory and puts them in force for the
 * application. Torvek's own file decides: only when one is found for a language are Qt's files
 * looked for under the same name. The order of translators_ is the order of precedence, the last
 * being asked first, both by install() and by translate(). Loading is separate from installing, so
 * translate() works on the loaded files alone.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>

namespace torvek {
namespace {

// The language part of a UI language ("de" of "de-DE", "de_DE.UTF-8").
QString languageCode(const QString& uiLanguage) {
    // Stops at the first character that is not a letter: "de_DE.UTF-8" gives "de" and "C.UTF-8"
    // gives "c".
    qsizetype end = 0;
    while (end < uiLanguage.size() && uiLanguage[end].isLetter()) ++end;
    return uiLanguage.left(end).toLower();
}

// The "C" and "POSIX" locales count as English, the language of the untranslated texts.
bool english(const QString& uiLanguage) {
    const QString code = languageCode(uiLanguage);
    return code == u"en" || code == u"c" || code == u"posix";
}

// The names a language's files may carry, the most particular first:
// "de_DE", then "de".
QStringList fileLanguages(const QString& uiLanguage) {
    // Drops the encoding and the modifier: "de_DE.UTF-8" and "de_DE@euro" both give "de_DE". A
    // plain "de" yields just one name.
    QString name = uiLanguage.section(u'.', 0, 0).section(u'@', 0, 0);
    name.replace(u'-', u'_');
    QStringList names{name};
    const QString code = languageCode(uiLanguage);
    if (!code.isEmpty() && code != name) names << code;
    return names;
}

}  // namespace

// The file's bytes are read whole and kept: QTranslator's own load by name
// would go on to other files ("torvek.qm") when this one is damaged.
struct Translations::Loaded {
    // Must be declared before the translator, so that it is destroyed after it: QTranslator uses
    // the loaded data in place and does not copy it.
    QByteArray bytes;
    QTranslator translator;
};

namespace {

// Gives null for a file that cannot be opened, is not a valid translation or holds no texts, so
// callers simply try the next one.
std::unique_ptr<Translations::Loaded> loaded(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    auto loaded = std::make_unique<Translations::Loaded>();
    loaded->bytes = file.readAll();
    const auto* data = reinterpret_cast<const uchar*>(loaded->bytes.constData());
    if (!loaded->translator.load(data, static_cast<int>(loaded->bytes.size())) ||
        loaded->translator.isEmpty()) {
        return nullptr;
    }
    return loaded;
}

}  // namespace

Translations::Translations(const QStringList& uiLanguages, const QStringList& folders) {
    for (const QString& uiLanguage : uiLanguages) {
        // English ends the search: for "en-US", "de-DE" nothing is loaded, even if a German file
        // exists.
        if (english(uiLanguage)) return;
        if (loadTorvek(uiLanguage, folders)) return;
    }
}

Translations::Translations()
    : Translations(QLocale::system().uiLanguages(), translationFolders()) {}

Translations::~Translations() {
    // The application object may be gone already, and then there is nothing to take the
    // translators out of.
    if (!installed_ || !QCoreApplication::instance()) return;
    for (const auto& translator : translators_)
        QCoreApplication::removeTranslator(&translator->translator);
}

bool Translations::loadTorvek(const QString& uiLanguage, const QStringList& folders) {
    // The names come before the folders: "de_DE" in the last folder wins over "de" in the first.
    for (const QString& name : fileLanguages(uiLanguage)) {
        for (const QString& folder : folders) {
            auto torvek =
                loaded(folder + QStringLiteral("/torvek_") + name + QStringLiteral(".qm"));
            if (!torvek) continue;
            language_ = name;
            // A Qt file that is not found is no failure; those texts just stay untranslated.
            loadQt(QStringLiteral("qtbase_") + name, folders);
            loadQt(QStringLiteral("qscintilla_") + name, folders);
            // Added after Qt's, so that Torvek's texts take precedence.
            translators_.push_back(std::move(torvek));
            return true;
        }
    }
    return false;
}

void Translations::loadQt(const QString& name, const QStringList& folders) {
    QStringList places = folders;
    places << QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString& folder : places) {
        if (auto translator = loaded(folder + u'/' + name + QStringLiteral(".qm"))) {
            translators_.push_back(std::move(translator));
            return;
        }
    }
}

void Translations::install() {
    // The one installed last is asked first: Torvek's before Qt's.
    for (const auto& translator : translators_)
        QCoreApplication::installTranslator(&translator->translator);
    installed_ = true;
}

QString Translations::translate(const char* context, const char* sourceText) const {
    for (auto it = translators_.rbegin(); it != translators_.rend(); ++it) {
        // An empty result means that this file does not have the text, so the next one is asked
        // and at last the source text is returned.
        const QString text = (*it)->translator.translate(context, sourceText);
        if (!text.isEmpty()) return text;
    }
    return QString::fromUtf8(sourceText);
}

QStringList translationFolders() {
    return {QDir::cleanPath(QCoreApplication::applicationDirPath() + u'/' +
                            QStringLiteral(TORVEK_TRANSLATIONS_RELDIR))};
}

}  // namespace torvek
