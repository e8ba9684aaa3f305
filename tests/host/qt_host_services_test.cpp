/*
 * Tests QtHostServices against real widgets, files and modal dialogs. A fresh temporary folder,
 * window and host are made for each test row, so no row sees another's text, path or file-size
 * limit. File tests load, edit and save, then compare bytes on disk and in the editor. Dialog
 * tests first arm whenModal with what to do once the dialog is up and then make the blocking host
 * call; the callback runs inside that call and has to close the dialog, or the call would not
 * return.
 */
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include <functional>
#include <memory>

#include <Qsci/qsciscintilla.h>
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "FileDialogHand.h"
#include "QtHostServices.h"
#include "TestFiles.h"
#include "WhenModal.h"

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

using namespace Qt::StringLiterals;
using torvek::FileChoice;
using torvek::FileDialogKind;
using torvek::QtHostServices;

using torvek::testing::fileBytes;
using torvek::testing::whenModal;
using torvek::testing::writeFile;

namespace {

// Reads Scintilla's buffer itself, because QsciScintilla::text() stops at a NUL. The length is
// asked for separately for the same reason. The bytes are copied, since the pointer holds only
// until the document changes.
QByteArray editorBytes(QsciScintilla& editor) {
    const auto length = editor.SendScintilla(QsciScintilla::SCI_GETLENGTH);
    const auto* text = static_cast<const char*>(
        editor.SendScintillaPtrResult(QsciScintilla::SCI_GETCHARACTERPOINTER));
    return QByteArray(text, length);
}

// Put into the editor before an operation that should fail; finding it unchanged afterwards shows
// that the failure did not touch the text.
const char kKeep[] = "// the editor's text before\n";

}  // namespace

// Qt Test runs each private slot as a test, once for each row of the slot of the same name ending
// in _data, if there is one. init() and cleanup() run around each of these rows.
class QtHostServicesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void roundTripIsByteExact_data();
    void roundTripIsByteExact();
    void refusesWhatIsNotAReadableFile_data();
    void refusesWhatIsNotAReadableFile();
    void failedSaveLeavesTheOldFile_data();
    void failedSaveLeavesTheOldFile();
    void saveFailingPartWayLeavesTheOldFile();
    void setTextIsSavedWithLineFeedsAndNoBom();
    void typedTextKeepsTheDocumentsEncoding_data();
    void typedTextKeepsTheDocumentsEncoding();
    void pastedTextKeepsTheDocumentsEncoding_data();
    void pastedTextKeepsTheDocumentsEncoding();
    void latin1BytesAreShownAsLatin1();
    void onlyStrictUtf8IsShownAsUtf8_data();
    void onlyStrictUtf8IsShownAsUtf8();
    void picturesGoOnTheButton();
    void pictureIndexOutsideTheListFails_data();
    void pictureIndexOutsideTheListFails();
    void messageBoxAnswersAsWindows_data();
    void messageBoxAnswersAsWindows();
    void messageBoxShowsMarkupAsText();
    void dialogFiltersAsTheCommandsAsk_data();
    void dialogFiltersAsTheCommandsAsk();
    void dialogStateIsSharedBetweenDialogs();
    void saveDialogAddsNoSuffixAndAsksBeforeReplacing();
    void typedNameWithQuotesIsTakenWhole_data();
    void typedNameWithQuotesIsTakenWhole();
    void nameThatIsNoUtf8IsSavedUnderItself();
    void otherNameTheDialogCannotHoldIsRefused();
    void onlyTypedChangesCount_data();
    void onlyTypedChangesCount();
    void typedChangesQuestionAnswers_data();
    void typedChangesQuestionAnswers();

private:
    QString path(const QString& name) const { return dir_->filePath(name); }
    // A failed check returns from this helper only, but the running test is still marked as
    // failed.
    void keepText() { QVERIFY(host_->setEditorText(kKeep).ok()); }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QWidget> window_;
    // Owned by window_ as child widgets, so these two pointers dangle once the window is gone.
    QsciScintilla* editor_ = nullptr;
    QPushButton* button_ = nullptr;
    // Declared last and so destroyed first: the host is given the editor, the button and the
    // window and must not outlive them.
    std::unique_ptr<QtHostServices> host_;
};

// Builds in the order of dependence: folder, window, the widgets in it, then the host that works
// on them.
void QtHostServicesTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    window_ = std::make_unique<QWidget>();
    editor_ = new QsciScintilla(window_.get());
    editor_->setGeometry(0, 40, 400, 300);
    button_ = new QPushButton(window_.get());
    button_->setGeometry(0, 0, 40, 40);
    host_ = std::make_unique<QtHostServices>(editor_, button_, window_.get());
    window_->resize(400, 340);
    // The window has to be visible for the editor to take focus, keys and the screen grab.
    window_->show();
}

// The reverse of init(). The host goes while its widgets still exist, the window takes editor and
// button with it, and the folder is removed with its files at the end.
void QtHostServicesTest::cleanup() {
    host_.reset();
    window_.reset();
    dir_.reset();
}

