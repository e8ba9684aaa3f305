#include "ui/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstring>

#include "ui/CommandLinePlatform.h"

namespace torvek {
namespace {

// The texts the user reads, in Qt's translations.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(CommandLine)
};

// The options QGuiApplication and QApplication take out of the arguments
// themselves; they are accepted here and left to them.
const char* const kQtValueOptions[] = {
    "platform",        "platformpluginpath",
    "platformtheme",   "plugin",
    "display",         "geometry",
    "qwindowgeometry", "icon",
    "qwindowicon",     "title",
    "qwindowtitle",    "style",
    "stylesheet",      "session",
    "qmljsdebugger",   "name",
    "visual",
};
const char* const kQtFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

void addHidden(QCommandLineParser& parser, const char* name, bool takesValue) {
    QCommandLineOption option{QString::fromLatin1(name)};
    if (takesValue) option.setValueName(QStringLiteral("value"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
}

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// The display named on the command line, as Qt reads it.
bool displayOption(const QCommandLineParser& parser) {
    return parser.isSet(QStringLiteral("platform")) || parser.isSet(QStringLiteral("display"));
}

// Torvek's own options.
struct Options {
    QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")},
                            Text::tr("Shows this help and ends.")};
    QCommandLineOption version{QStringList{QStringLiteral("v"), QStringLiteral("version")},
                               Text::tr("Shows the version and ends.")};
};

// The parser with every option the program takes, its own and Qt's, and
// the one file.
void setUp(QCommandLineParser& parser, const Options& options) {
    // Qt's options are written with one dash ("-platform xcb").
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        Text::tr("Designs a battle axe and writes the matching POV-Ray scene.\n"
                 "Qt's own options such as -platform and -style are accepted as well."));
    parser.addOption(options.help);
    parser.addOption(options.version);
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        Text::tr("The POV-Ray scene to open at the start, as File > Open would."),
        QStringLiteral("[FILE]"));
    for (const char* name : kQtValueOptions) addHidden(parser, name, true);
    for (const char* name : kQtFlagOptions) addHidden(parser, name, false);
}

}  // namespace

CommandLine::CommandLine(int argc, char* argv[])
    : arguments_(programArguments(argc, argv)), raw_(programArgumentBytes(argc, argv)) {}

CommandLine::CommandLine(QStringList arguments) : arguments_(std::move(arguments)) {}

std::vector<char*> CommandLine::qtArguments(int argc, char* argv[]) {
    std::vector<char*> arguments;
    for (int i = 0; i < argc && std::strcmp(argv[i], "--") != 0; ++i) arguments.push_back(argv[i]);
    // The program's name stays, even where the first argument is "--".
    if (arguments.empty() && argc > 0) arguments.push_back(argv[0]);
    arguments.push_back(nullptr);
    return arguments;
}

QString CommandLine::sceneFile() const {
    QCommandLineParser parser;
    setUp(parser, Options{});
    if (!parser.parse(arguments_) || parser.positionalArguments().size() != 1) return {};
    // A name that starts with ':' is a file like any other, in the current
    // folder, not one of the program's compiled-in resources.
    const QString given = parser.positionalArguments().front();
    if (QDir::isAbsolutePath(given) && !given.startsWith(u':'))
        return QFileInfo(given).absoluteFilePath();
    return QFileInfo(QDir::currentPath() + u'/' + given).absoluteFilePath();
}

QByteArray CommandLine::sceneFileName() const {
    const QString file = sceneFile();
    if (file.isEmpty()) return {};
    QCommandLineParser parser;
    setUp(parser, Options{});
    (void)parser.parse(arguments_);
    const QString given = parser.positionalArguments().front();
    // The file is the last argument that reads as it does. Bytes that its
    // text does not give back (no UTF-8) are taken as they are.
    for (qsizetype i = raw_.size() - 1; i > 0; --i) {
        if (arguments_[i] != given) continue;
        if (QFile::encodeName(given) == raw_[i]) break;
        if (raw_[i].startsWith('/')) return raw_[i];
        return QFile::encodeName(QDir::currentPath()) + '/' + raw_[i];
    }
    return file.toUtf8();
}

std::optional<int> CommandLine::earlyExit() const { return ending(true); }

std::optional<int> CommandLine::ending(bool speaking) const {
    const QString program =
        arguments_.isEmpty() ? QStringLiteral("torvek") : QFileInfo(arguments_.front()).fileName();
    QCommandLineParser parser;
    const Options options;
    setUp(parser, options);

    const QString tryHelp = Text::tr("Try '%1 --help' for more.\n").arg(program);
    if (!parser.parse(arguments_)) {
        if (speaking)
            print(stderr, QStringLiteral("%1: %2\n%3").arg(program, parser.errorText(), tryHelp));
        return kUsageError;
    }
    if (parser.isSet(options.help)) {
        // The usage line names the program as it was started, without its
        // folder: Qt puts the first argument there, or a placeholder when
        // there is no application object.
        QString text = parser.helpText();
        const QString named = QCoreApplication::instance() ? QCoreApplication::arguments().value(0)
                                                           : QStringLiteral("<executable_name>");
        if (const qsizetype at = text.indexOf(named); !named.isEmpty() && at >= 0)
            text.replace(at, named.size(), program);
        if (speaking) print(stdout, text);
        return 0;
    }
    if (parser.isSet(options.version)) {
        if (speaking)
            print(stdout, QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                        QCoreApplication::applicationVersion()));
        return 0;
    }
    if (const QStringList files = parser.positionalArguments(); files.size() > 1) {
        if (speaking)
            print(stderr, Text::tr("%1: more than one file given ('%2'): Torvek opens one file "
                                   "at a time.\n%3")
                              .arg(program, files.join(QStringLiteral("', '")), tryHelp));
        return kUsageError;
    }
    if (!displayKnown(displayOption(parser))) {
        if (speaking)
            print(stderr, Text::tr("%1: no display: neither DISPLAY nor WAYLAND_DISPLAY is set; "
                                   "start Torvek from a desktop session.\n")
                              .arg(program));
        return kNoDisplay;
    }
    return std::nullopt;
}

}  // namespace torvek
