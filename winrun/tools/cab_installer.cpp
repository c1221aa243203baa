// The CAB installer of a Wine run (wceload.exe): installs or removes Tagwright's files through
// CabHook's hooks in the installer's order, printing each step. The package's files are taken
// from the installer's own folder.
#include <windows.h>

#include <cstdio>
#include <string>

#include <ce_setup.h>

namespace {

const wchar_t kInstallDir[] = L"\\Program Files\\Tagwright";

// These point into CabHook.dll and are valid only until wmain frees the library.
struct Hooks {
    pfnINSTALL_INIT install_init;
    pfnINSTALL_EXIT install_exit;
    pfnUNINSTALL_INIT uninstall_init;
    pfnUNINSTALL_EXIT uninstall_exit;
};

struct Placed {
    const wchar_t* file;
    const wchar_t* target;
};

// The program is copied to two places. Install takes the first entry's target as the sign of a
// previous installation, so that entry has to stay first.
const Placed kFiles[] = {
    {L"Tagwright.exe", L"\\Program Files\\Tagwright\\Tagwright.exe"},
    {L"Tagwright.exe", L"\\Windows\\Tagwright.exe"},
    {L"TagTrigger.exe", L"\\Windows\\TagTrigger.exe"},
    {L"TagLexicon_0409.dll", L"\\Windows\\TagLexicon_0409.dll"},
};
const wchar_t kShortcut[] = L"\\Windows\\Start Menu\\Programs\\Tagwright.lnk";
const char kShortcutText[] = "23#\"\\Program Files\\Tagwright\\Tagwright.exe\"";

void Step(const char* text) {
    std::printf("%s\n", text);
    // Flushed at once, so a step shows before the hook it announces runs, even when the output
    // goes to a pipe.
    std::fflush(stdout);
}

std::wstring OwnFolder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    // Keeps the trailing backslash, so a file name can be appended directly: C:\pkg\wceload.exe
    // gives C:\pkg\. Without a backslash, npos + 1 wraps to 0 and the folder is empty.
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

template <class Call>
Call Hook(HMODULE dll, const char* name) {
    // A name the library does not export gives null, which wmain checks before any hook is called.
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

// Returns how many copies failed; directories and the shortcut are not counted. CreateDirectoryW
// fails when a directory already exists, so its result is not looked at.
WORD PlaceFiles() {
    WORD failed = 0;
    CreateDirectoryW(kInstallDir, nullptr);
    CreateDirectoryW(L"\\Windows\\Start Menu", nullptr);
    CreateDirectoryW(L"\\Windows\\Start Menu\\Programs", nullptr);
    for (const auto& placed : kFiles)
        if (!CopyFileW((OwnFolder() + placed.file).c_str(), placed.target, FALSE)) ++failed;
    HANDLE shortcut = CreateFileW(kShortcut, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (shortcut != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        // One less than the array's size, to leave the terminator out of the file.
        WriteFile(shortcut, kShortcutText, sizeof kShortcutText - 1, &written, nullptr);
        CloseHandle(shortcut);
    }
    return failed;
}

void RemoveFiles() {
    for (const auto& placed : kFiles) DeleteFileW(placed.target);
    DeleteFileW(kShortcut);
    // Comes after the deletions because RemoveDirectoryW removes only an empty directory; if other
    // files are in it, it stays.
    RemoveDirectoryW(kInstallDir);
}

int Install(const Hooks& hooks) {
    // Has to be found out before anything is placed, as PlaceFiles creates this very file.
    bool previous = GetFileAttributesW(kFiles[0].target) != INVALID_FILE_ATTRIBUTES;
    Step(previous ? "calling Install_Init (previously installed: yes)" : "calling Install_Init (previously installed: no)");
    codeINSTALL_INIT init = hooks.install_init(nullptr, TRUE, previous, kInstallDir);
    Step(init == codeINSTALL_INIT_CONTINUE ? "Install_Init returned codeINSTALL_INIT_CONTINUE"
                                           : "Install_Init returned codeINSTALL_INIT_CANCEL");
    if (init != codeINSTALL_INIT_CONTINUE) {
        Step("installation cancelled: nothing placed");
        return 0;
    }
    // The old files go only after both Install_Init and Uninstall_Init agree, and before the new
    // ones are placed: the targets are the same, so removing later would delete the new
    // installation.
    if (previous) {
        Step("calling Uninstall_Init");
        if (hooks.uninstall_init(nullptr, kInstallDir) != codeUNINSTALL_INIT_CONTINUE) {
            Step("installation cancelled: the previous installation stays");
            return 0;
        }
        RemoveFiles();
        Step("calling Uninstall_Exit");
        hooks.uninstall_exit(nullptr);
    }
    WORD failed = PlaceFiles();
    Step("calling Install_Exit");
    // A failed copy does not stop the installation; the count is only handed to the hook, and the
    // other failure counts are passed as 0.
    codeINSTALL_EXIT exit = hooks.install_exit(nullptr, kInstallDir, 0, failed, 0, 0, 0);
    Step(exit == codeINSTALL_EXIT_DONE ? "Install_Exit returned codeINSTALL_EXIT_DONE"
                                       : "Install_Exit returned an unknown code");
    Step("installation complete");
    return 0;
}

// A refusal by the hook leaves every file in place and still returns 0, as a cancelled
// installation does.
int Remove(const Hooks& hooks) {
    Step("calling Uninstall_Init");
    codeUNINSTALL_INIT init = hooks.uninstall_init(nullptr, kInstallDir);
    Step(init == codeUNINSTALL_INIT_CONTINUE ? "Uninstall_Init returned codeUNINSTALL_INIT_CONTINUE"
                                             : "Uninstall_Init returned codeUNINSTALL_INIT_CANCEL");
    if (init != codeUNINSTALL_INIT_CONTINUE) {
        Step("removal cancelled: nothing removed");
        return 0;
    }
    RemoveFiles();
    Step("calling Uninstall_Exit");
    hooks.uninstall_exit(nullptr);
    Step("removal complete");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Only this exact spelling as the first argument removes; anything else installs.
    bool remove = argc > 1 && std::wstring(argv[1]) == L"/uninstall";
    HMODULE dll = LoadLibraryW((OwnFolder() + L"CabHook.dll").c_str());
    if (!dll) {
        Step("cannot load CabHook.dll");
        return 1;
    }
    Hooks hooks = {Hook<pfnINSTALL_INIT>(dll, "Install_Init"), Hook<pfnINSTALL_EXIT>(dll, "Install_Exit"),
                   Hook<pfnUNINSTALL_INIT>(dll, "Uninstall_Init"), Hook<pfnUNINSTALL_EXIT>(dll, "Uninstall_Exit")};
    // All four are required for either task, so a missing one is found before any file is touched.
    if (!hooks.install_init || !hooks.install_exit || !hooks.uninstall_init || !hooks.uninstall_exit) {
        Step("CabHook.dll lacks a hook");
        return 1;
    }
    int result = remove ? Remove(hooks) : Install(hooks);
    // Must follow the whole run, since the hooks' code lies in this library.
    FreeLibrary(dll);
    return result;
}