// Each row is a file's exact content and, where it can be compared, the text the editor should
// show for it.
void QtHostServicesTest::roundTripIsByteExact_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");  // the editor's text; not compared when null

    QTest::newRow("ascii") << QByteArray("camera { location <0,0,-5> }\n")
                           << "camera { location <0,0,-5> }\n";
    QTest::newRow("utf-8") << QByteArray("// Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC\n")
                           << u"// Grüß €\n"_s;
    // The mark at the start is not shown but has to come back when the file is saved.
    QTest::newRow("utf-8 with bom")
        << QByteArray("\xEF\xBB\xBF// \xC3\xA4xe\r\n") << u"// äxe\r\n"_s;
    QTest::newRow("latin-1") << QByteArray("// K\xE4se und Bl\xFCte\n") << u"// Käse und Blüte\n"_s;
    // The \xE4 at the end makes the file invalid as UTF-8, so the whole of it is Latin-1, the mark
    // included: its three bytes show up as ï»¿ and are saved as three characters.
    QTest::newRow("latin-1 after a bom") << QByteArray("\xEF\xBB\xBF\xE4") << u"ï»¿ä"_s;
    QTest::newRow("bom alone") << QByteArray("\xEF\xBB\xBF") << u""_s;
    QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << "a\r\nb\r\n";
    QTest::newRow("lf") << QByteArray("a\nb\n") << "a\nb\n";
    QTest::newRow("cr") << QByteArray("a\rb\r") << "a\rb\r";
    // Line ends must not be evened out on loading or saving, even if one file has all three kinds.
    QTest::newRow("mixed line ends") << QByteArray("a\r\nb\nc\rd\n\r\n") << "a\r\nb\nc\rd\n\r\n";
    QTest::newRow("no final line end") << QByteArray("a\nb") << "a\nb";
    QTest::newRow("empty") << QByteArray() << u""_s;
    // QsciScintilla::text() stops at a NUL, so only the bytes are compared.
    QTest::newRow("nul byte") << QByteArray("a\0b\n", 4) << QString();
    QTest::newRow("tabs and trailing blanks")
        << QByteArray("\tx = 1;   \n  \n") << "\tx = 1;   \n  \n";
    // Rich text and HTML are shown as their source; an editor that recognized the format would
    // lose the markup on saving.
    QTest::newRow("rich text opens raw")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl\\f0 Arial;}\\f0 Axe\\par}")
        << "{\\rtf1\\ansi{\\fonttbl\\f0 Arial;}\\f0 Axe\\par}";
    QTest::newRow("html opens raw")
        << QByteArray("<html><b>axe</b></html>") << "<html><b>axe</b></html>";
}

void QtHostServicesTest::roundTripIsByteExact() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QVERIFY(writeFile(path("in.pov"), bytes));

    const auto loaded = host_->loadEditorFile(path("in.pov").toStdString());
    QVERIFY2(loaded.ok(), loaded.error().c_str());
    // isNull() and not isEmpty(): u""_s is empty but not null, so the rows "empty" and "bom alone"
    // are still compared.
    if (!shown.isNull()) QCOMPARE(editor_->text(), shown);
    // Saved under another name, so the bytes compared below can come only from this save and not
    // from the input file.
    const auto saved = host_->saveEditorFile(path("out.pov").toStdString());
    QVERIFY2(saved.ok(), saved.error().c_str());
    QCOMPARE(fileBytes(path("out.pov")), bytes);
}

void QtHostServicesTest::refusesWhatIsNotAReadableFile_data() {
    QTest::addColumn<QString>("target");  // a path, or "@name" for one in the temporary folder
    QTest::addColumn<QString>("reason");

    QTest::newRow("folder") << "@folder"
                            << "it is a folder";
    QTest::newRow("missing file") << "@missing.pov"
                                  << "No such file or directory";
#ifdef Q_OS_UNIX
    QTest::newRow("device /dev/zero") << "/dev/zero"
                                      << "it is a device, a pipe or a socket";
    QTest::newRow("named pipe") << "@fifo.pov"
                                << "it is a device, a pipe or a socket";
    QTest::newRow("symbolic link to a device") << "@zero.pov"
                                               << "it is a device, a pipe or a socket";
    QTest::newRow("unreadable by its mode") << "@locked.pov"
                                            << "Permission denied";
    // Reading this kernel file is refused to root as well, which covers the case when the row
    // above is skipped.
    QTest::newRow("unreadable even for root") << "/proc/sys/vm/compact_memory"
                                              << "Permission denied";
    // This one opens without trouble and fails at the first read, as nothing is mapped at address
    // 0. It checks that an error after a successful open is reported too.
    QTest::newRow("read fails") << "/proc/self/mem"
                                << "Input/output error";
#endif
    // The file is 2 * 1024 * 1024 - 100 = 2097052 bytes, a little under 2 MB, so the message has
    // to round; cutting down to whole megabytes would give 1 MB for both numbers.
    QTest::newRow("too large") << "@large.pov"
                               << "the file is 2 MB, and the editor takes files up to 1 MB";
}

// Makes the row's target, puts known text into the editor, tries to load and expects a message
// that names the path and the reason, with the editor's text unchanged.
void QtHostServicesTest::refusesWhatIsNotAReadableFile() {
    QFETCH(QString, target);
    QFETCH(QString, reason);
    QString file = target;
    if (target.startsWith('@')) file = path(target.mid(1));

    if (target == "@folder") QVERIFY(QDir().mkdir(file));
#ifdef Q_OS_UNIX
    // Nobody writes to this pipe. A plain blocking open for reading would wait for a writer, so
    // the test would hang instead of fail if the host tried that.
    if (target == "@fifo.pov") QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    // The link's own name looks like a scene; what counts is the device it leads to.
    if (target == "@zero.pov") QVERIFY(QFile::link("/dev/zero", file));
    if (target == "@locked.pov") {
        if (::geteuid() == 0) QSKIP("root reads a file whatever its mode; see the row for root");
        QVERIFY(writeFile(file, "x\n"));
        QVERIFY(QFile::setPermissions(file, QFile::Permissions()));
    }
    if (target.startsWith("/proc") && !QFileInfo::exists(target)) QSKIP("not on this kernel");
#endif
    if (target == "@large.pov") {
        QVERIFY(writeFile(file, QByteArray(2 * 1024 * 1024 - 100, 'x')));
        // Set on this row's host only; the next row gets a new one.
        host_->setFileSizeLimit(1024 * 1024);
    }
    keepText();

    const auto result = host_->loadEditorFile(file.toStdString());
    QVERIFY(!result.ok());
    const QString message = QString::fromStdString(result.error());
    QVERIFY2(message.startsWith("Could not open " + file + ": "), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    QCOMPARE(editorBytes(*editor_), QByteArray(kKeep));
}

// The rows with an empty reason fail with the system's own wording. contains("") holds for any
// message, so for them the test asks just that some text follows the path.
void QtHostServicesTest::failedSaveLeavesTheOldFile_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("textSize");  // a text of this many bytes, with a 1 MB limit; 0: kKeep

    QTest::newRow("target is a folder") << "folder"
                                        << "it is a folder, not a file." << 0;
    QTest::newRow("parent is a file") << "old.pov/axe.pov"
                                      << "" << 0;
    QTest::newRow("folder is missing") << "nowhere/axe.pov"
                                       << "" << 0;
    // What could not be opened again is not written.
    QTest::newRow("text larger than files that open")
        << "old.pov"
        << "the text is 2 MB, and the editor opens files up to 1 MB." << 2 * 1024 * 1024 - 100;
}

