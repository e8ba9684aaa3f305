// The words by which a lost display is told where Qt gives no way to its
// connection (OrderlyEnd.h) must be the words Qt's platform plugins say:
// each is looked for in the Qt library that says it, so a Qt that says
// otherwise fails here.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <QByteArray>
#include <QFile>
#include <QLibraryInfo>
#include <QString>

#include "ui/OrderlyEnd.h"

namespace torvek {
// Rows are named by their library.
inline void PrintTo(const OrderlyEnd::LostDisplayWords& words, std::ostream* out) {
    *out << words.library;
}
}  // namespace torvek

namespace {

using Words = torvek::OrderlyEnd::LostDisplayWords;

class LostDisplayWords : public ::testing::TestWithParam<Words> {};

TEST_P(LostDisplayWords, AreWhatQtSays) {
    const Words& words = GetParam();
    QFile library(QLibraryInfo::path(QLibraryInfo::LibrariesPath) + u'/' +
                  QString::fromLatin1(words.library));
    // ./build.sh test installs both (libqt6waylandclient6 for Wayland's).
    if (!library.exists()) {
        GTEST_SKIP() << library.fileName().toStdString() << " is not installed";
    }
    ASSERT_TRUE(library.open(QIODevice::ReadOnly)) << library.fileName().toStdString();
    EXPECT_TRUE(library.readAll().contains(words.words))
        << library.fileName().toStdString() << " no longer says \"" << words.words << "\"";
}

INSTANTIATE_TEST_SUITE_P(Qt, LostDisplayWords,
                         ::testing::ValuesIn(torvek::OrderlyEnd::kLostDisplayWords),
                         [](const ::testing::TestParamInfo<Words>& info) {
                             return std::string(info.param.library).find("Xcb") != std::string::npos
                                        ? std::string("X11")
                                        : std::string("Wayland");
                         });

}  // namespace
