// Stands in for POV-Ray for Windows 3.7 (PVENGINE.EXE /RENDER SCENE) in the
// Windows tests: it finds its include folder as pvengine.cpp does, and
// renders the scene there with POV-Ray's own engine as installed with
// Torvek, given that folder as its only library path, as POV-Ray for
// Windows gives it. The picture goes beside the scene; what the engine said
// goes to <TORVEK_RECORD_DIR>\PVENGINE.EXE.log.
//
// pvengine.cpp, in ANSI as it is: the documents folder is the value DocPath
// of HKEY_CURRENT_USER\Software\POV-Ray\v3.7\Windows, else
// SHGetFolderPath(CSIDL_MYDOCUMENTS) with "\POV-Ray\v3.7"; it reads
// "ini\povray.ini" there, adds "include" there to the library path, and
// works in the scene's folder.
#include "WinText.h"  // windows.h first

#include <shellapi.h>
#include <shlobj.h>

#include <string>

namespace {

std::string documentsPath() {
    char path[MAX_PATH] = {};
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\POV-Ray\\v3.7\\Windows", 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        DWORD size = sizeof path;
        RegQueryValueExA(key, "DocPath", nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size);
        RegCloseKey(key);
    }
    std::string documents = path;
    if (documents.empty()) {
        if (SHGetFolderPathA(nullptr, CSIDL_MYDOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
            return {};
        documents = std::string(path) + "\\POV-Ray\\v3.7";
    }
    if (documents.back() != '\\') documents += '\\';
    return documents;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count != 3 || std::wstring(arguments[1]) != L"/RENDER") return 2;
    const std::wstring scene = arguments[2];
    LocalFree(arguments);
    const std::wstring folder = scene.substr(0, scene.find_last_of(L'\\'));
    const std::wstring name = scene.substr(scene.find_last_of(L'\\') + 1);
    const std::wstring base = name.substr(0, name.find_last_of(L'.'));
    const std::wstring documents = torvek::win::wide(documentsPath());
    if (documents.empty() || !SetCurrentDirectoryW(folder.c_str())) return 3;

    std::wstring records(32768, L'\0');
    records.resize(GetEnvironmentVariableW(L"TORVEK_RECORD_DIR", records.data(),
                                           static_cast<DWORD>(records.size())));
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE log = CreateFileW((records + L"\\PVENGINE.EXE.log").c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);

    const std::wstring engine = L"C:\\Program Files\\Torvek\\engine\\povray.exe";
    std::wstring line = L"\"" + engine + L"\" \"+L\\\"" + documents + L"include\\\"\" \"+I" +
                        name + L"\" \"+O" + base + L".png\" -D +W160 +H120";
    const std::wstring ini = documents + L"ini\\povray.ini";
    if (GetFileAttributesW(ini.c_str()) != INVALID_FILE_ATTRIBUTES) line += L" \"" + ini + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = log;
    startup.hStdError = log;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(engine.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process)) {
        return 4;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
    return 0;
}