// Each row starts with an empty folder and an old file next to it. After the refused save both
// must be as they were, and the editor must still hold the text, so that the user can save it
// elsewhere.
void QtHostServicesTest::failedSaveLeavesTheOldFile() {
    QFETCH(QString, target);
    QFETCH(QString, reason);
    QFETCH(int, textSize);
    QVERIFY(QDir().mkdir(path("folder")));
    QVERIFY(writeFile(path("old.pov"), "old\r\n"));
    const QByteArray text = textSize > 0 ? QByteArray(textSize, 'x') : QByteArray(kKeep);
    QVERIFY(host_->setEditorText(text.toStdString()).ok());
    // Set after the text is in the editor, so that the save is the step that meets the limit.
    if (textSize > 0) host_->setFileSizeLimit(1024 * 1024);

    const auto result = host_->saveEditorFile(path(target).toStdString());
    QVERIFY(!result.ok());
    const QString message = QString::fromStdString(result.error());
    QVERIFY2(message.startsWith("Could not save " + path(target) + ": "), qPrintable(message));
    // The message must be longer than its fixed beginning, or the user would read a colon with
    // nothing after it.
    QVERIFY2(message.size() > QString("Could not save " + path(target) + ": ").size(),
             qPrintable(message));
    QVERIFY2(message.contains(reason, Qt::CaseInsensitive), qPrintable(message));
    QCOMPARE(fileBytes(path("old.pov")), QByteArray("old\r\n"));
    QVERIFY(QFileInfo(path("folder")).isDir());
    QCOMPARE(QDir(path("folder")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList());
    QCOMPARE(QDir(dir_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             (QStringList{"folder", "old.pov"}));
    QCOMPARE(editorBytes(*editor_), text);
}

// A file-size limit makes the write fail after its first bytes, also for
// root; the old file must come through it untouched.
void QtHostServicesTest::saveFailingPartWayLeavesTheOldFile() {
#ifndef Q_OS_UNIX
    QSKIP("needs RLIMIT_FSIZE");
#else
    const QByteArray old = "old scene\r\n";
    QVERIFY(writeFile(path("axe.pov"), old));
    // 256 KiB of text against a limit of 64 KiB, so the write cannot finish.
    const QByteArray text(256 * 1024, 'x');
    QVERIFY(host_->setEditorText(text.toStdString()).ok());

    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process. Ignored, it lets the write fail with EFBIG, whose
    // text is the "File too large" expected below.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard one stays, so the process may raise the limit again
    // afterwards.
    small.rlim_cur = 64 * 1024;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, because a failing check returns at once and would
    // leave the limit on for the tests that follow and their output.
    const auto result = host_->saveEditorFile(path("axe.pov").toStdString());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!result.ok());
    const QString message = QString::fromStdString(result.error());
    QVERIFY2(message.startsWith("Could not save " + path("axe.pov") + ": File too large"),
             qPrintable(message));
    QCOMPARE(fileBytes(path("axe.pov")), old);
    QCOMPARE(QDir(dir_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{"axe.pov"});
    QCOMPARE(editorBytes(*editor_), text);
#endif
}

// The file loaded first has a byte order mark and CRLF. Setting a new text has to drop both: the
// key press at the end adds a plain \n, the second one in the expected bytes, and no mark is
// written.
void QtHostServicesTest::setTextIsSavedWithLineFeedsAndNoBom() {
    QVERIFY(writeFile(path("old.pov"), "\xEF\xBB\xBF// \xC3\xA4\r\nold\r\n"));
    QVERIFY(host_->loadEditorFile(path("old.pov").toStdString()).ok());

    QVERIFY(host_->setEditorText("#include \"colors.inc\"\nbackground { Blue }\n").ok());
    // Ctrl+End puts the cursor behind the last line, so the new line end goes to the end of the
    // text.
    QTest::keyClick(editor_, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(editor_, Qt::Key_Return);
    QVERIFY(host_->saveEditorFile(path("new.pov").toStdString()).ok());
    QCOMPARE(fileBytes(path("new.pov")),
             QByteArray("#include \"colors.inc\"\nbackground { Blue }\n\n"));
}

void QtHostServicesTest::typedTextKeepsTheDocumentsEncoding_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("saved");

    QTest::newRow("utf-8 takes any character")
        << QByteArray("\xC3\xA4\n") << u"é€\n"_s << QByteArray("\xC3\xA4\né€\n");
    QTest::newRow("latin-1 takes latin-1")
        << QByteArray("\xE4\n") << u"é"_s << QByteArray("\xE4\n\xE9");
    QTest::newRow("latin-1 turns others into ?")
        << QByteArray("\xE4\n") << u"€斧é"_s << QByteArray("\xE4\n??\xE9");
    QTest::newRow("crlf file gets crlf") << QByteArray("a\r\n") << "b\n"
                                         << QByteArray("a\r\nb\r\n");
    QTest::newRow("cr file gets cr") << QByteArray("a\r") << "b\n" << QByteArray("a\rb\r");
    QTest::newRow("lf file gets lf") << QByteArray("a\n") << "b\n" << QByteArray("a\nb\n");
}

// Types at the end of a loaded file key by key, as a user would, so the text goes through the
// editor's own input handling and not through the host.
void QtHostServicesTest::typedTextKeepsTheDocumentsEncoding() {
    QFETCH(QByteArray, file);
    QFETCH(QString, typed);
    QFETCH(QByteArray, saved);
    QVERIFY(writeFile(path("in.pov"), file));
    QVERIFY(host_->loadEditorFile(path("in.pov").toStdString()).ok());

    editor_->setFocus();
    QTest::keyClick(editor_, Qt::Key_End, Qt::ControlModifier);
    // Goes by UTF-16 units, so a typed text must not hold characters above U+FFFF, which would
    // arrive as two halves.
    for (QChar c : typed) {
        // A line end is sent as the Return key, which leaves it to the editor to insert \r\n, \r
        // or \n.
        if (c == '\n')
            QTest::keyClick(editor_, Qt::Key_Return);
        else
            QTest::sendKeyEvent(QTest::Click, editor_, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QVERIFY(host_->saveEditorFile(path("out.pov").toStdString()).ok());
    QCOMPARE(fileBytes(path("out.pov")), saved);
}

void QtHostServicesTest::pastedTextKeepsTheDocumentsEncoding_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("saved");

    QTest::newRow("utf-8") << QByteArray("\xC3\xA4") << QByteArray("\xC3\xA4\xC3\xA9\xE2\x82\xAC");
    QTest::newRow("latin-1") << QByteArray("\xE4") << QByteArray("\xE4\xE9?");
}

// Pasting reaches the document by another way than typing, but the same rule holds: in the Latin-1
// file é becomes \xE9 and € becomes ?.
void QtHostServicesTest::pastedTextKeepsTheDocumentsEncoding() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, saved);
    QVERIFY(writeFile(path("in.pov"), file));
    QVERIFY(host_->loadEditorFile(path("in.pov").toStdString()).ok());

    QApplication::clipboard()->setText(u"é€"_s);
    QTest::keyClick(editor_, Qt::Key_End, Qt::ControlModifier);
    editor_->paste();
    QVERIFY(host_->saveEditorFile(path("out.pov").toStdString()).ok());
    QCOMPARE(fileBytes(path("out.pov")), saved);
}

// The same characters, once as Latin-1 bytes and once as UTF-8, must look
// the same on screen.
void QtHostServicesTest::latin1BytesAreShownAsLatin1() {
    // Loads the bytes and takes a picture of the text area. Any failure gives a null image, which
    // the checks below turn into a failed test.
    auto picture = [this](const QByteArray& bytes) {
        if (!writeFile(path("shown.pov"), bytes)) return QImage();
        if (!host_->loadEditorFile(path("shown.pov").toStdString()).ok()) return QImage();
        return editor_->viewport()->grab().toImage();
    };
    const QImage latin1 = picture("K\xE4se \xFC\xDF \xA9\n");
    const QImage utf8 = picture("K\xC3\xA4se \xC3\xBC\xC3\x9F \xC2\xA9\n");
    // The counter-check: the same line without accents. If the editor drew nothing at all, the two
    // pictures above would be equal as well, but so would this one.
    const QImage ascii = picture("Kase us c\n");
    // Checked first, since two null images compare as equal.
    QVERIFY(!latin1.isNull());
    QCOMPARE(latin1, utf8);
    QVERIFY(latin1 != ascii);
}

// The rows with true are valid UTF-8, where ASCII and empty files belong; the rows with false
// break one rule each.
void QtHostServicesTest::onlyStrictUtf8IsShownAsUtf8_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");

    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("ascii") << QByteArray("camera { location <0,2,-5> }\r\n") << true;
    // The accented character comes after 1000 plain bytes and before 13 more, so a check that
    // looks only at the beginning, or skips over several bytes at a time, has to find its way back
    // to single characters.
    QTest::newRow("long ascii run")
        << QByteArray(1000, 'x') + "\xC3\xA4" + QByteArray(13, 'y') << true;
    QTest::newRow("nul bytes") << QByteArray("a\0b", 3) << true;
    QTest::newRow("two bytes") << QByteArray("\xC3\xA4") << true;
    QTest::newRow("three bytes") << QByteArray("\xE2\x82\xAC") << true;
    QTest::newRow("four bytes") << QByteArray("\xF0\x9F\xAA\x93") << true;
    // U+10FFFF, the last code point there is. The row "above unicode" is the next one, U+110000,
    // and must be refused.
    QTest::newRow("highest code point") << QByteArray("\xF4\x8F\xBF\xBF") << true;
    QTest::newRow("latin-1 umlaut") << QByteArray("K\xE4se") << false;
    QTest::newRow("latin-1 after long ascii") << QByteArray(64, 'a') + "\xE9" << false;
    QTest::newRow("lone continuation") << QByteArray("\x80") << false;
    // C0 AF would decode to the slash, 2F, which UTF-8 writes as one byte. The two rows after it
    // hold the same slash in three and four bytes.
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << false;
    QTest::newRow("overlong three bytes") << QByteArray("\xE0\x80\xAF") << false;
    QTest::newRow("overlong four bytes") << QByteArray("\xF0\x80\x80\xAF") << false;
    // ED A0 80 would be U+D800, half of a UTF-16 pair and no character of its own.
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false;
    QTest::newRow("above unicode") << QByteArray("\xF4\x90\x80\x80") << false;
    QTest::newRow("F5 lead") << QByteArray("\xF5\x80\x80\x80") << false;
    // E2 announces three bytes and the file ends after two; the check must not read past the end.
    QTest::newRow("cut short at the end") << QByteArray("ab\xE2\x82") << false;
    // The second byte, 28, is an ordinary "(" where a byte from 80 to BF is needed.
    QTest::newRow("bad continuation") << QByteArray("\xE2\x28\xA1") << false;
}

