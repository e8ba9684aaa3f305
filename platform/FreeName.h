#pragma once

#include <cerrno>

#include <QByteArray>
#include <QRandomGenerator>

namespace torvek {

// A name of our own for a new file in a folder: `start`, a random part of
// letters and digits, `end`. Short, so that it fits beside a file whose name
// has the longest length allowed. Ours, not mkostemps or QTemporaryFile:
// those take a path, not the folder's descriptor, make only 0600 files,
// cannot name a file that is already open, and make one file, not a pair.
inline QByteArray randomName(const char* start, const char* end) {
    return start + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + end;
}

// Gives `use` fresh random names until one is free. `use` makes what it
// needs under the name and gives 0, or EEXIST while the name is taken, or
// any other errno, which ends the search. EEXIST when 100 names in a row
// were taken.
template <typename Use>
int withFreeName(const char* start, const char* end, Use use) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (int e = use(randomName(start, end)); e != EEXIST) return e;
    }
    return EEXIST;
}

}  // namespace torvek
