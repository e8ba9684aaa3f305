#pragma once

#include <string>

namespace torvek {

// Torvek's include file (jewels.inc) where POV-Ray for Windows 3.7 finds it.
//
// POV-Ray for Windows keeps the user's files in its documents folder: the
// value DocPath of HKEY_CURRENT_USER\Software\POV-Ray\v3.7\Windows, which
// its installer writes, else "POV-Ray\v3.7" in the user's Documents. It
// reads "ini\povray.ini" there, and puts the folder "include" there on the
// library path of every render; a scene's own folder comes first. Its
// command line, fixed, takes no library path of Torvek's. So the one file
// is added to that include folder, and nothing else is changed: a file of
// that name already there (the user's, an older copy) is left as it is,
// folders that are missing are made, and each file and folder Torvek made
// is noted under HKEY_CURRENT_USER\Software\Torvek\Placed (the value's name
// is its path, its data "file" or "folder"), so that the uninstaller
// removes just those, a file only while it is unchanged. Plain Win32.

// POV-Ray for Windows' documents folder, as POV-Ray for Windows finds it,
// without a trailing backslash; empty when there is none to find.
std::wstring povrayWindowsDocuments();

struct IncludePlacement {
    enum Result { Placed, Present, Failed };
    Result result = Failed;
    std::wstring folder;  // the include folder
    unsigned long error = 0;  // the system's error code of Failed
};

// Puts `source` (a file) into `documents`\include under its own name unless
// a file of that name is there, noting what it made under
// HKEY_CURRENT_USER\`recordKey`.
IncludePlacement placePovrayWindowsInclude(const std::wstring& source,
                                           const std::wstring& documents,
                                           const std::wstring& recordKey = L"Software\\Torvek\\Placed");

}  // namespace torvek