// Anything but strict UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF) is shown as Latin-1; either way the bytes come back as they were.
void QtHostServicesTest::onlyStrictUtf8IsShownAsUtf8() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);
    QVERIFY(writeFile(path("in.pov"), bytes));
    const auto loaded = host_->loadEditorFile(path("in.pov").toStdString());
    QVERIFY2(loaded.ok(), loaded.error().c_str());
    QCOMPARE(editor_->isUtf8(), utf8);
    QVERIFY(host_->saveEditorFile(path("out.pov").toStdString()).ok());
    QCOMPARE(fileBytes(path("out.pov")), bytes);
}

void QtHostServicesTest::picturesGoOnTheButton() {
    // Ends with the first picture again, so that each call has to replace what the button shows,
    // not just fill an empty one.
    for (int index : {1, 2, 1}) {
        QVERIFY(host_->imagePicture(index).ok());
        const QImage expected(QString(":/pictures/%1blade.png").arg(index));
        QVERIFY(!expected.isNull());
        QCOMPARE(button_->iconSize(), expected.size());
        // Both sides are brought to one format, because images of different formats never compare
        // as equal.
        QCOMPARE(button_->icon()
                     .pixmap(expected.size())
                     .toImage()
                     .convertToFormat(QImage::Format_ARGB32),
                 expected.convertToFormat(QImage::Format_ARGB32));
    }
}

