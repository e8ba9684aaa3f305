/*
 * Hands main()'s arguments on as decoded text or as unchanged bytes, and judges from an option or
 * the environment, without connecting, whether a display can be expected.
 */
#include <cstdlib>

#include "ui/CommandLinePlatform.h"

namespace torvek {
namespace {

bool isSet(const char* variable) {
    const char* value = std::getenv(variable);
    // A variable set to nothing, as in "DISPLAY=", counts as not set.
    return value && *value;
}

}  // namespace

QStringList programArguments(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

QList<QByteArray> programArgumentBytes(int argc, char* argv[]) {
    QList<QByteArray> bytes;
    for (int i = 0; i < argc; ++i) bytes << QByteArray(argv[i]);
    return bytes;
}

bool displayKnown(bool displayOption) {
    return displayOption || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") ||
           isSet("QT_QPA_PLATFORM");
}

}  // namespace torvek
