// Tagwright's CAB: the program, TagTrigger, the string table DLL, the shortcut and CabHook.
#include "tagwright_package.h"

#include <filesystem>

#include "hostce/ce_paths.h"

namespace installer {

const Package& TagwrightPackage() {
    static const Package package{
        u"\\Program Files\\Tagwright",
        {u"\\Program Files\\Tagwright"},
        {
            // Where Install_Exit starts the program.
            {TAGWRIGHT_PROGRAM, u"\\Program Files\\Tagwright\\Tagwright.exe"},
            // Where the main status dialog's start-up shortcut points.
            {TAGWRIGHT_PROGRAM, u"\\Windows\\Tagwright.exe"},
            // Where the scan button's mapping names it.
            {TAGTRIGGER_PROGRAM, u"\\Windows\\TagTrigger.exe"},
            // Where start-up loads it.
            {TAGLEXICON_DLL_PATH, u"\\Windows\\TagLexicon_0409.dll"},
        },
        u"\\Windows\\Start Menu\\Programs\\Tagwright.lnk",
        u"\\Program Files\\Tagwright\\Tagwright.exe",
        CABHOOK_DLL,
    };
    return package;
}

bool Installed(const Package& package) {
    auto program = hostce::CePathToHost(package.shortcut_target);
    std::error_code ec;
    return program && std::filesystem::is_regular_file(*program, ec);
}

}  // namespace installer