void QtHostServicesTest::pictureIndexOutsideTheListFails_data() {
    QTest::addColumn<int>("index");
    QTest::newRow("zero") << 0;
    QTest::newRow("three") << 3;
    QTest::newRow("negative") << -1;
}

// Valid numbers start at 1 and end at 2, so 0 and 3 are the nearest wrong ones. A refused number
// must leave the picture that was there.
void QtHostServicesTest::pictureIndexOutsideTheListFails() {
    QFETCH(int, index);
    // Puts a real picture on the button first; otherwise two empty ones would be compared at the
    // end.
    QVERIFY(host_->imagePicture(2).ok());
    const QImage before = button_->icon().pixmap(button_->iconSize()).toImage();
    const auto result = host_->imagePicture(index);
    QVERIFY(!result.ok());
    QVERIFY(QString::fromStdString(result.error()).contains(QString("no picture %1").arg(index)));
    QCOMPARE(button_->icon().pixmap(button_->iconSize()).toImage(), before);
}

// The answers are Windows' numbers: 1 OK, 2 Cancel, 4 Retry, 6 Yes, 7 No. 276 is 4 + 16 + 256, Yes
// and No with No as the default, so Enter and Escape both give 7, while plain 4 gives 6 on Enter.
void QtHostServicesTest::messageBoxAnswersAsWindows_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<QList<int>>("keys");  // pressed in turn
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("buttons");

    QTest::newRow("276 escape is no")
        << 276 << QList<int>{Qt::Key_Escape} << 7 << int(QMessageBox::Critical) << 2;
    QTest::newRow("276 enter is no")
        << 276 << QList<int>{Qt::Key_Return} << 7 << int(QMessageBox::Critical) << 2;
    QTest::newRow("yes-no enter is yes")
        << 4 << QList<int>{Qt::Key_Return} << 6 << int(QMessageBox::NoIcon) << 2;
    QTest::newRow("64 enter is ok")
        << 64 << QList<int>{Qt::Key_Return} << 1 << int(QMessageBox::Information) << 1;
    QTest::newRow("64 escape is ok")
        << 64 << QList<int>{Qt::Key_Escape} << 1 << int(QMessageBox::Information) << 1;
    QTest::newRow("ok-cancel escape")
        << 1 + 32 << QList<int>{Qt::Key_Escape} << 2 << int(QMessageBox::Question) << 2;
    QTest::newRow("yes-no-cancel third")
        << 3 + 48 + 512 << QList<int>{Qt::Key_Return} << 2 << int(QMessageBox::Warning) << 3;
    // This box has no Cancel, so Escape must leave it open. The Return that follows then presses
    // the second button, Retry, which gives 4; a box closed by Escape would give something else.
    QTest::newRow("abort-retry-ignore ignores escape")
        << 2 + 256 << QList<int>{Qt::Key_Escape, Qt::Key_Return} << 4 << int(QMessageBox::NoIcon)
        << 3;
    QTest::newRow("retry-cancel escape")
        << 5 << QList<int>{Qt::Key_Escape} << 2 << int(QMessageBox::NoIcon) << 2;
}

// Opens the real box, notes how it looks, presses the row's keys and compares the answer along
// with the title, text, icon and number of buttons.
void QtHostServicesTest::messageBoxAnswersAsWindows() {
    QFETCH(int, style);
    QFETCH(QList<int>, keys);
    QFETCH(int, answer);
    QFETCH(int, icon);
    QFETCH(int, buttons);

    QString seenTitle, seenText;
    // Starts at -1, which no row expects, so a box that was never seen cannot pass.
    int seenIcon = -1, seenButtons = -1;
    // Has to be armed before showMessage, which blocks until the box is closed. The references to
    // local variables hold, because the callback runs during that call.
    whenModal<QMessageBox>([&](QMessageBox* box) {
        seenTitle = box->windowTitle();
        seenText = box->text();
        seenIcon = box->icon();
        seenButtons = int(box->buttons().size());
        for (int key : keys) {
            // Looked up again for each key, as the focus may have moved. The box itself takes the
            // key if nothing in it has the focus.
            QWidget* target = box->focusWidget() ? box->focusWidget() : box;
            QTest::keyClick(target, Qt::Key(key));
        }
    });
    QCOMPARE(host_->showMessage("Do you want to Save?", style, "You Need To Save The File First"),
             answer);
    QCOMPARE(seenTitle, QString("You Need To Save The File First"));
    QCOMPARE(seenText, QString("Do you want to Save?"));
    QCOMPARE(seenIcon, icon);
    QCOMPARE(seenButtons, buttons);
}

// File names go into these messages, and a name like <b>axe</b>.pov has to be read as it is. Left
// at AutoText, Qt could take it for markup and hide the tags.
void QtHostServicesTest::messageBoxShowsMarkupAsText() {
    Qt::TextFormat format = Qt::AutoText;
    whenModal<QMessageBox>([&](QMessageBox* box) {
        format = box->textFormat();
        box->button(QMessageBox::Ok)->click();
    });
    QCOMPARE(host_->showMessage("Could not save /tmp/<b>axe</b>.pov: reason", 16, "Torvek"), 1);
    QCOMPARE(format, Qt::PlainText);
}

