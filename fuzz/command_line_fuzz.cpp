// The program's command line, any arguments of any bytes: it starts the
// window or ends early, never both; a file to open is an absolute path,
// in the arguments' own bytes; Qt gets the arguments before "--"; and
// whatever follows "--" is a file, never an option.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "fuzz/FuzzInput.h"
#include "ui/CommandLine.h"

using torvek::CommandLine;
using torvek::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The arguments are the bytes between NULs, the program's name first.
    std::vector<std::string> words{"torvek"};
    std::string word;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    if (size > 0) words.push_back(word);
    if (words.size() > 64) words.resize(64);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    const CommandLine line(argc, argv.data());
    if (!line.endsEarly()) {
        const QString file = line.sceneFile();
        const QByteArray name = line.sceneFileName();
        check(file.isEmpty() == name.isEmpty(), "a file has its name's bytes");
        check(file.isEmpty() || QFileInfo(file).isAbsolute(), "the file is an absolute path");
        check(name.isEmpty() || name.startsWith('/'), "the file's bytes are an absolute path");
    }

    const std::vector<char*> qt = CommandLine::qtArguments(argc, argv.data());
    check(!qt.empty() && qt.back() == nullptr && qt.size() <= words.size() + 1,
          "Qt's arguments end in a null pointer");
    check(qt.front() == argv.front(), "Qt's arguments start with the program's name");
    for (std::size_t i = 1; i + 1 < qt.size(); ++i)
        check(qt[i] == argv[i] && std::strcmp(qt[i], "--") != 0, "Qt gets what comes before --");

    // After "--" a word is a file, even one that reads as an option.
    const QString last =
        QString::fromUtf8(words.back().data(), static_cast<qsizetype>(words.back().size()));
    if (!last.isEmpty() && words.size() > 1) {
        const CommandLine file(QStringList{QStringLiteral("torvek"), QStringLiteral("--"), last});
        check(!file.endsEarly(), "a word after -- does not end the program");
        const QString expected = last.startsWith(u'/') ? last : QDir::currentPath() + u'/' + last;
        check(QDir::cleanPath(file.sceneFile()) == QDir::cleanPath(expected),
              "a word after -- is the file, in the current folder unless absolute");
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // A display is known: the command line alone decides.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QCoreApplication application(*argc, *argv);
    QCoreApplication::setApplicationName(QStringLiteral("Torvek"));
    return 0;
}