// These are the filter strings of three commands. In "open" the description has an unclosed
// parenthesis, which the user sees as it is and which must not spoil the pattern.
void QtHostServicesTest::dialogFiltersAsTheCommandsAsk_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");     // the entries as the user reads them
    QTest::addColumn<QStringList>("patterns");  // what the first entry lets through

    QTest::newRow("open") << "POVray(*.pov|*.pov" << QStringList{"POVray(*.pov"}
                          << QStringList{"*.pov"};
    QTest::newRow("save") << "POVray (*.pov)|*.pov" << QStringList{"POVray (*.pov)"}
                          << QStringList{"*.pov"};
    QTest::newRow("render") << "POVray (*.pov)|*.pov|Text(*.txt)|*.txt"
                            << QStringList{"POVray (*.pov)", "Text(*.txt)"} << QStringList{"*.pov"};
}

void QtHostServicesTest::dialogFiltersAsTheCommandsAsk() {
    QFETCH(QString, filter);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, patterns);
    QVERIFY(writeFile(path("axe.pov"), "x"));
    QVERIFY(writeFile(path("notes.txt"), "x"));

    QStringList seenShown, seenPatterns;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        // Found by the object names Qt gives the parts of its own dialog, so the test depends on
        // that dialog and not on the system's. If the box is missing, the list stays empty and the
        // comparison fails.
        auto* combo = dialog->findChild<QComboBox*>("fileTypeCombo");
        for (int i = 0; combo && i < combo->count(); ++i) seenShown << combo->itemText(i);
        // The file model holds the patterns in force, which on opening are those of the first
        // entry.
        if (auto* model = dialog->findChild<QFileSystemModel*>())
            seenPatterns = model->nameFilters();
        // Closes the dialog, which ends chooseFile with Cancelled.
        dialog->reject();
    });
    const FileChoice choice = host_->chooseFile(FileDialogKind::Open, filter.toStdString());
    QCOMPARE(choice.status, FileChoice::Status::Cancelled);
    QCOMPARE(seenShown, shown);
    QCOMPARE(seenPatterns, patterns);
}

// Follows the remembered file through three dialogs: an Open that chooses scenes/axe.pov, a Save
// that is cancelled and a second Save with another filter. Both later dialogs have to start with
// that file selected, so the memory belongs to the host and not to one command.
void QtHostServicesTest::dialogStateIsSharedBetweenDialogs() {
    QVERIFY(QDir().mkdir(path("scenes")));
    QVERIFY(writeFile(path("scenes/axe.pov"), "x"));

    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        torvek::testing::chooseFile(dialog, "axe.pov", path("scenes"));
    });
    FileChoice open = host_->chooseFile(FileDialogKind::Open, "POVray(*.pov|*.pov");
    QCOMPARE(open.status, FileChoice::Status::Chosen);
    QCOMPARE(QString::fromStdString(open.fullPath), path("scenes/axe.pov"));
    QCOMPARE(QString::fromStdString(open.title), QString("axe.pov"));

    // The next dialog, of another kind and command, starts where that one
    // left off; a cancel changes nothing.
    QString directory;
    QStringList selected;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        directory = dialog->directory().absolutePath();
        selected = dialog->selectedFiles();
        dialog->reject();
    });
    QCOMPARE(host_->chooseFile(FileDialogKind::Save, "POVray (*.pov)|*.pov").status,
             FileChoice::Status::Cancelled);
    QCOMPARE(directory, path("scenes"));
    QCOMPARE(selected, QStringList{path("scenes/axe.pov")});

    // The dialog before was cancelled; the selection must still be there.
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        selected = dialog->selectedFiles();
        dialog->reject();
    });
    (void)host_->chooseFile(FileDialogKind::Save, "POVray (*.pov)|*.pov|Text(*.txt)|*.txt");
    QCOMPARE(selected, QStringList{path("scenes/axe.pov")});
}

// One Save in three steps: type a name that exists, answer No to the question, then choose "scene"
// in the same dialog. The result is "scene" without .pov added, and the old file is unchanged,
// since choosing writes nothing.
void QtHostServicesTest::saveDialogAddsNoSuffixAndAsksBeforeReplacing() {
    QVERIFY(writeFile(path("axe.pov"), "old"));

    // An existing file: the dialog asks; No keeps the dialog open.
    QString question;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        torvek::testing::typeFileName(dialog, "axe.pov", dir_->path());
        // Armed before accept(), because accept() brings up the question and waits in it. The next
        // step is armed from inside the question for the same reason: the file dialog is on top
        // again only after this box has closed.
        whenModal<QMessageBox>([&](QMessageBox* box) {
            question = box->text();
            box->button(QMessageBox::No)->click();
            whenModal<QFileDialog>(
                [](QFileDialog* again) { torvek::testing::chooseFile(again, "scene"); });
        });
        // QFileDialog makes accept() protected, so it is called through QDialog. The call is
        // virtual and still runs the file dialog's own version, the one that asks.
        static_cast<QDialog*>(dialog)->accept();
    });
    const FileChoice choice = host_->chooseFile(FileDialogKind::Save, "POVray (*.pov)|*.pov");
    QVERIFY2(question.contains("axe.pov") && question.contains("replace"), qPrintable(question));
    QCOMPARE(choice.status, FileChoice::Status::Chosen);
    QCOMPARE(QString::fromStdString(choice.fullPath), path("scene"));
    QCOMPARE(QString::fromStdString(choice.title), QString("scene"));
    QCOMPARE(fileBytes(path("axe.pov")), QByteArray("old"));
}

namespace {

// Writes `bytes` to a file of a name in the file system's own bytes.
bool writeNamed(const QByteArray& name, const QByteArray& bytes) {
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // A short write counts as a failure.
    const bool whole = ::write(fd, bytes.constData(), bytes.size()) == bytes.size();
    // close() stands first so that it runs even after a failed write; the other way round the
    // descriptor would stay open.
    return ::close(fd) == 0 && whole;
}

// The entries of a folder as the file system names them (QDir leaves out
// names that are no UTF-8).
int entriesIn(const QString& folder) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    // -1 matches no count a test expects, so an unreadable folder cannot pass for an empty one.
    if (!dir) return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) ++count;
    }
    ::closedir(dir);
    return count;
}

// Opens by the name's raw bytes and hands the descriptor to QFile, which closes it. A name passed
// to QFile goes through QString, where bytes that are no UTF-8 are lost. A failure gives an empty
// result.
QByteArray readNamed(const QByteArray& name) {
    QFile file;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return {};
    return file.readAll();
}

}  // namespace

// A file whose name is no UTF-8 ("caf\xe9.pov", Latin-1) opens; Save then
// offers it, and the save writes that very file, not one named after what
// the dialog shows ("caf\ufffd.pov").
void QtHostServicesTest::nameThatIsNoUtf8IsSavedUnderItself() {
    // Joined as bytes, never as a QString, so that \xe9 stays a single byte in the name.
    const QByteArray name = QFile::encodeName(dir_->path()) + "/caf\xe9.pov";
    QVERIFY(writeNamed(name, "old\n"));
    // Loading tells the host the file's real name, which is the only link back from the name the
    // dialog can show.
    QVERIFY(host_->loadEditorFile(name.toStdString()).ok());

    QString offered;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        offered = dialog->selectedFiles().value(0);
        // Accepts the offered name without touching it. The cast reaches accept(), which
        // QFileDialog makes protected.
        static_cast<QDialog*>(dialog)->accept();
    });
    const FileChoice choice = host_->chooseFile(FileDialogKind::Save, "POVray (*.pov)|*.pov");
    QCOMPARE(QFileInfo(offered).fileName(), u"caf\ufffd.pov"_s);
    QCOMPARE(choice.status, FileChoice::Status::Chosen);
    // The choice has to carry the original byte again, although the dialog showed U+FFFD in its
    // place.
    QCOMPARE(QByteArray::fromStdString(choice.fullPath), name);

    QVERIFY(host_->setEditorText("new\n").ok());
    const auto saved = host_->saveEditorFile(choice.fullPath);
    QVERIFY2(saved.ok(), saved.error().c_str());
    QCOMPARE(readNamed(name), QByteArray("new\n"));
    // Still one entry: a second would be a new file named after the replacement character.
    QCOMPARE(entriesIn(dir_->path()), 1);
    QCOMPARE(host_->editorFilePath(), name.toStdString());
}

// Any other name the dialog shows with U+FFFD stands for bytes it cannot
// hold: choosing it says so, and nothing is written.
void QtHostServicesTest::otherNameTheDialogCannotHoldIsRefused() {
    QVERIFY(writeNamed(QFile::encodeName(dir_->path()) + "/na\xefve.pov", "theirs\n"));
    QVERIFY(writeFile(path("axe.pov"), "x"));
    // The open file is axe.pov, so the host has no real name to put behind the one chosen next.
    QVERIFY(host_->loadEditorFile(path("axe.pov").toStdString()).ok());
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        torvek::testing::chooseFile(dialog, u"na\ufffdve.pov"_s, dir_->path());
    });
    const FileChoice choice = host_->chooseFile(FileDialogKind::Save, "POVray (*.pov)|*.pov");
    // Failed and not Cancelled, so the command has an error to show instead of quietly doing
    // nothing.
    QCOMPARE(choice.status, FileChoice::Status::Failed);
    QVERIFY2(QString::fromStdString(choice.error).contains("not UTF-8"), choice.error.c_str());
    // The two files made above and no third.
    QCOMPARE(entriesIn(dir_->path()), 2);
}

// Qt's dialog alone reads `my "best" axe.pov` as the list of one file,
// "best", in the dialog's folder, and cannot open the file at all.
void QtHostServicesTest::typedNameWithQuotesIsTakenWhole_data() {
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("typed");     // "@" stands for the temporary folder
    QTest::addColumn<QString>("existing");  // a file there before, or empty
    // Relative to the temporary folder, like existing. In the row with quotes around the name, the
    // quotes belong to the name and must be in the file's path.
    QTest::addColumn<QString>("chosen");

    const QString name = uR"(my "best" axe.pov)"_s;
    QTest::newRow("save, full path in another folder")
        << false << "@/x/" + name << QString() << "x/" + name;
    QTest::newRow("save, name in the dialog's folder") << false << name << QString() << name;
    QTest::newRow("save over a file, after the question") << false << name << name << name;
    QTest::newRow("save, quotes around the name")
        << false << uR"("axe.pov")"_s << QString() << uR"("axe.pov")"_s;
    QTest::newRow("open, name in the dialog's folder") << true << name << name << name;
    QTest::newRow("open, full path in another folder")
        << true << "@/x/" + name << "x/" + name << "x/" + name;
}

// Types the name into the real dialog, presses its button and checks the chosen path, whether the
// button was enabled and whether a question about replacing came up.
void QtHostServicesTest::typedNameWithQuotesIsTakenWhole() {
    QFETCH(bool, open);
    QFETCH(QString, typed);
    QFETCH(QString, existing);
    QFETCH(QString, chosen);
    QVERIFY(QDir().mkdir(path("x")));
    // What Qt alone would save over; without it, Qt greys out Open.
    if (!open) QVERIFY(writeFile(path("best"), "decoy"));
    if (!existing.isEmpty()) QVERIFY(writeFile(path(existing), "old"));
    typed.replace("@", dir_->path());

    bool enabled = false;
    QString question;
    // A QPointer, because the timer may be gone by the time it is deleted below; the pointer is
    // then null and the delete does nothing.
    QPointer<QTimer> asking;  // watches for a question, if one is to come
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        dialog->setDirectory(dir_->path());
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
        // Without these parts nothing can be typed. Closing the dialog lets chooseFile return, and
        // the check of enabled fails.
        if (!edit || !buttons) return dialog->reject();
        // Typed as a user types, into the focused line.
        QApplication::setActiveWindow(dialog);
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, typed);
        QPushButton* button =
            buttons->button(open ? QDialogButtonBox::Open : QDialogButtonBox::Save);
        // Read before the click, since a disabled button ignores it without a word.
        enabled = button->isEnabled();
        // Armed for every row, also those where no question is due, so that an unexpected one is
        // noticed and answered instead of blocking the test.
        asking = whenModal<QMessageBox>([&](QMessageBox* box) {
            question = box->text();
            if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
        });
        button->click();
        // Still open means that the click was not accepted; the dialog is closed so that the test
        // can go on to its checks.
        if (dialog->isVisible()) dialog->reject();
    });
    const FileChoice choice =
        host_->chooseFile(open ? FileDialogKind::Open : FileDialogKind::Save,
                          open ? "POVray(*.pov|*.pov" : "POVray (*.pov)|*.pov");
    // If no question came, the watcher is still waiting and could answer a box of a later test.
    delete asking;
    QVERIFY(enabled);
    QCOMPARE(choice.status, FileChoice::Status::Chosen);
    QCOMPARE(QString::fromStdString(choice.fullPath), path(chosen));
    QCOMPARE(QString::fromStdString(choice.title), QFileInfo(chosen).fileName());
    // A question is due only when saving over a file that is there, and it has to name the whole
    // file, not the part between the quotes.
    if (!open && !existing.isEmpty()) {
        QVERIFY2(question.contains(QFileInfo(chosen).fileName()), qPrintable(question));
    } else {
        QCOMPARE(question, QString());
    }
    // "best" is the name Qt alone would have taken from the quotes; the file must be untouched.
    if (!open) QCOMPARE(fileBytes(path("best")), QByteArray("decoy"));
}

// Steps run from left to right on a fresh editor. Setting, loading and saving each start from a
// clean state, so only typing after the last of them counts.
void QtHostServicesTest::onlyTypedChangesCount_data() {
    QTest::addColumn<QStringList>("steps");  // "type", "set", "load", "save", "undo"
    QTest::addColumn<bool>("typed");

    QTest::newRow("fresh editor") << QStringList{} << false;
    QTest::newRow("generated, never edited") << QStringList{"set"} << false;
    QTest::newRow("opened, never edited") << QStringList{"load"} << false;
    QTest::newRow("typed") << QStringList{"set", "type"} << true;
    QTest::newRow("typed into an opened file") << QStringList{"load", "type"} << true;
    QTest::newRow("typed, then generated") << QStringList{"type", "set"} << false;
    QTest::newRow("typed, then opened") << QStringList{"type", "load"} << false;
    QTest::newRow("typed, then saved") << QStringList{"type", "save"} << false;
    QTest::newRow("saved, then typed") << QStringList{"type", "save", "type"} << true;
    // Undo leads back to the text that was set, so there is nothing left to save.
    QTest::newRow("typed, then undone") << QStringList{"set", "type", "undo"} << false;
}

// Plays the steps one by one and asks once at the end. A step name that matches none of the words
// below does nothing, so a misspelt row would go unnoticed.
void QtHostServicesTest::onlyTypedChangesCount() {
    QFETCH(QStringList, steps);
    QFETCH(bool, typed);
    QVERIFY(writeFile(path("in.pov"), "// opened\n"));
    editor_->setFocus();
    for (const QString& step : steps) {
        if (step == "type") QTest::keyClicks(editor_, "light");
        if (step == "set") QVERIFY(host_->setEditorText(kKeep).ok());
        if (step == "load") QVERIFY(host_->loadEditorFile(path("in.pov").toStdString()).ok());
        if (step == "save") QVERIFY(host_->saveEditorFile(path("out.pov").toStdString()).ok());
        // One Ctrl+Z is enough for the five letters, because Scintilla joins letters typed in a
        // row into one undo step.
        if (step == "undo") QTest::keyClick(editor_, Qt::Key_Z, Qt::ControlModifier);
    }
    QCOMPARE(host_->editorHasTypedChanges(), typed);
}

// Keys and answers are passed as plain numbers, so the enums need no registration with Qt's type
// system.
void QtHostServicesTest::typedChangesQuestionAnswers_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("answer");

    QTest::newRow("enter saves") << int(Qt::Key_Return) << 0
                                 << int(torvek::TypedChangesAnswer::Save);
    QTest::newRow("escape cancels")
        << int(Qt::Key_Escape) << 0 << int(torvek::TypedChangesAnswer::Cancel);
    // Alt with a letter presses the button whose label marks that letter with &, here "&Discard";
    // the labels are part of what the rows check.
    QTest::newRow("alt+d discards")
        << int(Qt::Key_D) << int(Qt::AltModifier) << int(torvek::TypedChangesAnswer::Discard);
    QTest::newRow("alt+c cancels")
        << int(Qt::Key_C) << int(Qt::AltModifier) << int(torvek::TypedChangesAnswer::Cancel);
}

// Notes the title, text and labels before pressing the key, because the key closes the box.
void QtHostServicesTest::typedChangesQuestionAnswers() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, answer);

    QString title, text;
    QStringList buttons;
    whenModal<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        for (QAbstractButton* button : box->buttons()) buttons << button->text();
        QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key(key),
                        Qt::KeyboardModifiers(modifiers));
    });
    QCOMPARE(int(host_->askAboutTypedChanges()), answer);
    QCOMPARE(title, QString("Torvek"));
    QCOMPARE(text, QString("The scene holds changes you typed that are not saved."));
    // The order of buttons differs between platform styles, so the labels are sorted before they
    // are compared.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"&Cancel", "&Discard", "&Save"}));
}

// Supplies main() with a QApplication, which the widgets need. The include after it brings in the
// code moc makes for this class; a class with Q_OBJECT in a .cpp file does not link without it.
QTEST_MAIN(QtHostServicesTest)
#include "qt_host_services_test.moc"
